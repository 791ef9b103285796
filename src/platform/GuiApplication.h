// The application object over SDL2: start-up of the video system (a real display, or SDL's
// offscreen driver when there is none), screen metrics, the main-thread message loop with its
// timers, the synchronous call from a worker thread onto the main thread, the terminate request,
// modal message boxes and the window-event trace.
//
// Headless mode: without DISPLAY and WAYLAND_DISPLAY the offscreen driver runs the same code and
// message boxes go to standard error. That driver reports one 1024 × 768 display; the setting
// QUIRE_HEADLESS_SCREEN=WIDTHxHEIGHT (or SetHeadlessScreen) gives it another size.
//
// Trace: when QUIRE_TRACE names a file ("-" for standard error), every window event (create, show,
// hide, bounds, state, z-order, destroy), message box, terminate request and whatever the program
// adds through GuiTrace is appended to it, one line each: milliseconds since start-up, then text.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quire {

class TForm;

// GetSystemMetrics indices.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;

// Message box buttons, icons and answers.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

struct TBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TBounds&) const = default;
};

// Raised when the video system cannot start.
class EGuiError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

using TTimerId = uint64_t;

class TApplication {
public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Starts the video system on the calling thread, which becomes the main thread. Idempotent.
  // Headless without a display, with QUIRE_HEADLESS=1, or when ForceHeadless is set.
  void Initialize(bool ForceHeadless = false);
  bool Initialized() const { return FInitialized; }
  bool Headless() const { return FHeadless; }
  // The headless screen's size (the offscreen driver's 1024 × 768 by default).
  void SetHeadlessScreen(int Width, int Height);

  // Title used as the caption of message boxes; the executable's name by default.
  std::string Title;
  // Whether Run shows the main form when the loop starts.
  bool ShowMainForm = true;

  // Forms created through CreateForm are owned by the application; the first one becomes the
  // main form. The form's create handler runs after construction; an exception from it goes to
  // HandleException and the form is kept (construction completes).
  template <class T, class... A> T* CreateForm(A&&... Args) {
    auto F = std::make_unique<T>(std::forward<A>(Args)...);
    T* P = F.get();
    AdoptForm(std::move(F));
    return P;
  }
  TForm* MainForm() const { return FMainForm; }
  void SetMainForm(TForm* Form) { FMainForm = Form; }
  // Runs the destroy handler and frees an owned form (main thread).
  void DestroyForm(TForm* Form);
  // Every live form, front to back in z-order.
  std::vector<TForm*> ZOrder() const;

  // Runs the message loop until Terminate (returns at once when it was asked before), then
  // destroys the remaining forms.
  void Run();
  // Handles every pending event, timer and synchronous call without waiting.
  void ProcessMessages();
  // Asks the loop to end. Safe from any thread.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }

  // Runs Proc on the main thread and waits for it. On the main thread it runs at once. An
  // exception raised by Proc is raised again in the caller.
  void Synchronize(const std::function<void()>& Proc);
  bool IsMainThread() const { return std::this_thread::get_id() == FMainThread; }

  // A modal message box; returns the button pressed. Headless: the text goes to standard error.
  int MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags = MB_OK);
  // The default exception report: the exception's text in a message box.
  void HandleException(const std::exception& E);

  // A repeating timer on the main thread, first due Interval milliseconds from now.
  TTimerId AddTimer(uint32_t IntervalMs, std::function<void()> Proc);
  void RemoveTimer(TTimerId Id);

  // Screen metrics: the primary display and the virtual desktop (all displays).
  int GetSystemMetrics(int Index) const;
  TBounds PrimaryDisplay() const;
  TBounds VirtualScreen() const;

  // Internal: forms register themselves while they live.
  void AdoptForm(std::unique_ptr<TForm> Form);
  void FormCreated(TForm* Form);
  void FormDestroyed(TForm* Form);
  void RaiseForm(TForm* Form, bool TopMost);
  void LowerForm(TForm* Form);
  void Invalidate() { FNeedsPaint = true; }

private:
  struct TPendingCall;
  struct TTimer;
  void HandleEvent(const void* Event);
  void RunSyncCalls();
  void RunTimers();
  void PaintDirty();
  int NextTimeout() const;
  TForm* FindForm(uint32_t WindowId) const;

  bool FInitialized = false;
  bool FHeadless = false;
  int FHeadlessWidth = 0, FHeadlessHeight = 0;
  uint32_t FWakeEvent = 0;
  std::thread::id FMainThread;
  std::atomic<bool> FTerminated{false};
  bool FRunning = false;
  bool FNeedsPaint = false;
  TForm* FMainForm = nullptr;
  std::vector<std::unique_ptr<TForm>> FOwnedForms;
  std::vector<TForm*> FForms; // z-order, front first
  std::mutex FSyncLock;
  std::vector<std::shared_ptr<TPendingCall>> FSyncQueue;
  std::vector<std::unique_ptr<TTimer>> FTimers;
  TTimerId FNextTimer = 1;
};

// The application (one per process, never freed).
TApplication& Application();

// Appends a line to the trace when QUIRE_TRACE is set; safe from any thread.
void GuiTrace(const std::string& Line);
bool GuiTraceEnabled();
// Milliseconds since the process started its clock (the first trace or Initialize).
int64_t GuiMilliseconds();

} // namespace quire
