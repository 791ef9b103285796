// The action loop: one activation runs a range of a program's records on its own stack, with the
// registers, scope chain, target and constant pool of the code it runs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "avm1/AVM1.h"
#include "swf/actions/ActionTable.h"

namespace quire::avm1 {

namespace {

// Call depth allowed when the movie sets no recursion limit of its own; RunFunction aborts once
// one more call would reach it.
constexpr int MaxRecursion = 256;
constexpr int MaxFrame = 16000; // the last frame index the player can hold
// A script is aborted once the distance between the native stack address of the outermost
// RunFunction and the current one exceeds this; it is six mebibytes.
constexpr uintptr_t MaxScriptStack = 6u << 20; // bytes of native stack scripts may use (of the usual 8 MB)

// rsReturn ends every enclosing Run up to the function. rsLeft means a jump took Pc outside the
// range being run, so a caller such as With or RunTry continues from that Pc.
enum TRunStatus { rsNormal, rsReturn, rsLeft };

// Case-insensitive comparison of A with the C string B, byte by byte with tolower, so only ASCII
// letters fold. Strings of different length never match.
bool SameText(const std::string& A, const char* B) {
  size_t N = std::strlen(B);
  if (A.size() != N) return false;
  for (size_t I = 0; I < N; ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I]))) return false;
  return true;
}

} // namespace

// One running activation.
class TExecutor {
public:
  // Registers come from the action list being run when one is current (RunProgram sets
  // CurrentRegisters). Otherwise the executor owns four spare ones, so Reg never points at nothing
  // for numbers 0 to 3.
  TExecutor(TAVM1& AVM, std::shared_ptr<TProgram> AProg) : VM(AVM), Prog(std::move(AProg)) {
    if (VM.CurrentRegisters) Regs = VM.CurrentRegisters;
    else {
      Spare.resize(4);
      Regs = Spare.data();
    }
    Version = Prog->Version;
  }

  TAVM1& VM;
  std::shared_ptr<TProgram> Prog;
  std::vector<TValue> Stack;
  // Borrowed pointer to four values; the executor never owns them unless they are the Spare array.
  TValue* Regs;                // the four registers of the action list (shared with DefineFunction bodies)
  std::vector<TValue> LocalRegs; // DefineFunction2: its own registers; higher numbers reach the shared four
  std::vector<TValue> Spare;
  // A DefineFunction2 body with RegisterCount 2 reads R0 and R1 from LocalRegs, R2 and R3 from the
  // shared four, and gets null for R4 and up. Callers must check for null.
  TValue* Reg(size_t R) {
    if (R < LocalRegs.size()) return &LocalRegs[R];
    if (R < 4) return &Regs[R];
    return nullptr;
  }
  TScope* Scope = nullptr;
  TValue This;
  TObject* Target = nullptr;       // current target (SetTarget); null when it names nothing
  TClipObject* BaseClip = nullptr; // the clip the code belongs to
  // BaseClip while it is on a display list when the code starts: once a call removes it, the rest
  // of this code does not run (the caller's code goes on unless its own clip went too).
  TClipObject* Watched = nullptr;
  // Root clips and clips already removed are never watched, so BaseClipGone stays false for them.
  void WatchBaseClip() { Watched = BaseClip && !BaseClip->IsRoot && !BaseClip->Removed ? BaseClip : nullptr; }
  bool BaseClipGone() const { return Watched && Watched->Removed; }
  bool TargetChanged = false;
  std::shared_ptr<const std::vector<std::string>> Pool;
  TObject* Arguments = nullptr;
  TFunction* Callee = nullptr;
  int Depth = 0; // prototype depth of the running method (super)
  uint8_t Version;
  TValue ReturnValue;
  size_t Pc = 0;

  // Popping an empty stack gives undefined instead of failing, so a malformed record that pops too
  // much still runs.
  TValue Pop() {
    if (Stack.empty()) return {};
    TValue V = std::move(Stack.back());
    Stack.pop_back();
    return V;
  }
  void Push(TValue V) { Stack.push_back(std::move(V)); }

  // With no SetTarget in effect, or one that named nothing, this falls back to the clip the code
  // belongs to.
  TObject* TargetObject() {
    if (Target) return Target;
    return BaseClip;
  }
  TClipObject* TargetClip() {
    // A SetTarget that named no clip makes timeline actions and properties go to the root clip.
    if (TargetChanged && !Target) return VM.RootClip(); // tellTarget of something that is not there
    TObject* T = TargetObject();
    // Clip objects pass through ResolveClip first, so the clip that is actually on stage is used.
    if (T && T->IsClip()) return VM.ResolveClip(static_cast<TClipObject*>(T));
    return BaseClip ? VM.ResolveClip(BaseClip) : VM.RootClip();
  }

  // A target scope follows SetTarget: while a target is in effect, that scope's object is the
  // target, or the root when the target named nothing. Clips in other scopes are resolved to their
  // current clip.
  TObject* ScopeObject(TScope* S) {
    if (S->Class == TScope::scTarget && TargetChanged) return Target ? Target : VM.RootClip();
    if (S->Object && S->Object->IsClip()) return VM.ResolveClip(static_cast<TClipObject*>(S->Object));
    return S->Object;
  }

  // ---- variables ----

  // Plain name through the scope chain; Holder gets the object it was found on.
  TValue Resolve(const std::string& Name, TObject** Holder = nullptr) {
    // The search runs from the innermost scope out, and the first object that has the name wins,
    // even when its value is undefined. Scopes whose object is null are skipped.
    if (Holder) *Holder = nullptr;
    for (TScope* S = Scope; S; S = S->Parent) {
      TObject* O = ScopeObject(S);
      if (!O) continue;
      if (VM.HasProperty(O, Name)) {
        if (Holder) *Holder = O;
        return VM.Get(O, Name);
      }
    }
    // Outside functions `this` is the target clip; so it is in functions without a local `this`
    // from SWF 6 on (a SWF 5 function has none).
    if ((Name == "this" || (!VM.CaseSensitive() && SameText(Name, "this"))) && (!Callee || Version >= 6)) return TValue(TargetClip());
    return {};
  }

  TValue GetVariable(const std::string& Path, TObject** Holder = nullptr) {
    if (Holder) *Holder = nullptr;
    size_t Sep = Path.find_last_of(":.");
    // A path with a dot or colon splits at the last one: "_root:x" gives the object path "_root"
    // and the variable "x". Strings made only of dots, such as "..", are excluded here and are
    // looked up as plain names.
    if (Sep != std::string::npos && !(Path.size() >= 2 && Path.find_first_not_of('.') == std::string::npos)) {
      std::string Obj = Path.substr(0, Sep), Var = Path.substr(Sep + 1);
      // Each scope is tried as the start of the path. The first scope whose path resolves to an
      // object that has the variable gives the value; if none does, the result is undefined.
      for (TScope* S = Scope; S; S = S->Parent) {
        TObject* Start = ScopeObject(S);
        if (!Start) continue;
        TObject* O = ResolvePath(Start, Obj);
        if (O && VM.HasProperty(O, Var)) {
          if (Holder) *Holder = O;
          return VM.Get(O, Var);
        }
      }
      return {};
    }
    // A slash path without dot or colon names an object, not a variable, so the object itself is
    // pushed.
    if (Path.find('/') != std::string::npos) {
      for (TScope* S = Scope; S; S = S->Parent) {
        TObject* Start = ScopeObject(S);
        if (!Start) continue;
        if (TObject* O = ResolvePath(Start, Path)) return TValue(O);
      }
      return {};
    }
    return Resolve(Path, Holder);
  }

  TObject* ResolvePath(TObject* Start, const std::string& Path) {
    // "this" as a path means the activation's own this, and only when it is an object.
    if (Path == "this") return This.IsObject() ? This.Obj : nullptr;
    return VM.ResolveTarget(Start, Path);
  }

  void SetVariable(const std::string& Path, const TValue& V) {
    size_t Sep = Path.find_last_of(":.");
    // As with reading, the path splits at its last dot or colon. The first scope from which the
    // object part resolves gets the property, whether or not it had one. A path that resolves
    // nowhere sets nothing.
    if (Sep != std::string::npos) {
      std::string Obj = Path.substr(0, Sep), Var = Path.substr(Sep + 1);
      for (TScope* S = Scope; S; S = S->Parent) { // the first scope in which the path names an object
        TObject* Start = ScopeObject(S);
        if (!Start) continue;
        if (TObject* O = ResolvePath(Start, Obj)) {
          VM.Set(O, Var, V);
          return;
        }
      }
      return;
    }
    for (TScope* S = Scope; S; S = S->Parent) {
      TObject* O = ScopeObject(S);
      if (!O) continue;
      // A plain name is set on the first scope that already has it. Failing that, it goes on the
      // first target scope, or on the outermost scope (the one without a parent), whichever comes
      // first.
      if (S->Class == TScope::scTarget || !S->Parent || VM.HasProperty(O, Path)) {
        VM.Set(O, Path, V);
        return;
      }
    }
  }

  void DefineLocal(const std::string& Name, const TValue& V) {
    // S skips the with scopes down to the nearest non-with scope; the outermost scope is kept even
    // when it is a with.
    TScope* S = Scope;
    while (S && S->Class == TScope::scWith && S->Parent) S = S->Parent;
    // Inside a function (S is the activation), with objects are passed over. Elsewhere, a with
    // object that owns the name is set instead.
    if (S && S->Class != TScope::scLocal) // outside functions a with object's own property takes it
      for (TScope* W = Scope; W && W != S; W = W->Parent) {
        TObject* O = ScopeObject(W);
        if (O && VM.HasOwnProperty(O, Name)) {
          VM.Set(O, Name, V);
          return;
        }
      }
    if (!S) return;
    TObject* O = ScopeObject(S);
    if (!O) return;
    // In a function the variable is always created on the activation object itself and never on
    // the prototype chain. An existing non-virtual slot is overwritten; otherwise Add makes one.
    if (S->Class == TScope::scLocal) {
      TProperty* P = O->Props.Find(Name, VM.CaseSensitive());
      if (P && !P->Virtual) {
        P->Value = V;
        return;
      }
      TProperty& N = O->Props.Add(Name, VM.CaseSensitive());
      N.Value = V;
      return;
    }
    // Outside functions a name with a path sets the variable the path names.
    if (Name.find_first_of(":./") != std::string::npos) {
      SetVariable(Name, V);
      return;
    }
    VM.Set(O, Name, V);
  }

  // ---- calls ----

  TValue CallValue(const TValue& F, const TValue& ThisV, TArgs& Args, int D = 0) { return VM.Call(F, ThisV, Args, D); }

  // Primitives are boxed through ToObject so that methods of strings and numbers are found; a
  // value that does not box gives undefined.
  TValue CallMethodOn(const TValue& ObjV, const std::string& Name, TArgs& Args) {
    TObject* O = ObjV.IsObject() ? ObjV.Obj : VM.ToObject(ObjV);
    if (!O) return {};
    // For super, Base walks S->Depth prototypes up from the real this. An empty name calls the
    // __constructor__ stored there, one level deeper. A named method is searched from Base's
    // prototype, and the call depth adds the levels FindHolder passed, so a nested super call
    // starts above the method.
    if (O->Kind == TObjectKind::Super) {
      auto* S = static_cast<TSuperObject*>(O);
      TObject* Base = S->This;
      for (int I = 0; I < S->Depth && Base; ++I) Base = Base->Proto();
      if (!Base) return {};
      if (Name.empty()) {
        TValue C = VM.Get(Base, "__constructor__");
        return VM.Call(C, TValue(S->This), Args, S->Depth + 1, S);
      }
      int D = 0;
      TObject* H = VM.FindHolder(Base->Proto(), Name, &D);
      if (!H) return {};
      TValue M = VM.Get(O, Name);
      return VM.Call(M, TValue(S->This), Args, S->Depth + D + 1);
    }
    // An empty method name calls the object itself as a function, with the target clip as this.
    if (Name.empty()) return VM.Call(TValue(O), TValue(TargetClip()), Args);
    int D = 0;
    // FindHolder reports how many prototype levels up the method lives. That number becomes the
    // super depth of the call, so super inside an inherited method starts at the right prototype.
    VM.FindHolder(O, Name, &D);
    TValue M = VM.Get(O, Name);
    if (!VM.IsCallable(M)) return {};
    // A primitive receiver is passed as its boxed object, while an object receiver is passed
    // unchanged.
    return VM.Call(M, ObjV.IsObject() ? ObjV : TValue(O), Args, D);
  }

  // ---- frames of timelines ----

  // "path:frame" or "frame" against the current target: the clip and the frame part.
  TClipObject* SplitFramePath(const std::string& S, std::string& Frame) {
    // The last colon splits the string: "/a/b:5" gives the clip path "/a/b" and the frame "5". A
    // path that resolves to no clip returns null, and the caller then does nothing.
    size_t Colon = S.find_last_of(':');
    TClipObject* C = TargetClip();
    if (Colon == std::string::npos) {
      // a slash path without colon names a clip only when it resolves to one
      Frame = S;
      return C;
    }
    Frame = S.substr(Colon + 1);
    TObject* O = VM.ResolveTarget(C, S.substr(0, Colon));
    return O && O->IsClip() ? static_cast<TClipObject*>(O) : nullptr;
  }

  // The string form may name another clip's timeline. A numeric string counts from 1: "3" with no
  // bias goes to frame index 2. Indexes below 0 are ignored, and VM.Goto clamps those past the end
  // to the last frame.
  void GotoValue(TClipObject* C, const TValue& F, bool Play, int Bias) {
    TTimeline* T = C ? VM.TimelineOf(C) : nullptr;
    if (!T) return;
    if (F.IsString()) {
      std::string Frame;
      TClipObject* Target2 = SplitFramePath(F.Str, Frame);
      if (!Target2) return;
      T = VM.TimelineOf(Target2);
      if (!T) return;
      double N = VM.StringToNumber(Frame);
      if (!std::isnan(N)) {
        int64_t FI = static_cast<int64_t>(VM.DoubleToInt32(N)) - 1 + Bias;
        if (FI >= 0 && FI <= INT32_MAX) VM.Goto(T, static_cast<int>(FI), Play);
      } else T->GotoLabel(Frame, Play);
      return;
    }
    // Only integral numbers are frame numbers; 2.5 is turned into the string "2.5" and used as a
    // label.
    if (F.IsNumber() && F.Num == std::trunc(F.Num)) {
      int64_t FI = static_cast<int64_t>(VM.DoubleToInt32(F.Num)) - 1 + Bias;
      if (FI >= 0 && FI <= INT32_MAX) VM.Goto(T, static_cast<int>(FI), Play);
      return;
    }
    // anything else names a label (a fractional number too)
    std::string L = VM.ToString(F);
    T->GotoLabel(L, Play);
  }

  // ---- the loop ----

  size_t Target1(const TProgram::TInstr& I, int64_t Offset) const { return Prog->IndexAt(static_cast<int64_t>(I.End) + Offset); }

  bool StrictEquals(const TValue& X, const TValue& Y) { return VM.StrictEquals(X, Y); }
  bool AbstractEquals(const TValue& X, const TValue& Y) { return VM.LooseEquals(X, Y); }

  TRunStatus Run(size_t From, size_t To);
  void Step(const TProgram::TInstr& I, size_t& Next, TRunStatus& Status, size_t To);
  TRunStatus RunTry(const TSWFActionTry& A, const TProgram::TInstr& I, size_t& Next);
  TFunction* MakeFunction(const TProgram::TInstr& I, size_t BodyEnd);
};

TRunStatus TExecutor::Run(size_t From, size_t To) {
  // Pc is a member, so nested Runs (With, Try) leave it at the index where they stopped. Callers
  // read it afterwards to learn where a jump went.
  Pc = From;
  const size_t N = Prog->Code.size();
  if (To > N) To = N;
  while (Pc >= From && Pc < To) {
    // Each executed action counts against the limit shared by all activations; the count is reset
    // only when top-level code starts.
    if (++VM.ActionCount > VM.ActionLimit) throw EScriptAbort{"A script in this movie is causing the player to run slowly"};
    const TProgram::TInstr& I = Prog->Code[Pc];
    size_t Next = Pc + 1;
    TRunStatus St = rsNormal;
    Step(I, Next, St, To);
    if (St == rsReturn) return rsReturn;
    Pc = Next;
  }
  // Leaving exactly at To is a normal end. Any jump before From or past To reports rsLeft with Pc
  // at the jump target.
  return (Pc == To) ? rsNormal : rsLeft;
}

// The body is the instructions from the record after the define (Pc + 1) to BodyEnd. The function
// keeps the defining scope, constant pool and base clip, so later calls run in the context where
// it was defined.
TFunction* TExecutor::MakeFunction(const TProgram::TInstr& I, size_t BodyEnd) {
  TFunction* F = VM.New<TFunction>();
  F->SetProto(VM.FunctionProto);
  F->Program = Prog;
  F->Begin = Pc + 1;
  F->End = BodyEnd;
  F->Scope = Scope;
  F->Pool = Pool;
  F->BaseClip = BaseClip;
  F->Version = std::max<uint8_t>(Version, 5); // functions run by SWF 5 rules even in a SWF 4 movie
  if (I.Action->ActionCode == 0x9B) {
    auto* A = static_cast<const TSWFActionDefineFunction*>(I.Action);
    F->Name = A->FunctionName;
    F->Params = A->Params;
  } else {
    auto* A = static_cast<const TSWFActionDefineFunction2*>(I.Action);
    F->Name = A->FunctionName;
    F->IsFunction2 = true;
    F->RegisterCount = A->RegisterCount;
    for (auto& P : A->Parameters) {
      F->Params.push_back(P.Name);
      F->ParamRegisters.push_back(P.Register);
    }
    // The flags are packed into the bit layout RunFunction reads: preload and suppress pairs for
    // this, arguments and super, then preload bits for root, parent and global.
    uint16_t Fl = 0;
    if (A->PreloadThis) Fl |= 0x01;
    if (A->SuppressThis) Fl |= 0x02;
    if (A->PreloadArguments) Fl |= 0x04;
    if (A->SuppressArguments) Fl |= 0x08;
    if (A->PreloadSuper) Fl |= 0x10;
    if (A->SuppressSuper) Fl |= 0x20;
    if (A->PreloadRoot) Fl |= 0x40;
    if (A->PreloadParent) Fl |= 0x80;
    if (A->PreloadGlobal) Fl |= 0x100;
    F->Flags2 = Fl;
  }
  // Every function gets a fresh prototype object whose constructor points back to it. The
  // prototype property cannot be deleted.
  TObject* Proto = VM.NewObject();
  VM.Define(Proto, "constructor", TValue(F), pfDontEnum);
  VM.Define(F, "prototype", TValue(Proto), pfDontEnum | pfDontDelete);
  return F;
}

TRunStatus TExecutor::RunTry(const TSWFActionTry& A, const TProgram::TInstr& I, size_t& Next) {
  // Sizes are byte lengths laid end to end after the Try record: the try block, then the catch
  // block, then the finally block, each present only when its flag is set.
  int64_t TryEnd = static_cast<int64_t>(I.End) + A.TrySize;
  int64_t CatchEnd = TryEnd + (A.CatchBlockFlag ? A.CatchSize : 0);
  int64_t FinallyEnd = CatchEnd + (A.FinallyBlockFlag ? A.FinallySize : 0);
  size_t TryEndI = Prog->IndexAt(TryEnd), CatchEndI = Prog->IndexAt(CatchEnd), FinallyEndI = Prog->IndexAt(FinallyEnd);
  size_t Start = Pc + 1;
  TRunStatus St = rsNormal;
  bool Pending = false;
  TValue Thrown;
  size_t After = FinallyEndI;
  // The stack height is remembered so that values the try block pushed before throwing can be
  // dropped.
  size_t Depth = Stack.size();
  try {
    St = Run(Start, TryEndI);
  } catch (EScriptThrow& E) {
    if (Stack.size() > Depth) Stack.resize(Depth); // what the try block pushed is dropped
    if (A.CatchBlockFlag) {
      // The thrown value goes either into a register, when that register number exists, or into a
      // variable defined by DefineLocal rules.
      if (A.CatchInRegisterFlag) {
        if (TValue* R = Reg(A.CatchRegister)) *R = E.Value;
      } else DefineLocal(A.CatchName, E.Value);
      try {
        St = Run(TryEndI, CatchEndI);
      } catch (EScriptThrow& E2) {
        // A throw from the catch block is held and rethrown after finally runs; the finally block
        // does not cancel it unless the finally block itself returns or jumps away.
        Pending = true;
        Thrown = E2.Value;
      }
    } else {
      Pending = true;
      Thrown = E.Value;
    }
  }
  // Pc is where the last inner Run stopped, which is the jump target when a block reported rsLeft.
  size_t Left = Pc;
  if (A.FinallyBlockFlag) {
    // A return value set by the try or catch block survives the finally block unless the finally
    // block returns itself.
    TValue SavedRet = ReturnValue;
    TRunStatus FS = Run(CatchEndI, FinallyEndI);
    if (FS == rsReturn) return rsReturn;
    // A jump out of the finally block wins over any pending throw or return.
    if (FS == rsLeft) {
      Next = Pc;
      return rsNormal;
    }
    ReturnValue = SavedRet;
  }
  if (Pending) throw EScriptThrow{Thrown};
  if (St == rsReturn) return rsReturn;
  Next = St == rsLeft ? Left : After;
  // A jump from the try block into this statement's own catch or finally area continues after the
  // whole statement instead.
  if (St == rsLeft && Left >= TryEndI && Left < FinallyEndI) Next = After;
  return rsNormal;
}

void TExecutor::Step(const TProgram::TInstr& I, size_t& Next, TRunStatus& Status, size_t To) {
  (void)To;
  const TSWFAction* A = I.Action;
  uint8_t Code = A->ActionCode;
  // Num and Str run conversions that may call script methods such as valueOf and toString, so the
  // order in which operands convert is visible to scripts.
  auto Num = [&](const TValue& V) { return VM.ToNumber(V); };
  auto Str = [&](const TValue& V) { return VM.ToString(V); };
  switch (Code) {
  // ---- Flash 3 ----
  case 0x04: { // NextFrame
    if (TTimeline* T = VM.TimelineOf(TargetClip())) T->NextFrame();
    break;
  }
  case 0x05: {
    if (TTimeline* T = VM.TimelineOf(TargetClip())) T->PrevFrame();
    break;
  }
  case 0x06:
    if (TTimeline* T = VM.TimelineOf(TargetClip())) T->Play();
    break;
  case 0x07:
    if (TTimeline* T = VM.TimelineOf(TargetClip())) T->Stop();
    break;
  case 0x08: // ToggleQuality
  case 0x09: // StopSounds
    break;
  case 0x81: {
    auto* G = static_cast<const TSWFActionGotoFrame*>(A);
    if (TTimeline* T = VM.TimelineOf(TargetClip())) VM.Goto(T, G->Frame, false);
    break;
  }
  case 0x83: {
    auto* G = static_cast<const TSWFActionGetUrl*>(A);
    VM.GetURL(G->URL, G->Target, TargetClip());
    break;
  }
  // Only a frame number past MaxFrame skips the SkipCount records that follow, clamped to the end
  // of the code.
  case 0x8A: { // WaitForFrame: the whole movie is loaded; only frames past the player's limit never are
    auto* W = static_cast<const TSWFActionWaitForFrame*>(A);
    if (W->Frame > MaxFrame) Next = std::min(Prog->Code.size(), Next + W->SkipCount);
    break;
  }
  case 0x8B: { // SetTarget
    auto* S = static_cast<const TSWFActionSetTarget*>(A);
    // An empty name restores the code's own clip. Otherwise the name resolves from the base clip,
    // or from the root when there is none.
    if (S->TargetName.empty()) {
      Target = BaseClip;
      TargetChanged = false;
    } else {
      TObject* O = VM.ResolveTarget(BaseClip ? static_cast<TObject*>(BaseClip) : VM.RootClip(), S->TargetName);
      Target = O && O->IsClip() ? O : nullptr; // an unknown target: no clip, the root's variables
      TargetChanged = true;
    }
    break;
  }
  case 0x8C: {
    auto* G = static_cast<const TSWFActionGoToLabel*>(A);
    if (TTimeline* T = VM.TimelineOf(TargetClip())) T->GotoLabel(G->Label, false);
    break;
  }
  // ---- Flash 4 ----
  case 0x0A: { // Add
    // The right operand is on top of the stack, so it is popped first. The left operand still
    // converts first.
    TValue VB = Pop(), VX = Pop();
    double X = Num(VX), B = Num(VB);
    Push(TValue(X + B));
    break;
  }
  case 0x0B: { // Subtract (the right operand converts first, as for Divide and the string operators)
    TValue VB = Pop(), VX = Pop();
    double B = Num(VB), X = Num(VX);
    Push(TValue(X - B));
    break;
  }
  case 0x0C: {
    TValue VB = Pop(), VX = Pop();
    double X = Num(VX), B = Num(VB);
    Push(TValue(X * B));
    break;
  }
  case 0x0D: {
    TValue VB = Pop(), VX = Pop();
    double B = Num(VB), X = Num(VX);
    // Before SWF 5 a zero divisor gives the string "#ERROR#", whatever the dividend. From SWF 5 on
    // the result is an IEEE quotient (Infinity or NaN).
    if (B == 0 && Version < 5) Push(TValue("#ERROR#"));
    else Push(TValue(X / B));
    break;
  }
  case 0x0E: { // Equals: the right operand converts first
    TValue VB = Pop(), VX = Pop();
    double B = Num(VB), X = Num(VX);
    Push(TValue(X == B));
    break;
  }
  case 0x0F: { // Less
    TValue VB = Pop(), VX = Pop();
    double X = Num(VX), B = Num(VB);
    Push(TValue(X < B));
    break;
  }
  case 0x10: { // And
    TValue B = Pop(), X = Pop();
    Push(TValue(VM.ToBoolean(X) && VM.ToBoolean(B)));
    break;
  }
  case 0x11: {
    TValue B = Pop(), X = Pop();
    Push(TValue(VM.ToBoolean(X) || VM.ToBoolean(B)));
    break;
  }
  case 0x12: Push(TValue(!VM.ToBoolean(Pop()))); break;
  case 0x13: { // StringEquals
    TValue VB = Pop(), VX = Pop();
    std::string B = Str(VB), X = Str(VX);
    Push(TValue(X == B));
    break;
  }
  case 0x14:
  case 0x31: { // StringLength, MBStringLength
    std::string S = Str(Pop());
    // The length counts UTF-16 code units of the string, converted according to whether the
    // version is 6 or later.
    Push(TValue(static_cast<double>(ToUTF16(S, Version >= 6).size())));
    break;
  }
  case 0x15:
  case 0x35: { // StringExtract, MBStringExtract
    // Pops in reverse order: count, then index, then the string.
    double Count = Num(Pop()), Index = Num(Pop());
    std::u16string S = ToUTF16(Str(Pop()), Version >= 6);
    int64_t Len = static_cast<int64_t>(S.size());
    // The index counts from 1 and is clamped into the string. A negative count, or one running
    // past the end, takes the rest: "hello" with index 2 and count 3 gives "ell", and with count
    // -1 gives "ello".
    int64_t Start = static_cast<int64_t>(VM.DoubleToInt32(Index)) - 1;
    if (Start < 0) Start = 0;
    if (Start > Len) Start = Len;
    int64_t N = VM.DoubleToInt32(Count);
    if (N < 0 || Start + N > Len) N = Len - Start;
    Push(TValue(FromUTF16(S.substr(static_cast<size_t>(Start), static_cast<size_t>(N)), Version >= 6)));
    break;
  }
  case 0x17: Pop(); break;
  case 0x18: Push(TValue(static_cast<double>(VM.ToInt32(Pop())))); break; // ToInteger
  case 0x1C: { // GetVariable
    std::string Name = Str(Pop());
    Push(GetVariable(Name));
    break;
  }
  case 0x1D: { // SetVariable
    TValue V = Pop();
    std::string Name = Str(Pop());
    SetVariable(Name, V);
    break;
  }
  case 0x20: { // SetTarget2
    TValue T = Pop();
    if (T.IsObject() && T.Obj->IsClip()) {
      Target = T.Obj;
      TargetChanged = true;
    } else { // anything else names a path
      std::string S = Str(T);
      if (S.empty()) {
        Target = BaseClip;
        TargetChanged = false;
      } else {
        TObject* O = VM.ResolveTarget(BaseClip ? static_cast<TObject*>(BaseClip) : VM.RootClip(), S);
        Target = O && O->IsClip() ? O : nullptr;
        TargetChanged = true;
      }
    }
    break;
  }
  case 0x21: { // StringAdd
    TValue VB = Pop(), VX = Pop();
    std::string B = Str(VB), X = Str(VX);
    Push(TValue(X + B));
    break;
  }
  case 0x22: { // GetProperty
    double IX = Num(Pop());
    // GetVariable-style NaN becomes -1, which matches no clip property.
    int Index = std::isnan(IX) ? -1 : VM.DoubleToInt32(IX); // NaN names no property
    TValue T = Pop();
    TObject* O = nullptr;
    if (T.IsObject() && T.Obj->IsClip()) O = T.Obj;
    else { // anything else names its target by its string
      std::string S = Str(T);
      // An empty string means the current target. When SetTarget named nothing, there is no object
      // and undefined is pushed.
      if (S.empty()) O = TargetChanged && !Target ? nullptr : TargetClip(); // an unknown tellTarget has none
      else O = VM.ResolveTarget(TargetClip(), S);
    }
    if (O && O->IsClip()) Push(VM.GetClipProperty(VM.ResolveClip(static_cast<TClipObject*>(O)), Index));
    else Push(TValue());
    break;
  }
  case 0x23: { // SetProperty
    TValue V = Pop();
    double IX = Num(Pop());
    int Index = std::isnan(IX) ? -1 : VM.DoubleToInt32(IX); // NaN names no property
    TValue T = Pop();
    TObject* O = nullptr;
    if (T.IsObject() && T.Obj->IsClip()) O = T.Obj;
    else {
      std::string S = Str(T);
      // Unlike GetProperty, an empty name always falls back to TargetClip, which is the root when
      // SetTarget named nothing.
      O = S.empty() ? TargetClip() : VM.ResolveTarget(TargetClip(), S);
    }
    if (O && O->IsClip()) VM.SetClipProperty(VM.ResolveClip(static_cast<TClipObject*>(O)), Index, V);
    break;
  }
  case 0x24: { // CloneSprite
    double D = Num(Pop());
    std::string NewName = Str(Pop());
    TValue Src = Pop();
    TObject* O = Src.IsObject() ? Src.Obj : VM.ResolveTarget(TargetClip(), Str(Src));
    if (O && O->IsClip()) {
      // The depth is moved down by 16384 before duplicateMovieClip gets it: 16385 becomes 1.
      TArgs Args{TValue(NewName), TValue(D - 16384)};
      VM.CallMethod(TValue(O), "duplicateMovieClip", Args);
    }
    break;
  }
  case 0x25: { // RemoveSprite
    TValue Src = Pop();
    TObject* O = Src.IsObject() ? Src.Obj : VM.ResolveTarget(TargetClip(), Str(Src));
    if (O && O->IsClip()) {
      TArgs Args;
      VM.CallMethod(TValue(O), "removeMovieClip", Args);
    }
    break;
  }
  case 0x26: { // Trace
    TValue V = Pop();
    VM.Trace(V.IsUndefined() ? std::string("undefined") : Str(V));
    break;
  }
  case 0x27: { // StartDrag
    TValue T = Pop();
    // The target, the lock flag and, when constrained, the four bounds are popped so the stack
    // stays balanced. No drag is started.
    TValue Lock = Pop();
    bool Constrain = VM.ToBoolean(Pop());
    if (Constrain) Pop(), Pop(), Pop(), Pop();
    (void)T, (void)Lock;
    break;
  }
  case 0x28: break; // EndDrag
  case 0x29: { // StringLess: by bytes, as the player compares
    TValue VB = Pop(), VX = Pop();
    std::string B = Str(VB), X = Str(VX);
    Push(TValue(VM.CompareStrings(X, B) < 0));
    break;
  }
  case 0x2D: { // FSCommand2
    // N counts the command and its arguments. With N 3 the command is popped first, then two
    // arguments joined as "a,b". N of 0 or less pops nothing further and sends an empty command.
    int N = VM.DoubleToInt32(Num(Pop()));
    std::string Cmd = N > 0 ? Str(Pop()) : std::string();
    std::string Args;
    for (int K = 1; K < N; ++K) {
      if (K > 1) Args += ",";
      Args += Str(Pop());
    }
    if (VM.OnFSCommand) VM.OnFSCommand(Cmd, Args);
    break;
  }
  case 0x30: { // RandomNumber
    // One generator with a fixed seed is shared by every executor, so a run of the process always
    // gives the same sequence. A Max of 0 or less pushes 0.
    static std::mt19937 Rng(12345);
    int Max = VM.ToInt32(Pop());
    Push(TValue(Max > 0 ? static_cast<double>(Rng() % static_cast<unsigned>(Max)) : 0.0));
    break;
  }
  case 0x32:
  case 0x36: { // CharToAscii
    std::u16string S = ToUTF16(Str(Pop()), Version >= 6);
    // Surrogate code units (0xD800 to 0xDFFF) report 65533 instead of half a pair.
    if (S.empty()) Push(TValue(Version >= 6 ? NAN : 0.0)); // empty string: no code
    else if (S[0] >= 0xD800 && S[0] < 0xE000) Push(TValue(65533.0)); // beyond 16 bits: the replacement
    else Push(TValue(static_cast<double>(S[0])));
    break;
  }
  case 0x33:
  case 0x37: { // AsciiToChar
    int C = VM.ToInt32(Pop());
    // Only the low 16 bits count: 65601 gives "A". A code of 0 in those bits gives the empty
    // string.
    std::u16string S(1, static_cast<char16_t>(C & 0xFFFF));
    if ((C & 0xFFFF) == 0) S.clear();
    Push(TValue(FromUTF16(S, Version >= 6)));
    break;
  }
  case 0x34: Push(TValue(std::floor(VM.TimeMs))); break; // GetTime
  case 0x8D: { // WaitForFrame2
    auto* W = static_cast<const TSWFActionWaitForFrame2*>(A);
    TValue F = Pop();
    double N = F.IsNumber() ? F.Num : NAN;
    // A frame counts as not loaded only when it is an integral number past MaxFrame. For example,
    // 16002 is frame index 16001. Non-numbers, fractions and huge values count as loaded.
    bool Loaded = !(std::isfinite(N) && N == std::trunc(N) && N - 1 > MaxFrame && N - 1 < 2147483647.0);
    if (!Loaded) Next = std::min(Prog->Code.size(), Next + W->SkipCount);
    break;
  }
  case 0x96: { // Push
    auto* P = static_cast<const TSWFActionPush*>(A);
    for (const TPushValueInfo& V : P->Values) {
      switch (V.ValueType) {
      case pvString: Push(TValue(std::get<std::string>(V.Value))); break;
      case pvFloat: Push(TValue(static_cast<double>(std::get<float>(V.Value)))); break;
      case pvNull: Push(TValue::Null()); break;
      case pvUndefined: Push(TValue()); break;
      case pvRegister: {
        // A register number with no register behind it pushes undefined.
        size_t R = static_cast<size_t>(std::get<int64_t>(V.Value));
        TValue* RV = Reg(R);
        Push(RV ? *RV : TValue());
        break;
      }
      case pvBoolean: Push(TValue(std::get<int64_t>(V.Value) != 0)); break;
      case pvDouble: Push(TValue(std::get<double>(V.Value))); break;
      case pvInteger: Push(TValue(static_cast<double>(std::get<int64_t>(V.Value)))); break;
      case pvConstant8:
      case pvConstant16: {
        size_t K = static_cast<size_t>(std::get<int64_t>(V.Value));
        // A pool index past the end of the pool, or no pool yet, pushes undefined.
        if (Pool && K < Pool->size()) Push(TValue((*Pool)[K]));
        else Push(TValue());
        break;
      }
      default: Push(TValue()); break;
      }
    }
    break;
  }
  case 0x99: { // Jump
    auto* J = static_cast<const TSWFActionJump*>(A);
    Next = Target1(I, J->BranchOffset);
    break;
  }
  case 0x9D: { // If
    auto* J = static_cast<const TSWFActionJump*>(A);
    if (VM.ToBoolean(Pop())) Next = Target1(I, J->BranchOffset);
    break;
  }
  case 0x9A: { // GetURL2
    auto* G = static_cast<const TSWFActionGetURL2*>(A);
    // The window or target is on top of the stack, above the URL.
    std::string Tgt = Str(Pop());
    std::string Url = Str(Pop());
    // Loading variables and loading a movie both need the target to resolve to a clip; otherwise
    // they do nothing.
    if (G->LoadVariablesFlag) {
      TObject* O = VM.ResolveTarget(TargetClip(), Tgt);
      if (O && O->IsClip()) VM.QueueLoad(TValue(O), Url, 0);
    } else if (G->LoadTargetFlag) {
      TObject* O = VM.ResolveTarget(TargetClip(), Tgt);
      if (O && O->IsClip()) VM.LoadMovie(static_cast<TClipObject*>(O), Url);
    } else VM.GetURL(Url, Tgt, TargetClip(), G->SendVarsMethod);
    break;
  }
  case 0x9E: { // Call
    TValue F = Pop();
    std::string Frame;
    // The string may name another clip's frame as "path:frame". A number counts from 1, anything
    // else is a label, and frames out of range are ignored.
    TClipObject* C = SplitFramePath(Str(F), Frame);
    TTimeline* T = C ? VM.TimelineOf(C) : nullptr;
    if (!T || !T->Def) break;
    double N = VM.StringToNumber(Frame);
    int64_t FI = !std::isnan(N) ? static_cast<int64_t>(VM.DoubleToInt32(N)) - 1 : T->Def->FindLabel(Frame);
    if (FI >= 0 && FI < T->FrameCount()) VM.CallFrame(C, static_cast<int>(FI));
    break;
  }
  case 0x9F: { // GotoFrame2
    auto* G = static_cast<const TSWFActionGotoFrame2*>(A);
    TValue F = Pop();
    // The scene bias is added to the frame number the stack gives, after the 1-based number is
    // made 0-based.
    GotoValue(TargetClip(), F, G->PlayFlag, G->SceneBiasFlag ? G->SceneBias : 0);
    break;
  }
  // ---- Flash 5 ----
  case 0x3A: { // Delete
    std::string Name = Str(Pop());
    TValue O = Pop();
    // Delete on a primitive pushes false without boxing it.
    Push(TValue(O.IsObject() ? VM.Delete(O.Obj, Name) : false));
    break;
  }
  case 0x3B: { // Delete2
    std::string Name = Str(Pop());
    bool Done = false;
    size_t Sep = Name.find_last_of(":.");
    if (Sep != std::string::npos) { // a path: the property of the object it names
      // Only the first scope from which the object path resolves is used; the result is whether
      // that delete succeeded.
      for (TScope* S = Scope; S; S = S->Parent) {
        TObject* Start = ScopeObject(S);
        TObject* O = Start ? ResolvePath(Start, Name.substr(0, Sep)) : nullptr;
        if (O) {
          Done = VM.Delete(O, Name.substr(Sep + 1));
          break;
        }
      }
      Push(TValue(Done));
      break;
    }
    // A plain name is deleted from the first scope that owns it. Inherited properties are never
    // found this way, and false is pushed when no scope owns it.
    for (TScope* S = Scope; S; S = S->Parent) {
      TObject* O = ScopeObject(S);
      if (O && VM.HasOwnProperty(O, Name)) {
        Done = VM.Delete(O, Name);
        break;
      }
    }
    Push(TValue(Done));
    break;
  }
  case 0x3C: { // DefineLocal
    TValue V = Pop();
    DefineLocal(Str(Pop()), V);
    break;
  }
  case 0x41: { // DefineLocal2
    std::string Name = Str(Pop());
    // Declares without assigning: an existing variable keeps its value. Inside functions the
    // activation gets an undefined slot only when it lacks the name.
    TScope* S = Scope;
    while (S && S->Class == TScope::scWith && S->Parent) S = S->Parent;
    TObject* O = S ? ScopeObject(S) : nullptr;
    if (O && S->Class == TScope::scLocal) {
      if (!VM.HasOwnProperty(O, Name)) O->Props.Add(Name, VM.CaseSensitive());
    } else if (size_t Sep = Name.find_last_of(":."); O && Sep != std::string::npos) {
      // outside functions a name with a path declares the variable where the path leads
      TObject* T = ResolvePath(O, Name.substr(0, Sep));
      std::string Var = Name.substr(Sep + 1);
      if (T && !VM.HasProperty(T, Var)) VM.Set(T, Var, TValue());
    } else if (O && !VM.HasProperty(O, Name))
      VM.Set(O, Name, TValue());
    break;
  }
  case 0x3D: { // CallFunction
    std::string Name = Str(Pop());
    int N = VM.DoubleToInt32(Num(Pop()));
    TArgs Args;
    // Arguments are popped first to last, so the value on top is the first argument. At most 65536
    // are taken whatever the count says.
    for (int K = 0; K < N && K < 65536; ++K) Args.push_back(Pop());
    TObject* Holder = nullptr;
    TValue F = GetVariable(Name, &Holder);
    if (F.IsObject() && F.Obj->Kind == TObjectKind::Super) {
      Push(CallMethodOn(F, "", Args));
      break;
    }
    // A function found on an object runs with that object as this; one found nowhere runs on the
    // target clip.
    TValue ThisV = Holder ? TValue(Holder) : TValue(TargetClip());
    // A function found among a caller's locals runs on the target clip, except a DefineFunction body
    // of a script function, which gets the activation object itself as the player gives it.
    if (Holder && Holder->Kind == TObjectKind::Activation) {
      TFunction* Fn = F.IsObject() ? F.Obj->AsFunction() : nullptr;
      if (!Fn || !Fn->Program || Fn->IsFunction2) ThisV = TValue(TargetClip());
    }
    Push(CallValue(F, ThisV, Args));
    // When the call removed this code's clip, the rest of the code is abandoned as if it had
    // returned undefined.
    if (BaseClipGone()) ReturnValue = TValue(), Status = rsReturn;
    break;
  }
  case 0x3E: { // Return
    ReturnValue = Pop();
    Status = rsReturn;
    break;
  }
  case 0x3F: { // Modulo
    TValue VB = Pop(), VX = Pop();
    double X = Num(VX), B = Num(VB);
    Push(TValue(std::fmod(X, B)));
    break;
  }
  case 0x40: { // NewObject
    std::string Name = Str(Pop());
    int N = VM.DoubleToInt32(Num(Pop()));
    TArgs Args;
    // Arguments are popped as for CallFunction; the constructor is found like a variable, so paths
    // work.
    for (int K = 0; K < N && K < 65536; ++K) Args.push_back(Pop());
    TValue C = GetVariable(Name);
    Push(VM.Construct(C, Args));
    if (BaseClipGone()) ReturnValue = TValue(), Status = rsReturn;
    break;
  }
  case 0x42: { // InitArray
    double C = Num(Pop());
    // Negative, NaN or out-of-range counts push undefined and pop nothing. Items are popped first
    // element first, and at most 2^20 are taken.
    if (!(C >= 0 && C <= 2147483647.0)) {
      Push(TValue());
      break;
    }
    int N = static_cast<int>(C);
    TArgs Items;
    for (int K = 0; K < N && K < 1 << 20; ++K) Items.push_back(Pop());
    Push(TValue(VM.NewArray(Items)));
    break;
  }
  case 0x43: { // InitObject
    double C = Num(Pop());
    if (!(C >= 0 && C <= 2147483647.0)) {
      Push(TValue());
      break;
    }
    int N = static_cast<int>(C);
    TObject* O = VM.NewObject();
    // Each pair pops the value first and the name under it. A repeated name is simply set twice,
    // and the pair popped later overwrites.
    for (int K = 0; K < N && K < 1 << 20; ++K) {
      TValue V = Pop();
      std::string Name = Str(Pop());
      VM.Set(O, Name, V);
    }
    Push(TValue(O));
    break;
  }
  case 0x44: Push(TValue(VM.TypeOf(Pop()))); break;
  case 0x45: { // TargetPath
    TValue V = Pop();
    if (V.IsObject() && V.Obj->IsClip()) Push(TValue(VM.TargetPath(VM.ResolveClip(static_cast<TClipObject*>(V.Obj)))));
    else Push(TValue());
    break;
  }
  case 0x46:
  case 0x55: { // Enumerate, Enumerate2
    TValue V = Pop();
    TObject* O = nullptr;
    if (Code == 0x46) {
      TValue X = GetVariable(Str(V));
      O = X.IsObject() ? X.Obj : nullptr;
    } else O = V.IsObject() ? V.Obj : nullptr;
    // The undefined marker goes in first, so the loop reading names stops at it. The names are
    // pushed in reverse so that the first key ends up on top.
    Push(TValue()); // the end marker is undefined
    if (O) {
      std::vector<std::string> K = VM.Keys(O);
      for (auto It = K.rbegin(); It != K.rend(); ++It) Push(TValue(*It));
    }
    break;
  }
  case 0x47: { // Add2
    TValue B = Pop(), X = Pop();
    // The right operand converts first. An object whose valueOf gives an object converts again
    // from itself: beside a string to its string, otherwise to its number.
    TValue PB = VM.ToPrimitive(B), PX = VM.ToPrimitive(X);
    if (PX.IsString() || PB.IsString()) {
      // When valueOf gives back an object, the original operand is converted again: to a string
      // when the other side is a string, otherwise to a number.
      std::string SX = Str(PX.IsObject() ? X : PX);
      Push(TValue(SX + Str(PB.IsObject() ? B : PB)));
    } else {
      double NX = Num(PX.IsObject() ? X : PX);
      Push(TValue(NX + Num(PB.IsObject() ? B : PB)));
    }
    break;
  }
  case 0x48:
  case 0x67: { // Less2, Greater
    TValue B = Pop(), X = Pop();
    // Greater swaps its operands and reuses the Less path, keeping its own conversion order
    // through the First and Second references.
    if (Code == 0x67) std::swap(B, X);
    // The left operand converts first; one whose valueOf gives an object (not a clip) makes the
    // comparison false at once.
    auto NoPrimitive = [](const TValue& P) { return P.IsObject() && !P.Obj->IsClip(); };
    TValue PX, PB;
    TValue& First = Code == 0x67 ? PB : PX;
    TValue& Second = Code == 0x67 ? PX : PB;
    First = VM.ToPrimitive(Code == 0x67 ? B : X);
    if (NoPrimitive(First)) {
      Push(TValue(false));
      break;
    }
    Second = VM.ToPrimitive(Code == 0x67 ? X : B);
    if (NoPrimitive(Second)) {
      Push(TValue(false));
      break;
    }
    if (PX.IsString() && PB.IsString()) {
      Push(TValue(VM.CompareStrings(PX.Str, PB.Str) < 0));
      break;
    }
    double NX, NB;
    if (Code == 0x67) NB = Num(PB), NX = Num(PX);
    else NX = Num(PX), NB = Num(PB);
    // A comparison with NaN pushes undefined instead of false.
    if (std::isnan(NX) || std::isnan(NB)) Push(TValue());
    else Push(TValue(NX < NB));
    break;
  }
  case 0x49: { // Equals2
    TValue B = Pop(), X = Pop();
    Push(TValue(AbstractEquals(X, B)));
    break;
  }
  case 0x4A: Push(TValue(Num(Pop()))); break;
  case 0x4B: Push(TValue(Str(Pop()))); break;
  case 0x4C: {
    // Duplicating an empty stack pushes undefined.
    TValue V = Stack.empty() ? TValue() : Stack.back();
    Push(V);
    break;
  }
  case 0x4D: {
    // Swaps the two top values: the old top ends up second.
    TValue B = Pop(), X = Pop();
    Push(B);
    Push(X);
    break;
  }
  case 0x4E: { // GetMember
    TValue Name = Pop();
    TValue O = Pop();
    std::string N = Str(Name);
    if (O.IsObject()) Push(VM.Get(O.Obj, N));
    else if (O.IsNullish()) Push(TValue());
    else Push(VM.GetOnValue(O, N));
    break;
  }
  case 0x4F: { // SetMember
    TValue V = Pop();
    TValue Name = Pop();
    TValue O = Pop();
    // Setting a member on a primitive does nothing.
    if (O.IsObject()) VM.Set(O.Obj, Str(Name), V);
    break;
  }
  case 0x50: Push(TValue(Num(Pop()) + 1)); break;
  case 0x51: Push(TValue(Num(Pop()) - 1)); break;
  case 0x52: { // CallMethod
    TValue Name = Pop();
    TValue O = Pop();
    int N = VM.DoubleToInt32(Num(Pop()));
    TArgs Args;
    for (int K = 0; K < N && K < 65536; ++K) Args.push_back(Pop());
    // An undefined method name means the object itself is called, not a method of it.
    std::string MN = Name.IsUndefined() ? std::string() : Str(Name);
    // Calling a method on undefined or null pushes undefined; the arguments have already been
    // popped.
    if (O.IsNullish()) {
      Push(TValue());
      break;
    }
    Push(CallMethodOn(O, MN, Args));
    if (BaseClipGone()) ReturnValue = TValue(), Status = rsReturn;
    break;
  }
  case 0x53: { // NewMethod
    TValue Name = Pop();
    TValue O = Pop();
    int N = VM.DoubleToInt32(Num(Pop()));
    TArgs Args;
    for (int K = 0; K < N && K < 65536; ++K) Args.push_back(Pop());
    std::string MN = Name.IsNullish() ? std::string() : Str(Name);
    // An empty name constructs the object itself; otherwise the member named is the constructor.
    TValue C = MN.empty() ? O : (O.IsObject() ? VM.Get(O.Obj, MN) : VM.GetOnValue(O, MN));
    Push(VM.Construct(C, Args));
    // A nullish receiver never ends the code, even when the base clip was removed.
    if (!O.IsNullish() && BaseClipGone()) ReturnValue = TValue(), Status = rsReturn;
    break;
  }
  case 0x60: {
    TValue VB = Pop(), VX = Pop();
    int32_t X = VM.ToInt32(VX), B = VM.ToInt32(VB);
    Push(TValue(static_cast<double>(X & B)));
    break;
  }
  case 0x61: {
    TValue VB = Pop(), VX = Pop();
    int32_t X = VM.ToInt32(VX), B = VM.ToInt32(VB);
    Push(TValue(static_cast<double>(X | B)));
    break;
  }
  case 0x62: {
    TValue VB = Pop(), VX = Pop();
    int32_t X = VM.ToInt32(VX), B = VM.ToInt32(VB);
    Push(TValue(static_cast<double>(X ^ B)));
    break;
  }
  case 0x63: {
    TValue VB = Pop(), VX = Pop();
    int32_t X = VM.ToInt32(VX), B = VM.ToInt32(VB);
    // Shift counts use only their low five bits: 1 << 33 shifts by 1 and gives 2. The left shift
    // goes through uint32_t and wraps to a signed result.
    Push(TValue(static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(X) << (B & 31)))));
    break;
  }
  case 0x64: {
    TValue VB = Pop(), VX = Pop();
    int32_t X = VM.ToInt32(VX), B = VM.ToInt32(VB);
    Push(TValue(static_cast<double>(X >> (B & 31))));
    break;
  }
  case 0x65: {
    TValue VB = Pop(), VX = Pop();
    int32_t X = VM.ToInt32(VX), B = VM.ToInt32(VB);
    uint32_t R = static_cast<uint32_t>(X) >> (B & 31);
    // SWF 8 and older players give the result as a signed integer
    Push(TValue(Version < 9 ? static_cast<double>(static_cast<int32_t>(R)) : static_cast<double>(R)));
    break;
  }
  case 0x87: { // StoreRegister
    auto* S = static_cast<const TSWFActionStoreRegister*>(A);
    // The value stays on the stack; only a copy goes into the register.
    if (TValue* R = Reg(S->RegisterNumber)) *R = Stack.empty() ? TValue() : Stack.back();
    break;
  }
  case 0x88: { // ConstantPool
    auto* C = static_cast<const TSWFActionConstantPool*>(A);
    // The pool becomes the VM's current pool as well, so action lists started later by RunProgram
    // begin with it.
    Pool = std::make_shared<const std::vector<std::string>>(C->ConstantPool);
    VM.CurrentPool = Pool;
    break;
  }
  case 0x94: { // With
    auto* W = static_cast<const TSWFActionWith*>(A);
    TValue O = Pop();
    // The with block's end is measured in bytes from the end of this record.
    size_t End = Target1(I, W->Size);
    TObject* WO = O.IsObject() ? O.Obj : VM.ToObject(O);
    // Values that do not box to an object skip the block, and no scope is pushed.
    if (!WO) { // with(undefined) and with(null) skip their block
      Next = End;
      break;
    }
    TScope* Saved = Scope;
    if (WO) Scope = VM.NewScope(TScope::scWith, WO, Scope);
    TRunStatus St;
    // The scope chain is restored even when the block throws or aborts, so outer code never sees
    // the with object.
    try {
      St = Run(Pc + 1, End);
    } catch (...) {
      Scope = Saved;
      throw;
    }
    Scope = Saved;
    if (St == rsReturn) Status = rsReturn;
    else Next = St == rsLeft ? Pc : End;
    break;
  }
  case 0x9B:
  case 0x8E: { // DefineFunction, DefineFunction2
    uint16_t Size = Code == 0x9B ? static_cast<const TSWFActionDefineFunction*>(A)->CodeSize
                                 : static_cast<const TSWFActionDefineFunction2*>(A)->CodeSize;
    size_t BodyEnd = Target1(I, Size);
    TFunction* F = MakeFunction(I, BodyEnd);
    // An anonymous function is pushed as a value. A named one is stored by DefineLocal rules.
    // Either way the body is skipped here and runs only when the function is called.
    if (F->Name.empty()) Push(TValue(F));
    else DefineLocal(F->Name, TValue(F));
    Next = BodyEnd;
    break;
  }
  // ---- Flash 6 ----
  case 0x54: { // InstanceOf
    TValue C = Pop(), O = Pop();
    bool R = false;
    if (C.IsObject()) {
      TObject* OO = O.IsObject() ? O.Obj : nullptr;
      if (OO) R = VM.InstanceOf(OO, C.Obj);
      else if (!O.IsNullish()) {
        TObject* Boxed = VM.ToObject(O);
        R = Boxed && VM.InstanceOf(Boxed, C.Obj) && false;
      }
    }
    Push(TValue(R));
    break;
  }
  case 0x66: { // StrictEquals
    TValue B = Pop(), X = Pop();
    Push(TValue(StrictEquals(X, B)));
    break;
  }
  case 0x68: { // StringGreater
    TValue VB = Pop(), VX = Pop();
    std::string X = Str(VX), B = Str(VB);
    Push(TValue(VM.CompareStrings(X, B) > 0));
    break;
  }
  // ---- Flash 7 ----
  case 0x2A: throw EScriptThrow{Pop()};
  case 0x2B: { // CastOp
    TValue O = Pop();
    TValue C = Pop();
    // The cast pushes the object when it is an instance of the class, and null otherwise,
    // primitives included.
    if (O.IsObject() && C.IsObject() && VM.InstanceOf(O.Obj, C.Obj)) Push(O);
    else Push(TValue::Null());
    break;
  }
  case 0x2C: { // ImplementsOp
    TValue C = Pop();
    int N = VM.DoubleToInt32(Num(Pop()));
    std::vector<TObject*> Ifaces;
    // The interface list is popped first to last, and only objects are kept. It replaces any list
    // the class's prototype had.
    for (int K = 0; K < N && K < 65536; ++K) {
      TValue V = Pop();
      if (V.IsObject()) Ifaces.push_back(V.Obj);
    }
    if (C.IsObject()) {
      TValue P = VM.Get(C.Obj, "prototype");
      if (P.IsObject()) P.Obj->Interfaces = Ifaces;
    }
    break;
  }
  case 0x69: { // Extends
    TValue Super = Pop(), Sub = Pop();
    if (!Super.IsObject() || !Sub.IsObject()) break;
    TValue SP = VM.Get(Super.Obj, "prototype");
    // The new prototype inherits from the superclass's prototype, or from Object.prototype when
    // the superclass has none. __constructor__ lets super() find the superclass.
    TObject* P = VM.New<TObject>();
    if (SP.IsObject()) P->SetProto(SP.Obj);
    else P->SetProto(VM.ObjectProto);
    VM.Define(P, "__constructor__", Super, pfDontEnum);
    VM.Set(Sub.Obj, "prototype", TValue(P));
    break;
  }
  case 0x8F: { // Try
    // RunTry may set Next to where a jump led; its status is passed up so a return inside any
    // block ends the function.
    Status = RunTry(*static_cast<const TSWFActionTry*>(A), I, Next);
    break;
  }
  default: break; // unknown codes and raw records do nothing
  }
}

} // namespace quire::avm1

namespace quire::avm1 {

void TAVM1::Goto(TTimeline* T, int Frame, bool Play) {
  if (!T) return;
  // Frames past the end clamp to the last frame.
  if (Frame >= T->FrameCount()) Frame = T->FrameCount() - 1;
  T->GotoFrame(Frame, Play);
}

bool TAVM1::StrictEquals(const TValue& X, const TValue& Y) {
  if (X.Type != Y.Type) return false;
  switch (X.Type) {
  case TValueType::Undefined:
  case TValueType::Null: return true;
  case TValueType::Boolean: return X.Bool == Y.Bool;
  // Unlike IEEE comparison, NaN is strictly equal to NaN here.
  case TValueType::Number: return X.Num == Y.Num || (std::isnan(X.Num) && std::isnan(Y.Num));
  case TValueType::String: return X.Str == Y.Str;
  case TValueType::Object:
    if (X.Obj == Y.Obj) return true;
    // Two clip objects that stand for the same clip on stage compare equal.
    if (X.Obj->IsClip() && Y.Obj->IsClip())
      return ResolveClip(static_cast<TClipObject*>(X.Obj)) == ResolveClip(static_cast<TClipObject*>(Y.Obj));
    return false;
  }
  return false;
}

bool TAVM1::LooseEquals(const TValue& X, const TValue& Y) {
  // NaN equals NaN under loose equality as well.
  if (X.IsNumber() && Y.IsNumber() && std::isnan(X.Num) && std::isnan(Y.Num)) return true; // as the player does
  if (X.Type == Y.Type) return StrictEquals(X, Y);
  if (X.IsNullish() && Y.IsNullish()) return true;
  if (X.IsNumber() && Y.IsString()) return X.Num == ToNumber(Y);
  if (X.IsString() && Y.IsNumber()) return ToNumber(X) == Y.Num;
  // Booleans become 1 or 0 and compare again: true == "1" becomes 1 == "1", then 1 == 1, which is
  // true.
  if (X.IsBool()) return LooseEquals(TValue(X.Bool ? 1.0 : 0.0), Y);
  if (Y.IsBool()) return LooseEquals(X, TValue(Y.Bool ? 1.0 : 0.0));
  // An object compares through its primitive. If it has none besides itself, the result is false.
  if (Y.IsObject()) {
    TValue P = ToPrimitive(Y);
    if (P.IsObject()) return false;
    return LooseEquals(X, P);
  }
  if (X.IsObject()) {
    TValue P = ToPrimitive(X);
    if (P.IsObject()) return false;
    return LooseEquals(P, Y);
  }
  return false;
}

TValue TAVM1::RunFunction(TFunction* F, const TValue& This, TArgs& Args, int Depth, TObject* Callee) {
  // The limit counts nested RunFunction calls. The movie's own limit is used when it is nonzero.
  if (CallDepth + 1 >= (Movie.MaxRecursionDepth ? Movie.MaxRecursionDepth : MaxRecursion))
    throw EScriptAbort{"recursion limit"};
  // The native stack bounds the depth too (frames are larger in instrumented builds).
  char Probe = 0;
  uintptr_t Here = reinterpret_cast<uintptr_t>(&Probe);
  // The address of a local at depth 0 is the reference point; deeper calls measure their distance
  // from it in either direction.
  if (CallDepth == 0) FStackBase = Here;
  else if ((FStackBase > Here ? FStackBase - Here : Here - FStackBase) > MaxScriptStack)
    throw EScriptAbort{"stack limit"};
  ++CallDepth;
  // The guards restore the depth, version, base clip and callee on every exit, including
  // exceptions.
  struct TGuard {
    int& D;
    ~TGuard() { --D; }
  } G{CallDepth};
  TExecutor E(*this, F->Program);
  E.Version = F->Version;
  // The conversions follow the function's version (both case-insensitive: only 4 becomes 5).
  struct TVersionGuard {
    uint8_t& Slot;
    uint8_t Saved;
    ~TVersionGuard() { Slot = Saved; }
  } VG{Version, Version};
  // Only a version of 4 is raised to 5 while a SWF 5 function runs; any other VM version is left
  // alone.
  if (Version < 5 && F->Version == 5) Version = 5;
  E.This = This;
  E.BaseClip = F->BaseClip && F->BaseClip->IsClip() ? static_cast<TClipObject*>(F->BaseClip) : RootClip();
  TScope* Outer = F->Scope ? F->Scope : FGlobalScope;
  // SWF 5 functions resolve names through their base clip and the globals only, never through the
  // scope where they were defined.
  if (F->Version < 6) {
    // SWF 5 functions have no closure: they run on the clip `this` names, else on the caller's.
    if (This.IsObject() && This.Obj->IsClip()) E.BaseClip = static_cast<TClipObject*>(This.Obj);
    else if (CurrentBaseClip) E.BaseClip = CurrentBaseClip;
    Outer = NewScope(TScope::scTarget, E.BaseClip, FGlobalScope);
  }
  E.Target = E.BaseClip;
  E.WatchBaseClip();
  E.Pool = F->Pool;
  E.Callee = F;
  E.Depth = Depth;
  // Each call gets a fresh activation object as its local scope, in front of the outer scope
  // chain.
  TObject* Act = New<TObject>(TObjectKind::Activation);
  E.Scope = NewScope(TScope::scLocal, Act, Outer);
  struct TClipGuard {
    TClipObject*& Slot;
    TClipObject* Saved;
    ~TClipGuard() { Slot = Saved; }
  } BG{CurrentBaseClip, CurrentBaseClip};
  CurrentBaseClip = E.BaseClip;
  TObject* ArgsObj = NewArray(Args);
  // callee is the Callee argument passed in, not F. caller is the function running when this call
  // began, or null at top level.
  Define(ArgsObj, "callee", Callee ? TValue(Callee) : TValue(), pfDontEnum);
  Define(ArgsObj, "caller", CurrentCallee ? TValue(CurrentCallee) : TValue::Null(), pfDontEnum);
  struct TCalleeGuard {
    TFunction*& Slot;
    TFunction* Saved;
    ~TCalleeGuard() { Slot = Saved; }
  } CG{CurrentCallee, CurrentCallee};
  CurrentCallee = F;
  TSuperObject* Super = nullptr;
  // The super object is made at most once per call, and only when this is an object; otherwise
  // super is undefined.
  auto MakeSuper = [&]() -> TValue {
    if (!This.IsObject()) return TValue();
    if (!Super) {
      Super = New<TSuperObject>();
      Super->This = This.Obj;
      Super->Depth = Depth;
    }
    return TValue(Super);
  };
  auto Local = [&](const std::string& Name, const TValue& V) {
    TProperty& P = Act->Props.Add(Name, CaseSensitive());
    P.Value = V;
  };
  if (!F->IsFunction2) {
    Local("this", This);
    Local("arguments", TValue(ArgsObj));
    if (Version >= 6 && This.IsObject()) Local("super", MakeSuper());
    // Missing arguments are undefined, and extra ones stay reachable through arguments. A
    // parameter named like an earlier local is added after it.
    for (size_t I = 0; I < F->Params.size(); ++I) Local(F->Params[I], I < Args.size() ? Args[I] : TValue());
  } else {
    uint16_t Fl = F->Flags2;
    // Preloads take registers from 1 upward in a fixed order: this, arguments, super, _root,
    // _parent, _global. With preload this and preload root set, this lands in r1 and _root in r2.
    // Registers past RegisterCount are skipped but still take a number.
    E.LocalRegs.assign(F->RegisterCount, TValue());
    size_t R = 1;
    auto Reg = [&](const TValue& V) {
      if (R < E.LocalRegs.size()) E.LocalRegs[R] = V;
      ++R;
    };
    // A suppressed this or super is not preloaded (the register stays empty); arguments are.
    if (Fl & 0x01) Reg(Fl & 0x02 ? TValue() : This);
    if (Fl & 0x04) Reg(TValue(ArgsObj));
    if (Fl & 0x10) Reg(Fl & 0x20 ? TValue() : MakeSuper());
    if (Fl & 0x40) Reg(TValue(RootClip()));
    if (Fl & 0x80) { // a clip without a parent takes no register
      TClipObject* P = E.BaseClip ? ParentClip(E.BaseClip) : nullptr;
      if (P) Reg(TValue(P));
    }
    if (Fl & 0x100) Reg(TValue(Global));
    // A local this, arguments or super is made only when the value is neither preloaded into a
    // register nor suppressed.
    if (!(Fl & 0x02) && !(Fl & 0x01)) Local("this", This);
    if (!(Fl & 0x08) && !(Fl & 0x04)) Local("arguments", TValue(ArgsObj));
    if (!(Fl & 0x20) && !(Fl & 0x10) && This.IsObject()) Local("super", MakeSuper());
    for (size_t I = 0; I < F->Params.size(); ++I) {
      TValue V = I < Args.size() ? Args[I] : TValue();
      uint8_t RN = F->ParamRegisters[I];
      // Parameter register 0 means the parameter is a named local instead.
      if (RN) {
        if (TValue* RV = E.Reg(RN)) *RV = V;
      } else Local(F->Params[I], V);
    }
  }
  TRunStatus St = E.Run(F->Begin, F->End);
  // Falling off the end, or jumping out of the body, returns undefined.
  return St == rsReturn ? E.ReturnValue : TValue();
}

void TAVM1::RunProgram(const std::shared_ptr<TProgram>& P, TClipObject* Clip) {
  if (!Clip) return;
  TExecutor E(*this, P);
  E.BaseClip = Clip;
  E.Target = Clip;
  E.This = TValue(Clip);
  // Top-level code resolves through its clip as a target scope, then the globals.
  E.Scope = NewScope(TScope::scTarget, Clip, FGlobalScope);
  E.Pool = CurrentPool;
  E.WatchBaseClip();
  struct TClipGuard {
    TClipObject*& Slot;
    TClipObject* Saved;
    ~TClipGuard() { Slot = Saved; }
  } BG{CurrentBaseClip, CurrentBaseClip};
  CurrentBaseClip = Clip;
  bool Top = CallDepth == 0;
  // The action budget starts afresh only for code not run from inside a script call.
  if (Top) ActionCount = 0;
  // Each action list gets four registers of its own.
  TValue Regs[4];
  E.Regs = Regs;
  TValue* SavedRegs = CurrentRegisters;
  CurrentRegisters = Regs;
  struct TRegGuard {
    TValue*& Slot;
    TValue* Saved;
    ~TRegGuard() { Slot = Saved; }
  } RG{CurrentRegisters, SavedRegs};
  // Values left on the stack by one top-level list carry over to the next one.
  if (Top) E.Stack.swap(FrameStack);
  struct TStackGuard { // what is left goes to the next list of the frame (within a bound)
    TAVM1& VM;
    TExecutor& E;
    bool Top;
    ~TStackGuard() {
      if (!Top) return;
      // At most 65536 leftover values are kept, the topmost ones. Older ones are dropped from the
      // bottom.
      constexpr size_t Keep = 1 << 16;
      if (E.Stack.size() > Keep) E.Stack.erase(E.Stack.begin(), E.Stack.end() - Keep);
      VM.FrameStack.swap(E.Stack);
    }
  } SG{*this, E, Top};
  try {
    E.Run(0, P->Code.size());
  } catch (const EScriptThrow& X) {
    // an uncaught exception ends the action list, with the player's warning
    if (Top) ReportUncaught(X.Value);
    else throw;
  } catch (const EScriptAbort& A) {
    if (!Top) throw;
  }
}

void TAVM1::ReportUncaught(const TValue& V) {
  std::string S;
  // If converting the value throws or aborts, the warning is still traced, with S left as it was.
  try {
    S = ToString(V);
  } catch (const EScriptThrow&) {
  } catch (const EScriptAbort&) {
  }
  Trace("Warning: Uncaught exception, " + S);
}

void TAVM1::RunBlock(const TActionBlock& Block, TClipObject* Clip, const char* What) {
  (void)What;
  RunProgram(Program(Block), Clip);
}

void TAVM1::CallFrame(TClipObject* C, int Frame) {
  TTimeline* T = TimelineOf(C);
  if (!T || !T->Def || Frame < 0 || Frame >= T->FrameCount()) return;
  // Every action block of the frame runs with the clip as its base, in order. Frames out of range,
  // or clips without a timeline definition, do nothing.
  for (const TActionBlock& B : T->Def->Frames[Frame].Actions) RunBlock(B, C, "call");
}

void TAVM1::RunInitActions(TTimeline& Root, const TActionBlock& Block) {
  (void)Root;
  RunBlock(Block, RootClip(), "init");
}

void TAVM1::RunFrameActions(TTimeline& Timeline, int Frame, const std::vector<TActionBlock>& Blocks) {
  (void)Frame;
  // Timelines without an owner are the root's.
  TClipObject* C = Timeline.Owner ? ClipOf(Timeline.Owner) : RootClip();
  for (const TActionBlock& B : Blocks) {
    // Once a block removes the owning clip from display, the remaining blocks of the frame are not
    // run.
    if (Timeline.Owner && !C->Display) break; // removed by an earlier block
    RunBlock(B, C, "frame");
  }
}

void TAVM1::RunClipEvent(TDisplayObject& Object, uint32_t Event, const TActionBlock& Block) {
  TClipObject* C = ClipOf(&Object);
  // A block without data dispatches the event to the clip's handler method instead.
  if (Block.Data) RunBlock(Block, C, "clip event");
  else DispatchClipMethod(C, Event);
}

void TAVM1::RunButtonAction(TDisplayObject& Button, uint16_t Condition, const TActionBlock& Block) {
  (void)Condition;
  // Button actions run on the clip whose timeline holds the button, or on the root.
  TClipObject* C = Button.Parent && Button.Parent->Owner ? ClipOf(Button.Parent->Owner) : RootClip();
  RunBlock(Block, C, "button");
}

namespace {
// Maps an event to the handler method called for it; events without a method give null.
const char* ClipEventMethod(uint32_t Event) {
  switch (Event) {
  case ceLoad: return "onLoad";
  case ceEnterFrame: return "onEnterFrame";
  case ceUnload: return "onUnload";
  case ceMouseDown: return "onMouseDown";
  case ceMouseUp: return "onMouseUp";
  case ceMouseMove: return "onMouseMove";
  case ceKeyDown: return "onKeyDown";
  case ceKeyUp: return "onKeyUp";
  case ceData: return "onData";
  case cePress: return "onPress";
  case ceRelease: return "onRelease";
  case ceReleaseOutside: return "onReleaseOutside";
  case ceRollOver: return "onRollOver";
  case ceRollOut: return "onRollOut";
  case ceDragOver: return "onDragOver";
  case ceDragOut: return "onDragOut";
  default: return nullptr;
  }
}
} // namespace

bool TAVM1::WantsClipEvent(TDisplayObject& Object, uint32_t Event) {
  // A text field placed with a variable gives the variable its text (or shows the variable's).
  if (Event == ceLoad && Object.Character && Object.Character->Kind == TCharacterKind::EditText) {
    TClipObject* C = ClipOf(&Object);
    if (!TextFieldOf(C).Variable.empty()) BindTextField(C);
  }
  // A sprite of a registered class gets its object now, so that the class's handlers count.
  if (Event == ceLoad && Object.IsSprite() && RegisteredClass(Object)) ClipOf(&Object);
  const char* Name = ClipEventMethod(Event);
  if (!Name) return false;
  // Display objects that never got a script object have no handlers.
  auto It = FClips.find(&Object);
  if (It == FClips.end()) return false;
  return HasProperty(It->second, Name);
}

TObject* TAVM1::RegisteredClass(const TDisplayObject& Object) const {
  if (RegisteredClasses.empty() || !Object.Character) return nullptr;
  // Scans every export whose character matches the object's. The first export name with a
  // registered class wins.
  for (auto& [Export, ID] : Movie.Exports)
    if (ID == Object.Character->ID) {
      auto R = RegisteredClasses.find(Export);
      if (R != RegisteredClasses.end()) return R->second;
    }
  return nullptr;
}

// A sprite whose symbol is registered with a class (Object.registerClass) is made by that class:
// its constructor runs once the sprite is placed with its first frame, a parent's before those of
// the children its first frame placed.
void TAVM1::ObjectPlaced(TDisplayObject& Object) {
  if (!RegisteredClass(Object)) return;
  // While an ancestor with a registered class is not constructed yet, nothing is done here; that
  // ancestor's construction covers this object.
  for (TTimeline* P = Object.Parent; P && P->Owner; P = P->Owner->Parent)
    if (RegisteredClass(*P->Owner)) {
      TClipObject* A = FindClip(P->Owner);
      if (!A || !A->Constructed) return; // the ancestor's construction comes later and takes this one along
    }
  // Breadth-first list of the object and everything below it, so parents come before their
  // children.
  std::vector<TDisplayObject*> Order{&Object};
  for (size_t I = 0; I < Order.size(); ++I)
    if (Order[I]->Timeline)
      for (auto& [D, Child] : Order[I]->Timeline->DisplayList) Order.push_back(Child.get());
  bool Top = CallDepth == 0;
  if (Top) ActionCount = 0;
  for (TDisplayObject* D : Order) {
    TObject* Class = RegisteredClass(*D);
    // Objects no longer placed in a parent are skipped.
    if (!Class || !D->Parent) continue;
    TClipObject* C = ClipOf(D);
    if (C->Constructed) continue;
    // The flag is set before the constructor runs, so a constructor that places or revisits clips
    // never constructs the same one twice.
    C->Constructed = true;
    try {
      TArgs None;
      // The class is called as a function on the existing clip, with super depth 1, instead of
      // making a new object.
      Call(TValue(Class), TValue(C), None, 1);
    } catch (const EScriptThrow& X) {
      if (Top) ReportUncaught(X.Value);
      else throw;
    } catch (const EScriptAbort&) {
      if (!Top) throw;
    }
  }
}

void TAVM1::DispatchClipMethod(TClipObject* C, uint32_t Event) {
  const char* Name = ClipEventMethod(Event);
  if (!Name || !C) return;
  bool Top = CallDepth == 0;
  if (Top) ActionCount = 0;
  // Thrown script values from handlers are dropped without a warning. An abort passes up only when
  // the dispatch is nested in a script.
  try {
    TArgs A;
    CallMethod(TValue(C), Name, A);
  } catch (const EScriptThrow&) {
  } catch (const EScriptAbort&) {
    if (!Top) throw;
  }
}

} // namespace quire::avm1
