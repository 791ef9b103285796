// The loader thread: hides the player window, copies the magazine out of the executable, keeps
// the splash on screen for at least 2000 ms, then hands over to the player window on the main
// thread. Any failure ends in one message and the end of the program.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

namespace quire {

class TSplashScreenForm;
class TSimplePlayerForm;

// The minimum time between the start of loading and the hand-over, in milliseconds.
constexpr uint32_t MinimumSplashTime = 2000;
// The one message of a failed start.
constexpr const char* LoaderFailureMessage = "线程执行异常！";

struct TTimeOfDay {
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// The milliseconds elapsed within the current hour: (minute × 60 + second) × 1000 + millisecond.
// The hour is not part of it.
uint32_t TimeStamp(const TTimeOfDay& T);
// The local time of day.
TTimeOfDay LocalTimeOfDay();
// How long to sleep after loading ran from stamp T0 to stamp T1: the difference in unsigned
// 32-bit arithmetic, so a change of hour between the stamps wraps it far above the minimum
// (no sleep).
uint32_t RemainingSplashTime(uint32_t T0, uint32_t T1);

using TTimeOfDayClock = std::function<TTimeOfDay()>;

class TFlashThread {
public:
  // Starts the thread at once; the object frees itself when the thread body returns.
  // SplashForm may be null. Neither form is owned.
  TFlashThread(TSplashScreenForm* SplashForm, TSimplePlayerForm* PlayerForm);
  TFlashThread(const TFlashThread&) = delete;
  TFlashThread& operator=(const TFlashThread&) = delete;

  TSplashScreenForm* SplashForm;
  TSimplePlayerForm* PlayerForm;

  // Runs Load between two stamps of Clock and returns the time still to wait.
  static uint32_t LoadWithMinimumTime(const TTimeOfDayClock& Clock, const std::function<void()>& Load);
  // Whether a loader thread of this process failed (the program's exit status reports it).
  static bool Failed() { return FFailed.load(); }

private:
  ~TFlashThread() = default;
  void Execute();
  // The hand-over, on the main thread.
  void ShowPlayer();
  static std::atomic<bool> FFailed;
};

} // namespace quire
