// The core global objects: Object, Function, Array, String, Number, Boolean, Math and the global
// functions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <locale.h>
#include <wctype.h>

#include "avm1/AVM1.h"
#include "avm1/Drawing.h"

namespace quire::avm1 {

namespace {

// Reads an optional argument without a size check. An index past the end gives a
// default-constructed TValue.
TValue Arg(const TArgs& A, size_t I) { return I < A.size() ? A[I] : TValue(); }

// Integer argument as the player takes it (NaN -> 0).
double IntArg(TAVM1& VM, const TArgs& A, size_t I, double Default = 0) {
  // Only a missing or undefined argument takes Default. Null, strings and NaN still go through
  // ToNumber and ClampInt.
  if (I >= A.size() || A[I].IsUndefined()) return Default;
  return static_cast<double>(TAVM1::ClampInt(VM.ToNumber(A[I])));
}

// Every string method below passes this flag to ToUTF16 and FromUTF16. For Version 6 and later the
// text is treated as UTF-8, so indices and lengths count UTF-16 units built from that decoding.
bool IsUTF8(TAVM1& VM) { return VM.Version >= 6; }

std::u16string ThisString(TAVM1& VM, const TValue& This) {
  // A String wrapper is read through its stored primitive, so its own text is used. Any other
  // this, primitive or object, goes through ToString.
  if (This.IsObject() && This.Obj->Kind == TObjectKind::String) return ToUTF16(VM.ToString(This.Obj->Primitive), IsUTF8(VM));
  return ToUTF16(VM.ToString(This), IsUTF8(VM));
}

// Turns a UTF-16 result back into the VM's narrow string, with the same version-dependent encoding
// that ThisString used to decode it.
TValue Str16(TAVM1& VM, const std::u16string& S) { return TValue(FromUTF16(S, IsUTF8(VM))); }

// A position argument of the string methods: a 32-bit integer, wrapping as the player does.
double PosArg(TAVM1& VM, const TArgs& A, size_t I, double Default = 0) {
  if (I >= A.size() || A[I].IsUndefined()) return Default;
  // Unlike IntArg, which goes through ClampInt, this passes the number through DoubleToInt32. The
  // string methods then range-check the result themselves.
  return TAVM1::DoubleToInt32(VM.ToNumber(A[I]));
}

// Case mapping of the whole Basic Multilingual Plane through the C library's Unicode tables (a
// locale object of its own: the program's locale is left alone); the tables below when the
// system has no UTF-8 locale.
locale_t UnicodeLocale() {
  // The function-local static is created on the first call only. newlocale returns a null locale_t
  // when C.UTF-8 is not available, and Upper and Lower then fall back to UpperTable and
  // LowerTable.
  static locale_t L = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return L;
}

char16_t Mapped(char16_t C, wint_t R) {
  // Keeps the C library's result only when it is a nonzero BMP code point outside the surrogate
  // block, so it fits in one char16_t. Anything else leaves C unchanged.
  return R > 0 && R <= 0xFFFF && !(R >= 0xD800 && R <= 0xDFFF) ? static_cast<char16_t>(R) : C;
}

// Declared ahead because Upper and Lower call them before their definitions.
char16_t UpperTable(char16_t C);
char16_t LowerTable(char16_t C);

// The player's tables are of an older Unicode: Georgian capitals lower to the letters of 0x10D0,
// and the Greek final and lunate sigmas pair with 0x3A2 and 0x3A3.
char16_t Upper(char16_t C) {
  if (C == 0x3C2) return 0x3A2;
  if (C == 0x3F2) return 0x3A3;
  // Codes 0x10D0..0x10F5 are returned unchanged by Upper, so they never map to another code.
  if (C >= 0x10D0 && C <= 0x10F5) return C;
  // ASCII never reaches the locale: codes below 0x80, and every code when no UTF-8 locale exists,
  // use UpperTable. For example, 'a' (0x61) becomes 'A' (0x41) there.
  if (C >= 0x80 && UnicodeLocale()) return Mapped(C, towupper_l(C, UnicodeLocale()));
  return UpperTable(C);
}
char16_t Lower(char16_t C) {
  if (C == 0x3A2) return 0x3C2;
  // Shifts 0x10A0..0x10C5 up by 48 (0x30), onto 0x10D0..0x10F5. For example, 0x10A0 becomes
  // 0x10D0, the range Upper leaves alone.
  if (C >= 0x10A0 && C <= 0x10C5) return static_cast<char16_t>(C + 48);
  if (C >= 0x80 && UnicodeLocale()) return Mapped(C, towlower_l(C, UnicodeLocale()));
  return LowerTable(C);
}

// Fallback mapping by fixed offsets. Blocks that are 32 apart move by 32, 0x450..0x45F moves by 80
// onto 0x400..0x40F, and in 0x100..0x17F each odd code (except the listed ones) goes to the even
// code before it, e.g. 0x101 to 0x100.
char16_t UpperTable(char16_t C) {
  if (C >= 'a' && C <= 'z') return static_cast<char16_t>(C - 32);
  if ((C >= 0xE0 && C <= 0xFE && C != 0xF7)) return static_cast<char16_t>(C - 32);
  // 0xFF has no partner 32 below, so it maps out of its block to 0x178.
  if (C == 0xFF) return 0x178;
  if (C >= 0x3B1 && C <= 0x3C9 && C != 0x3C2) return static_cast<char16_t>(C - 32);
  if (C >= 0x430 && C <= 0x44F) return static_cast<char16_t>(C - 32);
  if (C >= 0x450 && C <= 0x45F) return static_cast<char16_t>(C - 80);
  if (C >= 0x100 && C <= 0x17F && (C & 1) && C != 0x131 && C != 0x138 && C != 0x149 && C != 0x17F)
    return static_cast<char16_t>(C - 1);
  return C;
}
// Mirror of UpperTable: the same blocks moved the other way. In 0x100..0x17F each even code
// (except 0x130 and 0x138) goes to the odd code after it, e.g. 0x100 to 0x101.
char16_t LowerTable(char16_t C) {
  if (C >= 'A' && C <= 'Z') return static_cast<char16_t>(C + 32);
  if ((C >= 0xC0 && C <= 0xDE && C != 0xD7)) return static_cast<char16_t>(C + 32);
  if (C >= 0x391 && C <= 0x3A9 && C != 0x3A2) return static_cast<char16_t>(C + 32);
  if (C >= 0x410 && C <= 0x42F) return static_cast<char16_t>(C + 32);
  if (C >= 0x400 && C <= 0x40F) return static_cast<char16_t>(C + 80);
  if (C >= 0x100 && C <= 0x17F && !(C & 1) && C != 0x130 && C != 0x138) return static_cast<char16_t>(C + 1);
  return C;
}

} // namespace

void TAVM1::InitGlobals() {
  // The prototypes first: every object made below needs them.
  ObjectProto = New<TObject>();
  // FunctionProto inherits from ObjectProto, so functions also find the Object prototype methods.
  FunctionProto = New<TObject>();
  FunctionProto->SetProto(ObjectProto);
  Global = New<TObject>(); // _global has no prototype
  // The global scope is built over Global and has no parent scope.
  FGlobalScope = NewScope(TScope::scGlobal, Global, nullptr);
  // The typed prototypes are objects of their own kind with an empty primitive.
  // String.prototype.toString therefore gives "", Number's gives "0" and Boolean's gives "false"
  // when called on the prototypes themselves.
  ArrayProto = New<TObject>(TObjectKind::Array);
  ArrayProto->Primitive = TValue(0.0);
  ArrayProto->SetProto(ObjectProto);
  StringProto = New<TObject>(TObjectKind::String);
  StringProto->SetProto(ObjectProto);
  StringProto->Primitive = TValue("");
  NumberProto = New<TObject>(TObjectKind::Number);
  NumberProto->SetProto(ObjectProto);
  NumberProto->Primitive = TValue(0.0);
  BooleanProto = New<TObject>(TObjectKind::Boolean);
  BooleanProto->SetProto(ObjectProto);
  BooleanProto->Primitive = TValue(false);
  MovieClipProto = New<TObject>();
  MovieClipProto->SetProto(ObjectProto);
  ButtonProto = New<TObject>();
  ButtonProto->SetProto(ObjectProto);
  TextFieldProto = New<TObject>();
  TextFieldProto->SetProto(ObjectProto);
  ErrorProto = New<TObject>();
  ErrorProto->SetProto(ObjectProto);
  DateProto = New<TObject>();
  DateProto->SetProto(ObjectProto);
  // Each installer fills the prototypes made above and defines its constructors on Global, so all
  // of those prototypes must exist before this point.
  InstallObject();
  InstallFunction();
  InstallArray();
  InstallString();
  InstallNumberBoolean();
  InstallMath();
  InstallMovieClip();
  InstallDate();
  InstallColor();
  InstallXML();
  InstallGeom();
  InstallSound();
  InstallLoadVars();
  InstallTextFormat();
  InstallMisc();
  InstallDrawing(*this);
}

// ---- Object ----

void TAVM1::InstallObject() {
  // Called as a function: an object argument comes back as it is, and any other non-nullish value
  // is boxed with ToObject. Only null or undefined makes a new object.
  ObjectCtor = NewNative("Object", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TValue V = Arg(A, 0);
    if (V.IsObject()) return V;
    if (!V.IsNullish()) return TValue(VM.ToObject(V));
    (void)This;
    return TValue(VM.New<TObject>()); // called as a function: a bare object
  });
  ObjectCtor->NativeConstruct = [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    TValue V = Arg(A, 0);
    if (V.IsObject()) return V;
    if (!V.IsNullish()) return TValue(VM.ToObject(V));
    // For a nullish argument, the construct path uses NewObject, while the call path uses
    // New<TObject>(), which Function also uses for its object without a prototype.
    TObject* O = VM.NewObject();
    return TValue(O);
  };
  // prototype is hidden, undeletable and read-only. The constructor back link is only hidden.
  Define(ObjectCtor, "prototype", TValue(ObjectProto), pfDontEnum | pfDontDelete | pfReadOnly);
  Define(ObjectProto, "constructor", TValue(ObjectCtor), pfDontEnum);
  Define(Global, "Object", TValue(ObjectCtor));
  Method(ObjectProto, "toString", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    // A function used as this reports "[type Function]". Every other value, primitive or object,
    // gives "[object Object]".
    if (This.IsObject() && This.Obj->Kind == TObjectKind::Function) return TValue("[type Function]");
    (void)VM;
    return TValue("[object Object]");
  });
  Method(ObjectProto, "toLocaleString", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TArgs N;
    // Goes through CallMethod with no arguments, so the result is whatever toString the value
    // resolves to.
    return VM.CallMethod(This, "toString", N);
  });
  // Returns the receiver itself; no conversion.
  Method(ObjectProto, "valueOf", [](TAVM1&, TValue This, TArgs&) -> TValue { return This; });
  Method(ObjectProto, "hasOwnProperty", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // A primitive this or a missing name gives false. The name is converted with ToString before
    // the own-property lookup.
    if (!This.IsObject() || A.empty()) return TValue(false);
    return TValue(VM.HasOwnProperty(This.Obj, VM.ToString(A[0])));
  });
  Method(ObjectProto, "isPropertyEnumerable", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject() || A.empty()) return TValue(false);
    // Looks only at the object's own properties, matched according to the VM's case-sensitivity
    // mode. A property that exists but carries pfDontEnum reports false.
    TProperty* P = This.Obj->Props.Find(VM.ToString(A[0]), VM.CaseSensitive());
    return TValue(P != nullptr && !(P->Flags & pfDontEnum));
  });
  Method(ObjectProto, "isPrototypeOf", [](TAVM1&, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject() || A.empty() || !A[0].IsObject()) return TValue(false);
    int D = 0;
    // Starts at the argument's prototype, not at the argument, so x.isPrototypeOf(x) is false
    // unless x appears in its own chain. The walk stops after 256 links, which also ends a cyclic
    // chain.
    for (TObject* P = A[0].Obj->Proto(); P && D < 256; P = P->Proto(), ++D)
      if (P == This.Obj) return TValue(true);
    return TValue(false);
  });
  Method(ObjectProto, "addProperty", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // All three arguments must be present. The name must be non-empty and the getter callable, and
    // the setter must be null or callable. An explicit undefined setter fails the check on the
    // next lines.
    if (!This.IsObject() || A.size() < 3) return TValue(false);
    std::string Name = VM.ToString(A[0]);
    if (Name.empty() || !VM.IsCallable(A[1])) return TValue(false);
    TValue Setter = Arg(A, 2);
    if (!Setter.IsNull() && !VM.IsCallable(Setter)) return TValue(false);
    TProperty& P = This.Obj->Props.Add(Name, VM.CaseSensitive());
    P.Virtual = true;
    P.Getter = A[1].Obj;
    // A null setter stores nullptr, leaving a getter-only property.
    P.Setter = VM.IsCallable(Setter) ? Setter.Obj : nullptr;
    // a value the property held stays underneath (a watcher sees it as the old value)
    return TValue(true);
  });
  Method(ObjectProto, "watch", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // A missing or non-callable callback refuses the watch and returns false.
    if (!This.IsObject() || A.size() < 2 || !VM.IsCallable(A[1])) return TValue(false);
    std::string Name = VM.ToString(A[0]);
    auto& W = This.Obj->Watchers;
    // Keeps at most one watcher per name: an existing entry with the same exact name has its
    // callback and user data replaced. The comparison is plain string equality, whatever the
    // case-sensitivity mode.
    for (auto& X : W)
      if (X.Name == Name) {
        X.Callback = A[1].Obj;
        X.UserData = Arg(A, 2);
        return TValue(true);
      }
    // The optional third argument is kept as user data, empty when absent.
    W.push_back({Name, A[1].Obj, Arg(A, 2)});
    return TValue(true);
  });
  Method(ObjectProto, "unwatch", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject() || A.empty()) return TValue(false);
    std::string Name = VM.ToString(A[0]);
    auto& W = This.Obj->Watchers;
    // Removes the one entry for the name. A name with no watcher returns false.
    for (auto It = W.begin(); It != W.end(); ++It)
      if (It->Name == Name) {
        W.erase(It);
        return TValue(true);
      }
    return TValue(false);
  });
  Method(ObjectCtor, "registerClass", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    // Both the name and the function (or null/undefined) are required. Fewer arguments return
    // false without touching the registry.
    if (A.size() < 2) return TValue(false);
    std::string Name = VM.ToString(A[0]);
    // a function registers, null or undefined unregisters; anything else is refused
    if (VM.IsCallable(A[1])) VM.RegisteredClasses[Name] = A[1].Obj;
    else if (A[1].IsNull() || A[1].IsUndefined()) VM.RegisteredClasses.erase(Name);
    else return TValue(false);
    return TValue(true);
  });
  // ASSetPropFlags(object, names, set, clear)
  Method(Global, "ASSetPropFlags", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    TValue O = Arg(A, 0);
    if (!O.IsObject()) return TValue();
    TObject* Obj = O.Obj;
    // Both masks are truncated to 16 bits. The clear mask is 0 when the fourth argument is absent.
    uint16_t SetBits = static_cast<uint16_t>(VM.ToInt32(Arg(A, 2)));
    uint16_t ClearBits = static_cast<uint16_t>(A.size() > 3 ? VM.ToInt32(A[3]) : 0);
    std::vector<std::string> Names;
    TValue N = Arg(A, 1);
    // Only an explicit null names argument means every own property. Any other non-array value is
    // converted to a string and split.
    bool All = N.IsNull();
    // Splits on commas and keeps empty pieces and spaces: "a,,b" gives "a", "" and "b", and "a, b"
    // gives "a" and " b".
    auto Split = [&](const std::string& S) {
      size_t P = 0;
      while (true) {
        size_t C = S.find(',', P);
        Names.push_back(S.substr(P, C == std::string::npos ? std::string::npos : C - P));
        if (C == std::string::npos) break;
        P = C + 1;
      }
    };
    // An array of names is taken element by element, each converted with ToString, with no comma
    // splitting.
    if (N.IsObject() && N.Obj->Kind == TObjectKind::Array) {
      int64_t L = VM.ArrayLength(N.Obj);
      for (int64_t I = 0; I < L; ++I) Names.push_back(VM.ToString(VM.ArrayGet(N.Obj, I)));
    } else if (!All)
      Split(VM.ToString(N));
    // Clears first, then sets, so a bit in both masks ends up set. For example, flags 0b101 with
    // clear 0b001 and set 0b010 become 0b110.
    auto Apply = [&](TProperty& P) { P.Flags = static_cast<uint16_t>((P.Flags & ~ClearBits) | SetBits); };
    // Names that match no own property are skipped without error. The call always returns an empty
    // value.
    if (All) Obj->Props.ForEachMutable(Apply);
    else
      for (auto& Name : Names)
        if (TProperty* P = Obj->Props.Find(Name, VM.CaseSensitive())) Apply(*P);
    return TValue();
  });
}

// ---- Function ----

void TAVM1::InstallFunction() {
  TFunction* Ctor = NewNative("Function", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    TValue V = Arg(A, 0);
    if (!V.IsNullish()) return V; // called as a function it gives its argument back
    return TValue(VM.New<TObject>()); // or an object without a prototype
  });
  Define(Ctor, "prototype", TValue(FunctionProto), pfDontEnum | pfDontDelete | pfReadOnly);
  Define(FunctionProto, "constructor", TValue(Ctor), pfDontEnum);
  Define(Global, "Function", TValue(Ctor));
  Method(FunctionProto, "call", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TValue T = Arg(A, 0);
    TArgs Rest;
    // The first argument becomes this and the remaining ones are passed on. This is the function
    // being invoked.
    if (A.size() > 1) Rest.assign(A.begin() + 1, A.end());
    if (T.IsNullish()) T = TValue(VM.Global); // no this: the global object
    return VM.Call(This, T, Rest);
  });
  Method(FunctionProto, "apply", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TValue T = Arg(A, 0);
    TArgs Rest;
    TValue L = Arg(A, 1);
    // The second argument is read as an array-like through ArrayLength and ArrayGet, capped at
    // 1<<20 (1048576) values. A non-object second argument means no arguments.
    if (L.IsObject()) {
      int64_t N = VM.ArrayLength(L.Obj);
      for (int64_t I = 0; I < N && I < 1 << 20; ++I) Rest.push_back(VM.ArrayGet(L.Obj, I));
    }
    if (T.IsNullish()) T = TValue(VM.Global); // no this: the global object
    return VM.Call(This, T, Rest);
  });
}

// ---- Array ----

namespace {

// These bits are the values published as Array.CASEINSENSITIVE, DESCENDING, UNIQUESORT,
// RETURNINDEXEDARRAY and NUMERIC below.
enum { saCaseInsensitive = 1, saDescending = 2, saUniqueSort = 4, saReturnIndexedArray = 8, saNumeric = 16 };

// Copies indices 0..length-1 into a vector, capped at 1<<22 (4194304) entries. Every array method
// below works on such a copy and writes it back with SetItems.
TArgs ArrayItems(TAVM1& VM, TObject* A) {
  TArgs R;
  int64_t N = VM.ArrayLength(A);
  for (int64_t I = 0; I < N && I < (1 << 22); ++I) R.push_back(VM.ArrayGet(A, I));
  return R;
}

// Rewrites an array's elements: they are made anew, in index order.
void SetItems(TAVM1& VM, TObject* A, const TArgs& Items) {
  // Every old index is deleted before writing, so nothing survives past the new length. For
  // example, with an old length of 5 and 3 items, "0".."4" are deleted, "0".."2" are set and the
  // length becomes 3.
  int64_t Old = VM.ArrayLength(A);
  for (int64_t I = 0; I < Old; ++I) VM.Delete(A, std::to_string(I));
  for (size_t I = 0; I < Items.size(); ++I) VM.Set(A, std::to_string(I), Items[I]);
  VM.SetArrayLength(A, static_cast<int64_t>(Items.size()));
}

int CompareValues(TAVM1& VM, const TValue& X, const TValue& Y, int Flags) {
  // NUMERIC compares as numbers only when both values are numbers. Mixed pairs fall through to the
  // string comparison.
  if (Flags & saNumeric) {
    if (X.IsNumber() && Y.IsNumber()) {
      double A = X.Num, B = Y.Num;
      if (A < B) return -1;
      if (A > B) return 1;
      if (A == B) return 0;
      // NaN sorts after every number and two NaNs are equal: (NaN, 1) gives 1 and (1, NaN) gives
      // -1.
      return std::isnan(A) ? (std::isnan(B) ? 0 : 1) : -1;
    }
  }
  std::string A = VM.ToString(X), B = VM.ToString(Y);
  // Undefined is compared as the text "undefined", whatever ToString gives for it.
  if (X.IsUndefined()) A = "undefined";
  if (Y.IsUndefined()) B = "undefined";
  // The comparison is by UTF-16 code unit, so "Z" (0x5A) sorts before "a" (0x61) unless
  // CASEINSENSITIVE lowers both sides first.
  std::u16string UA = ToUTF16(A, VM.Version >= 6), UB = ToUTF16(B, VM.Version >= 6);
  if (Flags & saCaseInsensitive) {
    for (auto& C : UA) C = Lower(C);
    for (auto& C : UB) C = Lower(C);
  }
  if (UA < UB) return -1;
  if (UA > UB) return 1;
  return 0;
}

// Sorts Items (with their original indices); returns false when UNIQUESORT found equal items.
bool SortItems(TAVM1& VM, std::vector<std::pair<TValue, size_t>>& Items,
               const std::function<int(const TValue&, const TValue&)>& Cmp, int Flags) {
  bool Equal = false;
  // stable_sort keeps equal items in their original order. Equal records any tie before DESCENDING
  // flips the sign, so a descending UNIQUESORT still detects duplicates.
  std::stable_sort(Items.begin(), Items.end(), [&](const auto& X, const auto& Y) {
    int C = Cmp(X.first, Y.first);
    if (C == 0) Equal = true;
    if (Flags & saDescending) C = -C;
    return C < 0;
  });
  (void)VM;
  // Fails only when UNIQUESORT is set and a tie was seen. Without that flag, ties are harmless.
  return !(Equal && (Flags & saUniqueSort));
}

} // namespace

void TAVM1::InstallArray() {
  ArrayCtor = NewNative("Array", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // When constructing with an array as this, that array is filled. Otherwise a fresh array is
    // made.
    TObject* Arr = VM.Constructing && This.IsObject() && This.Obj->Kind == TObjectKind::Array ? This.Obj : nullptr;
    if (!Arr) Arr = VM.NewArray();
    // A single numeric argument sets the length instead of adding an element: Array(3) has length
    // 3 and no elements. Array("3") and Array(3, 4) store their arguments as elements.
    if (A.size() == 1 && A[0].IsNumber()) {
      VM.SetArrayLength(Arr, TAVM1::DoubleToInt32(A[0].Num));
    } else
      for (auto& V : A) VM.ArrayPush(Arr, V);
    return TValue(Arr);
  });
  Define(ArrayCtor, "prototype", TValue(ArrayProto), pfDontEnum | pfDontDelete | pfReadOnly);
  Define(ArrayProto, "constructor", TValue(ArrayCtor), pfDontEnum);
  Define(Global, "Array", TValue(ArrayCtor));
  Define(ArrayCtor, "CASEINSENSITIVE", TValue(1), pfDontEnum | pfDontDelete | pfReadOnly);
  Define(ArrayCtor, "DESCENDING", TValue(2), pfDontEnum | pfDontDelete | pfReadOnly);
  Define(ArrayCtor, "UNIQUESORT", TValue(4), pfDontEnum | pfDontDelete | pfReadOnly);
  Define(ArrayCtor, "RETURNINDEXEDARRAY", TValue(8), pfDontEnum | pfDontDelete | pfReadOnly);
  Define(ArrayCtor, "NUMERIC", TValue(16), pfDontEnum | pfDontDelete | pfReadOnly);

  Method(ArrayProto, "push", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue();
    for (auto& V : A) VM.ArrayPush(This.Obj, V);
    // Returns the new length.
    return TValue(static_cast<double>(VM.ArrayLength(This.Obj)));
  });
  Method(ArrayProto, "pop", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (!This.IsObject()) return TValue();
    int64_t N = VM.ArrayLength(This.Obj);
    // An empty array gives undefined and is left unchanged.
    if (N == 0) return TValue();
    TValue V = VM.ArrayGet(This.Obj, N - 1);
    // The last index is deleted as well as cut off by the length, so the stored property does not
    // linger.
    VM.Delete(This.Obj, std::to_string(N - 1));
    VM.SetArrayLength(This.Obj, N - 1);
    return V;
  });
  Method(ArrayProto, "shift", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (!This.IsObject()) return TValue();
    // Rebuilds every index through SetItems, so the cost grows with the array length.
    TArgs Items = ArrayItems(VM, This.Obj);
    if (Items.empty()) return TValue();
    TValue V = Items.front();
    Items.erase(Items.begin());
    SetItems(VM, This.Obj, Items);
    return V;
  });
  Method(ArrayProto, "unshift", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue();
    TArgs Items = ArrayItems(VM, This.Obj);
    // The arguments keep their order at the front: [c].unshift(a, b) gives [a, b, c] and returns
    // 3.
    Items.insert(Items.begin(), A.begin(), A.end());
    SetItems(VM, This.Obj, Items);
    return TValue(static_cast<double>(Items.size()));
  });
  Method(ArrayProto, "reverse", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (!This.IsObject()) return TValue();
    TArgs Items = ArrayItems(VM, This.Obj);
    std::reverse(Items.begin(), Items.end());
    SetItems(VM, This.Obj, Items);
    // Reverses in place and returns the same array object.
    return This;
  });
  Method(ArrayProto, "join", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue();
    // A missing or undefined separator means ",". Any other value is converted with ToString.
    std::string Sep = A.empty() || A[0].IsUndefined() ? "," : VM.ToString(A[0]);
    TArgs Items = ArrayItems(VM, This.Obj);
    std::string R;
    for (size_t I = 0; I < Items.size(); ++I) {
      if (I) R += Sep;
      // An undefined element is written as "undefined" from Version 7 and as nothing before that.
      // Null and other values go through ToString.
      if (Items[I].IsUndefined()) R += VM.Version >= 7 ? "undefined" : "";
      else R += VM.ToString(Items[I]);
    }
    return TValue(R);
  });
  Method(ArrayProto, "toString", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (!This.IsObject()) return TValue();
    TArgs Items = ArrayItems(VM, This.Obj);
    std::string R;
    for (size_t I = 0; I < Items.size(); ++I) {
      if (I) R += ",";
      if (Items[I].IsUndefined()) R += VM.Version >= 7 ? "undefined" : "";
      else R += VM.ToString(Items[I]);
    }
    return TValue(R);
  });
  Method(ArrayProto, "concat", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // A non-object this starts from an empty list. The receiver is never modified; the result is
    // always a new array.
    TArgs Items = This.IsObject() ? ArrayItems(VM, This.Obj) : TArgs{};
    for (auto& V : A) {
      // Array arguments are flattened one level into the result. Every other argument, including a
      // non-array object, is added as one element.
      if (V.IsObject() && V.Obj->Kind == TObjectKind::Array) {
        TArgs More = ArrayItems(VM, V.Obj);
        Items.insert(Items.end(), More.begin(), More.end());
      } else Items.push_back(V);
    }
    return TValue(VM.NewArray(Items));
  });
  Method(ArrayProto, "slice", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue();
    TArgs Items = ArrayItems(VM, This.Obj);
    int64_t N = static_cast<int64_t>(Items.size());
    int64_t S = static_cast<int64_t>(IntArg(VM, A, 0, 0));
    int64_t E = static_cast<int64_t>(IntArg(VM, A, 1, static_cast<double>(N)));
    // Negative positions count from the end. With length 5, slice(-2) gives S = 3 and E = 5, so
    // two elements. A start at or past the end gives an empty array.
    if (S < 0) S = std::max<int64_t>(0, N + S);
    if (E < 0) E = std::max<int64_t>(0, N + E);
    S = std::min(S, N), E = std::min(E, N);
    TArgs R;
    for (int64_t I = S; I < E; ++I) R.push_back(Items[static_cast<size_t>(I)]);
    return TValue(VM.NewArray(R));
  });
  Method(ArrayProto, "splice", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // A missing or undefined start returns undefined and changes nothing.
    if (!This.IsObject() || A.empty() || A[0].IsUndefined()) return TValue();
    TArgs Items = ArrayItems(VM, This.Obj);
    int64_t N = static_cast<int64_t>(Items.size());
    int64_t S = static_cast<int64_t>(IntArg(VM, A, 0, 0));
    if (S < 0) S = std::max<int64_t>(0, N + S);
    S = std::min(S, N);
    if (A.size() > 1 && A[1].IsUndefined()) return TValue(); // an undefined count splices nothing
    // Without a count, everything from S to the end is removed. A negative count returns undefined
    // without changing the array.
    int64_t Count = A.size() > 1 ? static_cast<int64_t>(IntArg(VM, A, 1, 0)) : N - S;
    if (Count < 0) return TValue();
    Count = std::min(Count, N - S);
    // For example, [a, b, c, d].splice(1, 2, x): N = 4, S = 1 and Count = min(2, 3) = 2. It
    // removes b and c, inserts x, leaves [a, x, d] and returns [b, c].
    TArgs Removed(Items.begin() + S, Items.begin() + S + Count);
    Items.erase(Items.begin() + S, Items.begin() + S + Count);
    if (A.size() > 2) Items.insert(Items.begin() + S, A.begin() + 2, A.end());
    SetItems(VM, This.Obj, Items);
    return TValue(VM.NewArray(Removed));
  });
  Method(ArrayProto, "sort", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue();
    TValue Fn;
    int Flags = 0;
    if (!A.empty()) {
      // A numeric first argument is the flag set. An object is the compare function, with optional
      // numeric flags second. Any other first argument returns undefined without sorting.
      if (A[0].IsNumber()) Flags = VM.ToInt32(A[0]);
      else if (A[0].IsObject()) {
        Fn = A[0];
        if (A.size() > 1 && A[1].IsNumber()) Flags = VM.ToInt32(A[1]);
      } else return TValue();
    }
    TArgs Items = ArrayItems(VM, This.Obj);
    std::vector<std::pair<TValue, size_t>> P;
    for (size_t I = 0; I < Items.size(); ++I) P.push_back({Items[I], I});
    std::function<int(const TValue&, const TValue&)> Cmp;
    // A non-callable object compares every pair as equal. The stable sort then keeps the order,
    // but the ties still count for UNIQUESORT.
    if (Fn.IsObject() && !VM.IsCallable(Fn)) Cmp = [](const TValue&, const TValue&) { return 0; };
    else if (Fn.IsObject())
      Cmp = [&](const TValue& X, const TValue& Y) {
        TArgs CA{X, Y};
        double R = VM.ToNumber(VM.Call(Fn, TValue(), CA));
        return R < 0 ? -1 : R > 0 ? 1 : 0;
      };
    else Cmp = [&](const TValue& X, const TValue& Y) { return CompareValues(VM, X, Y, Flags); };
    // On a UNIQUESORT failure the result is 0 and the array is untouched, because SetItems is
    // never reached.
    if (!SortItems(VM, P, Cmp, Flags)) return TValue(0.0);
    // RETURNINDEXEDARRAY returns the original indices in sorted order and leaves the array as it
    // was. For example, ["b", "a", "c"] with flag 8 gives [1, 0, 2].
    if (Flags & saReturnIndexedArray) {
      TArgs R;
      for (auto& X : P) R.push_back(TValue(static_cast<double>(X.second)));
      return TValue(VM.NewArray(R));
    }
    TArgs R;
    for (auto& X : P) R.push_back(X.first);
    SetItems(VM, This.Obj, R);
    return This;
  });
  Method(ArrayProto, "sortOn", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject() || A.empty()) return TValue();
    std::vector<std::string> Fields;
    std::vector<int> FieldFlags;
    // The second argument is a shared flag set only when it is not an object. An array there is
    // read as per-field flags, and only when the fields are given as an array.
    int Flags = A.size() > 1 && !A[1].IsObject() ? VM.ToInt32(A[1]) : 0;
    if (A[0].IsObject() && A[0].Obj->Kind == TObjectKind::Array) {
      TArgs F = ArrayItems(VM, A[0].Obj);
      for (auto& V : F) Fields.push_back(VM.ToString(V));
      if (A.size() > 1 && A[1].IsObject()) {
        TArgs FF = ArrayItems(VM, A[1].Obj);
        for (auto& V : FF) FieldFlags.push_back(VM.ToInt32(V));
      }
    } else Fields.push_back(VM.ToString(A[0]));
    // Per-field flags are used only when there is exactly one per field. Otherwise every field
    // takes the shared Flags.
    if (FieldFlags.size() != Fields.size()) FieldFlags.assign(Fields.size(), Flags);
    TArgs Items = ArrayItems(VM, This.Obj);
    std::vector<std::pair<TValue, size_t>> P;
    for (size_t I = 0; I < Items.size(); ++I) P.push_back({Items[I], I});
    auto Cmp = [&](const TValue& X, const TValue& Y) {
      for (size_t K = 0; K < Fields.size(); ++K) {
        // An item that is not an object has undefined for every field, and so compares as
        // "undefined".
        TValue FX = X.IsObject() ? VM.Get(X.Obj, Fields[K]) : TValue();
        TValue FY = Y.IsObject() ? VM.Get(Y.Obj, Fields[K]) : TValue();
        // Fields are compared in order; the first field that differs decides, and later fields
        // only break ties.
        int C = CompareValues(VM, FX, FY, FieldFlags[K]);
        if (FieldFlags[K] & saDescending) C = -C;
        if (C) return (Flags & saDescending) && K == 0 && FieldFlags[K] == Flags ? -C : C;
      }
      return 0;
    };
    bool Equal = false;
    // Unlike sort, this records ties after all field flags are applied. A tie means every field
    // compared equal.
    std::stable_sort(P.begin(), P.end(), [&](const auto& X, const auto& Y) {
      int C = Cmp(X.first, Y.first);
      if (C == 0) Equal = true;
      return C < 0;
    });
    if (Equal && (Flags & saUniqueSort)) return TValue(0.0);
    if (Flags & saReturnIndexedArray) {
      TArgs R;
      for (auto& X : P) R.push_back(TValue(static_cast<double>(X.second)));
      return TValue(VM.NewArray(R));
    }
    TArgs R;
    for (auto& X : P) R.push_back(X.first);
    SetItems(VM, This.Obj, R);
    return This;
  });
}

// ---- String ----

void TAVM1::InstallString() {
  TFunction* Ctor = NewNative("String", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // Called as a function, this converts the argument to a string, which is empty when there are
    // no arguments.
    std::string S = A.empty() ? std::string() : VM.ToString(A[0]);
    if (VM.Constructing && This.IsObject() && This.Obj->Kind == TObjectKind::String) {
      This.Obj->Primitive = TValue(S);
      // length counts UTF-16 units of the stored text ("ab" gives 2). It is hidden and undeletable
      // but not read-only.
      VM.Define(This.Obj, "length", TValue(static_cast<double>(ToUTF16(S, VM.Version >= 6).size())),
                pfDontEnum | pfDontDelete); // script may overwrite it
    }
    return TValue(S);
  });
  Ctor->NativeConstruct = [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    std::string S = A.empty() ? std::string() : VM.ToString(A[0]);
    // The construct path boxes the converted string with ToObject.
    return TValue(VM.ToObject(TValue(S)));
  };
  Define(Ctor, "prototype", TValue(StringProto), pfDontEnum | pfDontDelete | pfReadOnly);
  Define(StringProto, "constructor", TValue(Ctor), pfDontEnum);
  Define(Global, "String", TValue(Ctor));
  Method(Ctor, "fromCharCode", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    std::u16string S;
    for (auto& V : A) {
      // Each code is converted with ToInt32 and truncated to 16 bits, so 65601 gives 65 ('A'). A
      // code that truncates to 0 ends the string there: fromCharCode(65, 0, 66) gives "A".
      uint16_t C = static_cast<uint16_t>(VM.ToInt32(V));
      if (C == 0) break;
      S.push_back(C);
    }
    return Str16(VM, S);
  });
  Method(StringProto, "toString", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    // A String object yields its stored primitive and a string primitive comes back as it is. Any
    // other this is converted with ToString.
    if (This.IsObject() && This.Obj->Kind == TObjectKind::String) return This.Obj->Primitive;
    if (This.IsString()) return This;
    return TValue(VM.ToString(This));
  });
  Method(StringProto, "valueOf", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (This.IsObject() && This.Obj->Kind == TObjectKind::String) return This.Obj->Primitive;
    if (This.IsString()) return This;
    return TValue(VM.ToString(This));
  });
  Method(StringProto, "charAt", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    std::u16string S = ThisString(VM, This);
    double I = PosArg(VM, A, 0);
    // The index counts UTF-16 units. A negative index or one past the end gives "".
    if (I < 0 || I >= static_cast<double>(S.size())) return TValue("");
    return Str16(VM, S.substr(static_cast<size_t>(I), 1));
  });
  Method(StringProto, "charCodeAt", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    std::u16string S = ThisString(VM, This);
    double I = PosArg(VM, A, 0);
    // A negative index is NaN in every version.
    if (I < 0) return TValue(NAN);
    if (I >= static_cast<double>(S.size())) return TValue(VM.Version < 6 ? 0.0 : NAN); // SWF 5: 0 past the end
    return TValue(static_cast<double>(S[static_cast<size_t>(I)]));
  });
  Method(StringProto, "concat", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // The receiver is taken through the UTF-16 round trip. Each argument is appended after
    // ToString.
    std::string S = FromUTF16(ThisString(VM, This), VM.Version >= 6);
    for (auto& V : A) S += VM.ToString(V);
    return TValue(S);
  });
  Method(StringProto, "indexOf", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // With no arguments the result is undefined, not -1.
    if (A.empty()) return TValue();
    std::u16string S = ThisString(VM, This);
    std::u16string P = ToUTF16(VM.ToString(Arg(A, 0)), VM.Version >= 6);
    double Start = PosArg(VM, A, 1, 0);
    // A negative start searches from 0, and a start past the end gives -1. An empty pattern is
    // found at the start, so "abc".indexOf("", 2) gives 2.
    if (Start < 0) Start = 0;
    if (Start > static_cast<double>(S.size())) return TValue(-1.0);
    size_t R = S.find(P, static_cast<size_t>(Start));
    return TValue(R == std::u16string::npos ? -1.0 : static_cast<double>(R));
  });
  Method(StringProto, "lastIndexOf", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (A.empty()) return TValue();
    std::u16string S = ThisString(VM, This);
    std::u16string P = ToUTF16(VM.ToString(Arg(A, 0)), VM.Version >= 6);
    // The start defaults to the length, and rfind only matches at or before it:
    // "abab".lastIndexOf("b", 2) gives 1. The cap keeps the conversion to size_t in range.
    double Start = PosArg(VM, A, 1, static_cast<double>(S.size()));
    if (Start < 0) return TValue(-1.0);
    size_t R = S.rfind(P, static_cast<size_t>(std::min(Start, 4294967295.0)));
    return TValue(R == std::u16string::npos ? -1.0 : static_cast<double>(R));
  });
  Method(StringProto, "slice", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // With no arguments the result is undefined rather than the whole string.
    if (A.empty()) return TValue();
    std::u16string S = ThisString(VM, This);
    double N = static_cast<double>(S.size());
    double St = PosArg(VM, A, 0, 0), E = PosArg(VM, A, 1, N);
    // Negative positions count from the end: "hello".slice(-3) gives St = 2 and E = 5, so "llo".
    // An end at or before the start gives "".
    if (St < 0) St = std::max(0.0, N + St);
    if (E < 0) E = std::max(0.0, N + E);
    St = std::min(St, N), E = std::min(E, N);
    if (E <= St) return TValue("");
    return Str16(VM, S.substr(static_cast<size_t>(St), static_cast<size_t>(E - St)));
  });
  Method(StringProto, "substring", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    std::u16string S = ThisString(VM, This);
    double N = static_cast<double>(S.size());
    if (A.empty()) return TValue(); // no arguments: undefined
    double St = PosArg(VM, A, 0, 0), E = PosArg(VM, A, 1, N);
    // Both positions are clamped to 0..length and swapped when reversed, so "hello".substring(4,
    // 1) gives "ell" and negatives act as 0.
    St = std::clamp(St, 0.0, N), E = std::clamp(E, 0.0, N);
    if (St > E) std::swap(St, E);
    return Str16(VM, S.substr(static_cast<size_t>(St), static_cast<size_t>(E - St)));
  });
  Method(StringProto, "substr", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    std::u16string S = ThisString(VM, This);
    double N = static_cast<double>(S.size());
    if (A.empty()) return TValue(); // no arguments: undefined
    double St = PosArg(VM, A, 0, 0);
    // A negative start counts from the end and is floored at 0.
    if (St < 0) St = std::max(0.0, N + St);
    St = std::min(St, N);
    double L = PosArg(VM, A, 1, N);
    if (L < 0) {
      // a negative length counts from the end, and gives nothing when it reaches the end
      L += N;
      // For example, "hello".substr(1, -2): L = 3, St + L = 4 < 5, so the result is "ell".
      // "hello".substr(1, -1) reaches St + L = 5 and gives "".
      if (L <= 0 || St + L >= N) return TValue("");
    }
    L = std::min(L, N - St);
    if (L <= 0) return TValue("");
    return Str16(VM, S.substr(static_cast<size_t>(St), static_cast<size_t>(L)));
  });
  Method(StringProto, "toUpperCase", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    std::u16string S = ThisString(VM, This);
    // Each code unit is mapped on its own, so the length never changes.
    for (auto& C : S) C = Upper(C);
    return Str16(VM, S);
  });
  Method(StringProto, "toLowerCase", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    std::u16string S = ThisString(VM, This);
    for (auto& C : S) C = Lower(C);
    return Str16(VM, S);
  });
  Method(StringProto, "split", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    std::u16string S = ThisString(VM, This);
    TObject* R = VM.NewArray();
    // The limit defaults to 4294967295. A NaN limit becomes 0, and a limit of 0 or below gives an
    // empty array.
    double Limit = A.size() > 1 && !A[1].IsUndefined() ? VM.ToNumber(A[1]) : 4294967295.0;
    if (std::isnan(Limit)) Limit = 0;
    bool NoSeparator = A.empty() || A[0].IsUndefined();
    // From Version 6, a missing separator gives a one-element array holding the whole string.
    if (NoSeparator && VM.Version >= 6) {
      VM.ArrayPush(R, Str16(VM, S));
      return TValue(R);
    }
    // a SWF 5 movie splits at commas without a separator
    std::u16string D = NoSeparator ? u"," : ToUTF16(VM.ToString(A[0]), VM.Version >= 6);
    int64_t Count = 0;
    // An empty separator returns the whole string as one element before Version 6. From Version 6
    // it gives single code units, at most Limit of them.
    if (D.empty()) {
      if (VM.Version < 6) {
        VM.ArrayPush(R, Str16(VM, S));
        return TValue(R);
      }
      for (size_t I = 0; I < S.size() && Count < Limit; ++I, ++Count) VM.ArrayPush(R, Str16(VM, S.substr(I, 1)));
      return TValue(R);
    }
    size_t P = 0;
    // Count counts the pieces cut before a separator, and the remainder is added only if the limit
    // was not reached. "a,b,c".split(",", 2) gives ["a", "b"], and "a," splits to ["a", ""].
    while (Count < Limit) {
      size_t F = S.find(D, P);
      if (F == std::u16string::npos) {
        VM.ArrayPush(R, Str16(VM, S.substr(P)));
        break;
      }
      VM.ArrayPush(R, Str16(VM, S.substr(P, F - P)));
      ++Count;
      P = F + D.size();
    }
    return TValue(R);
  });
}

// ---- Number and Boolean ----

void TAVM1::InstallNumberBoolean() {
  TFunction* NCtor = NewNative("Number", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // Called as a function, this returns the converted number, with 0 when there are no arguments.
    // With a Number object as this under construction, it also stores that number as the
    // primitive.
    double N = A.empty() ? 0 : VM.ToNumber(A[0]);
    if (VM.Constructing && This.IsObject() && This.Obj->Kind == TObjectKind::Number)
      This.Obj->Primitive = TValue(N);
    return TValue(N);
  });
  NCtor->NativeConstruct = [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    // The construct path boxes the converted number with ToObject.
    return TValue(VM.ToObject(TValue(A.empty() ? 0.0 : VM.ToNumber(A[0]))));
  };
  Define(NCtor, "prototype", TValue(NumberProto), pfDontEnum | pfDontDelete | pfReadOnly);
  Define(NumberProto, "constructor", TValue(NCtor), pfDontEnum);
  Define(Global, "Number", TValue(NCtor));
  uint16_t K = pfDontEnum | pfDontDelete | pfReadOnly;
  Define(NCtor, "MAX_VALUE", TValue(1.79769313486231e+308), K);
  Define(NCtor, "MIN_VALUE", TValue(4.9406564584124654e-324), K);
  Define(NCtor, "NaN", TValue(NAN), K);
  Define(NCtor, "NEGATIVE_INFINITY", TValue(-INFINITY), K);
  Define(NCtor, "POSITIVE_INFINITY", TValue(INFINITY), K);
  Method(NumberProto, "toString", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    double N;
    // Only a Number object or a number primitive is accepted. Any other this, such as a string,
    // gives undefined.
    if (This.IsObject() && This.Obj->Kind == TObjectKind::Number) N = VM.ToNumber(This.Obj->Primitive);
    else if (This.IsNumber()) N = This.Num;
    else return TValue();
    int Radix = A.empty() || A[0].IsUndefined() ? 10 : VM.ToInt32(A[0]);
    // A missing, undefined or out-of-range radix means base 10. For example, toString(1) prints in
    // base 10.
    if (Radix < 2 || Radix > 36) Radix = 10;
    return TValue(TAVM1::NumberToString(N, Radix));
  });
  // Like toString, a this that is not a number gives undefined rather than a converted value.
  Method(NumberProto, "valueOf", [](TAVM1&, TValue This, TArgs&) -> TValue {
    if (This.IsObject() && This.Obj->Kind == TObjectKind::Number) return This.Obj->Primitive;
    if (This.IsNumber()) return This;
    return TValue();
  });
  TFunction* BCtor = NewNative("Boolean", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // With no arguments the value is false. A Boolean object being constructed stores it as its
    // primitive.
    bool B = !A.empty() && VM.ToBoolean(A[0]);
    if (VM.Constructing && This.IsObject() && This.Obj->Kind == TObjectKind::Boolean)
      This.Obj->Primitive = TValue(B);
    // Called with no arguments, the result is undefined before Version 7 and false from Version 7.
    if (A.empty() && VM.Version < 7) return TValue();
    return TValue(B);
  });
  BCtor->NativeConstruct = [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    return TValue(VM.ToObject(TValue(!A.empty() && VM.ToBoolean(A[0]))));
  };
  Define(BCtor, "prototype", TValue(BooleanProto), pfDontEnum | pfDontDelete | pfReadOnly);
  Define(BooleanProto, "constructor", TValue(BCtor), pfDontEnum);
  Define(Global, "Boolean", TValue(BCtor));
  Method(BooleanProto, "toString", [](TAVM1&, TValue This, TArgs&) -> TValue {
    bool B;
    // A non-Boolean this gives undefined, with no conversion.
    if (This.IsObject() && This.Obj->Kind == TObjectKind::Boolean) B = This.Obj->Primitive.Bool;
    else if (This.IsBool()) B = This.Bool;
    else return TValue();
    return TValue(B ? "true" : "false");
  });
  Method(BooleanProto, "valueOf", [](TAVM1&, TValue This, TArgs&) -> TValue {
    if (This.IsObject() && This.Obj->Kind == TObjectKind::Boolean) return This.Obj->Primitive;
    if (This.IsBool()) return This;
    return TValue();
  });
}

// ---- Math ----

void TAVM1::InstallMath() {
  // Math is a plain object, not a constructor; its constants are hidden, undeletable and
  // read-only.
  TObject* M = NewObject();
  Define(Global, "Math", TValue(M));
  uint16_t K = pfDontEnum | pfDontDelete | pfReadOnly;
  Define(M, "E", TValue(M_E), K);
  Define(M, "LN10", TValue(M_LN10), K);
  Define(M, "LN2", TValue(M_LN2), K);
  Define(M, "LOG10E", TValue(M_LOG10E), K);
  Define(M, "LOG2E", TValue(M_LOG2E), K);
  Define(M, "PI", TValue(M_PI), K);
  Define(M, "SQRT1_2", TValue(M_SQRT1_2), K);
  Define(M, "SQRT2", TValue(M_SQRT2), K);
  auto One = [&](const char* Name, double (*F)(double)) {
    // F is captured by value because the method outlives this installer. With no argument the
    // result is NaN.
    Method(M, Name, [F](TAVM1& VM, TValue, TArgs& A) -> TValue {
      if (A.empty()) return TValue(NAN);
      double X = VM.ToNumber(A[0]);
      if (VM.Version >= 6 && A.size() > 1) VM.ToNumber(A[1]); // the player converts a second argument too
      return TValue(F(X));
    });
  };
  One("abs", [](double X) { return std::fabs(X); });
  One("acos", [](double X) { return std::acos(X); });
  One("asin", [](double X) { return std::asin(X); });
  One("atan", [](double X) { return std::atan(X); });
  One("ceil", [](double X) { return std::ceil(X); });
  One("cos", [](double X) { return std::cos(X); });
  One("exp", [](double X) { return std::exp(X); });
  One("floor", [](double X) { return std::floor(X); });
  One("log", [](double X) { return std::log(X); });
  // Rounds halves toward positive infinity: 2.5 gives 3 and -2.5 gives -2.
  One("round", [](double X) { return std::floor(X + 0.5); });
  One("sin", [](double X) { return std::sin(X); });
  One("sqrt", [](double X) { return std::sqrt(X); });
  One("tan", [](double X) { return std::tan(X); });
  Method(M, "atan2", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    // Both arguments are required, with y first. Fewer than two give NaN.
    if (A.size() < 2) return TValue(NAN);
    double Y = VM.ToNumber(A[0]);
    return TValue(std::atan2(Y, VM.ToNumber(A[1])));
  });
  Method(M, "pow", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    if (A.empty()) return TValue(NAN);
    double X = VM.ToNumber(A[0]);
    double Y = A.size() > 1 ? VM.ToNumber(A[1]) : NAN;
    // A missing or NaN exponent gives NaN, except with a base of exactly 1, where std::pow(1, NaN)
    // gives 1.
    if (std::isnan(Y) && X != 1) return TValue(NAN);
    return TValue(std::pow(X, Y));
  });
  auto MinMax = [&](const char* Name, bool Max) {
    Method(M, Name, [Max](TAVM1& VM, TValue, TArgs& A) -> TValue {
      // Only the first two arguments are used. No arguments give -Infinity for max and Infinity
      // for min. A single argument leaves Y as NaN, so Math.max(3) is NaN.
      if (A.empty()) return TValue(Max ? -INFINITY : INFINITY);
      double X = VM.ToNumber(A[0]);
      double Y = A.size() > 1 ? VM.ToNumber(A[1]) : NAN;
      if (std::isnan(X) || std::isnan(Y)) return TValue(NAN);
      return TValue(Max ? std::max(X, Y) : std::min(X, Y));
    });
  };
  MinMax("max", true);
  MinMax("min", false);
  Method(M, "random", [](TAVM1& VM, TValue, TArgs& A) -> TValue {
    if (VM.Version >= 6)
      for (size_t I = 0; I < A.size() && I < 2; ++I) VM.ToNumber(A[I]);
    // The generator is a function-local static with a fixed seed. Every VM in the process shares
    // one sequence, which repeats from run to run. The results lie in [0, 1).
    static std::mt19937_64 Rng(20240601);
    return TValue(std::uniform_real_distribution<double>(0, 1)(Rng));
  });
  // ASnative(200, N): the Math functions by their native index. An index past the table gives a
  // function that converts its first two arguments, as the Math natives do, and returns NaN.
  static const char* const Natives[] = {"abs",  "min",    "max",   "sin",   "cos",  "atan2",
                                        "tan",  "exp",    "log",   "sqrt",  "round", "random",
                                        "floor", "ceil",  "atan",  "asin",  "acos", "pow"};
  // Built after the Math methods exist. Each name is looked up case-sensitively among Math's own
  // properties and its native body copied. The table position is the native index, so abs is 0,
  // atan2 is 5 and pow is 17.
  auto Table = std::make_shared<std::vector<TNativeFn>>();
  for (const char* Name : Natives) {
    const TProperty* P = M->Props.Find(Name, true);
    TFunction* F = P && P->Value.IsObject() ? P->Value.Obj->AsFunction() : nullptr;
    Table->push_back(F ? F->Native : TNativeFn());
  }
  // The table is held by shared_ptr inside the lambda, so it lives as long as ASnative does.
  Method(Global, "ASnative", [Table](TAVM1& VM, TValue, TArgs& A) -> TValue {
    // Fewer than two arguments give undefined.
    if (A.size() < 2) return TValue();
    double Set = VM.ToNumber(A[0]), Index = VM.ToNumber(A[1]);
    // A set other than 200, or a negative, NaN or fractional index, gives undefined; !(Index >= 0)
    // also catches NaN.
    if (Set != 200 || !(Index >= 0) || Index != std::floor(Index)) return TValue();
    // The cap keeps a huge index convertible to size_t. Every index from 18 up falls to the NaN
    // function.
    size_t I = static_cast<size_t>(std::min(Index, 1e6));
    TNativeFn Fn = I < Table->size() && (*Table)[I] ? (*Table)[I] : [](TAVM1& VM, TValue, TArgs& A) -> TValue {
      if (VM.Version >= 6)
        for (size_t J = 0; J < A.size() && J < 2; ++J) VM.ToNumber(A[J]);
      return TValue(NAN);
    };
    // Each call wraps the native in a new, unnamed function object, so two calls never return the
    // same object.
    return TValue(VM.NewNative("", Fn));
  });
}

} // namespace quire::avm1
