// The player window: the application's main window, a borderless window whose Flash control
// fills its client area and plays the magazine. It copies the magazine out of the executable
// (LoadData, on the loader thread), starts it (PlayFlash) and obeys the movie's commands.
#pragma once
#include <cstdint>
#include <string>

#include "platform/GuiControls.h"
#include "platform/Resources.h"
#include "player/Geometry.h"
#include "player/ShockwaveEx.h"

namespace quire {

// Shared fields of the player unit, one set per process: written by LoadData on the loader
// thread, read by PlayFlash on the main thread after the synchronous hand-over.
namespace PlayerUnit {
extern std::string MovieFileName; // the temporary copy of the magazine
extern uint16_t Left, Right, Top, Bottom; // the INFO record
} // namespace PlayerUnit

class TSimplePlayerForm : public TForm {
public:
  // Resources come from Module (the program's own by default).
  explicit TSimplePlayerForm(const TResourceModule& Module = HInstance());
  static TFormDefinition Definition();

  TShockwaveFlash* Player = nullptr; // owned by the window

  void FormCreate(TComponent* Sender);
  // Reads "INFO" and writes the "SWF" resource to "temp.swf" in the temporary directory.
  // Touches no window: runs on the loader thread.
  void LoadData();
  // Configures the control, loads and starts the movie, sizes the client area (main thread).
  void PlayFlash();
  void FlashPlayerFSCommand(TComponent* Sender, const std::u16string& Command, const std::u16string& Args);
  void FormResize(TComponent* Sender);
  void FormDestroy(TComponent* Sender);
  // Stops the movie and destroys the control.
  void FreeResources();
  // The temporary directory with its trailing separator: a private directory of this user.
  static std::string GetTempDirectory();

private:
  const TResourceModule& FModule;
};

} // namespace quire
