// quire-player: plays the magazine carried in its own executable file.
#include <SDL2/SDL.h>

#include <clocale>
#include <cstdio>

#include "platform/GuiApplication.h"
#include "platform/Resources.h"
#include "player/FlashThread.h"
#include "player/ShockwaveEx.h"
#include "player/SimplePlayer.h"
#include "player/SplashScreen.h"

using namespace quire;

int main(int, char**) {
  std::setlocale(LC_ALL, "");
  try {
    Application().Initialize();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", Application().Title.c_str(), E.what());
    return 1;
  }
  RegisterShockwaveFlash();
  TShockwaveFlashExRegistration FlashEx;
  try {
    // The loader thread decides when the player window appears; the loop does not show it.
    Application().ShowMainForm = false;
    TSplashScreenForm* Splash = nullptr;
    if (HInstance().FindResource("SPLASH", RT_RCDATA)) {
      Splash = Application().CreateForm<TSplashScreenForm>();
      Splash->Show();
      Splash->Update();
    }
    TSimplePlayerForm* Player = Application().CreateForm<TSimplePlayerForm>();
    Application().SetMainForm(Player);
    new TFlashThread(Splash, Player);
    Application().Run();
  } catch (const std::exception& E) {
    Application().HandleException(E);
    return 1;
  }
  return TFlashThread::Failed() ? 1 : 0;
}
