// The GUI layer on SDL's offscreen driver: the synchronous call between threads, window state,
// geometry and z-order kept by the layer itself, screen metrics, the control registry, mouse
// routing, message boxes and the message loop.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Errors.h"
#include "platform/GuiApplication.h"
#include "platform/GuiControls.h"

namespace quire::test {
namespace {

// Records every message it is handed and counts resize notifications, so routing and alignment can
// be checked without drawing. WndProc does not call the base handler, so the probe reacts to
// nothing itself.
class TProbe : public TControl {
public:
  using TControl::TControl;
  // Copies of the messages in arrival order; the mouse test indexes them to check both order and
  // local coordinates.
  std::vector<TMessage> Got;
  int Resizes = 0;
  void WndProc(TMessage& M) override { Got.push_back(M); }

protected:
  // Counts each Resized notification; the hidden-control test expects exactly one more after the
  // control is shown.
  void Resized() override { ++Resizes; }
};

// Each test starts with an initialised application on a fixed 1920x1080 headless screen and the
// probe class registered. TearDown destroys only the forms listed in Made.
class Gui : public ::testing::Test {
protected:
  void SetUp() override {
    Application().Initialize(true);
    Application().SetHeadlessScreen(1920, 1080);
    // Registration is repeated in every SetUp because the tests share one process, and
    // ControlsAreCreatedByRegisteredClassName unregisters the class.
    RegisterClass("TProbe", [](TForm* P) { return std::make_unique<TProbe>(P); });
  }
  void TearDown() override {
    for (TForm* F : Made) Application().DestroyForm(F);
  }
  // Every form is placed at (100, 50) with a 640x480 client area, which is where the {100, 50,
  // 640, 480} bounds in the tests come from.
  TForm* Make(const std::string& Name, std::vector<TControlDefinition> Controls = {}) {
    TFormDefinition D;
    D.Name = Name;
    D.Left = 100;
    D.Top = 50;
    D.ClientWidth = 640;
    D.ClientHeight = 480;
    D.Controls = std::move(Controls);
    TForm* F = Application().CreateForm<TForm>(D);
    // Kept so TearDown destroys the form even when an assertion ends the test early.
    Made.push_back(F);
    return F;
  }
  std::vector<TForm*> Made;
};

// Synchronize from a worker must wait until the main thread runs the callable, so the main thread
// keeps pumping messages here. An exception thrown inside the callable comes back out of the
// worker's Synchronize call with its type and message intact.
TEST_F(Gui, SynchronizeRunsOnTheMainThreadAndRaisesItsFailureInTheCaller) {
  const auto Main = std::this_thread::get_id();
  std::thread::id Ran;
  std::string Caught;
  // Atomic, because the worker writes it while the main thread's loop reads it.
  std::atomic<bool> Done{false};
  std::thread W([&] {
    Application().Synchronize([&] { Ran = std::this_thread::get_id(); });
    try {
      Application().Synchronize([] { throw EReadError("no INFO"); });
    } catch (const EReadError& E) {
      Caught = E.what();
    }
    Done = true;
  });
  // The deadline bounds the pumping loop.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Done && std::chrono::steady_clock::now() < Deadline) {
    Application().ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Joined before Ran and Caught are read, since the worker wrote them.
  W.join();
  EXPECT_EQ(Ran, Main);
  EXPECT_EQ(Caught, "no INFO");
  // On the main thread the call runs at once.
  bool Now = false;
  Application().Synchronize([&] { Now = true; });
  EXPECT_TRUE(Now);
}

TEST_F(Gui, MaximisedCoversTheDisplayAndNormalReturnsToTheLastNormalBounds) {
  TForm* F = Make("F", {{"TProbe", "Body", 5, 5, 10, 10, 0}});
  auto* Body = static_cast<TProbe*>(F->FindControl("Body"));
  // With alClient, the body follows the client area. The width of 640 matches the form's own width
  // here.
  Body->SetAlign(TAlign::alClient);
  EXPECT_EQ(F->Bounds(), (TBounds{100, 50, 640, 480}));
  EXPECT_EQ(Body->Width(), 640);
  int Resized = 0;
  F->OnResize = [&](TComponent*) { ++Resized; };

  // This is resize number 1, and it also becomes the last normal bounds once the move below sets
  // Left to 30.
  F->SetBounds(10, 20, 973, 710);
  F->SetLeft(30); // a move is no resize
  EXPECT_EQ(Resized, 1);
  // Maximising is resize 2 and covers the whole 1920x1080 headless screen.
  F->SetWindowState(TWindowState::wsMaximized);
  EXPECT_EQ(F->Bounds(), (TBounds{0, 0, 1920, 1080}));
  EXPECT_EQ(Body->Width(), 1920);
  EXPECT_EQ(Body->Height(), 1080);
  // Resizing a maximised window keeps its state.
  F->SetHeight(1200);
  EXPECT_EQ(F->WindowState(), TWindowState::wsMaximized);
  EXPECT_EQ(F->Height(), 1200);
  F->SetWindowState(TWindowState::wsNormal);
  EXPECT_EQ(F->Bounds(), (TBounds{30, 20, 973, 710}));
  // Traced count: SetBounds 1, maximise 2, SetHeight 3, restore 4. SetLeft added nothing.
  EXPECT_EQ(Resized, 4);
  EXPECT_EQ(Body->Height(), 710);
  // A negative size is taken as zero.
  F->SetBounds(0, 0, -5, 10);
  // A width of -5 is clamped to 0.
  EXPECT_EQ(F->Width(), 0);
}

TEST_F(Gui, HiddenControlsAreNotAlignedUntilShown) {
  TForm* F = Make("F", {{"TProbe", "Body", 5, 5, 10, 10, 0}});
  auto* Body = static_cast<TProbe*>(F->FindControl("Body"));
  Body->SetVisible(false);
  Body->SetAlign(TAlign::alClient);
  // Hidden, the control keeps its own 10-pixel width even though alClient is set.
  EXPECT_EQ(Body->Width(), 10);
  const int Before = Body->Resizes;
  Body->SetVisible(true);
  // Showing the control applies the alignment and raises exactly one Resized.
  EXPECT_EQ(Body->Width(), 640);
  EXPECT_EQ(Body->Resizes, Before + 1);
}

TEST_F(Gui, SetWindowPosPlacesWindowsInTheZOrder) {
  TForm* A = Make("A");
  TForm* B = Make("B");
  TForm* C = Make("C");
  for (TForm* F : {A, B, C}) F->Show();
  // Lists form names from the top of the z-order down. C was shown last, so it comes first.
  auto Order = [] {
    std::string S;
    for (TForm* F : Application().ZOrder()) S += F->Name;
    return S;
  };
  EXPECT_EQ(Order(), "CBA");
  // A joins the topmost band ahead of every normal window. NOMOVE and NOSIZE leave its bounds as
  // they were.
  SetWindowPos(*A, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(Order(), "ACB");
  EXPECT_EQ(A->Bounds(), (TBounds{100, 50, 640, 480}));
  // Showing a window brings it to the top of its band, below the topmost ones.
  B->Show();
  EXPECT_EQ(Order(), "ABC");
  // NOTOPMOST puts C on top of the other normal windows, and takes A out of the topmost band.
  SetWindowPos(*C, HWND_NOTOPMOST, 1, 2, 3, 4, 0);
  // C moves to the top of the normal windows, but A stays first here.
  EXPECT_EQ(Order(), "ACB");
  EXPECT_EQ(C->Bounds(), (TBounds{1, 2, 3, 4}));
  // After A leaves the topmost band, it keeps its place in the order.
  SetWindowPos(*A, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(A->TopMost());
  EXPECT_EQ(Order(), "ACB");
  // HWND_BOTTOM sends A to the end, and SWP_HIDEWINDOW hides it in the same call.
  SetWindowPos(*A, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
  EXPECT_EQ(Order(), "CBA");
  EXPECT_FALSE(A->Visible());
  // No z-order change with SWP_NOZORDER.
  SetWindowPos(*A, HWND_TOPMOST, 7, 8, 9, 10, SWP_NOZORDER);
  EXPECT_EQ(Order(), "CBA");
  EXPECT_EQ(A->Bounds(), (TBounds{7, 8, 9, 10}));
}

TEST_F(Gui, ScreenMetricsFollowTheHeadlessSetting) {
  EXPECT_EQ(Application().GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(Application().GetSystemMetrics(SM_CYSCREEN), 1080);
  EXPECT_EQ(Application().GetSystemMetrics(SM_CXVIRTUALSCREEN), 1920);
  EXPECT_EQ(Application().GetSystemMetrics(SM_CYVIRTUALSCREEN), 1080);
  // Primary display and virtual screen both report 1024x768 after this.
  Application().SetHeadlessScreen(0, 0); // the offscreen driver's own display
  EXPECT_EQ(Application().PrimaryDisplay(), (TBounds{0, 0, 1024, 768}));
  EXPECT_EQ(Application().VirtualScreen(), (TBounds{0, 0, 1024, 768}));
}

TEST_F(Gui, ControlsAreCreatedByRegisteredClassName) {
  // Field order is class, name, left, top, width, height, tab order. That is how 7 becomes
  // TabOrder and 1 becomes Left.
  TForm* F = Make("F", {{"TProbe", "One", 1, 2, 3, 4, 7}});
  TControl* C = F->FindControl("One");
  ASSERT_NE(dynamic_cast<TProbe*>(C), nullptr);
  EXPECT_EQ(C->TabOrder, 7);
  EXPECT_EQ(C->Left(), 1);
  EXPECT_THROW(CreateControl("TNoSuchControl", F), EClassNotFound);
  // This removes the class for the rest of the process until the next SetUp registers it again.
  UnRegisterClass("TProbe");
  EXPECT_EQ(FindClass("TProbe"), nullptr);
  TFormDefinition D;
  D.Name = "Broken";
  D.Controls = {{"TProbe", "One", 0, 0, 1, 1, 0}};
  // Building a form throws when one of its controls names a class that is not registered.
  EXPECT_THROW(TForm{D}, EClassNotFound);
}

class TFailingForm : public TForm {
public:
  // The OnCreate handler always throws, to check how CreateForm deals with a failing create
  // handler.
  explicit TFailingForm(const TFormDefinition& D) : TForm(D) {
    OnCreate = [](TComponent*) { throw EFormatError("damaged splash"); };
  }
};

TEST_F(Gui, CreateHandlerFailureIsReportedAndTheFormIsKept) {
  TFormDefinition D;
  D.Name = "Failing";
  D.ClientWidth = 10;
  D.ClientHeight = 10;
  testing::internal::CaptureStderr();
  // CreateForm does not propagate the handler's error: the error text goes to standard error, and
  // the form is still created and put on top of the z-order.
  TForm* F = Application().CreateForm<TFailingForm>(D);
  const std::string Err = testing::internal::GetCapturedStderr();
  Made.push_back(F);
  EXPECT_NE(Err.find("damaged splash"), std::string::npos) << Err;
  EXPECT_EQ(Application().ZOrder().front(), F);
}

TEST_F(Gui, HeadlessMessageBoxWritesToStandardError) {
  testing::internal::CaptureStderr();
  // Headless, MB_OK returns IDOK at once and prints "Caption: Text" on one line.
  EXPECT_EQ(Application().MessageBox("Text here", "Caption", MB_OK), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: Text here\n");
}

TEST_F(Gui, MouseEventsReachTheControlUnderThePointerInItsCoordinates) {
  // Left covers x 0 to 99 and Right covers x 100 to 199, both 100 pixels tall.
  TForm* F = Make("F", {{"TProbe", "Left", 0, 0, 100, 100, 0}, {"TProbe", "Right", 100, 0, 100, 100, 1}});
  F->Show();
  auto* L = static_cast<TProbe*>(F->FindControl("Left"));
  auto* R = static_cast<TProbe*>(F->FindControl("Right"));
  // Each event is pushed and then dispatched right away, so the events arrive in the order they
  // are sent.
  auto Push = [&](Uint32 Type, Uint8 Button, int X, int Y, Uint8 Clicks = 1) {
    SDL_Event E{};
    E.type = Type;
    E.button.windowID = F->WindowId();
    E.button.button = Button;
    E.button.clicks = Clicks;
    E.button.x = X;
    E.button.y = Y;
    SDL_PushEvent(&E);
    Application().ProcessMessages();
  };
  // This lands on Right at local (30, 40), that is 130 minus Right's left edge of 100.
  Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 130, 40);
  // The button is held: the release goes to the control that was pressed, wherever it is.
  Push(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 20, 10);
  // A click count of 2 makes this right press a double click on Left.
  Push(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6, 2);
  ASSERT_EQ(R->Got.size(), 2u);
  EXPECT_EQ(R->Got[0].Msg, WM_LBUTTONDOWN);
  EXPECT_EQ(MouseX(R->Got[0].LParam), 30);
  EXPECT_EQ(MouseY(R->Got[0].LParam), 40);
  EXPECT_EQ(R->Got[1].Msg, WM_LBUTTONUP);
  // The release at x 20 is still delivered to Right, so its local x is 20 - 100 = -80.
  EXPECT_EQ(MouseX(R->Got[1].LParam), -80);
  ASSERT_EQ(L->Got.size(), 1u);
  EXPECT_EQ(L->Got[0].Msg, WM_RBUTTONDBLCLK);
}

// Run blocks on the calling thread, firing the timer there, until a worker calls Terminate after
// three ticks. Run then destroys the remaining forms, and Terminated reads false again afterwards.
TEST(GuiLoop, RunsTimersUntilAnotherThreadTerminatesThenDestroysTheForms) {
  Application().Initialize(true);
  TFormDefinition D;
  D.Name = "Looped";
  D.ClientWidth = 20;
  D.ClientHeight = 20;
  TForm* F = Application().CreateForm<TForm>(D);
  int Destroyed = 0;
  F->OnDestroy = [&](TComponent*) { ++Destroyed; };
  // Atomic, because the worker polls it while the timer callback on the main thread increments it.
  std::atomic<int> Ticks{0};
  const auto Main = std::this_thread::get_id();
  bool TickedOnMain = true;
  Application().AddTimer(5, [&] {
    ++Ticks;
    TickedOnMain = TickedOnMain && std::this_thread::get_id() == Main;
  });
  std::thread W([&] {
    while (Ticks < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Terminate is called from the worker thread, not from inside the loop.
    Application().Terminate();
  });
  Application().Run();
  W.join();
  EXPECT_GE(Ticks.load(), 3);
  EXPECT_TRUE(TickedOnMain);
  EXPECT_EQ(Destroyed, 1);
  EXPECT_TRUE(Application().ZOrder().empty());
  EXPECT_FALSE(Application().Terminated());
}

} // namespace
} // namespace quire::test
