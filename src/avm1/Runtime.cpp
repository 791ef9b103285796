// The machine's runtime: heap and collector, property access, calls and construction, the
// program cache, timers, and the host hooks through which the movie runtime runs scripts.
#include <algorithm>
#include <cmath>

#include "avm1/AVM1.h"
#include "platform/Streams.h"
#include "swf/actions/ActionTable.h"

namespace quire::avm1 {

// ---- programs ----

TProgram::~TProgram() = default;

namespace {

// The action model keeps a record raw when its object would not write back the same bytes, as a
// string would not under a non-UTF-8 system code page. Such a record still runs: it is read into
// its object here, its strings the movie's own bytes. Branches are never kept raw for that reason.
void ReadRecordsKeptRaw(TSWFActionList& List) {
  // Each record is checked on its own, and a record that is not retyped stays as it was.
  for (auto& A : List) {
    if (A->ActionCode != actByteCode) continue;
    const auto& Data = static_cast<const TSWFActionByteCode&>(*A).Data;
    // Only codes of 0x80 and above carry a length field, so a record shorter than the three-byte
    // header, or with a lower code, is left raw.
    if (Data.size() < 3 || Data[0] < 0x80) continue;
    // The length is little-endian: bytes 0x05, 0x00 give 5, so the whole record must then be
    // exactly 8 bytes.
    const size_t Length = Data[1] | Data[2] << 8;
    if (Data.size() != 3 + Length) continue;
    auto Typed = CreateActionByCode(Data[0]);
    // An unknown code, a code that maps to the raw record type again, or any branch is not
    // retyped.
    if (!Typed || Typed->ActionCode == actByteCode || Typed->AsBranch()) continue;
    TMemoryStream S;
    S.SetPointer(Data.data() + 3, static_cast<int64_t>(Length));
    TBitsEngine BE(S);
    // ActionLength is set before the read and again after it, so the typed record keeps the stored
    // length whatever the read did with it.
    Typed->ActionLength = static_cast<uint16_t>(Length);
    try {
      Typed->ReadFromStream(BE);
    } catch (const std::exception&) {
      continue;
    }
    // A read that wanted more bytes than the record holds leaves the raw record in place, as does
    // a read that throws.
    if (S.ShortRead()) continue;
    Typed->ActionLength = static_cast<uint16_t>(Length);
    A = std::move(Typed);
  }
}

} // namespace

// Maps a byte offset to the index of the instruction that starts there; a negative offset or one
// inside an instruction gives Code.size(), the past-the-end index.
size_t TProgram::IndexAt(int64_t Offset) const {
  if (Offset < 0) return Code.size();
  auto It = ByOffset.find(static_cast<uint32_t>(Offset));
  return It == ByOffset.end() ? Code.size() : It->second;
}

// Programs are cached by the address of their bytes alone, so every later call with that pointer
// gets the same parsed copy, whatever Size it passes.
std::shared_ptr<TProgram> TAVM1::Program(const uint8_t* Data, size_t Size) {
  auto It = FPrograms.find(Data);
  if (It != FPrograms.end()) return It->second;
  auto P = std::make_shared<TProgram>();
  // The program keeps the machine's version as it was when it was parsed.
  P->Version = Version;
  // A null pointer or a zero size gives an empty program whose only offset entry maps 0 to index
  // 0.
  if (Data && Size) {
    TMemoryStream S;
    S.SetPointer(Data, static_cast<int64_t>(Size));
    TBitsEngine BE(S);
    try {
      ReadActionList(BE, P->List, static_cast<int64_t>(Size));
    } catch (const std::exception&) {
      // What was read before the damage stays runnable.
    }
    ReadRecordsKeptRaw(P->List);
  }
  uint32_t Offset = 0;
  for (auto& A : P->List) {
    // Offset markers are skipped before the offset advances, so they add neither an instruction
    // nor bytes.
    uint32_t N = ActionSize(*A);
    if (A->ActionCode == actOffsetMarker) continue;
    TProgram::TInstr I;
    I.Action = A.get();
    I.Offset = Offset;
    // Example: records of sizes 3, 5 and 1 get offsets 0, 3 and 8 and ends 3, 8 and 9.
    I.End = Offset + N;
    P->ByOffset.emplace(Offset, static_cast<uint32_t>(P->Code.size()));
    P->Code.push_back(I);
    Offset += N;
  }
  // The end offset maps to Code.size(), so a jump to just past the last record lands at the
  // program's end; in the example above, 9 maps to 3.
  P->ByOffset.emplace(Offset, static_cast<uint32_t>(P->Code.size()));
  FPrograms.emplace(Data, P);
  return P;
}

std::shared_ptr<TProgram> TAVM1::Program(const TActionBlock& Block) { return Program(Block.Data, Block.Size); }

// ---- construction ----

TAVM1::TAVM1(const TMovie& AMovie) : Movie(AMovie), Version(AMovie.Version) { InitGlobals(); }

// The machine owns every thing still in FHeap; Collect has already deleted and dropped the dead
// ones.
TAVM1::~TAVM1() {
  for (TGCThing* T : FHeap) delete T;
}

void TAVM1::Attach(TPlayer& APlayer) { Player = &APlayer; }

// Each frame runs in this order: due timers, then the player's frame, then the loads requested
// during it; the frame stack and removed clips are kept until all of these are done.
void TAVM1::Advance() {
  if (!Player) return;
  // One frame in milliseconds: 24 fps gives 41.67 ms, and a rate of zero or below counts as 12
  // fps, which gives 83.33 ms.
  double Frame = 1000.0 / (Movie.FrameRate > 0 ? Movie.FrameRate : 12);
  RunTimers();
  Player->Advance();
  RunLoads(); // what the frame's scripts asked for arrives at the end of the frame
  FrameStack.clear();
  FRemovedClips.clear();
  TimeMs += Frame;
  // Runs after the clock moves, with no call in progress, so FrameStack and FRemovedClips are
  // already empty as roots.
  MaybeCollect();
}

// A null Proto means Object.prototype.
TObject* TAVM1::NewObject(TObject* Proto) {
  TObject* O = New<TObject>();
  O->SetProto(Proto ? Proto : ObjectProto);
  return O;
}

// An array's length lives in Primitive.Num, not in a property, and its elements are stored under
// case-sensitive keys "0", "1" and so on.
TObject* TAVM1::NewArray(const TArgs& Items) {
  TObject* A = New<TObject>(TObjectKind::Array);
  A->SetProto(ArrayProto);
  A->Primitive = TValue(0.0);
  for (size_t I = 0; I < Items.size(); ++I) {
    TProperty& P = A->Props.Add(std::to_string(I), true);
    P.Value = Items[I];
  }
  // The length is set after the elements, so it equals the item count, 0 when there are none.
  A->Primitive.Num = static_cast<double>(Items.size());
  return A;
}

// With Proto, the function and the prototype point to each other: prototype is hidden and
// undeletable, constructor is only hidden.
TFunction* TAVM1::NewNative(const std::string& Name, TNativeFn Fn, TObject* Proto) {
  TFunction* F = New<TFunction>();
  F->Name = Name;
  F->Native = std::move(Fn);
  F->SetProto(FunctionProto);
  F->Version = Version;
  if (Proto) {
    Define(F, "prototype", TValue(Proto), pfDontEnum | pfDontDelete);
    Define(Proto, "constructor", TValue(F), pfDontEnum);
  }
  return F;
}

TFunction* TAVM1::Method(TObject* Obj, const std::string& Name, TNativeFn Fn, uint16_t Flags) {
  TFunction* F = NewNative(Name, std::move(Fn));
  Define(Obj, Name, TValue(F), Flags);
  return F;
}

// Overwrites any property with the same key, dropping its accessors, and sets the flags directly
// with no read-only or version check; on an array a numeric name can raise the length.
void TAVM1::Define(TObject* Obj, const std::string& Name, const TValue& V, uint16_t Flags) {
  TProperty& P = Obj->Props.Add(Name, CaseSensitive());
  P.Value = V;
  P.Getter = P.Setter = nullptr;
  P.Virtual = false;
  P.Flags = Flags;
  if (Obj->Kind == TObjectKind::Array) GrowArray(Obj, Name);
}

// Getter and setter are wrapped as native functions named after the property; without SetFn the
// setter is null, so Set ignores assignments to it.
void TAVM1::DefineGetter(TObject* Obj, const std::string& Name, TNativeFn Get, TNativeFn SetFn, uint16_t Flags) {
  TProperty& P = Obj->Props.Add(Name, CaseSensitive());
  P.Virtual = true;
  P.Getter = NewNative(Name, std::move(Get));
  P.Setter = SetFn ? NewNative(Name, std::move(SetFn)) : nullptr;
  P.Flags = Flags;
}

// ---- property access ----

namespace {

// The version bits of ASSetPropFlags: 0x80 hides from SWF 5 and older, 0x100 from SWF 6 only,
// 0x400 from versions below 7, 0x1000 below 8, 0x2000 below 9, 0x4000 below 10.
bool Visible(const TProperty& P, uint8_t Version) {
  uint16_t F = P.Flags;
  // 0x7580 is the union of all six version bits, so a property with none of them is visible at
  // once.
  if (!(F & 0x7580)) return true;
  if ((F & 0x80) && Version <= 5) return false;
  // Example: flags 0x100 hide a property from version 6 but show it to versions 5 and 7.
  if ((F & 0x100) && Version == 6) return false;
  if ((F & 0x400) && Version < 7) return false;
  if ((F & 0x1000) && Version < 8) return false;
  if ((F & 0x2000) && Version < 9) return false;
  if ((F & 0x4000) && Version < 10) return false;
  return true;
}

bool ArrayIndex(const std::string& Name, int64_t& I) {
  if (Name.empty() || Name.size() > 10) return false;
  I = 0;
  for (char C : Name) {
    if (C < '0' || C > '9') return false;
    I = I * 10 + (C - '0');
  }
  if (Name.size() > 1 && Name[0] == '0') return false;
  return I < 4294967295LL;
}

// ASCII comparison without regard to case, through tolower on unsigned bytes.
bool SameText(const std::string& A, const char* B) {
  size_t N = std::strlen(B);
  if (A.size() != N) return false;
  for (size_t I = 0; I < N; ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I]))) return false;
  return true;
}

} // namespace

// Getters, setters and watchers nest at most this deep; further down a getter gives undefined,
// a setter does nothing and a watcher is not called, and the outer calls go on.
constexpr int MaxAccessorDepth = 65;

bool ClipGetSpecial(TAVM1& VM, TClipObject* C, const std::string& Name, TValue& Out);
bool ClipSetSpecial(TAVM1& VM, TClipObject* C, const std::string& Name, const TValue& V);

// Returns the nearest object on the chain that holds a visible Name, or an array when Name is
// "length"; Depth gets the number of prototype steps, 1 when the holder is O's prototype. After
// 256 links it returns null, so a cycle ends the search.
TObject* TAVM1::FindHolder(TObject* O, const std::string& Name, int* Depth) {
  int D = 0;
  for (TObject* P = O; P && D < 256; P = P->Proto(), ++D) {
    const TProperty* Pr = P->Props.Find(Name, CaseSensitive());
    if (Pr && Visible(*Pr, Version)) {
      if (Depth) *Depth = D;
      return P;
    }
    if (P->Kind == TObjectKind::Array && SameText(Name, "length")) {
      if (Depth) *Depth = D;
      return P;
    }
  }
  return nullptr;
}

TValue TAVM1::Get(TObject* O, const std::string& Name) {
  if (!O) return {};
  if (O->Kind == TObjectKind::Super) {
    auto* S = static_cast<TSuperObject*>(O);
    TObject* Base = S->This;
    // Walks Depth prototypes up from this to the level whose method is running, then starts the
    // lookup one level above that.
    for (int I = 0; I < S->Depth && Base; ++I) Base = Base->Proto();
    TObject* Start = Base ? Base->Proto() : nullptr;
    // __proto__ is read from ProtoValue, the value script sees, which reads as undefined once it
    // has been deleted.
    if (Name == "__proto__") return Start && Start->HasProto ? Start->ProtoValue : TValue();
    for (TObject* P = Start; P; P = P->Proto()) {
      TProperty* Pr = P->Props.Find(Name, CaseSensitive());
      if (Pr && Visible(*Pr, Version)) return Pr->Virtual ? TValue() : Pr->Value; // getters are not run through super
    }
    return {};
  }
  if (Name == "__proto__") return O->HasProto ? O->ProtoValue : TValue();
  TObject* P = O;
  for (int D = 0; P; P = P->Proto(), ++D) {
    if (D >= 256) throw EScriptAbort{"prototype chain too long"}; // a cycle ends the script
    TProperty* Pr = P->Props.Find(Name, CaseSensitive());
    if (Pr && Visible(*Pr, Version)) {
      if (Pr->Virtual) {
        TArgs A;
        // A getter runs with O, the object first asked, as this, not with the holder further up
        // the chain.
        return Pr->Getter ? CallAccessor(Pr->Getter, O, A) : TValue();
      }
      return Pr->Value;
    }
    // An array on the chain answers "length" from Primitive.Num, in any case of the name.
    if (P->Kind == TObjectKind::Array && SameText(Name, "length")) return TValue(P->Primitive.Num);
    // A clip's built-in names are tried only after the clip's own properties miss.
    if (P->IsClip()) {
      TValue Out;
      if (ClipGetSpecial(*this, static_cast<TClipObject*>(P), Name, Out)) return Out;
    }
  }
  // __resolve: called for names found nowhere.
  if (Name != "__resolve") {
    // __resolve is looked up through the same Get, so it can itself be a getter, and the name
    // check stops it from resolving itself.
    TValue R = Get(O, "__resolve");
    if (IsCallable(R)) {
      TArgs A{TValue(Name)};
      return Call(R, TValue(O), A);
    }
  }
  return {};
}

TValue TAVM1::GetOnValue(const TValue& V, const std::string& Name) {
  if (V.IsObject()) return Get(V.Obj, Name);
  // From SWF 6 a string's length counts UTF-16 units, before that bytes: "é" stored as two UTF-8
  // bytes has length 1 from SWF 6 on and 2 before it.
  if (V.IsString() && Name == "length") return TValue(static_cast<double>(ToUTF16(V.Str, Version >= 6).size()));
  // Other primitives are boxed in a new wrapper object for the lookup.
  TObject* O = ToObject(V);
  return O ? Get(O, Name) : TValue();
}

// Unlike FindHolder, this counts properties hidden from the version, and it also counts a clip's
// built-in names.
bool TAVM1::HasOwnProperty(TObject* O, const std::string& Name) {
  if (!O) return false;
  if (Name == "__proto__") return O->HasProto;
  const TProperty* P = O->Props.Find(Name, CaseSensitive());
  if (P) return true;
  if (O->Kind == TObjectKind::Array && SameText(Name, "length")) return true;
  if (O->IsClip()) {
    TValue Out;
    return ClipGetSpecial(*this, static_cast<TClipObject*>(O), Name, Out);
  }
  return false;
}

// Walks at most 256 links, so a cycle ends with false.
bool TAVM1::HasProperty(TObject* O, const std::string& Name) {
  int D = 0;
  for (TObject* P = O; P && D < 256; P = P->Proto(), ++D)
    if (HasOwnProperty(P, Name)) return true;
  return false;
}

void TAVM1::Set(TObject* O, const std::string& Name, const TValue& V) {
  if (!O || Name.empty()) return; // a property without a name cannot be set
  // Assignments through super are ignored.
  if (O->Kind == TObjectKind::Super) return;
  // Only ProtoValue and HasProto change here, the same pair that Get and Delete use.
  if (Name == "__proto__") {
    O->ProtoValue = V;
    O->HasProto = true;
    return;
  }
  TProperty* P = O->Props.Find(Name, CaseSensitive());
  if (P && !Visible(*P, Version)) {
    // a property hidden from this version is replaced by a plain one
    P->Flags = 0;
    P->Virtual = false;
    P->Getter = P->Setter = nullptr;
  }
  // An own accessor takes the value before any watcher runs, so watchers never see writes to it;
  // with no setter the write is dropped.
  if (P && P->Virtual) {
    if (P->Setter) {
      TArgs A{V};
      CallAccessor(P->Setter, O, A);
    }
    return;
  }
  // A write to an array's length, when it has no own length property, goes to SetArrayLength after
  // int32 conversion: 4294967299 becomes 3.
  if (O->Kind == TObjectKind::Array && SameText(Name, "length") && !P) {
    SetArrayLength(O, DoubleToInt32(ToNumber(V)));
    return;
  }
  TValue NewV = V;
  if (!O->Watchers.empty()) {
    // Only the first watcher that matches the name, and is within the depth limit, runs; its
    // return value replaces the value being stored.
    for (size_t K = 0; K < O->Watchers.size(); ++K) {
      auto& W = O->Watchers[K];
      // Watcher names match as property names do: exactly when the version is case-sensitive,
      // without regard to ASCII case otherwise.
      bool Same = CaseSensitive() ? W.Name == Name : SameText(Name, W.Name.c_str());
      if (!Same || FAccessorDepth >= MaxAccessorDepth) continue; // watchers nest as deep as accessors
      // the old value is the one stored here or, failing that, up the prototype chain; getters
      // are not called for it
      const TProperty* Old = P;
      int D = 0;
      for (TObject* Pr = O->Proto(); !Old && Pr && D < 256; Pr = Pr->Proto(), ++D) {
        const TProperty* Q = Pr->Props.Find(Name, CaseSensitive());
        if (Q && Visible(*Q, Version)) Old = Q;
      }
      TArgs A{TValue(Name), Old ? Old->Value : TValue(), V, W.UserData};
      TObject* Cb = W.Callback;
      try {
        // The callback gets name, old value, new value and the watcher's user data, with O as
        // this.
        NewV = CallAccessor(Cb, O, A);
      } catch (...) {
        // a watcher that throws leaves the property undefined
        TProperty* Q = O->Props.Find(Name, CaseSensitive());
        if (!Q) Q = &O->Props.Add(Name, CaseSensitive());
        if (!Q->Virtual) Q->Value = TValue();
        throw;
      }
      // The watcher may have added, removed or replaced the property, so it is looked up again.
      P = O->Props.Find(Name, CaseSensitive());
      break;
    }
  }
  // Clip properties (_x, a text field's text, ...) take the value after the watchers saw it.
  if (!P && O->IsClip() && ClipSetSpecial(*this, static_cast<TClipObject*>(O), Name, NewV)) return;
  if (P) {
    if (P->Virtual) {
      if (P->Setter) {
        TArgs A{NewV};
        CallAccessor(P->Setter, O, A);
      }
      return;
    }
    // A write to a read-only property is dropped without error.
    if (P->Flags & pfReadOnly) return;
    P->Value = NewV;
  } else {
    // A virtual property further up the chain takes the assignment.
    int D = 0;
    // The search stops at the first visible property up the chain; a plain one there is then
    // shadowed by a new own property on O.
    for (TObject* Q = O->Proto(); Q && D < 256; Q = Q->Proto(), ++D) {
      TProperty* QP = Q->Props.Find(Name, CaseSensitive());
      if (QP && Visible(*QP, Version)) {
        if (QP->Virtual) {
          if (QP->Setter) {
            TArgs A{NewV};
            CallAccessor(QP->Setter, O, A);
          }
          return;
        }
        break;
      }
    }
    TProperty& N = O->Props.Add(Name, CaseSensitive());
    N.Value = NewV;
  }
  // Any numeric name may raise an array's length, including a write to an existing element, which
  // leaves it unchanged.
  if (O->Kind == TObjectKind::Array) GrowArray(O, Name);
}

// Returns false for an absent, hidden or undeletable property; an accessor is removed the same way
// as a plain value.
bool TAVM1::Delete(TObject* O, const std::string& Name) {
  if (!O) return false;
  if (Name == "__proto__") {
    if (!O->HasProto) return false;
    O->HasProto = false;
    O->ProtoValue = TValue();
    return true;
  }
  TProperty* P = O->Props.Find(Name, CaseSensitive());
  if (!P || !Visible(*P, Version)) return false;
  if (P->Flags & pfDontDelete) return false;
  return O->Props.Remove(Name, CaseSensitive());
}

std::vector<std::string> TAVM1::Keys(TObject* O) {
  // Enumeration order of the Flash player: the farthest prototype first; within one object the
  // latest property first; a name is listed once, where it is nearest to O.
  std::vector<std::string> Out;
  if (!O) return Out;
  std::vector<TObject*> Chain;
  int D = 0;
  for (TObject* P = O; P && D < 256; P = P->Proto(), ++D) {
    // A prototype seen before ends the chain, so a cycle lists each object only once.
    if (std::find(Chain.begin(), Chain.end(), P) != Chain.end()) break;
    Chain.push_back(P);
  }
  // A name is dropped at a level when any object nearer to O holds it, even one that is not
  // enumerable or is hidden from the version.
  auto ShadowedBelow = [&](size_t Level, const std::string& Name) {
    for (size_t K = 0; K < Level; ++K)
      if (Chain[K]->Props.Find(Name, CaseSensitive())) return true;
    return false;
  };
  // Levels are visited from the farthest prototype down to O itself.
  for (size_t L = Chain.size(); L-- > 0;) {
    TObject* P = Chain[L];
    std::vector<std::string> Own;
    if (P->IsClip()) {
      // Named children of a clip enumerate too.
      if (TTimeline* T = TimelineOf(static_cast<TClipObject*>(P)))
        for (auto& [Depth, Child] : T->DisplayList)
          if (!Child->Name.empty() && !P->Props.Find(Child->Name, CaseSensitive())) Own.push_back(Child->Name);
    }
    P->Props.ForEach([&](const TProperty& Pr) {
      if (Pr.Flags & pfDontEnum) return;
      if (ShadowedBelow(L, Pr.Name)) return;
      Own.push_back(Pr.Name);
    });
    // Own is emitted in reverse, so the named children, collected first, come after that level's
    // properties.
    Out.insert(Out.end(), Own.rbegin(), Own.rend());
  }
  return Out;
}


// Counts how deeply getters, setters and watchers nest; at 65 it gives undefined without calling.
// The guard restores the count even when the call throws.
TValue TAVM1::CallAccessor(TObject* Fn, TObject* This, TArgs& Args) {
  if (FAccessorDepth >= MaxAccessorDepth) return {};
  ++FAccessorDepth;
  struct TGuard {
    int& D;
    ~TGuard() { --D; }
  } G{FAccessorDepth};
  return Call(TValue(Fn), TValue(This), Args);
}

// ---- arrays ----

// An array's length is a 32-bit integer: a numeric key at or past it moves it to key + 1,
// wrapping as the player's integer arithmetic does.
void TAVM1::GrowArray(TObject* A, const std::string& Name) {
  // Names longer than 40 characters are ignored, and a numeric name may carry a leading minus.
  if (Name.empty() || Name.size() > 40) return;
  size_t P = Name[0] == '-' ? 1 : 0;
  if (P == Name.size() || Name.find_first_not_of("0123456789", P) != std::string::npos) return;
  uint32_t U = 0; // the digits taken modulo 2^32, as the player's integer parse does
  for (size_t K = P; K < Name.size(); ++K) U = U * 10u + static_cast<uint32_t>(Name[K] - '0');
  int32_t I = static_cast<int32_t>(P ? 0u - U : U);
  int32_t Len = DoubleToInt32(A->Primitive.Num);
  if (I < Len) return;
  // Example: length 3 and key "7" give 8; key "2147483647" wraps New to -2147483648, below Len, so
  // every index below the old length is removed.
  int32_t New = static_cast<int32_t>(static_cast<uint32_t>(I) + 1u);
  if (New < Len) {
    // the length wrapped past 2^31: the elements from the new length up to the old one go
    std::vector<std::string> Gone;
    A->Props.ForEach([&](const TProperty& P) {
      int64_t K;
      if (ArrayIndex(P.Name, K) && K >= New && K < Len) Gone.push_back(P.Name);
    });
    for (auto& G : Gone) A->Props.Remove(G, true);
  }
  A->Primitive.Num = static_cast<double>(New);
}

// An array answers from Primitive.Num; any other object uses its length as script sees it, with
// zero, negatives and NaN giving 0.
int64_t TAVM1::ArrayLength(TObject* A) {
  if (!A) return 0;
  if (A->Kind == TObjectKind::Array) return static_cast<int64_t>(A->Primitive.Num);
  double N = ToNumber(Get(A, "length"));
  return N > 0 ? ClampInt(N) : 0;
}

void TAVM1::SetArrayLength(TObject* A, int64_t N) {
  // A non-array just gets a plain length property through Set.
  if (A->Kind != TObjectKind::Array) {
    Set(A, "length", TValue(static_cast<double>(N)));
    return;
  }
  // N is taken as int32, so 4294967296 becomes 0 and 2147483648 becomes -2147483648.
  N = DoubleToInt32(static_cast<double>(N));
  int64_t Old = static_cast<int64_t>(A->Primitive.Num);
  // elements at or past the new length go, except those marked undeletable
  if (N >= 0 && Old >= 0 && N < Old && Old - N < 100000) {
    for (int64_t I = N; I < Old; ++I) {
      std::string Key = std::to_string(I);
      const TProperty* P = A->Props.Find(Key, true);
      if (P && !(P->Flags & pfDontDelete)) A->Props.Remove(Key, true);
    }
  } else if (N < Old || N < 0 || Old < 0) {
    std::vector<std::string> Gone;
    A->Props.ForEach([&](const TProperty& P) {
      int64_t I;
      if (ArrayIndex(P.Name, I) && I >= N && !(P.Flags & pfDontDelete)) Gone.push_back(P.Name);
    });
    for (auto& G : Gone) A->Props.Remove(G, true);
  }
  // The length is stored even where undeletable elements at or past it remain.
  A->Primitive.Num = static_cast<double>(N);
}

// Writes at index length: for an array, Set's GrowArray raises the length, while other objects get
// their length set here.
void TAVM1::ArrayPush(TObject* A, const TValue& V) {
  int64_t N = ArrayLength(A);
  Set(A, std::to_string(N), V);
  if (A->Kind != TObjectKind::Array) Set(A, "length", TValue(static_cast<double>(N + 1)));
}

// ---- calls ----

TValue TAVM1::Call(const TValue& Fn, const TValue& This, TArgs& Args, int Depth, TObject* Super) {
  // Non-callable values give undefined; native functions run here, and script functions go to
  // RunFunction with F as the last argument.
  if (!IsCallable(Fn)) return {};
  TFunction* F = static_cast<TFunction*>(Fn.Obj);
  if (F->Native) {
    // More than 256 nested native calls abort the script.
    if (CallDepth > 256) throw EScriptAbort{"recursion"};
    if (CallDepth == 0) {
      char Probe = 0;
      // The outermost native call records the address of a local here as the stack base.
      FStackBase = reinterpret_cast<uintptr_t>(&Probe);
    }
    ++CallDepth;
    struct TGuard {
      int& D;
      bool& C;
      bool Saved;
      // The guard restores the depth and the Constructing flag even when the native function
      // throws.
      ~TGuard() { --D, C = Saved; }
    } G{CallDepth, Constructing, Constructing};
    Constructing = Super != nullptr; // super(): the constructor runs on the object being made
    return F->Native(*this, This, Args);
  }
  return RunFunction(F, This, Args, Depth, F);
}

TValue TAVM1::CallMethod(const TValue& Obj, const std::string& Name, TArgs& Args) {
  // Object receivers are passed on as they are; a primitive receiver is boxed, and the wrapper
  // becomes this.
  TObject* O = Obj.IsObject() ? Obj.Obj : ToObject(Obj);
  if (!O) return {};
  int Depth = 0;
  TObject* H = FindHolder(O, Name, &Depth);
  TValue F = Get(O, Name);
  if (!IsCallable(F)) return {};
  (void)H;
  // Depth, the number of prototype steps to the method's holder, goes with the call, so the method
  // runs knowing which level it came from.
  return Call(F, Obj.IsObject() ? Obj : TValue(O), Args, Depth);
}

namespace {
// The first built-in prototype met on the chain decides an instance's kind, so a class whose chain
// reaches Array.prototype makes arrays; at each level Array is checked first and Object last.
TObjectKind KindOfProto(TAVM1& VM, TObject* Proto) {
  int D = 0;
  for (TObject* P = Proto; P && D < 256; P = P->Proto(), ++D) {
    if (P == VM.ArrayProto) return TObjectKind::Array;
    if (P == VM.StringProto) return TObjectKind::String;
    if (P == VM.NumberProto) return TObjectKind::Number;
    if (P == VM.BooleanProto) return TObjectKind::Boolean;
    if (P == VM.DateProto) return TObjectKind::Date;
    if (P == VM.ErrorProto) return TObjectKind::Error;
    if (P == VM.ObjectProto) return TObjectKind::Object;
  }
  return TObjectKind::Object;
}
} // namespace

TValue TAVM1::Construct(const TValue& Ctor, TArgs& Args) {
  if (!IsCallable(Ctor)) return {};
  TFunction* F = static_cast<TFunction*>(Ctor.Obj);
  // Constructors with their own construct hook build the object themselves and get no this.
  if (F->NativeConstruct) return F->NativeConstruct(*this, TValue(), Args);
  TValue ProtoV = Get(F, "prototype");
  TObject* Proto = ProtoV.IsObject() ? ProtoV.Obj : nullptr;
  TObjectKind K = KindOfProto(*this, Proto);
  // Instances of Error-derived classes are plain objects.
  TObject* O = New<TObject>(K == TObjectKind::Error ? TObjectKind::Object : K);
  // An array instance starts at length 0.
  if (K == TObjectKind::Array) O->Primitive = TValue(0.0);
  if (Proto) O->SetProto(Proto);
  else O->SetProto(nullptr), O->HasProto = false;
  Define(O, "__constructor__", Ctor, pfDontEnum);
  // __constructor__ is always set, but constructor is set only before SWF 7.
  if (Version < 7) Define(O, "constructor", Ctor, pfDontEnum);
  if (F->Native) {
    ++CallDepth;
    struct TGuard {
      int& D;
      bool& C;
      bool Saved;
      ~TGuard() { --D, C = Saved; }
    } G{CallDepth, Constructing, Constructing};
    Constructing = true;
    TValue R = F->Native(*this, TValue(O), Args);
    // A native constructor's result replaces the new object only when it is a different object of
    // a kind other than plain Object and the function has no program.
    if (R.IsObject() && R.Obj != O && F->Program == nullptr && R.Obj->Kind != TObjectKind::Object) return R;
    return TValue(O);
  }
  // A script constructor runs at depth 1, and its return value is ignored.
  RunFunction(F, TValue(O), Args, 1, F);
  return TValue(O);
}

bool TAVM1::InstanceOf(TObject* O, TObject* Ctor) {
  if (!O || !Ctor) return false;
  TValue PV = Get(Ctor, "prototype");
  if (!PV.IsObject()) return false;
  TObject* Proto = PV.Obj;
  std::vector<TObject*> Stack;
  // The search starts at O's prototype, not at O itself.
  if (O->Proto()) Stack.push_back(O->Proto());
  int Guard = 0;
  // At most 10000 steps, which bounds cycles among prototypes and interfaces.
  while (!Stack.empty() && ++Guard < 10000) {
    TObject* P = Stack.back();
    Stack.pop_back();
    if (P == Proto) return true;
    if (P->Proto()) Stack.push_back(P->Proto());
    // From SWF 7 interfaces count too: an interface equal to Ctor matches at once, and its
    // prototype is searched as well.
    if (Version >= 7)
      for (TObject* I : P->Interfaces) {
        if (I == Ctor) return true;
        TValue IP = Get(I, "prototype");
        if (IP.IsObject()) Stack.push_back(IP.Obj);
      }
  }
  return false;
}

// ---- timers ----

int TAVM1::AddTimer(TValue Fn, TValue This, std::string MethodName, double Interval, TArgs Args, bool Repeat) {
  // IDs come from an increasing counter; the first firing is one interval after the current clock,
  // so at TimeMs 1000 with interval 250 the timer is due at 1250.
  TTimer T{FNextTimer++, std::move(Fn), std::move(This), std::move(MethodName), Interval, TimeMs + Interval,
           std::move(Args), Repeat};
  FTimers.push_back(std::move(T));
  return FTimers.back().ID;
}

// Removes the first timer with that ID; an unknown ID does nothing.
void TAVM1::ClearTimer(int ID) {
  for (auto It = FTimers.begin(); It != FTimers.end(); ++It)
    if (It->ID == ID) {
      FTimers.erase(It);
      return;
    }
}

void TAVM1::RunTimers() {
  // Due IDs are collected first, so timers added by callbacks wait for the next frame, and each
  // timer is looked up again before it runs, so one cleared by an earlier callback is skipped.
  std::vector<int> Due;
  for (auto& T : FTimers)
    if (T.Next <= TimeMs) Due.push_back(T.ID);
  for (int ID : Due) {
    auto It = std::find_if(FTimers.begin(), FTimers.end(), [&](const TTimer& T) { return T.ID == ID; });
    if (It == FTimers.end()) continue;
    // A copy, since the timer may be erased next and the callback may change FTimers.
    TTimer T = *It;
    // A repeating timer is rescheduled before its call, from the current clock and at least 1 ms
    // on, so a timer that fell behind fires at most once per frame.
    if (T.Repeat) It->Next = TimeMs + std::max(T.Interval, 1.0);
    else FTimers.erase(It);
    // A script throw or abort ends only that callback; other exceptions propagate out of Advance.
    try {
      TArgs A = T.Args;
      if (!T.Method.empty()) CallMethod(T.This, T.Method, A);
      else Call(T.Fn, TValue(), A);
    } catch (const EScriptThrow&) {
    } catch (const EScriptAbort&) {
    }
  }
}

// ---- collector ----

void TAVM1::MaybeCollect() {
  // No collection while any call is in progress.
  if (CallDepth > 0) return;
  // Collects once the heap holds at least 20000 things and has doubled since the last collection:
  // after 15000 survivors, that is at 30000.
  if (FHeap.size() < 20000 || FHeap.size() < FLastHeap * 2) return;
  Collect();
}

void TAVM1::Collect() {
  // The mark phase uses an explicit work list rather than recursion, so deep object graphs do not
  // grow the native stack.
  std::vector<TGCThing*> Work;
  auto MarkValue = [&](const TValue& V) {
    if (V.IsObject() && V.Obj) Work.push_back(V.Obj);
  };
  Work.push_back(Global);
  for (TObject* P : {ObjectProto, FunctionProto, ArrayProto, StringProto, NumberProto, BooleanProto, MovieClipProto,
                     ButtonProto, TextFieldProto, ErrorProto, DateProto, static_cast<TObject*>(ObjectCtor),
                     static_cast<TObject*>(ArrayCtor), Broadcaster})
    if (P) Work.push_back(P);
  if (FGlobalScope) Work.push_back(FGlobalScope);
  if (FRootClip) Work.push_back(FRootClip);
  for (auto& [D, C] : FClips) Work.push_back(C);
  for (auto& [D, C] : FRemovedClips) Work.push_back(C);
  for (auto& [N, C] : RegisteredClasses) Work.push_back(C);
  for (auto& T : FTimers) {
    MarkValue(T.Fn), MarkValue(T.This);
    for (auto& A : T.Args) MarkValue(A);
  }
  for (TValue* V : ExtraRoots) MarkValue(*V);
  for (auto& L : PendingLoads) MarkValue(L.Target);
  for (auto& V : FrameStack) MarkValue(V);
  while (!Work.empty()) {
    TGCThing* T = Work.back();
    Work.pop_back();
    if (!T || T->Marked) continue;
    T->Marked = true;
    // A scope is traced only through its object and its parent; everything else is treated as a
    // TObject.
    if (auto* S = dynamic_cast<TScope*>(T)) {
      if (S->Object) Work.push_back(S->Object);
      if (S->Parent) Work.push_back(S->Parent);
      continue;
    }
    auto* O = static_cast<TObject*>(T);
    O->Props.ForEach([&](const TProperty& P) {
      MarkValue(P.Value);
      if (P.Getter) Work.push_back(P.Getter);
      if (P.Setter) Work.push_back(P.Setter);
    });
    MarkValue(O->ProtoValue);
    MarkValue(O->Primitive);
    for (TObject* I : O->Interfaces) Work.push_back(I);
    for (auto& W : O->Watchers) {
      if (W.Callback) Work.push_back(W.Callback);
      MarkValue(W.UserData);
    }
    for (auto& S : O->Slots) MarkValue(S);
    // Kind-specific references, such as a function's scope and base clip.
    O->TraceExtra(Work);
  }
  std::vector<TGCThing*> Live;
  Live.reserve(FHeap.size());
  // Sweep: survivors have their mark cleared for the next cycle, and unmarked things are deleted.
  for (TGCThing* T : FHeap) {
    if (T->Marked) {
      T->Marked = false;
      Live.push_back(T);
    } else delete T;
  }
  FHeap = std::move(Live);
  // Sets the baseline for MaybeCollect's doubling test.
  FLastHeap = FHeap.size();
}

} // namespace quire::avm1
