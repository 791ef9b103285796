/*
 * Holds the SDL2 application object: the trace file, the process-wide TApplication, video start-up
 * with an offscreen fallback, screen metrics, the front-to-back form list, and the message loop.
 * Each pass of Run waits for an event with a timeout taken from the nearest timer, dispatches
 * events to forms by window id, runs calls queued by other threads, fires due timers, and repaints
 * dirty forms. Synchronize and Terminate wake a waiting loop by pushing the private FWakeEvent
 * event type, which HandleEvent ignores. Synchronize blocks the caller on a condition variable
 * until RunSyncCalls has run its call, and carries any exception back to that caller.
 */
#include "platform/GuiApplication.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/GuiControls.h"

namespace quire {

// ---- trace ----

namespace {

using TClock = std::chrono::steady_clock;

// The first call fixes the clock origin, and Initialize makes that call, so times count from
// start-up unless a trace line came first.
TClock::time_point StartTime() {
  static const TClock::time_point T = TClock::now();
  return T;
}

struct TTraceFile {
  std::mutex Lock;
  FILE* File = nullptr;
  TTraceFile() {
    const char* Name = std::getenv("QUIRE_TRACE");
    if (!Name || !*Name) return;
    // Opened once, on first use, for appending; when the file cannot be opened File stays null and
    // tracing is off.
    File = std::strcmp(Name, "-") == 0 ? stderr : std::fopen(Name, "ae");
  }
};

TTraceFile& Tracer() {
  static TTraceFile* T = new TTraceFile; // never freed: threads may trace while the program exits
  return *T;
}

std::string ExecutableName() {
  char Buf[4096];
  // readlink does not null-terminate its output, so only N bytes are used, and one byte of Buf is
  // kept spare.
  ssize_t N = ::readlink("/proc/self/exe", Buf, sizeof Buf - 1);
  if (N <= 0) return "quire-player";
  std::string P(Buf, static_cast<size_t>(N));
  P = P.substr(P.find_last_of('/') + 1);
  size_t Dot = P.find_last_of('.');
  // Keeps the part after the last '/' and drops the extension unless the dot comes first;
  // "/opt/quire-player.bin" gives "quire-player".
  return Dot == std::string::npos || Dot == 0 ? P : P.substr(0, Dot);
}

bool EnvSet(const char* Name) {
  const char* V = std::getenv(Name);
  return V && *V;
}

} // namespace

int64_t GuiMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - StartTime()).count();
}

bool GuiTraceEnabled() { return Tracer().File != nullptr; }

void GuiTrace(const std::string& Line) {
  TTraceFile& T = Tracer();
  if (!T.File) return;
  // The lock keeps lines written from different threads whole, and each line is flushed at once.
  std::lock_guard<std::mutex> G(T.Lock);
  std::fprintf(T.File, "%6lld %s\n", static_cast<long long>(GuiMilliseconds()), Line.c_str());
  std::fflush(T.File);
}

// ---- the application ----

struct TApplication::TPendingCall {
  std::function<void()> Proc;
  std::exception_ptr Error;
  bool Done = false;
  std::condition_variable Finished;
};

struct TApplication::TTimer {
  TTimerId Id = 0;
  uint32_t Interval = 0;
  TClock::time_point Due;
  std::function<void()> Proc;
  bool Removed = false;
};

TApplication& Application() {
  static TApplication* App = new TApplication; // never freed, like the process-wide original
  return *App;
}

TApplication::TApplication() : Title(ExecutableName()) {}

TApplication::~TApplication() = default;

void TApplication::Initialize(bool ForceHeadless) {
  if (FInitialized) return;
  StartTime();
  FMainThread = std::this_thread::get_id();
  const char* Env = std::getenv("QUIRE_HEADLESS");
  bool Headless = ForceHeadless || (Env && std::strcmp(Env, "1") == 0) || (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY"));
  // The hint must be set before SDL_Init to take effect.
  if (Headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // Windows show a pixel buffer the program draws itself: the driver's own framebuffer, not a
  // GPU texture (which would load a GL stack just to copy pixels).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // If headless was asked for, failure is fatal; if a display was expected but cannot be reached,
  // start again with the offscreen driver.
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::string Why = SDL_GetError();
    if (Headless) throw EGuiError("Cannot start the video system: " + Why);
    // A display that cannot be reached: carry on without one.
    std::fprintf(stderr, "%s: no display (%s); running without windows\n", Title.c_str(), Why.c_str());
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw EGuiError(std::string("Cannot start the video system: ") + SDL_GetError());
  }
  const char* Driver = SDL_GetCurrentVideoDriver();
  // This is decided from the driver actually running, so the fallback above also counts as
  // headless.
  FHeadless = Driver && (std::strcmp(Driver, "offscreen") == 0 || std::strcmp(Driver, "dummy") == 0);
  FWakeEvent = SDL_RegisterEvents(1);
  if (FHeadless) {
    int W = 0, H = 0;
    const char* S = std::getenv("QUIRE_HEADLESS_SCREEN");
    // The override applies only when both numbers parse and are positive, such as "800x600".
    if (S && std::sscanf(S, "%dx%d", &W, &H) == 2 && W > 0 && H > 0) SetHeadlessScreen(W, H);
  }
  FInitialized = true;
  TBounds P = PrimaryDisplay(), V = VirtualScreen();
  GuiTrace("start driver=" + std::string(Driver ? Driver : "?") + " screen=" + std::to_string(P.Width) + "x" +
           std::to_string(P.Height) + " desktop=" + std::to_string(V.Left) + "," + std::to_string(V.Top) + " " +
           std::to_string(V.Width) + "x" + std::to_string(V.Height));
}

void TApplication::SetHeadlessScreen(int Width, int Height) {
  FHeadlessWidth = Width;
  FHeadlessHeight = Height;
}

TBounds TApplication::PrimaryDisplay() const {
  if (FHeadless && FHeadlessWidth > 0) return {0, 0, FHeadlessWidth, FHeadlessHeight};
  SDL_Rect R{0, 0, 0, 0};
  // A failed query gives all-zero bounds.
  if (SDL_GetDisplayBounds(0, &R) != 0) return {};
  return {R.x, R.y, R.w, R.h};
}

TBounds TApplication::VirtualScreen() const {
  if (FHeadless && FHeadlessWidth > 0) return PrimaryDisplay();
  int N = SDL_GetNumVideoDisplays();
  if (N <= 0) return {};
  // Takes the union of all displays: 0,0 1920x1080 with 1920,0 1280x1024 gives 0,0 3200x1080.
  // Displays whose bounds fail are skipped, and L > R means none succeeded.
  int L = INT_MAX, T = INT_MAX, R = INT_MIN, B = INT_MIN;
  for (int I = 0; I < N; ++I) {
    SDL_Rect D;
    if (SDL_GetDisplayBounds(I, &D) != 0) continue;
    L = std::min(L, D.x);
    T = std::min(T, D.y);
    R = std::max(R, D.x + D.w);
    B = std::max(B, D.y + D.h);
  }
  if (L > R) return {};
  return {L, T, R - L, B - T};
}

int TApplication::GetSystemMetrics(int Index) const {
  switch (Index) {
  case SM_CXSCREEN: return PrimaryDisplay().Width;
  case SM_CYSCREEN: return PrimaryDisplay().Height;
  case SM_XVIRTUALSCREEN: return VirtualScreen().Left;
  case SM_YVIRTUALSCREEN: return VirtualScreen().Top;
  case SM_CXVIRTUALSCREEN: return VirtualScreen().Width;
  case SM_CYVIRTUALSCREEN: return VirtualScreen().Height;
  default: return 0;
  }
}

// ---- forms ----

void TApplication::AdoptForm(std::unique_ptr<TForm> Form) {
  TForm* F = Form.get();
  FOwnedForms.push_back(std::move(Form));
  // The main form is set before AfterConstruction, so a create handler already sees it as the main
  // form.
  if (!FMainForm) FMainForm = F;
  F->AfterConstruction();
}

// A new form goes to the front of the z-order.
void TApplication::FormCreated(TForm* Form) { FForms.insert(FForms.begin(), Form); }

void TApplication::FormDestroyed(TForm* Form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
  if (FMainForm == Form) FMainForm = nullptr;
}

void TApplication::DestroyForm(TForm* Form) {
  if (!Form) return;
  Form->BeforeDestruction();
  // The form is taken out of the owned list before it is freed at the end of the block. A form the
  // application does not own only gets BeforeDestruction.
  auto It = std::find_if(FOwnedForms.begin(), FOwnedForms.end(), [&](const auto& P) { return P.get() == Form; });
  if (It != FOwnedForms.end()) {
    std::unique_ptr<TForm> Doomed = std::move(*It);
    FOwnedForms.erase(It);
  }
}

std::vector<TForm*> TApplication::ZOrder() const { return FForms; }

void TApplication::RaiseForm(TForm* Form, bool TopMost) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
  auto Pos = FForms.begin();
  // Without TopMost, the form goes just behind every topmost form instead of in front of them.
  if (!TopMost)
    while (Pos != FForms.end() && (*Pos)->TopMost()) ++Pos;
  FForms.insert(Pos, Form);
}

void TApplication::LowerForm(TForm* Form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
  FForms.push_back(Form);
}

TForm* TApplication::FindForm(uint32_t WindowId) const {
  for (TForm* F : FForms)
    if (F->WindowId() == WindowId) return F;
  return nullptr;
}

// ---- the loop ----

void TApplication::Run() {
  Initialize();
  FRunning = true;
  if (ShowMainForm && FMainForm) FMainForm->Show();
  while (!FTerminated.load()) {
    SDL_Event E;
    int Timeout = NextTimeout();
    // A timeout of 0, meaning paint or a timer is due, only polls. A timeout of -1, meaning
    // nothing is due, waits at most 250 ms. After one event arrives, every pending event is
    // drained before timers and painting run.
    bool Got = Timeout == 0 ? SDL_PollEvent(&E) != 0 : SDL_WaitEventTimeout(&E, Timeout < 0 ? 250 : Timeout) != 0;
    if (Got) {
      HandleEvent(&E);
      while (!FTerminated.load() && SDL_PollEvent(&E)) HandleEvent(&E);
    }
    RunSyncCalls();
    RunTimers();
    PaintDirty();
  }
  FRunning = false;
  // Last created first, as components are freed by their owner.
  while (!FOwnedForms.empty()) DestroyForm(FOwnedForms.back().get());
  FTimers.clear();
  // The request is spent on the loop it ended; a later Run starts afresh.
  FTerminated = false;
  GuiTrace("exit");
}

void TApplication::ProcessMessages() {
  SDL_Event E;
  while (SDL_PollEvent(&E)) HandleEvent(&E);
  RunSyncCalls();
  RunTimers();
  PaintDirty();
}

void TApplication::Terminate() {
  // exchange makes only the first request write a trace line. The pushed event ends a blocking
  // wait in Run at once.
  if (!FTerminated.exchange(true)) GuiTrace("terminate");
  if (FInitialized) {
    SDL_Event E{};
    E.type = FWakeEvent;
    SDL_PushEvent(&E);
  }
}

void TApplication::HandleEvent(const void* Event) {
  const SDL_Event& E = *static_cast<const SDL_Event*>(Event);
  uint32_t WindowId = 0;
  switch (E.type) {
  case SDL_QUIT: Terminate(); return;
  case SDL_WINDOWEVENT: WindowId = E.window.windowID; break;
  case SDL_MOUSEMOTION: WindowId = E.motion.windowID; break;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: WindowId = E.button.windowID; break;
  case SDL_MOUSEWHEEL: WindowId = E.wheel.windowID; break;
  case SDL_KEYDOWN:
  case SDL_KEYUP: WindowId = E.key.windowID; break;
  // Events without a window, apart from quit, are ignored, as are events for windows no form
  // claims.
  default: return;
  }
  if (TForm* F = FindForm(WindowId)) F->HandleWindowEvent(&E);
}

void TApplication::Synchronize(const std::function<void()>& Proc) {
  // Before Initialize there is no loop to hand the call to, so it runs on the calling thread.
  if (!FInitialized || IsMainThread()) {
    Proc();
    return;
  }
  auto Call = std::make_shared<TPendingCall>();
  Call->Proc = Proc;
  std::unique_lock<std::mutex> L(FSyncLock);
  FSyncQueue.push_back(Call);
  SDL_Event E{};
  E.type = FWakeEvent;
  SDL_PushEvent(&E);
  // Done is set under the same lock that covers the wait, so the notification cannot be missed.
  // The wait releases the lock, so the main thread can take the queue.
  Call->Finished.wait(L, [&] { return Call->Done; });
  if (Call->Error) std::rethrow_exception(Call->Error);
}

void TApplication::RunSyncCalls() {
  std::vector<std::shared_ptr<TPendingCall>> Calls;
  {
    std::lock_guard<std::mutex> G(FSyncLock);
    // Swapping empties the queue under the lock, and the calls then run without holding it. Calls
    // added meanwhile wait for the next pass.
    Calls.swap(FSyncQueue);
  }
  for (auto& C : Calls) {
    try {
      C->Proc();
    } catch (...) {
      C->Error = std::current_exception();
    }
    std::lock_guard<std::mutex> G(FSyncLock);
    C->Done = true;
    C->Finished.notify_all();
  }
}

TTimerId TApplication::AddTimer(uint32_t IntervalMs, std::function<void()> Proc) {
  auto T = std::make_unique<TTimer>();
  T->Id = FNextTimer++;
  // The interval is raised to at least 1 ms, so a 0 interval cannot fire on every pass.
  T->Interval = std::max<uint32_t>(IntervalMs, 1);
  T->Due = TClock::now() + std::chrono::milliseconds(T->Interval);
  T->Proc = std::move(Proc);
  TTimerId Id = T->Id;
  FTimers.push_back(std::move(T));
  return Id;
}

void TApplication::RemoveTimer(TTimerId Id) {
  for (auto& T : FTimers)
    if (T->Id == Id) T->Removed = true;
}

void TApplication::RunTimers() {
  const auto Now = TClock::now();
  // By index: a timer's handler may add timers or remove any.
  for (size_t I = 0; I < FTimers.size(); ++I) {
    TTimer* T = FTimers[I].get();
    if (T->Removed || T->Due > Now) continue;
    T->Due += std::chrono::milliseconds(T->Interval);
    // With interval 100, due 1000 and now 1350, the next due time 1100 is already past, so it
    // becomes 1450 and only one call is made.
    if (T->Due <= Now) T->Due = Now + std::chrono::milliseconds(T->Interval); // fell behind: no catching up
    auto Proc = T->Proc;
    Proc();
    // After Terminate, the remaining timers of this pass are skipped.
    if (FTerminated.load()) break;
  }
  FTimers.erase(std::remove_if(FTimers.begin(), FTimers.end(), [](const auto& T) { return T->Removed; }), FTimers.end());
}

int TApplication::NextTimeout() const {
  // Returns 0 when a paint is pending, the milliseconds until the nearest timer otherwise, and -1
  // when neither exists. If every timer is removed, Best stays INT_MAX and gives -1.
  if (!FTimers.empty() || FNeedsPaint) {
    const auto Now = TClock::now();
    int64_t Best = FNeedsPaint ? 0 : INT_MAX;
    for (const auto& T : FTimers) {
      if (T->Removed) continue;
      Best = std::min<int64_t>(Best, std::chrono::duration_cast<std::chrono::milliseconds>(T->Due - Now).count());
    }
    if (Best != INT_MAX) return static_cast<int>(std::max<int64_t>(Best, 0));
  }
  return -1;
}

void TApplication::PaintDirty() {
  FNeedsPaint = false;
  // Runs over a copy, because Repaint may change the z-order list.
  for (TForm* F : std::vector<TForm*>(FForms))
    if (F->Visible() && F->NeedsPaint()) F->Repaint();
}

// ---- message boxes ----

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags) {
  GuiTrace("messagebox " + Caption + ": " + Text);
  if (!FHeadless) {
    // Only the icon bits (0xF0) choose the box kind. When headless or when the box fails, the text
    // goes to standard error, and IDOK is returned either way.
    Uint32 Kind = (Flags & 0xF0) == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                  : (Flags & 0xF0) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                     : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(Kind, Caption.c_str(), Text.c_str(), nullptr) == 0) return IDOK;
  }
  std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
  std::fflush(stderr);
  return IDOK;
}

void TApplication::HandleException(const std::exception& E) { MessageBox(E.what(), Title, MB_OK | MB_ICONERROR); }

} // namespace quire
