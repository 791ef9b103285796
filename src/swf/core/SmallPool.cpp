#include "swf/core/SmallPool.h"

#include <memory>
#include <mutex>
#include <vector>

namespace quire::pool_detail {

namespace {
constexpr size_t ChunkSize = 32 * 1024;
// Every chunk, kept for the life of the process (its blocks move between threads' lists).
std::mutex ChunksLock;
std::vector<std::unique_ptr<unsigned char[]>>* Chunks = nullptr;
} // namespace

void* Refill(size_t C) {
  const size_t Block = (C + 1) * Granule;
  std::unique_ptr<unsigned char[]> Chunk(new unsigned char[ChunkSize]);
  unsigned char* P = Chunk.get();
  {
    std::lock_guard<std::mutex> L(ChunksLock);
    if (!Chunks) Chunks = new std::vector<std::unique_ptr<unsigned char[]>>;
    Chunks->push_back(std::move(Chunk));
  }
  const size_t N = ChunkSize / Block;
  // Block 0 is returned; blocks 1..N-1 are chained in address order.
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
