#include "swf/core/SmallPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "swf/actions/ActionTable.h"
#include "swf/tags/Shapes.h"

using namespace quire;

namespace {

// Blocks of every size class and beyond it: distinct, aligned for any object, fully writable,
// and (when the pool is in use) handed out again once released.
TEST(SmallPool, BlocksAreDistinctAlignedAndReused) {
  for (size_t Size : {1u, 8u, 16u, 17u, 40u, 100u, 255u, 256u, 257u, 1000u}) {
    SCOPED_TRACE(Size);
    std::vector<void*> Blocks;
    std::set<void*> Seen;
    for (int I = 0; I < 3000; ++I) { // more than one chunk of the smaller classes
      void* P = PoolAllocate(Size);
      ASSERT_NE(P, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(P) % alignof(std::max_align_t), 0u);
      std::memset(P, I & 0xFF, Size);
      EXPECT_TRUE(Seen.insert(P).second);
      Blocks.push_back(P);
    }
    // No block overlapped another: each still holds its own fill.
    for (size_t I = 0; I < Blocks.size(); ++I)
      EXPECT_EQ(static_cast<uint8_t*>(Blocks[I])[Size - 1], static_cast<uint8_t>(I & 0xFF));
    void* Last = Blocks.back();
    for (void* P : Blocks) PoolRelease(P, Size);
    void* Again = PoolAllocate(Size);
    if (pool_detail::Enabled && Size <= 256) EXPECT_EQ(Again, Last); // the most recently freed block first
    PoolRelease(Again, Size);
  }
}

// Objects made on one thread and destroyed on another (a movie read in the background, freed by
// the player), and threads that end with free blocks on their lists.
TEST(SmallPool, ObjectsMayBeFreedOnAnotherThread) {
  TSWFActionList Actions;
  TSWFShapeRecordList Records;
  std::thread T([&] {
    for (int I = 0; I < 5000; ++I) {
      Actions.push_back(std::make_unique<TSWFActionPush>());
      static_cast<TSWFActionPush&>(*Actions.back()).AddValue(TPushVariant(std::string("a fairly long string value ") + std::to_string(I)));
      auto R = std::make_unique<TSWFCurvedEdgeRecord>();
      R->AnchorX = I;
      Records.push_back(std::move(R));
    }
  });
  T.join();
  ASSERT_EQ(Actions.size(), 5000u);
  EXPECT_EQ(std::get<std::string>(static_cast<TSWFActionPush&>(*Actions[4999]).Value(0)), "a fairly long string value 4999");
  EXPECT_EQ(static_cast<TSWFCurvedEdgeRecord&>(*Records[1234]).AnchorX, 1234);
  Actions.clear();
  Records.clear();

  // The other way round, by a thread that then ends: its free blocks serve the next thread.
  for (int I = 0; I < 5000; ++I) Records.push_back(std::make_unique<TSWFCurvedEdgeRecord>());
  std::set<const void*> Freed;
  for (auto& R : Records) Freed.insert(R.get());
  std::thread([&] { Records.clear(); }).join();
  const void* Reused = nullptr;
  std::thread([&] {
    auto R = std::make_unique<TSWFCurvedEdgeRecord>();
    Reused = R.get();
  }).join();
  if (pool_detail::Enabled) EXPECT_TRUE(Freed.count(Reused)) << "a new thread made a chunk of its own";
}

} // namespace
