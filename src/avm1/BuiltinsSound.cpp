// Sound: volume, pan and the channel transform of a clip's sounds (or of all sounds), and the
// length of an attached library sound. Nothing is heard: the runtime plays no audio.
//
// A Sound object keeps its target as script gave it and finds the clip again on every call, so a
// target that is gone answers undefined and one placed again under its name starts afresh.
#include <climits>
#include <cmath>
#include <strings.h>

#include "avm1/AVM1.h"

namespace quire::avm1 {

namespace {

enum { sTarget, sSoundID, sPath, sSlots };

TValue Arg(const TArgs& A, size_t I) { return I < A.size() ? A[I] : TValue(); }

bool IsSound(const TValue& V) {
  return V.IsObject() && V.Obj->Kind == TObjectKind::Sound && V.Obj->Slots.size() >= sSlots;
}

// The integer the sound methods take: a missing argument is 0; NaN and values outside the 32-bit
// range give the smallest integer, as the player's conversion does.
int32_t SoundInt(TAVM1& VM, const TArgs& A, size_t I) {
  if (I >= A.size()) return 0;
  double D = VM.ToNumber(A[I]);
  if (std::isnan(D) || D >= 2147483648.0 || D < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(D);
}

int32_t Wrap(int64_t V) { return static_cast<int32_t>(static_cast<uint32_t>(V)); }

// The transform a Sound object works on; null when its target clip is not there.
TClipObject::TSoundXf* Transform(TAVM1& VM, const TValue& This) {
  if (!IsSound(This)) return nullptr;
  const TValue& T = This.Obj->Slots[sTarget];
  if (T.IsUndefined()) return &VM.GlobalSound;
  TClipObject* C = nullptr;
  if (T.IsObject() && T.Obj->IsClip()) C = VM.ResolveClip(static_cast<TClipObject*>(T.Obj));
  else if (!T.IsObject()) {
    TObject* O = VM.ResolveTarget(VM.RootClip(), VM.ToString(T));
    C = O && O->IsClip() ? static_cast<TClipObject*>(O) : nullptr;
  }
  if (!C || (C->Removed && !C->IsRoot)) return nullptr;
  return &C->Sound;
}

// Duration in milliseconds of the DefineSound with the given id.
TValue Duration(TAVM1& VM, uint16_t ID) {
  auto It = VM.Movie.Sounds.find(ID);
  if (It == VM.Movie.Sounds.end() || It->second.second < 7) return TValue();
  const uint8_t* B = It->second.first;
  static const double Rates[] = {5512.5, 11025, 22050, 44100};
  uint8_t Flags = B[2];
  uint32_t Samples = B[3] | (B[4] << 8) | (B[5] << 16) | (static_cast<uint32_t>(B[6]) << 24);
  return TValue(std::round(Samples * 1000.0 / Rates[(Flags >> 2) & 3]));
}

// What the setters change: a clip target must still be found under the path it had when the Sound
// was made (a renamed clip no longer takes changes, though it still answers).
TClipObject::TSoundXf* TransformToSet(TAVM1& VM, const TValue& This) {
  TClipObject::TSoundXf* X = Transform(VM, This);
  if (!X || X == &VM.GlobalSound) return X;
  const TValue& T = This.Obj->Slots[sTarget];
  const TValue& P = This.Obj->Slots[sPath];
  if (!T.IsObject() || !P.IsString()) return X;
  TObject* O = VM.ResolveTarget(VM.RootClip(), P.Str);
  if (!O || !O->IsClip() || &static_cast<TClipObject*>(O)->Sound != X) return nullptr;
  return X;
}

} // namespace

void TAVM1::InstallSound() {
  TObject* Proto = NewObject();
  TFunction* Ctor = NewNative("Sound", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue();
    This.Obj->Kind = TObjectKind::Sound;
    This.Obj->Slots.assign(sSlots, TValue());
    This.Obj->Slots[sTarget] = Arg(A, 0);
    if (Arg(A, 0).IsObject() && A[0].Obj->IsClip())
      This.Obj->Slots[sPath] = TValue(VM.TargetPath(VM.ResolveClip(static_cast<TClipObject*>(A[0].Obj))));
    return TValue();
  }, Proto);
  Define(Global, "Sound", TValue(Ctor));

  Method(Proto, "getVolume", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    auto* X = Transform(VM, This);
    return X ? TValue(static_cast<double>(X->Volume)) : TValue();
  });
  Method(Proto, "setVolume", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (auto* X = TransformToSet(VM, This)) X->Volume = SoundInt(VM, A, 0);
    return TValue();
  });
  Method(Proto, "getPan", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    auto* X = Transform(VM, This);
    if (!X) return TValue();
    int64_t P = X->LL == 100 ? std::llabs(X->RR) - 100 : 100 - std::llabs(X->LL);
    return TValue(static_cast<double>(Wrap(P)));
  });
  Method(Proto, "setPan", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    auto* X = TransformToSet(VM, This);
    if (!X) return TValue();
    int32_t P = SoundInt(VM, A, 0);
    X->LR = X->RL = 0;
    if (P >= 0) X->LL = Wrap(100 - static_cast<int64_t>(P)), X->RR = 100;
    else X->LL = 100, X->RR = Wrap(100 + static_cast<int64_t>(P));
    return TValue();
  });
  Method(Proto, "getTransform", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    auto* X = Transform(VM, This);
    if (!X) return TValue();
    TObject* O = VM.NewObject();
    VM.Set(O, "ll", TValue(static_cast<double>(X->LL)));
    VM.Set(O, "lr", TValue(static_cast<double>(X->LR)));
    VM.Set(O, "rr", TValue(static_cast<double>(X->RR)));
    VM.Set(O, "rl", TValue(static_cast<double>(X->RL)));
    return TValue(O);
  });
  Method(Proto, "setTransform", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    auto* X = TransformToSet(VM, This);
    if (!X || !Arg(A, 0).IsObject()) return TValue();
    TObject* O = A[0].Obj;
    auto Take = [&](const char* Name, int32_t& Field) {
      if (!VM.HasOwnProperty(O, Name)) return; // inherited values do not count
      Field = VM.ToInt32(VM.Get(O, Name));
    };
    Take("ll", X->LL), Take("lr", X->LR), Take("rl", X->RL), Take("rr", X->RR);
    return TValue();
  });
  Method(Proto, "attachSound", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!IsSound(This) || A.empty() || !Transform(VM, This)) return TValue(); // needs its target there
    std::string Name = VM.ToString(A[0]);
    for (auto& [E, ID] : VM.Movie.Exports) // export names match ignoring case
      if (strcasecmp(E.c_str(), Name.c_str()) == 0) {
        if (VM.Movie.Sounds.count(ID)) This.Obj->Slots[sSoundID] = TValue(static_cast<double>(ID));
      }
    return TValue();
  });
  auto DurationOf = [](TAVM1& VM, const TValue& This) -> TValue {
    if (!IsSound(This) || !This.Obj->Slots[sSoundID].IsNumber() || !Transform(VM, This)) return TValue();
    return Duration(VM, static_cast<uint16_t>(This.Obj->Slots[sSoundID].Num));
  };
  auto PositionOf = [DurationOf](TAVM1& VM, const TValue& This) -> TValue {
    return DurationOf(VM, This).IsUndefined() ? TValue() : TValue(0);
  };
  // The methods from Flash Player 6 on are hidden from older movies.
  const uint16_t V6 = pfDontEnum | pfVersion6;
  Method(Proto, "getDuration", [DurationOf](TAVM1& VM, TValue This, TArgs&) -> TValue { return DurationOf(VM, This); }, V6);
  Method(Proto, "getPosition", [PositionOf](TAVM1& VM, TValue This, TArgs&) -> TValue { return PositionOf(VM, This); }, V6);
  // duration and position read the sound; a value assigned to them is kept on the object itself
  auto Own = [](const char* Name) {
    return [Name](TAVM1& VM, TValue This, TArgs& A) -> TValue {
      if (This.IsObject()) This.Obj->Props.Add(Name, VM.CaseSensitive()).Value = Arg(A, 0);
      return TValue();
    };
  };
  DefineGetter(Proto, "duration", [DurationOf](TAVM1& VM, TValue This, TArgs&) -> TValue { return DurationOf(VM, This); },
               Own("duration"));
  DefineGetter(Proto, "position", [PositionOf](TAVM1& VM, TValue This, TArgs&) -> TValue { return PositionOf(VM, This); },
               Own("position"));
  for (const char* N : {"start", "stop"})
    Method(Proto, N, [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); });
  // Sounds are not loaded from files: loadSound does nothing and no bytes are ever loaded.
  for (const char* N : {"loadSound", "setDuration", "setPosition", "getBytesLoaded", "getBytesTotal"})
    Method(Proto, N, [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); }, V6);
}

} // namespace quire::avm1
