// Pooled storage for the small objects a movie's tags hold by the hundred thousand (actions, shape
// records): fixed-size blocks handed out from per-thread free lists instead of one heap call per
// object. Blocks come from chunks that are kept for the life of the process and reused; a block
// freed on another thread than the one that made it simply joins that thread's list, and the
// lists of a thread that ends go to the next thread that runs short. Objects above the largest
// block size, and builds with AddressSanitizer (which must see every object), go to the ordinary
// heap.
#pragma once
#include <cstddef>
#include <new>

namespace quire {

namespace pool_detail {
constexpr size_t Granule = 16;
constexpr size_t ClassCount = 16; // blocks of 16 .. 256 bytes
struct TFreeBlock {
  TFreeBlock* Next;
};
struct THeads {
  TFreeBlock* Head[ClassCount];
};
inline thread_local constinit THeads Heads{};
// Fills the list of size class C (from the blocks of ended threads, else from a new chunk) and
// returns one block of it.
void* Refill(size_t C);
// Makes sure this thread's lists are handed back when it ends (called as a list gets its first block).
void NoteThreadLists();

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Enabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Enabled = false;
#else
constexpr bool Enabled = true;
#endif
#else
constexpr bool Enabled = true;
#endif
} // namespace pool_detail

inline void* PoolAllocate(size_t Size) {
  using namespace pool_detail;
  const size_t C = (Size - 1) / Granule;
  if (!Enabled || Size == 0 || C >= ClassCount) return ::operator new(Size);
  if (TFreeBlock* F = Heads.Head[C]) {
    TFreeBlock* Next = F->Next;
    Heads.Head[C] = Next;
    // The next block's link is read by the next allocation: fetched now, it is in cache by then.
    __builtin_prefetch(Next, 1);
    return F;
  }
  return Refill(C);
}

inline void PoolRelease(void* P, size_t Size) noexcept {
  using namespace pool_detail;
  if (!P) return;
  const size_t C = (Size - 1) / Granule;
  if (!Enabled || Size == 0 || C >= ClassCount) {
    ::operator delete(P); // unsized: not every compiler declares the sized form by default
    return;
  }
  auto* F = static_cast<TFreeBlock*>(P);
  F->Next = Heads.Head[C];
  Heads.Head[C] = F;
  if (!F->Next) NoteThreadLists();
}

// Base giving a class hierarchy with a virtual destructor pooled storage (the sized delete gets
// the size of the object's own class).
struct TPooledObject {
  static void* operator new(size_t Size) { return PoolAllocate(Size); }
  static void operator delete(void* P, size_t Size) noexcept { PoolRelease(P, Size); }
};

// A standard allocator over the pool, for the small vectors such objects hold.
template <class T> struct TPoolAllocator {
  using value_type = T;
  TPoolAllocator() noexcept = default;
  template <class U> TPoolAllocator(const TPoolAllocator<U>&) noexcept {}
  T* allocate(size_t N) {
    if (N > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(PoolAllocate(N * sizeof(T)));
  }
  void deallocate(T* P, size_t N) noexcept { PoolRelease(P, N * sizeof(T)); }
  template <class U> bool operator==(const TPoolAllocator<U>&) const noexcept { return true; }
};

} // namespace quire
