// Loading from files beside the movie: loadVariables, LoadVars and XML.load.
//
// A movie comes from outside, so what it may read is kept narrow: a relative URL (or a file: URL)
// naming a file inside the movie's folder, at most MaxLoadBytes long. Everything else fails as a
// missing file does. Loads complete at the start of the next frame, as a network load would.
#include <filesystem>
#include <fstream>

#include "avm1/AVM1.h"

namespace quire::avm1 {

namespace {

TValue Arg(const TArgs& A, size_t I) { return I < A.size() ? A[I] : TValue(); }

int HexValue(char C) {
  // Gives -1 for a character that is not a hex digit, so callers can refuse a malformed escape.
  return C >= '0' && C <= '9' ? C - '0' : C >= 'a' && C <= 'f' ? C - 'a' + 10 : C >= 'A' && C <= 'F' ? C - 'A' + 10 : -1;
}

// Form decoding: "+" is a space, "%XX" a byte.
std::string FormDecode(const std::string& S) {
  std::string R;
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] == '+') R += ' ';
    else if (S[I] == '%' && I + 2 < S.size() && HexValue(S[I + 1]) >= 0 && HexValue(S[I + 2]) >= 0) {
      R += static_cast<char>(HexValue(S[I + 1]) * 16 + HexValue(S[I + 2]));
      I += 2;
    } else R += S[I];
  }
  return R;
}

// Every byte but letters and digits as %XX.
std::string FormEncode(const std::string& S) {
  static const char* Hex = "0123456789ABCDEF";
  std::string R;
  for (unsigned char C : S) {
    // Everything else is escaped byte by byte, in uppercase: a space gives "%20" and "." gives
    // "%2E".
    if ((C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z')) R += static_cast<char>(C);
    else R += '%', R += Hex[C >> 4], R += Hex[C & 15];
  }
  return R;
}

} // namespace

bool TAVM1::ReadLocal(const std::string& URL, std::string& Out) const {
  // Without a movie folder nothing can be read.
  if (BaseDir.empty() || URL.empty()) return false;
  std::string Path = URL;
  size_t Q = Path.find_first_of("?#");
  // The query and fragment are not part of the file name.
  if (Q != std::string::npos) Path.resize(Q);
  if (Path.rfind("file://", 0) == 0) {
    Path = Path.substr(7);
    // A file: URL must carry an absolute path after its prefix. Any other URL must be relative and
    // contain no colon.
    if (Path.rfind("/", 0) != 0) return false;
  } else if (Path.find(':') != std::string::npos || Path[0] == '/' || Path[0] == '\\')
    return false; // another scheme, or a path from the root
  // Percent escapes are decoded only after the scheme and root checks, so an encoded ".." still
  // goes through the folder test below.
  Path = FormDecode(Path);
  namespace fs = std::filesystem;
  std::error_code EC;
  fs::path Base = fs::weakly_canonical(fs::path(BaseDir), EC);
  if (EC) return false;
  // An absolute path can only come from the file: branch.
  fs::path Full = fs::path(Path).is_absolute() ? fs::path(Path) : Base / Path;
  // Canonical form resolves ".." and links before the comparison.
  Full = fs::weakly_canonical(Full, EC);
  if (EC) return false;
  std::string B = Base.generic_string(), F = Full.generic_string();
  // The next character must be a separator: with base "/m", "/m/a.txt" passes, but "/m2/a.txt" and
  // "/m" itself do not.
  if (F.size() <= B.size() || F.compare(0, B.size(), B) != 0 || F[B.size()] != '/') return false; // outside the folder
  // The size is checked before anything is read.
  if (!fs::is_regular_file(Full, EC) || fs::file_size(Full, EC) > MaxLoadBytes || EC) return false;
  std::ifstream In(Full, std::ios::binary);
  if (!In) return false;
  Out.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  // A UTF-8 byte order mark is not part of the text.
  if (Out.size() >= 3 && Out.compare(0, 3, "\xEF\xBB\xBF") == 0) Out.erase(0, 3);
  return true;
}

void TAVM1::DecodeVariables(TObject* O, const std::string& Text) {
  size_t I = 0;
  // The loop runs through the end of the text, so the last segment is handled even without a
  // trailing "&". Text "a=1&&b" sets a to "1" and b to "", and skips the empty pair.
  while (I <= Text.size()) {
    size_t E = Text.find('&', I);
    if (E == std::string::npos) E = Text.size();
    std::string Pair = Text.substr(I, E - I);
    size_t Eq = Pair.find('=');
    if (!Pair.empty()) {
      std::string K = FormDecode(Pair.substr(0, Eq)), V = Eq == std::string::npos ? "" : FormDecode(Pair.substr(Eq + 1));
      // A pair with an empty key, such as "=5", is dropped.
      if (!K.empty()) Set(O, K, TValue(V));
    }
    I = E + 1;
  }
}

void TAVM1::RunLoads() {
  std::vector<TPendingLoad> Due;
  // The queue is emptied first, so loads that handlers start here wait for the next frame instead
  // of joining this pass.
  Due.swap(PendingLoads);
  for (auto& L : Due) {
    std::string Text;
    bool Ok = ReadLocal(L.URL, Text);
    // A script throw or abort in one load's handler is dropped, so the remaining loads still
    // finish.
    try {
      // Kind 0 writes the variables straight into the target (a clip is first resolved to its
      // current instance) and fails silently. Other kinds go through onData.
      if (L.Kind == 0) {
        if (!Ok || !L.Target.IsObject()) continue;
        TObject* O = L.Target.Obj;
        if (O->IsClip()) O = ResolveClip(static_cast<TClipObject*>(O));
        DecodeVariables(O, Text);
      } else {
        if (L.Target.IsObject() && Ok) {
          Set(L.Target.Obj, "_bytesLoaded", TValue(static_cast<double>(Text.size())));
          Set(L.Target.Obj, "_bytesTotal", TValue(static_cast<double>(Text.size())));
        }
        // onData gets undefined when the read failed, which lets handlers tell failure from an
        // empty file.
        TArgs A{Ok ? TValue(Text) : TValue()};
        CallMethod(L.Target, "onData", A);
      }
    } catch (const EScriptThrow&) {
    } catch (const EScriptAbort&) {
    }
  }
}

void TAVM1::InstallLoadVars() {
  TObject* Proto = NewObject();
  TFunction* Ctor = NewNative("LoadVars", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); }, Proto);
  Define(Global, "LoadVars", TValue(Ctor));
  Define(Proto, "contentType", TValue("application/x-www-form-urlencoded"));
  auto Load = [](TAVM1& VM, const TValue& Into, const TValue& URL) -> TValue {
    // Nothing is queued without an object to load into and a URL; otherwise the loaded flag and
    // byte counts are reset before the load is queued.
    if (!Into.IsObject() || URL.IsUndefined()) return TValue(false);
    VM.Set(Into.Obj, "loaded", TValue(false));
    VM.Set(Into.Obj, "_bytesLoaded", TValue(0));
    VM.Set(Into.Obj, "_bytesTotal", TValue());
    VM.QueueLoad(Into, VM.ToString(URL), 1);
    return TValue(true);
  };
  Method(Proto, "load", [Load](TAVM1& VM, TValue This, TArgs& A) -> TValue { return Load(VM, This, Arg(A, 0)); });
  // Loads into the second argument; nothing is sent.
  Method(Proto, "sendAndLoad", [Load](TAVM1& VM, TValue, TArgs& A) -> TValue { return Load(VM, Arg(A, 1), Arg(A, 0)); });
  // Reports only whether a URL was given.
  Method(Proto, "send", [](TAVM1&, TValue, TArgs& A) -> TValue { return TValue(!A.empty()); });
  Method(Proto, "decode", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (This.IsObject() && !A.empty()) VM.DecodeVariables(This.Obj, VM.ToString(A[0]));
    return TValue();
  });
  Method(Proto, "toString", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (!This.IsObject()) return TValue("");
    std::vector<std::string> Keys = VM.Keys(This.Obj);
    std::string Out;
    // Keys and values are form-encoded, so the output can be read back by decode.
    for (const std::string& K : Keys) { // in for..in order
      std::string V = VM.ToString(VM.Get(This.Obj, K));
      if (!Out.empty()) Out += '&';
      Out += FormEncode(K) + "=" + FormEncode(V);
    }
    return TValue(Out);
  });
  Method(Proto, "getBytesLoaded", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    return This.IsObject() ? VM.Get(This.Obj, "_bytesLoaded") : TValue();
  });
  Method(Proto, "getBytesTotal", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    return This.IsObject() ? VM.Get(This.Obj, "_bytesTotal") : TValue();
  });
  Method(Proto, "addRequestHeader", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); });
  // The default onData decodes the text, marks the object loaded and calls onLoad with true. On
  // failure it calls onLoad with false and leaves loaded as it was. A script that replaces onData
  // gets the raw text instead.
  Method(Proto, "onData", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue();
    TValue Src = Arg(A, 0);
    TArgs L{TValue(!Src.IsUndefined())};
    if (!Src.IsUndefined()) {
      VM.DecodeVariables(This.Obj, VM.ToString(Src));
      VM.Set(This.Obj, "loaded", TValue(true));
    }
    VM.CallMethod(This, "onLoad", L);
    return TValue();
  });
  Method(Proto, "onLoad", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); });
}

} // namespace quire::avm1
