// The loader thread's minimum splash time: time stamps within the hour and their unsigned
// difference, with an injected clock.
#include <gtest/gtest.h>

#include "player/FlashThread.h"

namespace quire::test {
namespace {

TEST(FlashThread, TimeStampIsTheMillisecondWithinTheHour) {
  EXPECT_EQ(TimeStamp({0, 0, 0, 0}), 0u);
  EXPECT_EQ(TimeStamp({13, 2, 3, 4}), 123004u);
  EXPECT_EQ(TimeStamp({23, 59, 59, 999}), 3599999u);
  EXPECT_EQ(TimeStamp({5, 10, 0, 0}), TimeStamp({17, 10, 0, 0})); // the hour is not part of it
}

TEST(FlashThread, LoadingIsFollowedByTheRestOfTwoSeconds) {
  struct Case {
    const char* What;
    TTimeOfDay Before, After;
    uint32_t Wait;
  };
  const std::vector<Case> Cases = {
      {"300 ms of loading", {10, 5, 1, 200}, {10, 5, 1, 500}, 1700},
      {"no time at all", {10, 5, 1, 200}, {10, 5, 1, 200}, 2000},
      {"1999 ms", {10, 5, 1, 0}, {10, 5, 2, 999}, 1},
      {"exactly 2000 ms", {10, 5, 1, 0}, {10, 5, 3, 0}, 0},
      {"2500 ms", {10, 5, 1, 0}, {10, 5, 3, 500}, 0},
      {"across a minute", {10, 5, 59, 900}, {10, 6, 0, 100}, 1800},
      // The stamps wrap when the hour changes: t1 < t0, and the difference is far above 2000.
      {"across the hour", {10, 59, 59, 500}, {11, 0, 0, 0}, 0},
      // A whole hour of loading looks like none.
      {"an hour", {10, 5, 1, 0}, {11, 5, 1, 0}, 2000},
  };
  for (const Case& C : Cases) {
    std::vector<TTimeOfDay> Readings = {C.Before, C.After};
    size_t Next = 0;
    bool Loaded = false;
    const uint32_t Wait = TFlashThread::LoadWithMinimumTime(
        [&] {
          EXPECT_EQ(Loaded, Next == 1) << C.What; // one reading before loading, one after
          return Readings.at(Next++);
        },
        [&] { Loaded = true; });
    EXPECT_TRUE(Loaded);
    EXPECT_EQ(Next, 2u);
    EXPECT_EQ(Wait, C.Wait) << C.What;
  }
  EXPECT_EQ(RemainingSplashTime(3599700, 0), 0u); // 59:59.700 to 00:00.000
}

} // namespace
} // namespace quire::test
