#include "swf/core/SmallPool.h"

#include <memory>
#include <mutex>
#include <vector>

namespace quire::pool_detail {

namespace {
constexpr size_t ChunkSize = 32 * 1024;

struct TShared {
  std::mutex Lock;
  // Every chunk, kept for the life of the process (its blocks move between threads' lists).
  std::vector<std::unique_ptr<unsigned char[]>> Chunks;
  // The free blocks of threads that ended, handed to the next thread that runs short.
  TFreeBlock* Orphans[ClassCount] = {};
};
TShared& Shared() {
  static TShared* S = new TShared; // never destroyed: threads may still free blocks at exit
  return *S;
}

// Gives a thread's free blocks back to the shared lists when the thread ends, so that threads
// that come and go (each freeing what another made) do not strand memory.
struct TThreadExit {
  ~TThreadExit() {
    TShared& S = Shared();
    std::lock_guard<std::mutex> L(S.Lock);
    for (size_t C = 0; C < ClassCount; ++C) {
      TFreeBlock* Head = Heads.Head[C];
      if (!Head) continue;
      TFreeBlock* Tail = Head;
      while (Tail->Next) Tail = Tail->Next;
      Tail->Next = S.Orphans[C];
      S.Orphans[C] = Head;
      Heads.Head[C] = nullptr;
    }
  }
};
} // namespace

void NoteThreadLists() {
  static thread_local TThreadExit AtExit;
  (void)AtExit;
}

void* Refill(size_t C) {
  NoteThreadLists();
  const size_t Block = (C + 1) * Granule;
  TShared& S = Shared();
  unsigned char* P;
  {
    std::lock_guard<std::mutex> L(S.Lock);
    if (TFreeBlock* O = S.Orphans[C]) { // blocks a finished thread left
      S.Orphans[C] = nullptr;
      Heads.Head[C] = O->Next;
      return O;
    }
    S.Chunks.emplace_back(new unsigned char[ChunkSize]);
    P = S.Chunks.back().get();
  }
  // Block 0 is returned; blocks 1..N-1 are chained in address order.
  const size_t N = ChunkSize / Block;
  TFreeBlock* Head = Heads.Head[C];
  for (size_t I = N - 1; I >= 1; --I) {
    auto* F = reinterpret_cast<TFreeBlock*>(P + I * Block);
    F->Next = Head;
    Head = F;
  }
  Heads.Head[C] = Head;
  return P;
}

} // namespace quire::pool_detail
