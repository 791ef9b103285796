/*
 * Implements the player window. Definition lays it out with one Flash control, and the constructor
 * finds that control and hooks the window's events. LoadData fills the PlayerUnit fields from the
 * INFO resource and writes the SWF resource to a temporary file; PlayFlash must come after it,
 * because it plays that file and sizes the client area from the INFO rectangle.
 * FlashPlayerFSCommand answers the movie's "fullscreen" and "quit" commands, and destroying the
 * window stops and removes the control through FreeResources.
 */
#include "player/SimplePlayer.h"

#include "platform/TempFiles.h"
#include "platform/Text.h"

namespace quire {

namespace PlayerUnit {
std::string MovieFileName;
uint16_t Left = 0, Right = 0, Top = 0, Bottom = 0;
} // namespace PlayerUnit

TFormDefinition TSimplePlayerForm::Definition() {
  TFormDefinition D;
  D.Name = "SimplePlayerForm";
  D.Caption = "FlashPlayer";
  D.Left = 270;
  D.Top = 182;
  D.ClientWidth = 674;
  D.ClientHeight = 470;
  D.Color = clBtnFace;
  D.FontName = "MS Sans Serif";
  D.FontHeight = -11;
  // The position and size given here are overridden by the client alignment that PlayFlash and
  // FormResize set.
  D.Controls.push_back({"TShockwaveFlash", "Player", 128, 48, 192, 192, 0});
  return D;
}

TSimplePlayerForm::TSimplePlayerForm(const TResourceModule& Module) : TForm(Definition()), FModule(Module) {
  // This is null when there is no such control or it is of another class; FormResize and
  // FreeResources check for that.
  Player = dynamic_cast<TShockwaveFlash*>(FindControl("Player"));
  OnCreate = [this](TComponent* S) { FormCreate(S); };
  OnDestroy = [this](TComponent* S) { FormDestroy(S); };
  OnResize = [this](TComponent* S) { FormResize(S); };
}

void TSimplePlayerForm::FormCreate(TComponent*) {}

std::string TSimplePlayerForm::GetTempDirectory() { return GetPrivateTempDirectory(); }

void TSimplePlayerForm::LoadData() {
  {
    TResourceStream Info(FModule, "INFO", RT_RCDATA);
    // Each field is a little-endian word: bytes 0x20, 0x03 give 0x0320 = 800.
    auto ReadWord = [&Info]() {
      uint8_t B[2];
      Info.ReadBuffer(B, 2);
      return static_cast<uint16_t>(B[0] | (B[1] << 8));
    };
    PlayerUnit::Left = ReadWord();
    PlayerUnit::Right = ReadWord();
    PlayerUnit::Top = ReadWord();
    PlayerUnit::Bottom = ReadWord();
  }
  TResourceStream Movie(FModule, "SWF", RT_RCDATA);
  // The name is fixed, so each run overwrites the previous copy.
  PlayerUnit::MovieFileName = GetTempDirectory() + "temp.swf";
  SaveStreamToFileAtomic(Movie, 0, PlayerUnit::MovieFileName);
}

void TSimplePlayerForm::PlayFlash() {
  Player->SetVisible(true);
  Player->SetLeft(0);
  Player->SetTop(0);
  Player->SetScaleMode(3);
  Player->SetWMode(u"Transparent");
  Player->SetAlign(TAlign::alClient);
  Player->OnFSCommand = [this](TComponent* S, const std::u16string& C, const std::u16string& A) { FlashPlayerFSCommand(S, C, A); };
  Player->SetMovie(UTF8ToUTF16(PlayerUnit::MovieFileName));
  Player->Play();
  // The subtraction is done in signed arithmetic: Left 0 and Right 800 give 800, and a Right below
  // Left gives a negative width rather than a wrapped one.
  SetClientWidth(static_cast<int32_t>(PlayerUnit::Right) - static_cast<int32_t>(PlayerUnit::Left));
  SetClientHeight(static_cast<int32_t>(PlayerUnit::Bottom) - static_cast<int32_t>(PlayerUnit::Top));
}

void TSimplePlayerForm::FlashPlayerFSCommand(TComponent*, const std::u16string& Command, const std::u16string& Args) {
  if (Command == u"fullscreen") {
    if (Args == u"true") {
      SetWindowState(TWindowState::wsMaximized);
      // After maximising, the height is set to the virtual screen height and the window is kept
      // not topmost.
      SetHeight(Application().GetSystemMetrics(SM_CYVIRTUALSCREEN));
      SetWindowPos(*this, HWND_NOTOPMOST, Left(), Top(), Width(), Height(), 0);
    } else if (Args == u"false") {
      SetWindowState(TWindowState::wsNormal);
      // The window is centred with its outer size, and the control is resized to match before
      // being aligned to the client area again.
      SetLeft(CentredPosition(Application().GetSystemMetrics(SM_CXSCREEN), Width()));
      SetTop(CentredPosition(Application().GetSystemMetrics(SM_CYSCREEN), Height()));
      Player->SetWidth(Width());
      Player->SetHeight(Height());
    }
    // The control is realigned for every fullscreen command, whatever Args holds.
    Player->SetAlign(TAlign::alClient);
  } else if (Command == u"quit") {
    Application().Terminate();
  }
}

void TSimplePlayerForm::FormResize(TComponent*) {
  if (!Player) return;
  // On every resize the control is realigned to the client area and made the active control again.
  SetActiveControl(nullptr);
  Player->SetAlign(TAlign::alClient);
  SetActiveControl(Player);
}

void TSimplePlayerForm::FormDestroy(TComponent*) { FreeResources(); }

void TSimplePlayerForm::FreeResources() {
  // The null check makes a second call do nothing.
  if (!Player) return;
  Player->Stop();
  DestroyControl(Player);
  Player = nullptr;
}

} // namespace quire
