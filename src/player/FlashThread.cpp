/*
 * Runs the startup load on a detached thread that deletes its own object when done. It hides the
 * player, runs the player's LoadData, sleeps until at least MinimumSplashTime has passed since
 * loading began, then shows the player on the main thread. Any exception sets the shared FFailed
 * flag, shows one message and ends the application.
 */
#include "player/FlashThread.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/GuiApplication.h"
#include "player/SimplePlayer.h"
#include "player/SplashScreen.h"

namespace quire {

std::atomic<bool> TFlashThread::FFailed{false};

uint32_t TimeStamp(const TTimeOfDay& T) {
  // Example: 12:34:56.789 gives (34 × 60 + 56) × 1000 + 789 = 2096789.
  return static_cast<uint32_t>((T.Minute * 60 + T.Second) * 1000 + T.Millisecond);
}

TTimeOfDay LocalTimeOfDay() {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  std::tm Local{};
  time_t Secs = Now.tv_sec;
  localtime_r(&Secs, &Local);
  return {Local.tm_hour, Local.tm_min, Local.tm_sec, static_cast<int>(Now.tv_nsec / 1000000)};
}

uint32_t RemainingSplashTime(uint32_t T0, uint32_t T1) {
  // Example: T0 = 1000, T1 = 1500 leaves 1500 ms to sleep; T0 = 3599000, T1 = 500 wraps to a huge
  // value, so no sleep.
  const uint32_t Elapsed = T1 - T0; // wraps when the hour changed in between
  return Elapsed < MinimumSplashTime ? MinimumSplashTime - Elapsed : 0;
}

uint32_t TFlashThread::LoadWithMinimumTime(const TTimeOfDayClock& Clock, const std::function<void()>& Load) {
  const uint32_t T0 = TimeStamp(Clock());
  Load();
  const uint32_t T1 = TimeStamp(Clock());
  return RemainingSplashTime(T0, T1);
}

TFlashThread::TFlashThread(TSplashScreenForm* ASplashForm, TSimplePlayerForm* APlayerForm)
    : SplashForm(ASplashForm), PlayerForm(APlayerForm) {
  std::thread([this]() {
    Execute();
    // Nothing may touch the object after construction returns, since the thread frees it whenever
    // Execute ends.
    delete this;
  }).detach();
}

void TFlashThread::Execute() {
  try {
    // Synchronize runs the form calls on the main thread, while LoadData and the sleep run on this
    // thread.
    Application().Synchronize([this]() { PlayerForm->Hide(); });
    GuiTrace("loading");
    const uint32_t Wait = LoadWithMinimumTime(LocalTimeOfDay, [this]() { PlayerForm->LoadData(); });
    GuiTrace("loaded, waiting " + std::to_string(Wait) + " ms");
    if (Wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Wait));
    Application().Synchronize([this]() { ShowPlayer(); });
  } catch (const std::exception& E) {
    // One message whatever failed; the reason goes only to the trace.
    GuiTrace(std::string("loader failed: ") + E.what());
    FFailed = true;
    Application().MessageBox(LoaderFailureMessage, Application().Title, MB_OK);
    Application().Synchronize([]() { Application().Terminate(); });
  } catch (...) {
    FFailed = true;
    Application().MessageBox(LoaderFailureMessage, Application().Title, MB_OK);
    Application().Synchronize([]() { Application().Terminate(); });
  }
}

void TFlashThread::ShowPlayer() {
  if (SplashForm) {
    SplashForm->Hide();
    Application().DestroyForm(SplashForm);
    // Cleared so that the splash is destroyed at most once.
    SplashForm = nullptr;
  }
  PlayerForm->SetVisible(true);
  PlayerForm->Show();
  PlayerForm->PlayFlash();
}

} // namespace quire
