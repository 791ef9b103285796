// MovieClip, Button and TextField methods, and the global functions and objects of the player
// (setInterval, parseInt, AsBroadcaster, Key, Mouse, Stage, System, Error, ...).
#include <map>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "avm1/AVM1.h"

namespace quire::avm1 {

namespace {

// Installs the MovieClip, Button, TextField, Color, Date and global objects of the script machine
// by attaching native lambdas to prototypes and global objects. Each native receives the machine,
// the this value and the argument list, and most return undefined (a default TValue) when the
// receiver or arguments do not fit. Clip methods first turn the this value into a clip with
// ThisClip, then act on that clip's display object or timeline, so calling one on a non-clip does
// nothing. Helpers in the anonymous namespaces hold the shared conversions: goto targets, script
// depth checks, fixed-point colour units, escape and unescape, and the player's number parsing.
// AsBroadcaster's three methods are made once and copied onto Key, Mouse, Stage and any object
// script initializes, and each such object keeps its own _listeners array.
TValue Arg(const TArgs& A, size_t I) { return I < A.size() ? A[I] : TValue(); }

// Returns null unless This holds a clip object; the clip is passed through ResolveClip and the
// result is what callers act on, and the clip methods below treat null as nothing to do.
TClipObject* ThisClip(TAVM1& VM, const TValue& This) {
  if (!This.IsObject() || !This.Obj->IsClip()) return nullptr;
  return VM.ResolveClip(static_cast<TClipObject*>(This.Obj));
}

// Script-made clips: an empty sprite character owned by the machine.
struct TEmptyClip {
  TCharacter Character;
  TTimelineDef Timeline;
  // The member timeline and the character's own timeline each get one empty frame, so a
  // script-made clip has a single frame with nothing placed on it.
  TEmptyClip() {
    Timeline.Frames.emplace_back();
    Character.Kind = TCharacterKind::Sprite;
    Character.TagCode = 39;
    Character.ID = 0;
    Character.Timeline = std::make_unique<TTimelineDef>();
    Character.Timeline->Frames.emplace_back();
  }
};

// Depths script may place at: -16384 .. 2130690044 (after wrapping to 32 bits).
bool ScriptDepthOk(double N) {
  // Example: 4294967291 wraps to -5 and is accepted; 2130690045 and -16385 are rejected.
  int32_t D = TAVM1::DoubleToInt32(N);
  return D >= -16384 && D <= 2130690044;
}

// One static empty clip is built on first use and shared by every createEmptyMovieClip call, so
// all script-made empty clips point at the same character.
const TCharacter* EmptyClipCharacter() {
  static TEmptyClip E;
  return &E.Character;
}

// The character of a text field made by script, one per size (twips); they live as long as the
// program, so their number is bounded: past the bound no further sizes are made (null).
const TCharacter* ScriptTextCharacter(int32_t W, int32_t H) {
  // Keyed by (width, height) in twips, so two fields of 100x20 pixels (2000x400 twips) share one
  // character, while a new size makes a new entry until the bound is reached.
  static std::map<std::pair<int32_t, int32_t>, std::unique_ptr<TCharacter>> Made;
  auto It = Made.find({W, H});
  if (It != Made.end()) return It->second.get();
  if (Made.size() >= 4096) return nullptr;
  auto C = std::make_unique<TCharacter>();
  C->Kind = TCharacterKind::EditText;
  C->TagCode = 37;
  // Bounds start at the origin; the field's position is set on its display object by the caller,
  // not here.
  C->Bounds.Xmin = 0, C->Bounds.Ymin = 0, C->Bounds.Xmax = W, C->Bounds.Ymax = H;
  return Made.emplace(std::make_pair(W, H), std::move(C)).first->second.get();
}

// Numbers go straight to a frame number; strings may carry a target path before a colon and may
// name a label instead of a number.
void GotoValue(TAVM1& VM, TClipObject* C, const TValue& F, bool Play) {
  TTimeline* T = VM.TimelineOf(C);
  if (!T) return;
  double N;
  if (F.IsNumber()) N = F.Num;
  else {
    std::string S = VM.ToString(F);
    // The last colon splits, so "a:b:5" resolves the path "a:b" from this clip and then goes to
    // frame 5 of that timeline.
    size_t Colon = S.find_last_of(':');
    if (Colon != std::string::npos) {
      // "path:frame" names a frame of another timeline, found from this clip
      TObject* O = VM.ResolveTarget(C, S.substr(0, Colon));
      T = O && O->IsClip() ? VM.TimelineOf(static_cast<TClipObject*>(O)) : nullptr;
      if (!T) return;
      S = S.substr(Colon + 1);
    }
    // A string that reads as a number is a 1-based frame number, so "3" goes to the third frame;
    // any other string, such as "intro", is taken as a label on T.
    N = VM.StringToNumber(S);
    if (std::isnan(N)) {
      T->GotoLabel(S, Play);
      return;
    }
  }
  // Only a NaN number argument can reach this check, since NaN strings already returned above
  // through the label path.
  if (std::isnan(N)) return;
  // Frame numbers are unsigned 32-bit: 0 and what wraps past 2^31 are ignored.
  uint32_t U = static_cast<uint32_t>(TAVM1::DoubleToInt32(N));
  if (U == 0 || U - 1 > static_cast<uint32_t>(INT32_MAX)) return;
  // Example: 3 gives U 3 and index 2; -1 wraps to 4294967295, U - 1 is above INT32_MAX, and
  // nothing happens.
  VM.Goto(T, static_cast<int>(U - 1), Play);
}

} // namespace

void TAVM1::InstallMovieClip() {
  TFunction* Ctor = NewNative("MovieClip", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); }, MovieClipProto);
  Define(Global, "MovieClip", TValue(Ctor));
  TObject* P = MovieClipProto;
  Method(P, "play", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (TTimeline* T = VM.TimelineOf(ThisClip(VM, This))) T->Play();
    return TValue();
  });
  Method(P, "stop", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (TTimeline* T = VM.TimelineOf(ThisClip(VM, This))) T->Stop();
    return TValue();
  });
  Method(P, "nextFrame", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (TTimeline* T = VM.TimelineOf(ThisClip(VM, This))) T->NextFrame();
    return TValue();
  });
  Method(P, "prevFrame", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (TTimeline* T = VM.TimelineOf(ThisClip(VM, This))) T->PrevFrame();
    return TValue();
  });
  // Only the first argument is read; a missing one is undefined, which is not a number and so
  // takes the string path in GotoValue.
  Method(P, "gotoAndPlay", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (TClipObject* C = ThisClip(VM, This)) GotoValue(VM, C, Arg(A, 0), true);
    return TValue();
  });
  Method(P, "gotoAndStop", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (TClipObject* C = ThisClip(VM, This)) GotoValue(VM, C, Arg(A, 0), false);
    return TValue();
  });
  // The root reports -16384 whatever its display object holds; other clips report their stored
  // depth less 16384, so a stored depth of 16384 reads as 0.
  Method(P, "getDepth", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TClipObject* C = ThisClip(VM, This);
    TDisplayObject* D = VM.DisplayOf(C);
    if (C && C->IsRoot) return TValue(-16384.0);
    if (!D) return TValue();
    return TValue(static_cast<double>(D->Depth - 16384));
  });
  // Both byte counts read the same machine-wide MovieBytes, so the result does not depend on which
  // clip is asked.
  Method(P, "getBytesLoaded", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TClipObject* C = ThisClip(VM, This);
    if (!C) return TValue();
    return TValue(static_cast<double>(VM.MovieBytes));
  });
  Method(P, "getBytesTotal", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TClipObject* C = ThisClip(VM, This);
    if (!C) return TValue();
    return TValue(static_cast<double>(VM.MovieBytes));
  });
  Method(P, "getSWFVersion", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (!ThisClip(VM, This)) return TValue();
    return TValue(static_cast<double>(VM.Movie.Version));
  });
  Method(P, "swapDepths", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TClipObject* C = ThisClip(VM, This);
    TDisplayObject* D = VM.DisplayOf(C);
    if (!D || !D->Parent || A.empty()) return TValue();
    if (A[0].IsUndefined()) return TValue();
    int Other;
    // A clip argument is used directly; a string is first tried as a path from this clip, and a
    // path that resolves to this clip itself is dropped so the string is then read as a depth
    // number.
    TObject* Target = A[0].IsObject() && A[0].Obj->IsClip() ? A[0].Obj : nullptr;
    if (A[0].IsString()) { // a path to a clip, or else a number
      TObject* O = VM.ResolveTarget(C, A[0].Str);
      if (O && O->IsClip() && O != C) Target = O;
    }
    // A target clip must share this clip's parent, otherwise nothing is swapped.
    if (Target) {
      TDisplayObject* OD = VM.DisplayOf(static_cast<TClipObject*>(Target));
      if (!OD || OD->Parent != D->Parent) return TValue();
      Other = OD->Depth;
    } else {
      // a 32-bit integer held in the depths script may use
      double N = std::clamp(static_cast<double>(VM.ToInt32(A[0])), -16384.0, 2130690044.0);
      Other = TAVM1::ToDepth(N);
    }
    D->PlacedFrame = -1;
    // The object already at the other depth, if any, moves too, so its PlacedFrame is cleared as
    // well before the swap.
    if (TDisplayObject* OD = D->Parent->ObjectAt(Other)) OD->PlacedFrame = -1;
    D->Parent->SwapDepths(D->Depth, Other);
    return TValue();
  });
  Method(P, "getNextHighestDepth", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TTimeline* T = VM.TimelineOf(ThisClip(VM, This));
    if (!T) return TValue();
    // Max starts at -1 so an empty display list gives 0, and a list holding only negative script
    // depths also gives 0. Example: stored depths 16384 and 16390 are script depths 0 and 6, so
    // the result is 7.
    int Max = -1;
    for (auto& [D, O] : T->DisplayList) Max = std::max(Max, D - 16384);
    return TValue(static_cast<double>(std::max(Max + 1, 0)));
  });
  Method(P, "getInstanceAtDepth", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TTimeline* T = VM.TimelineOf(ThisClip(VM, This));
    if (!T || A.empty()) return TValue();
    double N = VM.ToNumber(A[0]);
    // A NaN depth returns undefined before any conversion with ToDepth.
    if (std::isnan(N)) return TValue();
    TDisplayObject* O = T->ObjectAt(TAVM1::ToDepth(N));
    if (!O) return TValue();
    // An object with no character counts as Other and so takes the shape branch below.
    TCharacterKind K = O->Character ? O->Character->Kind : TCharacterKind::Other;
    if (K != TCharacterKind::Sprite && K != TCharacterKind::Button && K != TCharacterKind::EditText)
      return TValue(ThisClip(VM, This)); // a shape stands for its clip
    return TValue(VM.ClipOf(O));
  });
  Method(P, "createEmptyMovieClip", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TTimeline* T = VM.TimelineOf(ThisClip(VM, This));
    if (!T || A.size() < 2) return TValue();
    std::string Name = VM.ToString(A[0]);
    double N = VM.ToNumber(A[1]);
    // A depth outside the range of ScriptDepthOk yields undefined and places nothing.
    if (std::isnan(N) || !ScriptDepthOk(N)) return TValue();
    TDisplayObject* O = T->PlaceCharacter(EmptyClipCharacter(), TAVM1::ToDepth(N), Name);
    return O ? TValue(VM.ClipOf(O)) : TValue();
  });
  // createTextField(name, depth, x, y, width, height): an empty field of that size; from SWF 8 on
  // it returns the field.
  Method(P, "createTextField", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TTimeline* T = VM.TimelineOf(ThisClip(VM, This));
    if (!T || A.size() < 6) return TValue();
    std::string Name = VM.ToString(A[0]);
    double N = VM.ToNumber(A[1]);
    if (std::isnan(N) || !ScriptDepthOk(N)) return TValue();
    // Truncates the pixel count toward zero and clamps it to plus or minus 5e6 so that times 20 it
    // fits in 32 bits (at most 1e8 twips); NaN and infinities become 0.
    auto Twips = [&](const TValue& V) { // whole pixels
      double D = std::trunc(VM.ToNumber(V));
      return std::isfinite(D) ? static_cast<int32_t>(std::clamp(D, -5e6, 5e6)) * 20 : 0;
    };
    // Only width and height are made positive: a width of -100 pixels gives -2000 twips and then
    // 2000; x and y keep their sign.
    int32_t X = Twips(A[2]), Y = Twips(A[3]), W = std::abs(Twips(A[4])), H = std::abs(Twips(A[5]));
    const TCharacter* C = ScriptTextCharacter(W, H);
    // Past the 4096-size bound of ScriptTextCharacter no field is made and undefined is returned.
    if (!C) return TValue();
    TDisplayObject* O = T->PlaceCharacter(C, TAVM1::ToDepth(N), Name);
    if (!O) return TValue();
    // x and y become the matrix translation after placing, already in twips.
    O->Matrix.TX = X, O->Matrix.TY = Y;
    TClipObject* F = VM.ClipOf(O);
    return VM.Version >= 8 && F ? TValue(F) : TValue();
  });
  Method(P, "attachMovie", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TTimeline* T = VM.TimelineOf(ThisClip(VM, This));
    if (!T || A.size() < 3) return TValue();
    std::string Id = VM.ToString(A[0]), Name = VM.ToString(A[1]);
    double N = VM.ToNumber(A[2]);
    if (std::isnan(N)) return TValue();
    if (!ScriptDepthOk(N)) return TValue();
    uint16_t CID = 0;
    // Every export is checked and the last match wins; an unknown name, or one exported with ID 0,
    // gives undefined.
    for (auto& [E, ID] : VM.Movie.Exports) // export names match ignoring case
      if (strcasecmp(E.c_str(), Id.c_str()) == 0) CID = ID;
    if (!CID) return TValue();
    TDisplayObject* O = T->PlaceCharacter(CID, TAVM1::ToDepth(N), Name);
    if (!O) return TValue();
    TClipObject* C = VM.ClipOf(O);
    // Init properties are copied before the registered class constructor and onLoad run, so both
    // already see them.
    TValue Init = Arg(A, 3);
    if (Init.IsObject())
      for (auto& K : VM.Keys(Init.Obj)) VM.Set(C, K, VM.Get(Init.Obj, K));
    // A registered class runs its constructor on the new clip.
    for (auto& [E, ID] : VM.Movie.Exports)
      if (ID == CID) {
        // Each export name bound to CID is looked up, not only the one script passed, so every
        // registered class found under those names runs its constructor on the clip.
        auto R = VM.RegisteredClasses.find(E);
        if (R != VM.RegisteredClasses.end()) {
          TArgs None;
          VM.Call(TValue(R->second), TValue(C), None, 1);
        }
      }
    TArgs None;
    // onLoad is called at once on the new clip, while duplicateMovieClip queues a load event
    // instead.
    VM.CallMethod(TValue(C), "onLoad", None);
    return TValue(C);
  });
  Method(P, "duplicateMovieClip", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TClipObject* C = ThisClip(VM, This);
    TDisplayObject* D = VM.DisplayOf(C);
    if (!D || !D->Parent || A.size() < 2) return TValue();
    std::string Name = VM.ToString(A[0]);
    double N = VM.ToNumber(A[1]);
    if (std::isnan(N) || !ScriptDepthOk(N)) return TValue();
    // The copy uses the same character and is placed in the same parent at the new depth.
    TDisplayObject* O = D->Parent->PlaceCharacter(D->Character, TAVM1::ToDepth(N), Name);
    if (!O) return TValue();
    // Only matrix, colour transform, visibility and the clip actions and events are copied here;
    // the init object is applied after them.
    O->Matrix = D->Matrix;
    O->ColorTransform = D->ColorTransform;
    O->Visible = D->Visible;
    O->ClipActions = D->ClipActions;
    O->ClipEvents = D->ClipEvents;
    TClipObject* NC = VM.ClipOf(O);
    TValue Init = Arg(A, 2);
    if (Init.IsObject())
      for (auto& K : VM.Keys(Init.Obj)) VM.Set(NC, K, VM.Get(Init.Obj, K));
    // With no Player attached the copy gets no load event.
    if (VM.Player) VM.Player->QueueClipEvent(*O, ceLoad); // runs after the events queued already
    return TValue(NC);
  });
  Method(P, "removeMovieClip", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TClipObject* C = ThisClip(VM, This);
    TDisplayObject* D = VM.DisplayOf(C);
    if (!D || !D->Parent) return TValue();
    // Only stored depths 16384 through 2130706416 + 16384, that is script depths 0 through
    // 2130706416, can be removed; clips at negative script depths stay.
    if (D->Depth < 16384 || D->Depth > 2130706416 + 16384) return TValue();
    D->Parent->RemoveAt(D->Depth);
    return TValue();
  });
  Method(P, "getBounds", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TClipObject* C = ThisClip(VM, This);
    if (!C) return TValue();
    TClipObject* Space = C;
    // The bounds are given in the space of the clip argument when one is passed, otherwise in the
    // clip's own space.
    if (!A.empty() && A[0].IsObject() && A[0].Obj->IsClip()) Space = static_cast<TClipObject*>(A[0].Obj);
    double X0, Y0, X1, Y1;
    VM.GetBounds(C, X0, Y0, X1, Y1, Space);
    TObject* R = VM.NewObject();
    // All-zero bounds are treated as empty; for a sprite whose display list is empty the four
    // values are then replaced by 6710886.35.
    bool Empty = X0 == 0 && Y0 == 0 && X1 == 0 && Y1 == 0;
    if (Empty && VM.DisplayOf(C) && VM.DisplayOf(C)->IsSprite() && VM.TimelineOf(C)->DisplayList.empty())
      X0 = Y0 = X1 = Y1 = 6710886.35;
    VM.Set(R, "xMin", TValue(X0));
    VM.Set(R, "xMax", TValue(X1));
    VM.Set(R, "yMin", TValue(Y0));
    VM.Set(R, "yMax", TValue(Y1));
    return TValue(R);
  });
  // Calls getBounds by name on This, so whatever getBounds the object resolves to is what runs.
  Method(P, "getRect", [](TAVM1& VM, TValue This, TArgs& A) -> TValue { return VM.CallMethod(This, "getBounds", A); });
  // localToGlobal / globalToLocal: the point object's x and y through the clip's world matrix or
  // its inverse, in whole twips as the player works.
  auto MapPoint = [](bool ToGlobal) {
    return [ToGlobal](TAVM1& VM, TValue This, TArgs& A) -> TValue {
      TDisplayObject* D = VM.DisplayOf(ThisClip(VM, This));
      if (A.empty() || !A[0].IsObject()) return TValue();
      TObject* Pt = A[0].Obj;
      // Example: x = 10.03 becomes 200.6 twips, is mapped, rounded to 201 and returned as 10.05,
      // so points snap to the twip grid.
      double X = VM.ToNumber(VM.Get(Pt, "x")) * 20, Y = VM.ToNumber(VM.Get(Pt, "y")) * 20;
      // Without a display object the point is only rounded to whole twips, not moved.
      if (D) (ToGlobal ? D->WorldMatrix() : D->WorldMatrix().Inverted()).Apply(X, Y);
      VM.Set(Pt, "x", TValue(std::round(X) / 20));
      VM.Set(Pt, "y", TValue(std::round(Y) / 20));
      return TValue();
    };
  };
  Method(P, "localToGlobal", MapPoint(true));
  Method(P, "globalToLocal", MapPoint(false));
  Method(P, "hitTest", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TClipObject* C = ThisClip(VM, This);
    if (!C || A.empty()) return TValue(false);
    double X0, Y0, X1, Y1;
    // Both this clip and any clip argument are measured in the root clip's space so their boxes
    // compare directly.
    VM.GetBounds(C, X0, Y0, X1, Y1, VM.RootClip());
    if (A[0].IsObject() && A[0].Obj->IsClip()) {
      double A0, B0, A1, B1;
      VM.GetBounds(static_cast<TClipObject*>(A[0].Obj), A0, B0, A1, B1, VM.RootClip());
      // Touching edges count as a hit; if this clip's box has zero width and zero height it never
      // hits another clip.
      return TValue(!(A1 < X0 || A0 > X1 || B1 < Y0 || B0 > Y1) && !(X0 == X1 && Y0 == Y1));
    }
    // Point form: only the first two arguments are read, and the edges of the box count as inside.
    double X = VM.ToNumber(A[0]), Y = VM.ToNumber(Arg(A, 1));
    return TValue(X >= X0 && X <= X1 && Y >= Y0 && Y <= Y1);
  });
  Method(P, "getURL", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // A non-clip this value passes null as the clip.
    VM.GetURL(VM.ToString(Arg(A, 0)), VM.ToString(Arg(A, 1)), ThisClip(VM, This));
    return TValue();
  });
  Method(P, "loadVariables", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // This checks the raw this value and does not go through ThisClip or ResolveClip; the queued
    // load gets 0 as its last argument.
    if (This.IsObject() && This.Obj->IsClip() && !A.empty()) VM.QueueLoad(This, VM.ToString(A[0]), 0);
    return TValue();
  });
  // The drawing API, setMask, scrollRect and opaqueBackground are installed by the drawing module.
  for (const char* Name : {"startDrag", "stopDrag", "loadMovie", "unloadMovie", "beginBitmapFill", "lineGradientStyle",
                           "attachAudio", "attachBitmap"})
    Method(P, Name, [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); });
  // Defaults on the prototype; a value set on an instance shadows them.
  Define(P, "enabled", TValue(true));
  Define(P, "useHandCursor", TValue(true));

  TFunction* BCtor = NewNative("Button", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); }, ButtonProto);
  Define(Global, "Button", TValue(BCtor));
  Method(ButtonProto, "getDepth", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TDisplayObject* D = VM.DisplayOf(ThisClip(VM, This));
    // Button depths use the same 16384 offset as clips, without the root case.
    return D ? TValue(static_cast<double>(D->Depth - 16384)) : TValue();
  });
  Define(ButtonProto, "enabled", TValue(true));
  Define(ButtonProto, "useHandCursor", TValue(true));
  TFunction* TCtor = NewNative("TextField", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); }, TextFieldProto);
  Define(Global, "TextField", TValue(TCtor));
  Method(TextFieldProto, "getDepth", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TDisplayObject* D = VM.DisplayOf(ThisClip(VM, This));
    return D ? TValue(static_cast<double>(D->Depth - 16384)) : TValue();
  });
  Method(TextFieldProto, "removeTextField", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TDisplayObject* D = VM.DisplayOf(ThisClip(VM, This));
    // Only stored depths of 16384 and above (script depth 0 and up) are removed, with no upper
    // limit.
    if (D && D->Parent && D->Depth >= 16384) D->Parent->RemoveAt(D->Depth);
    return TValue();
  });
}

// ---- Color: the colour transform of a clip, in the player's fixed-point units ----

namespace {

// Reads the target stored by the constructor: an object is used as it is, null or undefined gives
// no target, and anything else is converted to a string and resolved as a path from the root clip.
TDisplayObject* ColorTarget(TAVM1& VM, const TValue& This) {
  if (!This.IsObject()) return nullptr;
  TValue T = VM.Get(This.Obj, "target");
  TObject* O = T.IsObject() ? T.Obj : (T.IsNullish() ? nullptr : VM.ResolveTarget(VM.RootClip(), VM.ToString(T)));
  if (!O || !O->IsClip()) return nullptr;
  return VM.DisplayOf(static_cast<TClipObject*>(O));
}

// Multipliers are 8.8 fixed point and offsets whole numbers, both 16-bit.
float FixedMult(double Percent) { return static_cast<int16_t>(TAVM1::DoubleToInt32(Percent * 256 / 100)) / 256.f; }
// FixedAdd keeps the low 16 bits of the integer: 300 stays 300, while 70000 wraps to 4464.
float FixedAdd(double V) { return static_cast<int16_t>(TAVM1::DoubleToInt32(V)); }
// PercentOf reverses FixedMult: FixedMult(50) is 128/256 = 0.5 and PercentOf(0.5) is 128 * 100 /
// 256 = 50; percentages whose 8.8 value passes 32767 wrap to negative.
double PercentOf(float Mult) { return static_cast<int16_t>(std::lround(Mult * 256)) * 100.0 / 256; }

} // namespace

void TAVM1::InstallColor() {
  TObject* Proto = NewObject();
  TFunction* Ctor = NewNative("Color", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // The target is stored read-only, hidden and undeletable, so later calls keep resolving the
    // constructor's argument.
    if (This.IsObject()) VM.Define(This.Obj, "target", Arg(A, 0), pfDontEnum | pfDontDelete | pfReadOnly);
    return TValue();
  }, Proto);
  Define(Global, "Color", TValue(Ctor));
  Method(Proto, "getTransform", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TDisplayObject* D = ColorTarget(VM, This);
    if (!D) return TValue();
    // Multipliers come back as percentages, offsets as their raw values.
    const TColorXf& C = D->ColorTransform;
    TObject* O = VM.NewObject();
    VM.Set(O, "ra", TValue(PercentOf(C.RM)));
    VM.Set(O, "rb", TValue(static_cast<double>(C.RA)));
    VM.Set(O, "ga", TValue(PercentOf(C.GM)));
    VM.Set(O, "gb", TValue(static_cast<double>(C.GA)));
    VM.Set(O, "ba", TValue(PercentOf(C.BM)));
    VM.Set(O, "bb", TValue(static_cast<double>(C.BA)));
    VM.Set(O, "aa", TValue(PercentOf(C.AM)));
    VM.Set(O, "ab", TValue(static_cast<double>(C.AA)));
    return TValue(O);
  });
  Method(Proto, "setTransform", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TDisplayObject* D = ColorTarget(VM, This);
    if (!D || A.empty() || !A[0].IsObject()) return TValue();
    TObject* O = A[0].Obj;
    TColorXf& C = D->ColorTransform;
    // Only properties set on the object itself are converted, and the rest of the transform keeps
    // its value: {ra: 50} sets the red multiplier to 0.5 and changes nothing else.
    auto Take = [&](const char* Name, float& Field, bool Mult) {
      if (!VM.HasOwnProperty(O, Name)) return; // inherited values do not count
      double V = VM.ToNumber(VM.Get(O, Name));
      Field = Mult ? FixedMult(V) : FixedAdd(V);
    };
    Take("ra", C.RM, true), Take("rb", C.RA, false), Take("ga", C.GM, true), Take("gb", C.GA, false);
    Take("ba", C.BM, true), Take("bb", C.BA, false), Take("aa", C.AM, true), Take("ab", C.AA, false);
    D->ScriptTransformed = true;
    return TValue();
  });
  Method(Proto, "setRGB", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TDisplayObject* D = ColorTarget(VM, This);
    if (!D) return TValue();
    // Example: 0xFF8000 gives offsets 255, 128 and 0; the colour multipliers are zeroed, so the
    // clip's own colours no longer show, and alpha is left as it was.
    uint32_t RGB = static_cast<uint32_t>(VM.ToInt32(Arg(A, 0)));
    TColorXf& C = D->ColorTransform;
    C.RM = C.GM = C.BM = 0;
    C.RA = static_cast<float>((RGB >> 16) & 255), C.GA = static_cast<float>((RGB >> 8) & 255), C.BA = static_cast<float>(RGB & 255);
    D->ScriptTransformed = true;
    return TValue();
  });
  Method(Proto, "getRGB", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TDisplayObject* D = ColorTarget(VM, This);
    if (!D) return TValue();
    const TColorXf& C = D->ColorTransform;
    // Only the three offsets are packed and the multipliers are ignored, so after setRGB(0xFF8000)
    // this returns 0xFF8000.
    int R = static_cast<int>(C.RA), G = static_cast<int>(C.GA), B = static_cast<int>(C.BA);
    return TValue(static_cast<double>((R << 16) | (G << 8) | B));
  });
}

void TAVM1::InstallDate() {
  // Called or constructed, Date uses the machine's TimeMs and ignores its arguments; when
  // constructed on a Date object that time becomes the object's primitive.
  TFunction* Ctor = NewNative("Date", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (This.IsObject() && This.Obj->Kind == TObjectKind::Date) This.Obj->Primitive = TValue(VM.TimeMs);
    return TValue(VM.TimeMs);
  }, DateProto);
  Define(Global, "Date", TValue(Ctor));
  Method(DateProto, "getTime", [](TAVM1&, TValue This, TArgs&) -> TValue {
    // getTime and valueOf give NaN for anything that is not a Date object.
    if (This.IsObject() && This.Obj->Kind == TObjectKind::Date) return This.Obj->Primitive;
    return TValue(NAN);
  });
  Method(DateProto, "valueOf", [](TAVM1&, TValue This, TArgs&) -> TValue {
    if (This.IsObject() && This.Obj->Kind == TObjectKind::Date) return This.Obj->Primitive;
    return TValue(NAN);
  });
}

namespace {

// Every byte that is not a letter or digit becomes %XX in uppercase hex, so "a b" becomes "a%20b"
// and even "-", "_" and "." are encoded.
std::string Escape(const std::string& S) {
  static const char* Hex = "0123456789ABCDEF";
  std::string R;
  for (unsigned char C : S) {
    if (std::isalnum(C)) R += static_cast<char>(C);
    else {
      R += '%';
      R += Hex[C >> 4];
      R += Hex[C & 15];
    }
  }
  return R;
}

std::string Unescape(const std::string& S) {
  std::string R;
  auto HexV = [](char C) {
    return C >= '0' && C <= '9' ? C - '0' : C >= 'a' && C <= 'f' ? C - 'a' + 10 : C >= 'A' && C <= 'F' ? C - 'A' + 10 : -1;
  };
  // Traces: "%41" gives the byte 0x41; "%zz" drops "%" and the first "z" and keeps the second; a
  // "%4" at the end is dropped whole.
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] == '%') {
      // "%" and the one or two characters after it go; they give a byte only when both are hex digits
      int A = I + 1 < S.size() ? HexV(S[I + 1]) : -1;
      if (A < 0) {
        ++I;
        continue;
      }
      int B = I + 2 < S.size() ? HexV(S[I + 2]) : -1;
      if (B >= 0) R += static_cast<char>(A * 16 + B);
      I += 2;
      continue;
    }
    // A plus sign decodes to a space.
    if (S[I] == '+') R += ' ';
    else R += S[I];
  }
  return R;
}

// The player's parseInt. A "0x" prefix is recognised only at the very start (or after a sign, where
// the player skips two characters and so loses the sign); it sets base 16 unless a radix is given,
// and a sign may follow it. Without a radix, a whole string of a leading 0 and octal digits (a sign
// before it allowed) is octal. A radix argument, even undefined, must lie in 2..36.
double ParseInt(TAVM1& VM, const std::string& Str, const TValue* RadixV) {
  // Radix 0 means the base is still to be chosen; only a radix argument sets it here.
  int Radix = 0;
  if (RadixV) {
    Radix = VM.ToInt32(*RadixV);
    if (Radix < 2 || Radix > 36) return NAN;
  }
  auto IsX = [&](size_t P) { return P + 1 < Str.size() && Str[P] == '0' && (Str[P + 1] == 'x' || Str[P + 1] == 'X'); };
  bool Signed = !Str.empty() && (Str[0] == '-' || Str[0] == '+');
  size_t I = 0;
  // Example: "0x1F" starts at index 2 with base 16 and reads 1 and F, giving 31; with radix 10
  // given, the same string reads 1, stops at F, and gives 1.
  if (IsX(0) || (Signed && IsX(1))) {
    I = 2;
    if (!Radix) Radix = 16;
  } else if (!Radix) {
    size_t P = Signed ? 1 : 0;
    // Example: "017" is octal and gives 15, "-017" gives -15, while "019" or "017 " with a
    // trailing space is decimal and gives 19 or 17.
    bool Octal = P < Str.size() && Str[P] == '0';
    for (size_t J = P; Octal && J < Str.size(); ++J) Octal = Str[J] >= '0' && Str[J] <= '7';
    Radix = Octal ? 8 : 10;
  }
  while (I < Str.size() && std::isspace(static_cast<unsigned char>(Str[I]))) ++I;
  bool Neg = false;
  // The sign is read after the prefix and any spaces, so "0x-1F" gives -31.
  if (I < Str.size() && (Str[I] == '-' || Str[I] == '+')) Neg = Str[I] == '-', ++I;
  double R = 0;
  bool Any = false;
  for (; I < Str.size(); ++I) {
    char C = Str[I];
    // Letters map to 10 through 35 in either case; anything else maps to 99 and ends the digits
    // for every radix.
    int D = C >= '0' && C <= '9' ? C - '0' : C >= 'a' && C <= 'z' ? C - 'a' + 10 : C >= 'A' && C <= 'Z' ? C - 'A' + 10 : 99;
    if (D >= Radix) break;
    R = R * Radix + D;
    Any = true;
  }
  // No digit read, as for "" or "  -", gives NaN rather than 0.
  if (!Any) return NAN;
  return Neg ? -R : R;
}


// The player's parseFloat: the integer digits are gathered, then each fraction digit is added at a
// scale divided by ten per digit, so the last bit can differ from a correctly rounded conversion. Dots after the
// first are skipped, and once one has been skipped an "e" ends the number; the exponent wraps as
// a 32-bit integer.
double ParseFloat(const std::string& S) {
  size_t P = 0;
  while (P < S.size() && std::isspace(static_cast<unsigned char>(S[P]))) ++P;
  bool Neg = false;
  if (P < S.size() && (S[P] == '-' || S[P] == '+')) Neg = S[P] == '-', ++P;
  double M = 0, Scale = 1;
  int Dots = 0;
  bool Any = false;
  for (; P < S.size(); ++P) {
    char C = S[P];
    if (C >= '0' && C <= '9') {
      // Example: "1.25" builds 1, then adds 2 * 0.1 and 5 * 0.01, each scale coming from repeated
      // division by ten.
      if (Dots) Scale /= 10, M += (C - '0') * Scale;
      else M = M * 10 + (C - '0');
      Any = true;
    } else if (C == '.') {
      // Extra dots are only counted: "1.2.3" keeps collecting fraction digits and gives 1.23.
      ++Dots;
    } else {
      break;
    }
  }
  if (!Any) return NAN;
  uint32_t Exp = 0;
  bool ExpNeg = false;
  // "1.5e2" gives 150, while "1.2.3e2" stops at 1.23 because two dots were seen.
  if (Dots < 2 && P < S.size() && (S[P] == 'e' || S[P] == 'E')) {
    ++P;
    if (P < S.size() && (S[P] == '-' || S[P] == '+')) ExpNeg = S[P] == '-', ++P;
    for (; P < S.size() && S[P] >= '0' && S[P] <= '9'; ++P) Exp = Exp * 10 + static_cast<uint32_t>(S[P] - '0');
  }
  double R = M;
  // The exponent is collected modulo 2^32 and then read as signed 32-bit, so "1e4294967297" has
  // exponent 1 and gives 10.
  int64_t E = static_cast<int32_t>(Exp);
  if (ExpNeg) E = -E;
  // A zero exponent leaves the collected value untouched, with no extra rounding from pow.
  if (E) R *= std::pow(10.0, static_cast<double>(E));
  return Neg ? -R : R;
}

} // namespace

void TAVM1::InstallMisc() {
  Define(Global, "NaN", TValue(NAN));
  Define(Global, "Infinity", TValue(INFINITY));
  Method(Global, "isNaN", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    // No argument counts as NaN, so isNaN() is true while isFinite() below is false.
    return TValue(A.empty() || std::isnan(VM.ToNumber(A[0])));
  });
  Method(Global, "isFinite", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    return TValue(!A.empty() && std::isfinite(VM.ToNumber(A[0])));
  });
  Method(Global, "parseInt", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    if (A.empty()) return TValue();
    // A second argument, even undefined, is passed as the radix and so must convert into 2..36.
    return TValue(ParseInt(VM, VM.ToString(A[0]), A.size() > 1 ? &A[1] : nullptr));
  });
  Method(Global, "parseFloat", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    if (A.empty()) return TValue();
    return TValue(ParseFloat(VM.ToString(A[0])));
  });
  Method(Global, "escape", [](TAVM1& VM, TValue, TArgs& A) -> TValue { return TValue(Escape(VM.ToString(Arg(A, 0)))); });
  Method(Global, "unescape", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    return TValue(Unescape(VM.ToString(Arg(A, 0))));
  });
  auto Timer = [](bool Repeat) {
    // Two call forms: (function, interval, args...) and (object, method name, interval, args...);
    // an undefined interval gives undefined and no timer, and a NaN interval becomes 0.
    return [Repeat](TAVM1& VM, TValue, TArgs& A) -> TValue {
      if (A.size() < 2) return TValue();
      if (VM.IsCallable(A[0])) {
        if (A[1].IsUndefined()) return TValue();
        double I = VM.ToNumber(A[1]);
        // Arguments after the interval are kept and handed to AddTimer for the callback.
        TArgs Rest(A.begin() + 2, A.end());
        return TValue(static_cast<double>(VM.AddTimer(A[0], TValue(), "", std::isnan(I) ? 0 : I, Rest, Repeat)));
      }
      if (A[0].IsObject() && A.size() >= 3) {
        if (A[2].IsUndefined()) return TValue();
        std::string M = VM.ToString(A[1]);
        double I = VM.ToNumber(A[2]);
        TArgs Rest(A.begin() + 3, A.end());
        return TValue(static_cast<double>(VM.AddTimer(TValue(), A[0], M, std::isnan(I) ? 0 : I, Rest, Repeat)));
      }
      // Any other argument shape makes no timer and returns undefined.
      return TValue();
    };
  };
  Method(Global, "setInterval", Timer(true));
  Method(Global, "setTimeout", Timer(false));
  Method(Global, "clearInterval", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    // Both clear functions use ClearTimer, so either one clears an id returned by either
    // setInterval or setTimeout.
    VM.ClearTimer(VM.ToInt32(Arg(A, 0)));
    return TValue();
  });
  Method(Global, "clearTimeout", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    VM.ClearTimer(VM.ToInt32(Arg(A, 0)));
    return TValue();
  });
  Method(Global, "updateAfterEvent", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); });
  Method(Global, "getVersion", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue("LNX 10,0,0,0"); });

  // AsBroadcaster
  Broadcaster = NewNative("AsBroadcaster", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); }, NewObject());
  Define(Global, "AsBroadcaster", TValue(Broadcaster));
  // Removes only the first entry loosely equal to the argument, through the array's own splice,
  // and reports whether one was found.
  TFunction* Remove = Method(Broadcaster, "removeListener", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue(false);
    TValue L = VM.Get(This.Obj, "_listeners");
    if (!L.IsObject()) return TValue(false);
    TValue X = Arg(A, 0);
    int64_t N = VM.ArrayLength(L.Obj);
    for (int64_t I = 0; I < N; ++I)
      if (VM.LooseEquals(VM.ArrayGet(L.Obj, I), X)) {
        TArgs SA{TValue(static_cast<double>(I)), TValue(1.0)};
        VM.CallMethod(L, "splice", SA);
        return TValue(true);
      }
    return TValue(false);
  });
  TFunction* Add = Method(Broadcaster, "addListener", [Remove](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue(true);
    TValue L = VM.Get(This.Obj, "_listeners");
    if (!L.IsObject()) return TValue(true);
    TArgs R{Arg(A, 0)};
    // Removing first keeps a listener in the list once and moves a re-added one to the end.
    VM.Call(TValue(Remove), This, R);
    VM.ArrayPush(L.Obj, Arg(A, 0));
    // True is returned even when the object has no _listeners array and nothing was added.
    return TValue(true);
  });
  TFunction* Broadcast = Method(Broadcaster, "broadcastMessage", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject() || A.empty()) return TValue();
    std::string Name = VM.ToString(A[0]);
    TValue L = VM.Get(This.Obj, "_listeners");
    if (!L.IsObject()) return TValue();
    TArgs Rest(A.begin() + 1, A.end());
    int64_t N = VM.ArrayLength(L.Obj);
    TArgs Items;
    // Listeners are copied before any call, so listeners added or removed during a broadcast do
    // not change who is called in this pass.
    for (int64_t I = 0; I < N; ++I) Items.push_back(VM.ArrayGet(L.Obj, I));
    for (auto& Item : Items) {
      // Each listener gets its own copy of the arguments, so one callee cannot change what the
      // next receives.
      TArgs Copy = Rest;
      VM.CallMethod(Item, Name, Copy);
    }
    // True when the list had any entries, even if none of them had the method; undefined for an
    // empty list.
    return TValue(N > 0 ? TValue(true) : TValue());
  });
  // The same three function objects are shared by every object initialized here.
  Method(Broadcaster, "initialize", [Add, Remove, Broadcast](TAVM1& VM, TValue, TArgs& A) -> TValue {
    TValue O = Arg(A, 0);
    if (!O.IsObject()) return TValue();
    VM.Set(O.Obj, "broadcastMessage", TValue(Broadcast));
    VM.Set(O.Obj, "addListener", TValue(Add));
    VM.Set(O.Obj, "removeListener", TValue(Remove));
    VM.Set(O.Obj, "_listeners", TValue(VM.NewArray()));
    TArgs Names{TValue("broadcastMessage,addListener,removeListener,_listeners"), TValue(1.0)};
    TArgs F{O, Names[0], TValue(131.0)};
    // ASSetPropFlags is looked up on the global object at call time and applied to the four names
    // with 131 as flags.
    TValue SetFlags = VM.Get(VM.Global, "ASSetPropFlags");
    VM.Call(SetFlags, TValue(), F);
    return TValue();
  });
  // Makes a global object and runs initialize through the broadcaster's property, so Key, Mouse
  // and Stage each get their own listener array.
  auto Broadcasting = [&](const char* Name) {
    TObject* O = NewObject();
    Define(Global, Name, TValue(O));
    TArgs A{TValue(O)};
    TValue Init = Get(Broadcaster, "initialize");
    Call(Init, TValue(), A);
    return O;
  };
  TObject* Key = Broadcasting("Key");
  const std::pair<const char*, int> Keys[] = {{"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46},
                                              {"DOWN", 40},     {"END", 35},      {"ENTER", 13},   {"ESCAPE", 27},
                                              {"HOME", 36},     {"INSERT", 45},   {"LEFT", 37},    {"PGDN", 34},
                                              {"PGUP", 33},     {"RIGHT", 39},    {"SHIFT", 16},   {"SPACE", 32},
                                              {"TAB", 9},       {"UP", 38},       {"ALT", 18}};
  // The key codes are hidden, undeletable and read-only.
  for (auto& [N, V] : Keys) Define(Key, N, TValue(V), pfDontEnum | pfDontDelete | pfReadOnly);
  // These key queries return fixed values whatever the keyboard state.
  Method(Key, "isDown", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(false); });
  Method(Key, "isToggled", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(false); });
  Method(Key, "getCode", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(0.0); });
  Method(Key, "getAscii", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(0.0); });
  TObject* Mouse = Broadcasting("Mouse");
  Method(Mouse, "show", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(1.0); });
  Method(Mouse, "hide", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(1.0); });
  TObject* Stage = Broadcasting("Stage");
  // Width and height are getters, read from the movie on each access.
  DefineGetter(Stage, "width", [](TAVM1& VM, TValue, TArgs&) -> TValue {
    return TValue(static_cast<double>(VM.Movie.StageWidth()));
  });
  DefineGetter(Stage, "height", [](TAVM1& VM, TValue, TArgs&) -> TValue {
    return TValue(static_cast<double>(VM.Movie.StageHeight()));
  });
  Define(Stage, "scaleMode", TValue("showAll"));
  Define(Stage, "align", TValue(""));
  Define(Stage, "showMenu", TValue(true));
  TObject* Sel = NewObject();
  Define(Global, "Selection", TValue(Sel));
  Method(Sel, "getFocus", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue::Null(); });
  Method(Sel, "setFocus", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(false); });

  TObject* System = NewObject();
  Define(Global, "System", TValue(System));
  TObject* Caps = NewObject();
  Define(System, "capabilities", TValue(Caps));
  // Capabilities are defined with flags 0.
  Define(Caps, "version", TValue("LNX 10,0,0,0"), 0);
  Define(Caps, "os", TValue("Linux"), 0);
  Define(Caps, "playerType", TValue("StandAlone"), 0);
  Define(Caps, "manufacturer", TValue("Adobe Linux"), 0);
  Define(Caps, "language", TValue("en"), 0);
  TObject* Security = NewObject();
  Define(System, "security", TValue(Security));
  for (const char* N : {"allowDomain", "allowInsecureDomain", "loadPolicyFile"})
    Method(Security, N, [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); });
  Define(System, "useCodepage", TValue(false), 0);

  // Error
  TFunction* ErrorCtor = NewNative("Error", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // The message is set only when an argument is given and not undefined; otherwise the
    // prototype's "Error" is inherited.
    if (This.IsObject() && !A.empty() && !A[0].IsUndefined()) VM.Set(This.Obj, "message", A[0]);
    return TValue();
  }, ErrorProto);
  Define(Global, "Error", TValue(ErrorCtor));
  Define(ErrorProto, "message", TValue("Error"));
  Define(ErrorProto, "name", TValue("Error"));
  Method(ErrorProto, "toString", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (!This.IsObject()) return TValue("Error");
    // Returns the message alone, without the name; a non-object this value gives "Error".
    return TValue(VM.ToString(VM.Get(This.Obj, "message")));
  });
}

} // namespace quire::avm1
