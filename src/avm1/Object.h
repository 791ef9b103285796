// Values and objects of the ActionScript 1/2 virtual machine.
//
// Every object lives on the machine's heap (TAVM1 owns them) and is freed by its mark-and-sweep
// collector, which runs only between scripts, when no native frame holds a raw pointer.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quire {
class TDisplayObject;
class TTimeline;
struct TCharacter;
} // namespace quire

namespace quire::avm1 {

class TAVM1;
class TObject;
class TScope;

enum class TValueType : uint8_t { Undefined, Null, Boolean, Number, String, Object };

struct TValue {
  TValueType Type = TValueType::Undefined;
  bool Bool = false;
  double Num = 0;
  std::string Str;
  TObject* Obj = nullptr;

  TValue() = default;
  TValue(bool B) : Type(TValueType::Boolean), Bool(B) {}
  TValue(double N) : Type(TValueType::Number), Num(N) {}
  TValue(int N) : Type(TValueType::Number), Num(N) {}
  TValue(std::string S) : Type(TValueType::String), Str(std::move(S)) {}
  TValue(const char* S) : Type(TValueType::String), Str(S) {}
  // A null pointer gives null.
  TValue(TObject* O) : Type(O ? TValueType::Object : TValueType::Null), Obj(O) {}
  static TValue Null() {
    TValue V;
    V.Type = TValueType::Null;
    return V;
  }

  bool IsUndefined() const { return Type == TValueType::Undefined; }
  bool IsNull() const { return Type == TValueType::Null; }
  bool IsNullish() const { return Type == TValueType::Undefined || Type == TValueType::Null; }
  bool IsNumber() const { return Type == TValueType::Number; }
  bool IsString() const { return Type == TValueType::String; }
  bool IsBool() const { return Type == TValueType::Boolean; }
  bool IsObject() const { return Type == TValueType::Object; }
};

using TArgs = std::vector<TValue>;

// Property attributes (the bits of ASSetPropFlags).
// The version bits hide a property from some movie versions (see Visible in Runtime.cpp).
enum : uint16_t {
  pfDontEnum = 1, pfDontDelete = 2, pfReadOnly = 4, pfVersion6 = 0x80, pfOnlyNot6 = 0x100, pfVersion7 = 0x400,
  pfVersion8 = 0x1000, pfVersion9 = 0x2000, pfVersion10 = 0x4000
};

struct TProperty {
  std::string Name;
  TValue Value;
  TObject* Getter = nullptr; // addProperty: a virtual property
  TObject* Setter = nullptr;
  uint16_t Flags = 0; // pf* and the ASSetPropFlags version bits (pfVersion6 ...)
  bool Virtual = false;
  bool Deleted = false;
};

// Properties in insertion order, found by name (ASCII case ignored when the movie is older than SWF 7).
class TPropertyMap {
public:
  TProperty* Find(const std::string& Name, bool CaseSensitive);
  const TProperty* Find(const std::string& Name, bool CaseSensitive) const {
    return const_cast<TPropertyMap*>(this)->Find(Name, CaseSensitive);
  }
  TProperty& Add(const std::string& Name, bool CaseSensitive);
  bool Remove(const std::string& Name, bool CaseSensitive);
  template <class F> void ForEach(F&& Fn) const {
    for (const TProperty& P : FItems)
      if (!P.Deleted) Fn(P);
  }
  template <class F> void ForEachMutable(F&& Fn) {
    for (TProperty& P : FItems)
      if (!P.Deleted) Fn(P);
  }
  size_t Count() const { return FItems.size() - FDeleted; }
  void Clear() {
    FItems.clear();
    FIndex.clear();
    FDeleted = 0;
  }

private:
  static std::string Key(const std::string& Name, bool CaseSensitive);
  void Compact(bool CaseSensitive);
  std::vector<TProperty> FItems;
  std::unordered_map<std::string, uint32_t> FIndex;
  size_t FDeleted = 0;
};

// Something the collector manages.
class TGCThing {
public:
  virtual ~TGCThing() = default;
  bool Marked = false;
};

enum class TObjectKind : uint8_t {
  Object, Function, Array, String, Number, Boolean, Clip, Super, Date, Error, Activation, Color, Sound, XML, XMLNode,
  TextFormat, SharedObject, LoadVars, Matrix, Rectangle, Point, ColorTransform, Transform, BitmapData, Filter
};

class TFunction;

class TObject : public TGCThing {
public:
  explicit TObject(TObjectKind AKind = TObjectKind::Object) : Kind(AKind) {}
  TObjectKind Kind;
  TPropertyMap Props;
  TValue ProtoValue; // __proto__
  bool HasProto = false;
  // Primitive wrapped by a String, Number or Boolean object; the time of a Date.
  TValue Primitive;
  // Interfaces a class implements (ImplementsOp), on its prototype.
  std::vector<TObject*> Interfaces;
  // Object.watch: property name (key form) -> callback and user data.
  struct TWatcher {
    std::string Name;
    TObject* Callback = nullptr;
    TValue UserData;
  };
  std::vector<TWatcher> Watchers;
  // Native data (arrays keep their elements as properties; this is for Date, Sound, ...).
  std::vector<TValue> Slots;

  TObject* Proto() const { return HasProto && ProtoValue.IsObject() ? ProtoValue.Obj : nullptr; }
  void SetProto(TObject* P) {
    HasProto = true;
    ProtoValue = TValue(P);
  }
  virtual TFunction* AsFunction() { return nullptr; }
  bool IsClip() const { return Kind == TObjectKind::Clip; }
  // Marks what this object refers to besides its properties.
  virtual void TraceExtra(std::vector<TGCThing*>& Work) { (void)Work; }
};

class TActivationFrame;

using TNativeFn = std::function<TValue(TAVM1& VM, TValue This, TArgs& Args)>;

struct TProgram;

class TFunction : public TObject {
public:
  TFunction() : TObject(TObjectKind::Function) {}
  TFunction* AsFunction() override { return this; }
  std::string Name;
  // Native functions.
  TNativeFn Native;
  // Called instead of Native under `new` (the native constructors that build their own object).
  TNativeFn NativeConstruct;
  // Script functions.
  std::shared_ptr<TProgram> Program;
  size_t Begin = 0, End = 0; // instruction range of the body
  bool IsFunction2 = false;
  std::vector<std::string> Params;
  std::vector<uint8_t> ParamRegisters; // DefineFunction2: 0 = a named local
  uint8_t RegisterCount = 4;
  uint16_t Flags2 = 0; // DefineFunction2 preload/suppress flags
  TScope* Scope = nullptr;
  std::shared_ptr<const std::vector<std::string>> Pool;
  TObject* BaseClip = nullptr; // the clip the function was defined in
  uint8_t Version = 0;
  void TraceExtra(std::vector<TGCThing*>& Work) override;
};

// A movie clip (or button, or text field) as script sees it: a handle on a display object, or on
// the root timeline. Display is cleared when the object leaves the display list.
class TClipObject : public TObject {
public:
  TClipObject() : TObject(TObjectKind::Clip) {}
  TDisplayObject* Display = nullptr; // null for the root or once removed
  TTimeline* Timeline = nullptr;     // the clip's timeline (sprites and the root)
  bool IsRoot = false;
  bool Removed = false;
  bool Constructed = false; // a registered class's constructor ran on it
  std::string RemovedPath; // the target path it had, to find a clip placed again under that name
  // Clip-level state kept for script.
  double XScale = 100, YScale = 100, Rotation = 0;
  bool TransformCached = false;
  bool Enabled = true;
  bool UseHandCursor = true;
  TValue HitArea;
  int DragLock = 0;
  // The sound transform script set on the clip (Sound objects that target it).
  struct TSoundXf {
    int32_t Volume = 100, LL = 100, LR = 0, RL = 0, RR = 100;
  } Sound;
  // The drawing API: the bounds of what was drawn (twips) and the pen. Only the extent is kept.
  struct TDrawing {
    bool Any = false;
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    double PenX = 0, PenY = 0;
    double LineWidth = -1; // twips; -1 no line
    void Add(double X, double Y, double Pad) {
      if (!Any) X0 = X - Pad, X1 = X + Pad, Y0 = Y - Pad, Y1 = Y + Pad, Any = true;
      else X0 = std::min(X0, X - Pad), X1 = std::max(X1, X + Pad), Y0 = std::min(Y0, Y - Pad), Y1 = std::max(Y1, Y + Pad);
    }
  } Drawing;
  // Text fields: what the DefineEditText tag sets, then what script changes.
  struct TTextField {
    bool Ready = false;
    std::string Text, Html, Variable;
    bool Multiline = false, WordWrap = false, Password = false, ReadOnly = false, IsHtml = false, Border = false,
         NoSelect = false, AutoSize = false, Outlines = false, MouseWheelEnabled = true;
    int MaxChars = 0;
    double TextColor = 0;
  } TextField;
};

// `super`: method look-up from a prototype above the current one, with `this` kept.
class TSuperObject : public TObject {
public:
  TSuperObject() : TObject(TObjectKind::Super) {}
  TObject* This = nullptr;
  int Depth = 0; // the prototype depth of the running method
  void TraceExtra(std::vector<TGCThing*>& Work) override {
    if (This) Work.push_back(This);
  }
};

// One link of the scope chain.
class TScope : public TGCThing {
public:
  enum TClass : uint8_t { scGlobal, scTarget, scLocal, scWith } Class = scLocal;
  TObject* Object = nullptr;
  TScope* Parent = nullptr;
};

} // namespace quire::avm1
