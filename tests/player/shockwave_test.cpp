// The Flash control host: TShockwaveFlashEx's mouse-message rules with synthetic messages, and
// the control's FSCommand event.
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Text.h"
#include "player/ShockwaveEx.h"
#include "player/player_support.h"
#include "player/tools/MovieBuilder.h"

namespace quire::test {
namespace {

using S = TShiftStateItem;

// Records what reaches the control's own handling (what the movie receives).
class TRecordingFlash : public TShockwaveFlashEx {
public:
  using TShockwaveFlashEx::TShockwaveFlashEx;
  std::vector<uint32_t> Forwarded;

protected:
  void ControlMessage(TMessage& M) override {
    Forwarded.push_back(M.Msg);
    TShockwaveFlashEx::ControlMessage(M);
  }
};

class ShockwaveEx : public ::testing::Test {
protected:
  void SetUp() override {
    Application().Initialize(true);
    TFormDefinition D;
    D.Name = "Host";
    D.Left = 100;
    D.Top = 50;
    D.ClientWidth = 300;
    D.ClientHeight = 200;
    Form = Application().CreateForm<TForm>(D);
    Flash = static_cast<TRecordingFlash*>(Form->AddControl(std::make_unique<TRecordingFlash>(Form)));
    Flash->SetBounds(10, 20, 200, 100);
    Flash->OnMouseDown = [this](TComponent*, TMouseButton B, const TShiftState& Sh, int X, int Y) {
      Events.push_back(std::string("down") + (B == TMouseButton::mbLeft ? "L" : "?") + " " + std::to_string(X) + "," +
                       std::to_string(Y) + (Sh.count(S::ssShift) ? " shift" : "") + (Sh.count(S::ssLeft) ? " left" : ""));
    };
    Flash->OnMouseUp = [this](TComponent*, TMouseButton B, const TShiftState&, int, int) {
      Events.push_back(std::string("up") + (B == TMouseButton::mbLeft ? "L" : "?"));
    };
    Flash->OnMouseMove = [this](TComponent*, const TShiftState& Sh, int X, int Y) {
      Events.push_back("move " + std::to_string(X) + "," + std::to_string(Y) + (Sh.count(S::ssCtrl) ? " ctrl" : ""));
    };
    Flash->OnClick = [this](TComponent*) { Events.push_back("click"); };
    Menu.OnPopup = [this](TComponent*) {
      Events.push_back("popup " + std::to_string(Menu.PopupX) + "," + std::to_string(Menu.PopupY));
    };
  }
  void TearDown() override { Application().DestroyForm(Form); }

  int64_t Send(uint32_t Msg, int X = 0, int Y = 0, uint64_t Keys = 0) {
    TMessage M;
    M.Msg = Msg;
    M.WParam = Keys;
    M.LParam = MakeMouseLParam(X, Y);
    M.Result = -1;
    Flash->WndProc(M);
    return M.Result;
  }

  TForm* Form = nullptr;
  TRecordingFlash* Flash = nullptr;
  TPopupMenu Menu;
  std::vector<std::string> Events;
};

using Strings = std::vector<std::string>;
using Msgs = std::vector<uint32_t>;

TEST_F(ShockwaveEx, LeftClickRaisesDownUpAndClickAndReachesTheMovie) {
  Send(WM_LBUTTONDOWN, 5, 7, MK_LBUTTON | MK_SHIFT);
  Send(WM_LBUTTONUP, 5, 7);
  Send(WM_MOUSEMOVE, -5, -2, MK_CONTROL); // coordinates are signed 16-bit halves
  EXPECT_EQ(Events, (Strings{"downL 5,7 shift left", "upL", "click", "move -5,-2 ctrl"}));
  EXPECT_EQ(Flash->Forwarded, (Msgs{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE}));
  EXPECT_EQ(Flash->Engine().MouseX, -5);
}

TEST_F(ShockwaveEx, LockMouseClickKeepsButtonsFromTheMovieButRaisesTheEvents) {
  Flash->LockMouseClick = true;
  EXPECT_EQ(Send(WM_LBUTTONDOWN, 1, 2), 0);
  EXPECT_EQ(Send(WM_LBUTTONUP, 1, 2), 0);
  EXPECT_EQ(Send(WM_LBUTTONDBLCLK, 1, 2), 0);
  EXPECT_EQ(Send(WM_RBUTTONUP, 1, 2), 0);
  Send(WM_MOUSEMOVE, 3, 4);
  Send(WM_MBUTTONDOWN, 3, 4);
  EXPECT_EQ(Events, (Strings{"downL 1,2", "upL", "click", "move 3,4"}));
  EXPECT_EQ(Flash->Forwarded, (Msgs{WM_MOUSEMOVE, WM_MBUTTONDOWN}));
  EXPECT_FALSE(Flash->Engine().MouseIsDown);
}

TEST_F(ShockwaveEx, RightClickOpensTheProgramsMenuWhenTheControlsMenuIsOff) {
  Flash->SetMenu(false);
  Flash->PopupMenu = &Menu;
  EXPECT_EQ(Send(WM_RBUTTONDOWN, 30, 40), 0);
  Send(WM_RBUTTONUP, 30, 40);
  // At the pointer, in screen coordinates: form 100,50 + control 10,20 + 30,40.
  EXPECT_EQ(Events, (Strings{"popup 140,110"}));
  EXPECT_EQ(Flash->Forwarded, (Msgs{WM_RBUTTONUP}));
  // The release consumed the press: a left release now raises no click.
  Send(WM_LBUTTONUP);
  EXPECT_EQ(Events.back(), "upL");
  // With the control's menu on, the right press reaches the movie.
  Flash->SetMenu(true);
  Send(WM_RBUTTONDOWN);
  EXPECT_EQ(Flash->Forwarded.back(), WM_RBUTTONDOWN);
}

TEST_F(ShockwaveEx, TheButtonsShareOnePressedFlag) {
  Send(WM_RBUTTONDOWN); // no popup menu: the flag stays set through the right release
  Send(WM_RBUTTONUP);
  Send(WM_LBUTTONUP);
  EXPECT_EQ(Events, (Strings{"upL", "click"}));
  Send(WM_LBUTTONUP); // nothing pressed any more
  EXPECT_EQ(Events, (Strings{"upL", "click", "upL"}));
  // Menu is on by default, so the right press was forwarded.
  EXPECT_EQ(Flash->Forwarded, (Msgs{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONUP, WM_LBUTTONUP}));
}

TEST_F(ShockwaveEx, OtherMessagesPassUnchanged) {
  Flash->LockMouseClick = true;
  Send(WM_KEYDOWN, 1, 1);
  Send(WM_MOUSEWHEEL, 1, 1);
  EXPECT_TRUE(Events.empty());
  EXPECT_EQ(Flash->Forwarded, (Msgs{WM_KEYDOWN, WM_MOUSEWHEEL}));
}

TEST_F(ShockwaveEx, RegisteredByNameWhileTheProgramRuns) {
  {
    TShockwaveFlashExRegistration Registered;
    auto C = CreateControl("TShockwaveFlashEx", Form);
    EXPECT_NE(dynamic_cast<TShockwaveFlashEx*>(C.get()), nullptr);
  }
  EXPECT_EQ(FindClass("TShockwaveFlashEx"), nullptr);
}

// The movie's command text reaches the handler as UTF-16: UTF-8 from version 6, the system code
// page before.
TEST_F(ShockwaveEx, FSCommandCarriesTheMoviesTextAsWideStrings) {
  TScratchDir D;
  SetSystemCodePage("CP1252");
  for (uint8_t Version : {5, 8}) {
    TMovieBuilder M(Version, 100, 100, 12);
    M.Actions(TActionBytes().FSCommand("caf\xC3\xA9", Version >= 6 ? "\xC3\xA9t\xC3\xA9" : "\xE9t\xE9")).ShowFrame();
    const auto Bytes = M.Bytes();
    const std::string File = D.File("m" + std::to_string(Version) + ".swf");
    WriteFileBytes(File, Bytes.data(), Bytes.size());
    std::u16string Command, Args;
    Flash->OnFSCommand = [&](TComponent* Sender, const std::u16string& C, const std::u16string& A) {
      EXPECT_EQ(Sender, Flash);
      Command = C;
      Args = A;
    };
    Flash->SetMovie(UTF8ToUTF16(File));
    Flash->Play();
    Flash->Stop();
    EXPECT_EQ(Args, u"\u00E9t\u00E9") << int(Version);
    EXPECT_EQ(Command, Version >= 6 ? u"caf\u00E9" : u"caf\u00C3\u00A9") << int(Version);
  }
  SetSystemCodePage("");
}

// The control shows its movie in its rectangle of the window: scale mode 3 centres the stage 1:1;
// with WMode "Transparent" the window's colour shows wherever the movie leaves the pixels clear,
// otherwise the movie's background fills the control.
TEST_F(ShockwaveEx, PaintsTheMovieIntoItsRectangleOfTheWindow) {
  TScratchDir D;
  TMovieBuilder M(8, 100 * 20, 60 * 20, 12);
  M.Background(0, 0, 255).Box(1, 40, 20, 255, 0, 0).Place(1, 1, 10, 10).ShowFrame();
  const auto Bytes = M.Bytes();
  WriteFileBytes(D.File("m.swf"), Bytes.data(), Bytes.size());
  Form->Show();
  EXPECT_TRUE(Flash->WindowPicture().Empty()); // nothing painted yet
  Flash->SetScaleMode(3);
  Flash->SetMovie(UTF8ToUTF16(D.File("m.swf")));
  Flash->Play();
  // Window 300 x 200; control at 10, 20, 200 x 100; stage 100 x 60 centred in it at 50, 20.
  auto At = [&](int X, int Y) {
    const TImage I = Flash->WindowPicture();
    EXPECT_EQ(I.Width, 300);
    EXPECT_EQ(I.Height, 200);
    const uint8_t* P = I.Row(Y) + X * 4;
    return static_cast<uint32_t>(P[0] << 16 | P[1] << 8 | P[2]);
  };
  struct Case {
    const char* WMode;
    uint32_t Window, BesideTheStage, Stage, Box;
  };
  for (Case C : {Case{"Transparent", 0xF0F0F0, 0xF0F0F0, 0xF0F0F0, 0xFF0000}, Case{"Window", 0xF0F0F0, 0x0000FF, 0x0000FF, 0xFF0000},
                 Case{"transparent", 0xF0F0F0, 0xF0F0F0, 0xF0F0F0, 0xFF0000}}) {
    Flash->SetWMode(UTF8ToUTF16(C.WMode));
    Form->Repaint();
    EXPECT_EQ(At(5, 5), C.Window) << C.WMode;
    EXPECT_EQ(At(10 + 20, 20 + 50), C.BesideTheStage) << C.WMode;
    EXPECT_EQ(At(10 + 50 + 5, 20 + 20 + 5), C.Stage) << C.WMode;
    EXPECT_EQ(At(10 + 50 + 20, 20 + 20 + 15), C.Box) << C.WMode;
  }
  Flash->Stop();
}

} // namespace
} // namespace quire::test
