// Property maps, strings and the value conversions of the Flash player.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "avm1/AVM1.h"

namespace quire::avm1 {

// ---- TPropertyMap ----

namespace {

// Lower case of a code point for the name matching of older movies (Latin, Greek, Cyrillic).
uint32_t FoldCase(uint32_t C) {
  // Latin-1 capitals from 0xC0 to 0xDE, except 0xD7, map 32 code points up.
  if (C >= 0xC0 && C <= 0xDE && C != 0xD7) return C + 32;
  // In 0x100 to 0x177 an even code point folds to the odd one after it, except 0x130 and 0x138.
  if (C >= 0x100 && C <= 0x177 && !(C & 1) && C != 0x130 && C != 0x138) return C + 1;
  if (C == 0x178) return 0xFF;
  if (C >= 0x179 && C <= 0x17E && (C & 1)) return C + 1;
  // Each triple folds to its third member: 0x1C4 and 0x1C5 both give 0x1C6, since (C - 0x1C4) % 3
  // is 0 or 1; 0x1C7 gives 0x1C9.
  if (C == 0x1C4 || C == 0x1C5 || C == 0x1C7 || C == 0x1C8 || C == 0x1CA || C == 0x1CB) return C - (C - 0x1C4) % 3 + 2;
  if (C == 0x1F1 || C == 0x1F2) return 0x1F3;
  if (C >= 0x391 && C <= 0x3AB && C != 0x3A2) return C + 32;
  // Example: 0x400 gives 0x450.
  if (C >= 0x400 && C <= 0x40F) return C + 80;
  if (C >= 0x410 && C <= 0x42F) return C + 32;
  if (((C >= 0x460 && C <= 0x481) || (C >= 0x48A && C <= 0x4BF) || (C >= 0x4D0 && C <= 0x52F)) && !(C & 1)) return C + 1;
  if (C >= 0x4C1 && C <= 0x4CE && (C & 1)) return C + 1;
  return C;
}

void PutUTF8(std::string& R, uint32_t C) {
  // Writes at most three bytes; Key passes it only code points below 0x10000.
  if (C < 0x80) R += static_cast<char>(C);
  else if (C < 0x800) R += static_cast<char>(0xC0 | (C >> 6)), R += static_cast<char>(0x80 | (C & 63));
  else R += static_cast<char>(0xE0 | (C >> 12)), R += static_cast<char>(0x80 | ((C >> 6) & 63)), R += static_cast<char>(0x80 | (C & 63));
}

} // namespace

std::string TPropertyMap::Key(const std::string& Name, bool CaseSensitive) {
  // In case-sensitive mode the name is its own key.
  if (CaseSensitive) return Name;
  std::string K = Name;
  bool Wide = false;
  for (char& C : K) {
    // ASCII letters always fold, and the scan also notes whether any byte is at or above 0x80.
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    Wide = Wide || (static_cast<unsigned char>(C) & 0x80);
  }
  // Pure ASCII returns here without decoding.
  if (!Wide) return K;
  // Two- and three-byte UTF-8 sequences fold too; other bytes stay as they are.
  std::string R;
  R.reserve(K.size());
  const auto* P = reinterpret_cast<const unsigned char*>(K.data());
  size_t N = K.size();
  for (size_t I = 0; I < N;) {
    unsigned char B = P[I];
    // Example: C3 89 decodes to 0xC9, folds to 0xE9 and is written back as C3 A9.
    if (B >= 0xC2 && B <= 0xDF && I + 1 < N && (P[I + 1] & 0xC0) == 0x80) {
      PutUTF8(R, FoldCase(((B & 0x1Fu) << 6) | (P[I + 1] & 0x3Fu)));
      I += 2;
    } else if (B >= 0xE0 && B <= 0xEF && I + 2 < N && (P[I + 1] & 0xC0) == 0x80 && (P[I + 2] & 0xC0) == 0x80) {
      uint32_t C = ((B & 0x0Fu) << 12) | ((P[I + 1] & 0x3Fu) << 6) | (P[I + 2] & 0x3Fu);
      if (C >= 0x800) PutUTF8(R, FoldCase(C));
      else R.append(K, I, 3); // an overlong form stays as stored
      I += 3;
    } else R += static_cast<char>(P[I++]);
  }
  return R;
}

TProperty* TPropertyMap::Find(const std::string& Name, bool CaseSensitive) {
  // An empty map answers before any key is built.
  if (FItems.empty()) return nullptr;
  auto It = FIndex.find(Key(Name, CaseSensitive));
  return It == FIndex.end() ? nullptr : &FItems[It->second];
}

TProperty& TPropertyMap::Add(const std::string& Name, bool CaseSensitive) {
  // Add returns an existing property unchanged; it may compact or grow FItems, so TProperty
  // pointers taken earlier may no longer point at their property.
  if (TProperty* P = Find(Name, CaseSensitive)) return *P;
  // Compacts only when more than 16 slots are dead and they are over half of FItems, for example
  // 20 of 30.
  if (FDeleted > 16 && FDeleted * 2 > FItems.size()) Compact(CaseSensitive);
  FIndex.emplace(Key(Name, CaseSensitive), static_cast<uint32_t>(FItems.size()));
  FItems.emplace_back();
  FItems.back().Name = Name;
  return FItems.back();
}

bool TPropertyMap::Remove(const std::string& Name, bool CaseSensitive) {
  auto It = FIndex.find(Key(Name, CaseSensitive));
  if (It == FIndex.end()) return false;
  // The slot is reset and marked Deleted rather than erased, so the indices in FIndex stay valid.
  TProperty& P = FItems[It->second];
  P = TProperty();
  P.Deleted = true;
  ++FDeleted;
  FIndex.erase(It);
  return true;
}

// All keys are built again with the CaseSensitive passed in.
void TPropertyMap::Compact(bool CaseSensitive) {
  std::vector<TProperty> Items;
  Items.reserve(FItems.size() - FDeleted);
  for (TProperty& P : FItems)
    if (!P.Deleted) Items.push_back(std::move(P));
  FItems = std::move(Items);
  FIndex.clear();
  for (size_t I = 0; I < FItems.size(); ++I) FIndex.emplace(Key(FItems[I].Name, CaseSensitive), static_cast<uint32_t>(I));
  FDeleted = 0;
}

void TFunction::TraceExtra(std::vector<TGCThing*>& Work) {
  // A function keeps its scope and base clip alive.
  if (Scope) Work.push_back(Scope);
  if (BaseClip) Work.push_back(BaseClip);
}

// ---- strings ----

std::u16string ToUTF16(const std::string& S, bool UTF8) {
  std::u16string R;
  R.reserve(S.size());
  if (!UTF8) {
    // Without UTF-8 each byte becomes one unit, so C3 A9 gives two units.
    for (unsigned char C : S) R.push_back(C);
    return R;
  }
  size_t I = 0;
  while (I < S.size()) {
    unsigned char C = static_cast<unsigned char>(S[I]);
    uint32_t CP;
    int N;
    if (C < 0x80) CP = C, N = 0;
    else if ((C & 0xE0) == 0xC0) CP = C & 0x1F, N = 1;
    else if ((C & 0xF0) == 0xE0) CP = C & 0x0F, N = 2;
    else if ((C & 0xF8) == 0xF0) CP = C & 0x07, N = 3;
    else {
      // Continuation bytes and bytes from F8 to FF cannot start a sequence and pass as their own
      // value.
      R.push_back(C); // a stray byte stands for itself
      ++I;
      continue;
    }
    // A lead byte without enough bytes after it passes as itself.
    if (I + N >= S.size() + (N == 0 ? 1 : 0) && N > 0 && I + N >= S.size()) {
      R.push_back(C);
      ++I;
      continue;
    }
    bool Ok = true;
    for (int K = 1; K <= N; ++K)
      if ((static_cast<unsigned char>(S[I + K]) & 0xC0) != 0x80) Ok = false;
    // A lead byte followed by a byte that is not a continuation passes as itself, and the next
    // byte is examined afresh.
    if (!Ok) {
      R.push_back(C);
      ++I;
      continue;
    }
    for (int K = 1; K <= N; ++K) CP = (CP << 6) | (static_cast<unsigned char>(S[I + K]) & 0x3F);
    I += N + 1;
    // Example: F0 9F 98 80 decodes to 0x1F600, which is written as D83D DE00.
    if (CP >= 0x10000) {
      CP -= 0x10000;
      R.push_back(static_cast<char16_t>(0xD800 + (CP >> 10)));
      R.push_back(static_cast<char16_t>(0xDC00 + (CP & 0x3FF)));
    } else R.push_back(static_cast<char16_t>(CP));
  }
  return R;
}

std::string FromUTF16(const std::u16string& S, bool UTF8) {
  std::string R;
  R.reserve(S.size());
  if (!UTF8) {
    // Without UTF-8 only the low byte of each unit is kept.
    for (char16_t C : S) R.push_back(static_cast<char>(C & 0xFF));
    return R;
  }
  for (size_t I = 0; I < S.size(); ++I) {
    uint32_t CP = S[I];
    // A high surrogate followed by a low one is joined again: D83D DE00 gives 0x1F600 and four
    // UTF-8 bytes.
    if (CP >= 0xD800 && CP < 0xDC00 && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] < 0xE000) {
      CP = 0x10000 + ((CP - 0xD800) << 10) + (S[I + 1] - 0xDC00);
      ++I;
    } else if (CP >= 0xD800 && CP < 0xE000)
      CP = 0xFFFD; // a surrogate alone has no UTF-8 form
    if (CP < 0x80) R.push_back(static_cast<char>(CP));
    else if (CP < 0x800) {
      R.push_back(static_cast<char>(0xC0 | (CP >> 6)));
      R.push_back(static_cast<char>(0x80 | (CP & 0x3F)));
    } else if (CP < 0x10000) {
      R.push_back(static_cast<char>(0xE0 | (CP >> 12)));
      R.push_back(static_cast<char>(0x80 | ((CP >> 6) & 0x3F)));
      R.push_back(static_cast<char>(0x80 | (CP & 0x3F)));
    } else {
      R.push_back(static_cast<char>(0xF0 | (CP >> 18)));
      R.push_back(static_cast<char>(0x80 | ((CP >> 12) & 0x3F)));
      R.push_back(static_cast<char>(0x80 | ((CP >> 6) & 0x3F)));
      R.push_back(static_cast<char>(0x80 | (CP & 0x3F)));
    }
  }
  return R;
}

// Strings order by character code, a surrogate pair counting as the character it encodes.
int TAVM1::CompareStrings(const std::string& A, const std::string& B) const {
  // Before SWF 6 strings compare byte by byte.
  if (Version < 6) return A.compare(B) < 0 ? -1 : A.compare(B) > 0 ? 1 : 0;
  // Comparing code points rather than units puts U+1F600 after U+FFFF, even though its first unit,
  // 0xD83D, is smaller.
  std::u16string X = ToUTF16(A, true), Y = ToUTF16(B, true);
  auto Next = [](const std::u16string& S, size_t& I) -> uint32_t {
    uint32_t C = S[I++];
    if (C >= 0xD800 && C < 0xDC00 && I < S.size() && S[I] >= 0xDC00 && S[I] < 0xE000)
      C = 0x10000 + ((C - 0xD800) << 10) + (S[I++] - 0xDC00);
    return C;
  };
  size_t I = 0, J = 0;
  while (I < X.size() && J < Y.size()) {
    uint32_t CX = Next(X, I), CY = Next(Y, J);
    if (CX != CY) return CX < CY ? -1 : 1;
  }
  // When one string is a prefix of the other, the shorter one sorts first: "ab" comes before
  // "abc".
  if (I < X.size()) return 1;
  if (J < Y.size()) return -1;
  return 0;
}

// ---- numbers ----

int32_t TAVM1::DoubleToInt32(double D) {
  // NaN and the infinities give 0.
  if (!std::isfinite(D)) return 0;
  if (D >= -2147483648.0 && D <= 2147483647.0) return static_cast<int32_t>(D);
  // Out of range values wrap modulo 2^32: 4294967299 gives 3, -2147483649 gives 2147483647 and
  // 3000000000 gives -1294967296.
  double M = std::fmod(std::trunc(D), 4294967296.0);
  if (M < 0) M += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(M));
}

std::string TAVM1::NumberToString(double D, int Radix) {
  if (std::isnan(D)) return "NaN";
  if (std::isinf(D)) return D > 0 ? "Infinity" : "-Infinity";
  if (D == 0) return "0";
  // Example: 255 in radix 16 is "ff", and -255.9 truncates to "-ff"; a radix outside 2 to 36 falls
  // through to decimal.
  if (Radix != 10 && Radix >= 2 && Radix <= 36) {
    // Other radixes show the integer part of the value as a 32-bit integer.
    int64_t N = DoubleToInt32(D);
    bool Neg = N < 0;
    uint64_t U = Neg ? static_cast<uint64_t>(-N) : static_cast<uint64_t>(N);
    std::string R;
    do {
      int Dg = static_cast<int>(U % Radix);
      R.insert(R.begin(), static_cast<char>(Dg < 10 ? '0' + Dg : 'a' + Dg - 10));
      U /= Radix;
    } while (U);
    return Neg ? "-" + R : R;
  }
  // Integers below 1e15 in magnitude print in full, with no exponent.
  if (D == std::trunc(D) && std::fabs(D) < 1e15) {
    char B[32];
    std::snprintf(B, sizeof B, "%.0f", D);
    return B;
  }
  char B[64];
  std::snprintf(B, sizeof B, "%.15g", D);
  std::string S = B;
  size_t E = S.find('e');
  double A = std::fabs(D);
  if (E == std::string::npos) {
    if (A >= 1e15 || A < 1e-5) { // %g chose fixed form, Flash wants the exponent
      std::snprintf(B, sizeof B, "%.14e", D);
      S = B;
      E = S.find('e');
    } else return S;
  }
  // Trailing zeros of the mantissa and a bare point are trimmed, so 1.00000000000000e+15 becomes
  // 1e+15.
  std::string Mant = S.substr(0, E), Exp = S.substr(E + 1);
  if (Mant.find('.') != std::string::npos) {
    while (!Mant.empty() && Mant.back() == '0') Mant.pop_back();
    if (!Mant.empty() && Mant.back() == '.') Mant.pop_back();
  }
  char Sign = Exp[0];
  std::string Digits = Exp.substr(1);
  while (Digits.size() > 1 && Digits[0] == '0') Digits.erase(0, 1);
  int ExpV = std::atoi(Digits.c_str()) * (Sign == '-' ? -1 : 1);
  // Example: 1.5e-5 prints through %g as "1.5e-05"; ExpV is -5, so it is printed again with 19
  // decimals and trimmed to "0.000015".
  if (ExpV >= -5 && ExpV < 15 && A >= 1e-5) {
    // Fixed form for what %g put in exponent form (e.g. 1e-05).
    std::snprintf(B, sizeof B, "%.20f", D);
    S = B;
    // Keep 15 significant digits.
    std::snprintf(B, sizeof B, "%.*f", std::max(0, 14 - ExpV), D);
    S = B;
    if (S.find('.') != std::string::npos) {
      while (S.back() == '0') S.pop_back();
      if (S.back() == '.') S.pop_back();
    }
    return S;
  }
  // Larger exponents keep an explicit sign, as in "1e+15" or "1.5e+20".
  return Mant + "e" + (Sign == '-' ? "-" : "+") + Digits;
}

namespace {
bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\v' || C == '\f'; }
} // namespace

double TAVM1::StringToNumber(const std::string& Str) const {
  size_t I = 0, N = Str.size();
  while (I < N && IsSpace(Str[I])) ++I;
  // Example: "12abc" gives 12, "abc" gives 0, and " 1.5e" gives 1.5, since an exponent without
  // digits is not taken.
  if (Version < 5) {
    // Flash 4 takes the longest numeric prefix, and 0 when there is none.
    const char* B = Str.c_str() + I;
    size_t P = 0;
    if (B[P] == '-' || B[P] == '+') ++P;
    size_t D = P;
    while (B[P] >= '0' && B[P] <= '9') ++P;
    bool Any = P > D;
    if (B[P] == '.') {
      ++P;
      size_t F = P;
      while (B[P] >= '0' && B[P] <= '9') ++P;
      Any = Any || P > F;
    }
    if (!Any) return 0;
    if (B[P] == 'e' || B[P] == 'E') {
      size_t Q = P + 1;
      if (B[Q] == '-' || B[Q] == '+') ++Q;
      size_t X = Q;
      while (B[Q] >= '0' && B[Q] <= '9') ++Q;
      if (Q > X) P = Q;
    }
    return std::strtod(std::string(B, P).c_str(), nullptr);
  }
  // From SWF 5 an empty or all-space string is NaN.
  if (I == N) return NAN;
  // Hexadecimal and octal forms count only without leading white space.
  std::string S = I == 0 ? Str : std::string();
  if (I == 0) {
    size_t P = 0;
    bool Neg = false;
    if (P < S.size() && (S[P] == '-' || S[P] == '+')) Neg = S[P] == '-', ++P;
    if (S.size() > P + 1 && S[P] == '0' && (S[P + 1] == 'x' || S[P + 1] == 'X')) {
      // Hexadecimal forms are NaN before SWF 6; "0x1F" gives 31 from SWF 6 on.
      if (Version < 6) return NAN;
      uint32_t V = 0;
      size_t K = P + 2;
      if (K < S.size() && (S[K] == '-' || S[K] == '+')) Neg = (S[K++] == '-') != Neg; // "0x-10" reads too
      // "0x" alone, or with only a sign after it, is NaN.
      if (K == S.size()) return NAN;
      for (; K < S.size(); ++K) {
        char C = S[K];
        int D = C >= '0' && C <= '9' ? C - '0' : C >= 'a' && C <= 'f' ? C - 'a' + 10 : C >= 'A' && C <= 'F' ? C - 'A' + 10 : -1;
        if (D < 0) return NAN;
        V = V * 16 + D;
      }
      // Digits wrap modulo 2^32 and are read as int32, so "0xFFFFFFFF" gives -1.
      double R = static_cast<int32_t>(V);
      return Neg ? -R : R;
    }
    // Octal: a leading 0 and only octal digits (SWF 6 and later).
    if (Version >= 6 && S.size() > P + 1 && S[P] == '0') {
      bool Oct = true;
      for (size_t K = P + 1; K < S.size(); ++K)
        if (S[K] < '0' || S[K] > '7') Oct = false;
      if (Oct) {
        uint32_t V = 0;
        for (size_t K = P + 1; K < S.size(); ++K) V = V * 8 + (S[K] - '0');
        double R = static_cast<int32_t>(V);
        return Neg ? -R : R;
      }
    }
  }
  // Decimal: sign, digits, fraction, exponent; nothing may follow.
  S = Str.substr(I);
  size_t P = 0;
  if (P < S.size() && (S[P] == '-' || S[P] == '+')) ++P;
  size_t DigStart = P;
  while (P < S.size() && S[P] >= '0' && S[P] <= '9') ++P;
  bool Any = P > DigStart;
  if (P < S.size() && S[P] == '.') {
    ++P;
    size_t F = P;
    while (P < S.size() && S[P] >= '0' && S[P] <= '9') ++P;
    Any = Any || P > F;
  }
  if (!Any) return NAN;
  if (P < S.size() && (S[P] == 'e' || S[P] == 'E')) {
    size_t Q = P + 1;
    if (Q < S.size() && (S[Q] == '-' || S[Q] == '+')) ++Q;
    size_t X = Q;
    while (Q < S.size() && S[Q] >= '0' && S[Q] <= '9') ++Q;
    // An "e" with no digits after it makes the whole string NaN, as "1e" does.
    if (Q > X) P = Q;
    else return NAN;
  }
  if (P != S.size()) return NAN;
  return std::strtod(S.c_str(), nullptr);
}

double TAVM1::ToNumber(const TValue& V) {
  switch (V.Type) {
  case TValueType::Undefined:
  // undefined and null are NaN from SWF 7 on, 0 before.
  case TValueType::Null: return Version >= 7 ? NAN : 0;
  case TValueType::Boolean: return V.Bool ? 1 : 0;
  case TValueType::Number: return V.Num;
  case TValueType::String: return StringToNumber(V.Str);
  case TValueType::Object: {
    TValue P = ToPrimitive(V);
    // If the primitive conversion still yields an object, the result is NaN.
    if (P.IsObject()) return NAN;
    return ToNumber(P);
  }
  }
  return NAN;
}

bool TAVM1::ToBoolean(const TValue& V) const {
  switch (V.Type) {
  case TValueType::Undefined:
  case TValueType::Null: return false;
  case TValueType::Boolean: return V.Bool;
  case TValueType::Number: return V.Num != 0 && !std::isnan(V.Num);
  case TValueType::String:
    // From SWF 7 any non-empty string is true; before that the string's number decides, so "0" and
    // "abc" are false.
    if (Version >= 7) return !V.Str.empty();
    {
      double D = StringToNumber(V.Str);
      return D != 0 && !std::isnan(D);
    }
  case TValueType::Object: return true;
  }
  return false;
}

TValue TAVM1::ToPrimitive(const TValue& V, bool PreferString, bool StringFallback) {
  if (!V.IsObject()) return V;
  if (PreferString) return TValue(ToString(V));
  // a Date converts through its toString (from SWF 6 on), as others through valueOf
  bool Date = V.Obj->Kind == TObjectKind::Date && Version >= 6;
  TValue F = Get(V.Obj, Date ? "toString" : "valueOf");
  if (!IsCallable(F)) return TValue(); // an object without valueOf converts as undefined
  TArgs A;
  TValue R = Call(F, V, A);
  // Without StringFallback an object from valueOf is returned as it is, and ToNumber turns it into
  // NaN.
  if (!R.IsObject() || !StringFallback) return R;
  return TValue(ToString(V)); // valueOf gave an object: the string conversion decides
}

std::string TAVM1::ToString(const TValue& V) {
  switch (V.Type) {
  // Before SWF 7 undefined converts to the empty string.
  case TValueType::Undefined: return Version >= 7 ? "undefined" : "";
  case TValueType::Null: return "null";
  case TValueType::Boolean:
    // Booleans convert to "1" and "0" before SWF 5.
    if (Version < 5) return V.Bool ? "1" : "0";
    return V.Bool ? "true" : "false";
  case TValueType::Number: return NumberToString(V.Num);
  case TValueType::String: return V.Str;
  case TValueType::Object: {
    TObject* O = V.Obj;
    if (O->IsClip()) {
      auto* C = static_cast<TClipObject*>(O);
      // A clip converts to its path unless script gave it a toString of its own.
      TObject* H = FindHolder(O, "toString");
      if (!H || H == MovieClipProto || H == ObjectProto || H == ButtonProto || H == TextFieldProto) {
        // A removed clip that is neither displayed nor the root converts to an empty string.
        if (C->Removed && !ResolveClip(C)->Display && !ResolveClip(C)->IsRoot) return "";
        return TargetPath(ResolveClip(C));
      }
    }
    TValue F = Get(O, "toString");
    if (IsCallable(F)) {
      TArgs A;
      TValue R = Call(F, V, A);
      if (R.IsString()) return R.Str;
      // a toString that gives anything but a string leaves the type name
      return O->Kind == TObjectKind::Function ? "[type Function]" : "[type Object]";
    }
    if (O->Kind == TObjectKind::Function) return "[type Function]";
    return "[type Object]";
  }
  }
  return "";
}

std::string TAVM1::TypeOf(const TValue& V) {
  switch (V.Type) {
  case TValueType::Undefined: return "undefined";
  case TValueType::Null: return "null";
  case TValueType::Boolean: return "boolean";
  case TValueType::Number: return "number";
  case TValueType::String: return "string";
  case TValueType::Object:
    if (V.Obj->Kind == TObjectKind::Function) return "function";
    if (V.Obj->IsClip()) {
      auto* C = static_cast<TClipObject*>(V.Obj);
      TDisplayObject* D = DisplayOf(C);
      // Text fields and buttons seen through a clip object report "object", not "movieclip".
      if (D && D->Character && D->Character->Kind == TCharacterKind::EditText) return "object";
      if (D && D->Character && D->Character->Kind == TCharacterKind::Button) return "object";
      return "movieclip";
    }
    return "object";
  }
  return "undefined";
}

TObject* TAVM1::ToObject(const TValue& V) {
  switch (V.Type) {
  case TValueType::Undefined:
  case TValueType::Null: return nullptr;
  case TValueType::Object: return V.Obj;
  case TValueType::Boolean: {
    // Each call boxes a new wrapper, so two conversions of the same primitive give two different
    // objects.
    TObject* O = New<TObject>(TObjectKind::Boolean);
    O->SetProto(BooleanProto);
    O->Primitive = V;
    return O;
  }
  case TValueType::Number: {
    TObject* O = New<TObject>(TObjectKind::Number);
    O->SetProto(NumberProto);
    O->Primitive = V;
    return O;
  }
  case TValueType::String: {
    TObject* O = New<TObject>(TObjectKind::String);
    O->SetProto(StringProto);
    O->Primitive = V;
    // A string wrapper gets a hidden, undeletable length, counted as in GetOnValue.
    Define(O, "length", TValue(static_cast<double>(ToUTF16(V.Str, Version >= 6).size())),
           pfDontEnum | pfDontDelete);
    return O;
  }
  }
  return nullptr;
}

} // namespace quire::avm1
