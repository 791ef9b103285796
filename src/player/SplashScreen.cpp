/*
 * Implements the splash window. Definition lays it out with one Flash control. FormCreate reads
 * the "SPLASH" resource twice: first to take the movie's frame rectangle, which sizes and centres
 * the window, and then, after rewinding, to write it to splash.swf in the temporary directory,
 * which the control then plays. FormDestroy stops and removes the control.
 */
#include "player/SplashScreen.h"

#include "platform/TempFiles.h"
#include "platform/Text.h"
#include "swf/reader/StreamReader.h"

namespace quire {

namespace {
// The temporary directory, with its trailing separator (the private one of this user).
std::string GetTempDirectory() { return GetPrivateTempDirectory(); }
} // namespace

TFormDefinition TSplashScreenForm::Definition() {
  TFormDefinition D;
  D.Name = "SplashScreenForm";
  D.Caption = "SplashScreenForm";
  D.Left = 318;
  D.Top = 183;
  D.ClientWidth = 498;
  D.ClientHeight = 380;
  D.Color = clBtnFace;
  D.FontName = "MS Sans Serif";
  D.FontHeight = -11;
  D.Controls.push_back({"TShockwaveFlash", "FlashPlayer", 120, 24, 192, 192, 0});
  return D;
}

TSplashScreenForm::TSplashScreenForm(const TResourceModule& Module) : TForm(Definition()), FModule(Module) {
  FlashPlayer = dynamic_cast<TShockwaveFlash*>(FindControl("FlashPlayer"));
  OnCreate = [this](TComponent* S) { FormCreate(S); };
  OnDestroy = [this](TComponent* S) { FormDestroy(S); };
}

void TSplashScreenForm::FormCreate(TComponent*) {
  TResourceStream Res(FModule, "SPLASH", RT_RCDATA);
  {
    TSWFStreamReader Reader("");
    Reader.LoadFromStream(Res);
    const TRect F = Reader.GetFrameRect();
    // The frame rectangle is in twips, 20 to a pixel, and the division truncates: 9600 twips give
    // 480 pixels.
    const int Width = (F.Right - F.Left) / 20;
    const int Height = (F.Bottom - F.Top) / 20;
    // The window is centred using the movie's size.
    SetLeft(CentredPosition(Application().GetSystemMetrics(SM_CXSCREEN), Width));
    SetTop(CentredPosition(Application().GetSystemMetrics(SM_CYSCREEN), Height));
    SetClientHeight(Height);
    SetClientWidth(Width);
  }
  FlashPlayer->SetVisible(true);
  FlashPlayer->SetLeft(0);
  FlashPlayer->SetTop(0);
  FlashPlayer->SetScaleMode(3);
  FlashPlayer->SetWMode(u"Transparent");
  FlashPlayer->SetAlign(TAlign::alClient);
  // The reader has read from the stream, so it is rewound to save the resource from its start.
  Res.SetPosition(0);
  SaveStreamToFileAtomic(Res, 0, GetTempDirectory() + "splash.swf");
  FlashPlayer->SetMovie(UTF8ToUTF16(GetTempDirectory() + "splash.swf"));
  FlashPlayer->Play();
}

void TSplashScreenForm::FormDestroy(TComponent*) {
  // The null check makes a second call harmless; Stop also writes the frame dump before the
  // control goes.
  if (!FlashPlayer) return;
  FlashPlayer->Stop();
  DestroyControl(FlashPlayer);
  FlashPlayer = nullptr;
}

} // namespace quire
