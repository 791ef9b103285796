// The splash window: a borderless window, sized from the splash movie's stage and centred on
// the primary screen, that plays the executable's "SPLASH" movie while the magazine loads.
#pragma once
#include <string>

#include "platform/GuiControls.h"
#include "platform/Resources.h"
#include "player/Geometry.h"
#include "player/ShockwaveEx.h"

namespace quire {

class TSplashScreenForm : public TForm {
public:
  // The splash movie comes from Module's "SPLASH" resource (the program's own by default).
  explicit TSplashScreenForm(const TResourceModule& Module = HInstance());
  static TFormDefinition Definition();

  TShockwaveFlash* FlashPlayer = nullptr; // owned by the window

  void FormCreate(TComponent* Sender);
  void FormDestroy(TComponent* Sender);

private:
  const TResourceModule& FModule;
};

} // namespace quire
