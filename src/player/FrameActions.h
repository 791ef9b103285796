// The frame actions the stand-in Flash engine runs: timeline navigation (Stop, Play, NextFrame,
// PreviousFrame, GotoFrame, GotoFrame2, GoToLabel), GetURL and GetURL2 (whose "FSCommand:" URLs
// are the movie's commands to its host), and Push with the constant pool that feeds them.
//
// Actions are parsed from a DoAction tag's raw body into records first and executed afterwards,
// so the parser can give way to the action object model without touching the execution.
// Anything else is kept as an unsupported record and skipped when run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quire {

enum class TFrameActionKind {
  End,
  Stop,
  Play,
  NextFrame,
  PreviousFrame,
  GotoFrame,   // Frame (0-based)
  GotoFrame2,  // pops a frame number (1-based) or label; Play, SceneBias
  GoToLabel,   // Text
  GetURL,      // Text (URL), Target
  GetURL2,     // pops the target, then the URL
  Push,        // Values
  ConstantPool,// Pool
  Pop,
  Unsupported, // Code
};

// A value on the action stack.
struct TActionValue {
  enum class TKind { Undefined, Null, String, Number, Boolean };
  TKind Kind = TKind::Undefined;
  std::string Str;
  double Num = 0;
  bool Bool = false;
  std::string ToString() const;
};

// An operand of Push as stored: a value, or an index into the constant pool.
struct TPushItem {
  TActionValue Value;
  int Constant = -1; // constant pool index, or -1
};

struct TFrameAction {
  TFrameActionKind Kind = TFrameActionKind::Unsupported;
  uint8_t Code = 0;
  int Frame = 0;
  bool Play = false;
  uint16_t SceneBias = 0;
  std::string Text;
  std::string Target;
  std::vector<TPushItem> Values;
  std::vector<std::string> Pool;
};

// Parses an action list (a DoAction body). Stops at the End action or at the end of the data;
// an action whose length runs past the data ends the list there.
std::vector<TFrameAction> ParseFrameActions(const uint8_t* Data, size_t Size);

// What the actions act on: the timeline of the movie playing them.
class TFrameActionHost {
public:
  virtual ~TFrameActionHost() = default;
  virtual int CurrentFrame() const = 0;
  virtual void Stop() = 0;
  virtual void Play() = 0;
  // Goes to the 0-based frame (clamped to the movie) without changing the play state.
  virtual void GotoFrame(int Frame) = 0;
  // Goes to the labelled frame; false (and nothing happens) when there is no such label.
  virtual bool GotoLabel(const std::string& Label) = 0;
  // A URL request; "FSCommand:" URLs are commands for the host.
  virtual void GetURL(const std::string& Url, const std::string& Target) = 0;
};

// Runs the actions in order against Host.
void ExecuteFrameActions(const std::vector<TFrameAction>& Actions, TFrameActionHost& Host);

// Splits an "FSCommand:command" URL (prefix in any case, as the Flash player takes it).
bool IsFSCommandURL(const std::string& Url, std::string& Command);

} // namespace quire
