// The ActionScript 1/2 virtual machine: runs a movie's frame actions, init actions, clip events
// and button actions through the movie runtime's host interface, with the global objects a movie
// expects (Object, Function, Array, String, Number, Boolean, Math, MovieClip, ...).
//
// Usage: TAVM1 VM(Movie); TPlayer Player(Movie, &VM); VM.Attach(Player); then VM.Advance() per frame.
// Value conversions follow the rules of the movie's SWF version.
#pragma once
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/Object.h"
#include "engine/Player.h"
#include "swf/actions/Action.h"

namespace quire::avm1 {

// A block of actions read into the action model, with each record's byte offset.
struct TProgram {
  struct TInstr {
    const quire::TSWFAction* Action = nullptr;
    uint32_t Offset = 0, End = 0;
  };
  std::vector<std::unique_ptr<quire::TSWFAction>> List;
  std::vector<TInstr> Code;
  std::unordered_map<uint32_t, uint32_t> ByOffset; // record offset -> index; the end offset -> Code.size()
  uint8_t Version = 0;
  ~TProgram();
  // The instruction at byte Offset; Code.size() for an offset that is no record start.
  size_t IndexAt(int64_t Offset) const;
};

// A script error thrown by `throw`.
struct EScriptThrow {
  TValue Value;
};
// Stops the running action list (recursion or time limit).
struct EScriptAbort {
  std::string Reason;
};

class TAVM1 : public TTimelineHost {
public:
  explicit TAVM1(const TMovie& Movie);
  ~TAVM1() override;
  TAVM1(const TAVM1&) = delete;
  TAVM1& operator=(const TAVM1&) = delete;

  // Binds the machine to the player that runs the movie (the player must have this as its host).
  void Attach(TPlayer& Player);
  // One frame: timers due, then the player's frame advance (which runs the scripts).
  void Advance();

  // What `trace` prints, one line per call.
  std::function<void(const std::string& Line)> OnTrace;
  // GetURL with an "FSCommand:" URL: the command after the prefix and the target.
  std::function<void(const std::string& Command, const std::string& Args)> OnFSCommand;
  // Other GetURL requests (URL, target, method).
  std::function<void(const std::string& URL, const std::string& Target)> OnGetURL;

  // ---- TTimelineHost ----
  void RunInitActions(TTimeline& Root, const TActionBlock& Block) override;
  void RunFrameActions(TTimeline& Timeline, int Frame, const std::vector<TActionBlock>& Blocks) override;
  void RunClipEvent(TDisplayObject& Object, uint32_t Event, const TActionBlock& Block) override;
  void RunButtonAction(TDisplayObject& Button, uint16_t Condition, const TActionBlock& Block) override;
  void ObjectRemoved(TDisplayObject& Object) override;
  bool WantsClipEvent(TDisplayObject& Object, uint32_t Event) override;
  void ObjectPlaced(TDisplayObject& Object) override;
  TObject* RegisteredClass(const TDisplayObject& Object) const;

  // ---- for the built-in objects ----
  const TMovie& Movie;
  TPlayer* Player = nullptr;
  uint8_t Version;
  bool CaseSensitive() const { return Version >= 7; }
  double TimeMs = 0; // milliseconds of movie time
  std::string MovieURL; // _url of the root movie
  size_t MovieBytes = 0; // size of the movie file (getBytesLoaded, getBytesTotal)
  // The folder relative URLs load from (loadVariables, LoadVars, XML.load); empty: nothing loads.
  // Only files inside it are read, and only up to MaxLoadBytes.
  std::string BaseDir;
  static constexpr size_t MaxLoadBytes = 16 << 20;
  TValue FocusRect = TValue(true);
  double SoundBufTime = 5;
  TClipObject::TSoundXf GlobalSound; // the transform of Sound objects without a target

  // Allocation on the collected heap.
  template <class T = TObject, class... A> T* New(A&&... Args) {
    T* O = new T(std::forward<A>(Args)...);
    FHeap.push_back(O);
    return O;
  }
  TObject* NewObject(TObject* Proto = nullptr); // Object.prototype when null
  TObject* NewArray(const TArgs& Items = {});
  TFunction* NewNative(const std::string& Name, TNativeFn Fn, TObject* Proto = nullptr);
  // Defines a native method on Obj (not enumerable).
  TFunction* Method(TObject* Obj, const std::string& Name, TNativeFn Fn, uint16_t Flags = pfDontEnum);
  void Define(TObject* Obj, const std::string& Name, const TValue& V, uint16_t Flags = pfDontEnum);
  void DefineGetter(TObject* Obj, const std::string& Name, TNativeFn Get, TNativeFn Set = nullptr,
                    uint16_t Flags = pfDontEnum);

  // Conversions (per SWF version).
  double ToNumber(const TValue& V);
  std::string ToString(const TValue& V);
  bool ToBoolean(const TValue& V) const;
  // valueOf (toString with PreferString); an object without valueOf gives undefined. When valueOf
  // gives an object, StringFallback converts the object to its string (what + does).
  TValue ToPrimitive(const TValue& V, bool PreferString = false, bool StringFallback = false);
  int32_t ToInt32(const TValue& V) { return DoubleToInt32(ToNumber(V)); }
  TObject* ToObject(const TValue& V); // boxes primitives; null for undefined and null
  static int32_t DoubleToInt32(double D);
  // A display depth from a script depth (which counts from -16384), held in the int range.
  static int ToDepth(double D) {
    int64_t V = static_cast<int64_t>(DoubleToInt32(D)) + 16384;
    return static_cast<int>(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX));
  }
  // An integer for counts and positions: NaN gives 0, the rest is truncated and held in +-2^53.
  static int64_t ClampInt(double D) {
    if (std::isnan(D)) return 0;
    return static_cast<int64_t>(std::clamp(std::trunc(D), -9007199254740992.0, 9007199254740992.0));
  }
  static std::string NumberToString(double D, int Radix = 10);
  double StringToNumber(const std::string& S) const;
  std::string TypeOf(const TValue& V);
  bool StrictEquals(const TValue& X, const TValue& Y);
  int CompareStrings(const std::string& A, const std::string& B) const;
  bool LooseEquals(const TValue& X, const TValue& Y); // the == of ActionScript

  // Property access with prototypes, getters, setters, watchers and clip properties.
  TValue Get(TObject* O, const std::string& Name);
  TValue GetOnValue(const TValue& V, const std::string& Name); // primitives through their wrappers
  void Set(TObject* O, const std::string& Name, const TValue& V);
  bool HasProperty(TObject* O, const std::string& Name);
  bool HasOwnProperty(TObject* O, const std::string& Name);
  bool Delete(TObject* O, const std::string& Name);
  // Enumerable names, own first then inherited (for..in order is the reverse of the list).
  std::vector<std::string> Keys(TObject* O);
  // Finds Name on O's prototype chain: the object that holds it and the depth (0 = O itself).
  TObject* FindHolder(TObject* O, const std::string& Name, int* Depth = nullptr);

  // Calls and construction.
  // Depth: the prototype depth of the method (for super). Super: set for super(...), which runs a
  // native constructor on the object being made.
  TValue Call(const TValue& Fn, const TValue& This, TArgs& Args, int Depth = 0, TObject* Super = nullptr);
  TValue CallMethod(const TValue& Obj, const std::string& Name, TArgs& Args);
  TValue Construct(const TValue& Ctor, TArgs& Args);
  bool IsCallable(const TValue& V) const { return V.IsObject() && V.Obj->Kind == TObjectKind::Function; }
  bool InstanceOf(TObject* O, TObject* Ctor);

  // Arrays.
  int64_t ArrayLength(TObject* A);
  void SetArrayLength(TObject* A, int64_t N);
  TValue ArrayGet(TObject* A, int64_t I) { return Get(A, std::to_string(I)); }
  void ArrayPush(TObject* A, const TValue& V);
  void GrowArray(TObject* A, const std::string& Name);

  // Clips.
  TClipObject* ClipOf(TDisplayObject* D);
  TClipObject* FindClip(const TDisplayObject* D) const; // the clip object if script made one
  // Text fields (DefineEditText): their state, bound variable and text.
  TClipObject::TTextField& TextFieldOf(TClipObject* C);
  TObject* TextVariable(TClipObject* C, std::string& Name);
  std::string TextOf(TClipObject* C);
  void BindTextField(TClipObject* C);
  TClipObject* RootClip();
  TClipObject* ResolveClip(TClipObject* C); // a removed clip found again by its path, or C
  std::string TargetPath(TClipObject* C, bool Slash = false);
  TClipObject* ParentClip(TClipObject* C);
  TClipObject* ChildClip(TClipObject* C, const std::string& Name);
  // Target path look-up ("/a/b", "_root.a", "../b", "_level0.x"), relative to Start.
  TObject* ResolveTarget(TObject* Start, const std::string& Path, bool AllowVariables = true);
  TValue GetClipProperty(TClipObject* C, int Index);
  void SetClipProperty(TClipObject* C, int Index, const TValue& V);
  int ClipPropertyIndex(const std::string& Name) const; // -1 for none
  TTimeline* TimelineOf(TClipObject* C);
  TDisplayObject* DisplayOf(TClipObject* C);
  void GetBounds(TClipObject* C, double& X0, double& Y0, double& X1, double& Y1, TClipObject* Space);

  // A carriage return in a traced string ends a line, as the player's log shows it.
  void Trace(std::string S) {
    for (char& C : S)
      if (C == '\r') C = '\n';
    if (OnTrace) OnTrace(S);
  }
  // Goes to a frame (0-based) of a timeline as the goto actions do.
  void Goto(TTimeline* T, int Frame, bool Play);
  // Runs the frame actions of Frame of a timeline now (ActionCall, MovieClip.call).
  void CallFrame(TClipObject* C, int Frame);
  void GetURL(const std::string& URL, const std::string& Target, TClipObject* Clip, int Method = 0);
  void LoadMovie(TClipObject* Target, const std::string& URL);

  // Timers (setInterval, setTimeout).
  int AddTimer(TValue Fn, TValue This, std::string Method, double Interval, TArgs Args, bool Repeat);
  void ClearTimer(int ID);

  // Global objects, for the built-ins.
  TObject* Global = nullptr;
  TObject* ObjectProto = nullptr;
  TObject* FunctionProto = nullptr;
  TObject* ArrayProto = nullptr;
  TObject* StringProto = nullptr;
  TObject* NumberProto = nullptr;
  TObject* BooleanProto = nullptr;
  TObject* MovieClipProto = nullptr;
  TObject* ButtonProto = nullptr;
  TObject* TextFieldProto = nullptr;
  TObject* ErrorProto = nullptr;
  TObject* DateProto = nullptr;
  TFunction* ObjectCtor = nullptr;
  TFunction* ArrayCtor = nullptr;
  TObject* Broadcaster = nullptr; // AsBroadcaster
  std::map<std::string, TObject*> RegisteredClasses; // Object.registerClass, by export name
  // Listeners of Key, Mouse and Stage live as properties of those objects.

  // The four registers of the running top-level action list, which the DefineFunction bodies it
  // calls share; and the constant pool in force (it carries over from one action list to the next,
  // as in the Flash player).
  TValue* CurrentRegisters = nullptr;
  std::shared_ptr<const std::vector<std::string>> CurrentPool;
  // Actions run in the current top-level run, and the bound on them (the player's script time
  // limit: a list that runs past it is stopped, as one that loops for ever would be).
  uint64_t ActionCount = 0;
  uint64_t ActionLimit = 20'000'000;

  // Objects a native frame holds across a possible collection.
  std::vector<TValue*> ExtraRoots;
  int CallDepth = 0;
  bool Constructing = false; // the running native function was called by new
  TFunction* CurrentCallee = nullptr; // the script function running (arguments.caller)
  TClipObject* CurrentBaseClip = nullptr; // the clip of the code running

private:
  friend class TExecutor;
  struct TTimer {
    int ID;
    TValue Fn, This;
    std::string Method;
    double Interval, Next;
    TArgs Args;
    bool Repeat;
  };

  std::shared_ptr<TProgram> Program(const TActionBlock& Block);
  std::shared_ptr<TProgram> Program(const uint8_t* Data, size_t Size);
  void RunBlock(const TActionBlock& Block, TClipObject* Clip, const char* What);
  void RunProgram(const std::shared_ptr<TProgram>& P, TClipObject* Clip);
  void RunTimers();
  TValue CallAccessor(TObject* Fn, TObject* This, TArgs& Args);
  int FAccessorDepth = 0;
  uintptr_t FStackBase = 0;
  void ReportUncaught(const TValue& V);
  void DispatchClipMethod(TClipObject* C, uint32_t Event);
  void InitGlobals();
  void Collect();
  void MaybeCollect();

  std::vector<TGCThing*> FHeap;
  size_t FLastHeap = 0;
  std::unordered_map<const uint8_t*, std::shared_ptr<TProgram>> FPrograms;
  std::unordered_map<TDisplayObject*, TClipObject*> FClips;
  // Clips removed during the current frame (their unload events run after the removal).
  std::unordered_map<TDisplayObject*, TClipObject*> FRemovedClips;
  TClipObject* FRootClip = nullptr;
  TDisplayObject FRootProps; // _x, _alpha, ... of the root, which has no display object
  std::vector<TTimer> FTimers;
  int FNextTimer = 1;
  TScope* FGlobalScope = nullptr;

public:
  TScope* GlobalScope() const { return FGlobalScope; }
  TScope* NewScope(TScope::TClass Class, TObject* Obj, TScope* Parent) {
    TScope* S = New<TScope>();
    S->Class = Class, S->Object = Obj, S->Parent = Parent;
    return S;
  }
  // Runs a script function's body.
  TValue RunFunction(TFunction* F, const TValue& This, TArgs& Args, int Depth, TObject* Callee);
  // Installs the built-in objects (Builtins*.cpp).
  void InstallObject();
  void InstallFunction();
  void InstallArray();
  void InstallString();
  void InstallNumberBoolean();
  void InstallMath();
  void InstallMovieClip();
  void InstallMisc();
  void InstallDate();
  void InstallColor();
  void InstallXML();
  void InstallGeom();
  void InstallSound();
  void InstallLoadVars();
  void InstallTextFormat();
  // Loads that complete at the start of the next frame: variables into a clip (Kind 0), or the
  // text handed to an object's onData (Kind 1: LoadVars, XML). A file that cannot be read gives
  // undefined to onData and nothing to a clip.
  struct TPendingLoad {
    TValue Target;
    std::string URL;
    int Kind = 0;
  };
  std::vector<TPendingLoad> PendingLoads;
  // The operand stack the action lists of one frame share: what a list leaves on it the next one
  // finds (as in the Flash player); emptied at the end of the frame.
  std::vector<TValue> FrameStack;
  void QueueLoad(const TValue& Target, const std::string& URL, int Kind) { PendingLoads.push_back({Target, URL, Kind}); }
  void RunLoads();
  bool ReadLocal(const std::string& URL, std::string& Out) const;
  // "a=b&c=d" into properties of O.
  void DecodeVariables(TObject* O, const std::string& Text);
};

// Plays a movie file headless for Frames frames, handing its trace lines and FSCommands to the
// callbacks. Raises what TMovie::LoadFromFile raises for a file that is not a movie.
struct TPlayOptions {
  std::function<void(const std::string& Line)> OnTrace;
  std::function<void(const std::string& Command, const std::string& Args)> OnFSCommand;
  uint64_t ActionLimit = 0; // 0: the machine's default
};
void PlayMovie(const std::string& FileName, int Frames, const TPlayOptions& Options);

// Tells the machine where its movie came from: its file URL, size and folder (the one folder its
// scripts may load files from).
void SetMovieFile(TAVM1& VM, const std::string& FileName);

// UTF-16 views of strings (SWF 6 and later hold UTF-8; older movies one byte per character).
std::u16string ToUTF16(const std::string& S, bool UTF8);
std::string FromUTF16(const std::u16string& S, bool UTF8);

} // namespace quire::avm1
