// TextFormat: the character and paragraph format record of text fields. Every property is null
// until set; each kind of property converts what it is given as the player does (whole numbers
// rounded half to even, colours as unsigned 32-bit, margins never negative, a closed set of
// alignments and display modes).
#include <cfenv>
#include <climits>
#include <cmath>

#include "avm1/AVM1.h"

namespace quire::avm1 {

namespace {

TValue Arg(const TArgs& A, size_t I) { return I < A.size() ? A[I] : TValue(); }

enum TKind { kString, kFont, kInt, kColor, kBool, kAlign, kMargin, kTabs, kNumber, kDisplay };
struct TField {
  const char* Name;
  TKind Kind;
};
const TField Fields[] = {{"font", kFont},       {"size", kInt},          {"color", kColor},    {"url", kString},
                         {"target", kString},     {"bold", kBool},         {"italic", kBool},    {"underline", kBool},
                         {"align", kAlign},       {"leftMargin", kMargin}, {"rightMargin", kMargin},
                         {"indent", kInt},        {"leading", kInt},       {"blockIndent", kInt}, {"tabStops", kTabs},
                         {"bullet", kBool},       {"kerning", kBool},      {"letterSpacing", kNumber},
                         {"display", kDisplay}};
constexpr size_t FieldCount = sizeof(Fields) / sizeof(Fields[0]);

bool IsFormat(const TValue& V) {
  return V.IsObject() && V.Obj->Kind == TObjectKind::TextFormat && V.Obj->Slots.size() == FieldCount;
}

double WholeNumber(double D) {
  D = std::nearbyint(D); // half to even under the default rounding mode
  if (!(D >= -2147483648.0 && D < 2147483648.0)) return INT32_MIN;
  return D;
}

// The stored value for a property of Kind from what script gave; false: leave it as it is.
bool Convert(TAVM1& VM, TKind Kind, const TValue& V, TValue& Out) {
  if (V.IsNullish()) {
    Out = Kind == kDisplay ? TValue("block") : TValue::Null();
    return true;
  }
  switch (Kind) {
  case kString: Out = TValue(VM.ToString(V)); return true;
  case kFont: { // the player keeps at most 64 characters of a font name
    std::string S = VM.ToString(V);
    size_t I = 0;
    for (int N = 0; I < S.size() && N < 64; ++N)
      for (++I; I < S.size() && (static_cast<unsigned char>(S[I]) & 0xC0) == 0x80;) ++I;
    Out = TValue(S.substr(0, I));
    return true;
  }
  case kInt: Out = TValue(WholeNumber(VM.ToNumber(V))); return true;
  case kColor: Out = TValue(static_cast<double>(static_cast<uint32_t>(VM.ToInt32(V)))); return true;
  case kBool: Out = TValue(VM.ToBoolean(V)); return true;
  case kNumber: Out = TValue(VM.ToNumber(V)); return true;
  case kMargin: {
    double D = VM.ToNumber(V);
    Out = TValue(WholeNumber(D > 0 ? D : 0));
    return true;
  }
  case kAlign:
  case kDisplay: {
    std::string S = VM.ToString(V);
    if (Kind == kDisplay) { // exactly one of the three; anything else is block
      Out = TValue(S == "inline" || S == "none" ? S : std::string("block"));
      return true;
    }
    for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    static const char* Aligns[] = {"left", "center", "right", "justify"};
    for (const char* A : Aligns)
      if (S == A) return Out = TValue(S), true;
    return false;
  }
  case kTabs: {
    if (!V.IsObject()) return false;
    int64_t N = V.Obj->Kind == TObjectKind::Array ? VM.ArrayLength(V.Obj)
                                                  : TAVM1::ClampInt(VM.ToNumber(VM.Get(V.Obj, "length")));
    TObject* A = VM.NewArray();
    for (int64_t I = 0; I < N && I < (1 << 16); ++I) VM.ArrayPush(A, TValue(WholeNumber(VM.ToNumber(VM.ArrayGet(V.Obj, I)))));
    Out = TValue(A);
    return true;
  }
  }
  return false;
}

} // namespace

void TAVM1::InstallTextFormat() {
  TObject* Proto = NewObject();
  TFunction* Ctor = NewNative("TextFormat", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue();
    This.Obj->Kind = TObjectKind::TextFormat;
    This.Obj->Slots.assign(FieldCount, TValue::Null());
    This.Obj->Slots[FieldCount - 1] = TValue("block");
    // font, size, color, bold, italic, underline, url, target, align, leftMargin, rightMargin, indent, leading
    static const int Order[] = {0, 1, 2, 5, 6, 7, 3, 4, 8, 9, 10, 11, 12};
    for (size_t I = 0; I < A.size() && I < 13; ++I) {
      TValue Out;
      if (Convert(VM, Fields[Order[I]].Kind, A[I], Out)) This.Obj->Slots[Order[I]] = Out;
    }
    return TValue();
  }, Proto);
  Define(Global, "TextFormat", TValue(Ctor));
  for (size_t I = 0; I < FieldCount; ++I) {
    uint16_t Flags = pfDontEnum | pfDontDelete;
    if (Fields[I].Kind == kDisplay) Flags |= pfVersion8;
    DefineGetter(Proto, Fields[I].Name, [I](TAVM1&, TValue This, TArgs&) -> TValue {
      return IsFormat(This) ? This.Obj->Slots[I] : TValue();
    }, [I](TAVM1& VM, TValue This, TArgs& A) -> TValue {
      if (!IsFormat(This)) return TValue();
      TValue Out;
      if (Convert(VM, Fields[I].Kind, Arg(A, 0), Out)) This.Obj->Slots[I] = Out;
      return TValue();
    }, Flags);
  }
}

} // namespace quire::avm1
