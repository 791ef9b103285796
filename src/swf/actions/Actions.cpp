#include "swf/actions/Actions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/Text.h"
#include "platform/XmlWriter.h"
#include "swf/core/XmlHelpers.h"

namespace quire {

namespace {

int64_t GetIntIn(const TXMLNode& N, const char* Name, int64_t Min, int64_t Max) {
  int64_t V = N.GetInt(Name);
  if (V < Min || V > Max)
    throw EConvertError(std::string("Attribute \"") + Name + "\": " + std::to_string(V) + " is outside " + std::to_string(Min) +
                        ".." + std::to_string(Max));
  return V;
}

int64_t TextToIntIn(std::string_view Text, const char* What, int64_t Min, int64_t Max) {
  int64_t V = StrToInt64(Text);
  if (V < Min || V > Max)
    throw EConvertError(std::string(What) + ": " + std::to_string(V) + " is outside " + std::to_string(Min) + ".." +
                        std::to_string(Max));
  return V;
}

// Strings as element text. XML reading turns a CR into LF, so a string holding CR or LF gets "sp" and
// has every CR and LF written as the texts "#$D" and "#$A". A string that also holds those texts
// literally would not read back; it goes into a "Hex" attribute instead.
void WriteTextValue(TXMLNode& N, const std::string& S) {
  if (S.find_first_of("\r\n") == std::string::npos) {
    if (!S.empty()) N.SetText(S);
    return;
  }
  if (S.find("#$A") != std::string::npos || S.find("#$D") != std::string::npos) {
    N.SetString("Hex", BinToHexText(reinterpret_cast<const uint8_t*>(S.data()), S.size()));
    return;
  }
  std::string T;
  T.reserve(S.size() + 8);
  for (char C : S) {
    if (C == '\r') T += "#$D";
    else if (C == '\n') T += "#$A";
    else T += C;
  }
  N.SetBool("sp", true);
  N.SetText(T);
}

// The string of N, whose text T is.
std::string ReadTextValue(const TXMLNode& N, std::string_view T) {
  // The usual element: no attribute but a leading type, so neither of the two looked up below.
  pugi::xml_attribute A = N.Raw().first_attribute();
  if (A && NameIs(A.name(), "Type")) A = A.next_attribute();
  if (!A) return std::string(T);
  if (const char* Hex = N.AttributeText("Hex")) {
    std::vector<uint8_t> B = HexTextToBin(Hex);
    return std::string(B.begin(), B.end());
  }
  if (!N.GetBool("sp", false)) return std::string(T);
  std::string R;
  R.reserve(T.size());
  for (size_t I = 0; I < T.size(); ++I) {
    if (T[I] == '#' && I + 2 < T.size() && T[I + 1] == '$' && (T[I + 2] == 'D' || T[I + 2] == 'A')) {
      R += T[I + 2] == 'D' ? '\r' : '\n';
      I += 2;
    } else {
      R += T[I];
    }
  }
  return R;
}

std::string ReadTextValue(const TXMLNode& N) {
  std::string Scratch;
  return ReadTextValue(N, N.TextView(Scratch));
}

// A child element with the attribute Attr (unless empty) and the text Text (unless its data is
// null; an empty one included), as AddChild, SetString and SetText give it; a streamed element is
// written at once. Every view ends where a C string ends (a NUL follows it).
// PlainText: the text holds nothing to escape (a number). The attribute value is a type name.
inline void AddTextChild(TXMLNode& Node, std::string_view Name, std::string_view Attr, std::string_view Value, std::string_view Text,
                         bool PlainText = false) {
  if (TXMLWriter* W = Node.Writer()) return W->AddTextChild(Node.WriterId(), Name, Attr, Value, Text, true, PlainText);
  TXMLNode C = Node.AddChild(Name.data());
  if (!Attr.empty()) C.SetString(Attr.data(), Value.data());
  if (Text.data()) C.SetText(Text.data());
}

// A string value as a DOM stores it (up to its first NUL), for a value without line breaks (those
// take another form); a null view for a value with a line break.
std::string_view SingleLineText(const std::string& S) {
  size_t CLen = S.size();
  for (size_t I = 0; I < S.size(); ++I) {
    const char C = S[I];
    if (static_cast<unsigned char>(C) > '\r') continue;
    if (C == '\r' || C == '\n') return {};
    if (C == 0 && CLen == S.size()) CLen = I;
  }
  return std::string_view(S.c_str(), CLen);
}

// Reads at most Count strings, stopping where the body ends.
void ReadStrings(TBitsEngine& BE, uint32_t Count, std::vector<std::string>& Out) {
  Out.clear();
  Out.reserve(static_cast<size_t>(std::min<int64_t>(Count, BE.BytesLeft()))); // each string takes a byte at least
  for (uint32_t I = 0; I < Count && BE.BytesLeft() > 0; ++I) Out.push_back(BE.ReadString());
}

uint16_t CountOf(size_t N, const char* What) {
  if (N > 0xFFFF) throw EFormatError(std::string(What) + ": " + std::to_string(N) + " entries do not fit a 16-bit count");
  return static_cast<uint16_t>(N);
}

} // namespace

// ---- simple operand actions ----

void TSWFActionGotoFrame::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionGotoFrame*>(&Source)) Frame = S->Frame;
}
void TSWFActionGotoFrame::ReadFromStream(TBitsEngine& BE) { Frame = BE.ReadWord(); }
void TSWFActionGotoFrame::WriteActionBody(TBitsEngine& BE) { BE.WriteWord(Frame); }
int64_t TSWFActionGotoFrame::BodySize() const { return 2; }
void TSWFActionGotoFrame::ReadFromXML(const TXMLNode& Node) { Frame = static_cast<uint16_t>(GetIntIn(Node, "Frame", 0, 0xFFFF)); }
void TSWFActionGotoFrame::WriteToXML(TXMLNode& Node) { Node.SetInt("Frame", Frame); }

void TSWFActionGetUrl::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionGetUrl*>(&Source)) Target = S->Target, URL = S->URL;
}
void TSWFActionGetUrl::ReadFromStream(TBitsEngine& BE) {
  URL = BE.ReadString();
  Target = BE.ReadString();
}
void TSWFActionGetUrl::WriteActionBody(TBitsEngine& BE) {
  BE.WriteString(URL, true, true);
  BE.WriteString(Target);
}
// Unknown without converting the URL, unless the code page is UTF-8 already.
int64_t TSWFActionGetUrl::BodySize() const {
  return SystemCodePageIsUTF8() ? static_cast<int64_t>(URL.size() + Target.size() + 2) : -1;
}
// The URL goes out converted to UTF-8: the same bytes only when the system code page is UTF-8.
bool TSWFActionGetUrl::ReadIsExact(const uint8_t*, uint16_t) const { return SystemCodePageIsUTF8(); }
void TSWFActionGetUrl::ReadFromXML(const TXMLNode& Node) {
  URL = Node.GetString("URL");
  Target = Node.GetString("Target");
}
void TSWFActionGetUrl::WriteToXML(TXMLNode& Node) {
  Node.SetString("URL", URL);
  Node.SetString("Target", Target);
}

void TSWFActionWaitForFrame::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionWaitForFrame*>(&Source)) Frame = S->Frame, SkipCount = S->SkipCount;
}
void TSWFActionWaitForFrame::ReadFromStream(TBitsEngine& BE) {
  Frame = BE.ReadWord();
  SkipCount = BE.ReadByte();
}
void TSWFActionWaitForFrame::WriteActionBody(TBitsEngine& BE) {
  BE.WriteWord(Frame);
  BE.WriteByte(SkipCount);
}
int64_t TSWFActionWaitForFrame::BodySize() const { return 3; }
void TSWFActionWaitForFrame::ReadFromXML(const TXMLNode& Node) {
  Frame = static_cast<uint16_t>(GetIntIn(Node, "Frame", 0, 0xFFFF));
  SkipCount = static_cast<uint8_t>(GetIntIn(Node, "SkipCount", 0, 0xFF));
}
void TSWFActionWaitForFrame::WriteToXML(TXMLNode& Node) {
  Node.SetInt("Frame", Frame);
  Node.SetInt("SkipCount", SkipCount);
}

void TSWFActionSetTarget::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionSetTarget*>(&Source)) TargetName = S->TargetName;
}
void TSWFActionSetTarget::ReadFromStream(TBitsEngine& BE) { TargetName = BE.ReadString(); }
void TSWFActionSetTarget::WriteActionBody(TBitsEngine& BE) { BE.WriteString(TargetName); }
int64_t TSWFActionSetTarget::BodySize() const { return static_cast<int64_t>(TargetName.size()) + 1; }
void TSWFActionSetTarget::ReadFromXML(const TXMLNode& Node) { TargetName = Node.GetString("TargetName"); }
void TSWFActionSetTarget::WriteToXML(TXMLNode& Node) { Node.SetString("TargetName", TargetName); }

void TSWFActionGoToLabel::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionGoToLabel*>(&Source)) Label = S->Label;
}
void TSWFActionGoToLabel::ReadFromStream(TBitsEngine& BE) { Label = BE.ReadString(); }
void TSWFActionGoToLabel::WriteActionBody(TBitsEngine& BE) { BE.WriteString(Label); }
int64_t TSWFActionGoToLabel::BodySize() const { return static_cast<int64_t>(Label.size()) + 1; }
void TSWFActionGoToLabel::ReadFromXML(const TXMLNode& Node) { Label = Node.GetString("Label"); }
void TSWFActionGoToLabel::WriteToXML(TXMLNode& Node) { Node.SetString("Label", Label); }

void TSWFActionStoreRegister::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionStoreRegister*>(&Source)) RegisterNumber = S->RegisterNumber;
}
void TSWFActionStoreRegister::ReadFromStream(TBitsEngine& BE) { RegisterNumber = BE.ReadByte(); }
void TSWFActionStoreRegister::WriteActionBody(TBitsEngine& BE) { BE.WriteByte(RegisterNumber); }
int64_t TSWFActionStoreRegister::BodySize() const { return 1; }
void TSWFActionStoreRegister::ReadFromXML(const TXMLNode& Node) {
  RegisterNumber = static_cast<uint8_t>(GetIntIn(Node, "RegisterNumber", 0, 0xFF));
}
void TSWFActionStoreRegister::WriteToXML(TXMLNode& Node) { Node.SetInt("RegisterNumber", RegisterNumber); }

void TSWFActionWaitForFrame2::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionWaitForFrame2*>(&Source)) SkipCount = S->SkipCount;
}
void TSWFActionWaitForFrame2::ReadFromStream(TBitsEngine& BE) { SkipCount = BE.ReadByte(); }
void TSWFActionWaitForFrame2::WriteActionBody(TBitsEngine& BE) { BE.WriteByte(SkipCount); }
int64_t TSWFActionWaitForFrame2::BodySize() const { return 1; }
void TSWFActionWaitForFrame2::ReadFromXML(const TXMLNode& Node) {
  SkipCount = Node.HasAttribute("SkipCount") ? static_cast<uint8_t>(GetIntIn(Node, "SkipCount", 0, 0xFF)) : 0;
}
void TSWFActionWaitForFrame2::WriteToXML(TXMLNode& Node) { Node.SetInt("SkipCount", SkipCount); }

void TSWFActionGetURL2::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionGetURL2*>(&Source)) {
    LoadTargetFlag = S->LoadTargetFlag;
    LoadVariablesFlag = S->LoadVariablesFlag;
    SendVarsMethod = S->SendVarsMethod;
  }
}
void TSWFActionGetURL2::ReadFromStream(TBitsEngine& BE) {
  uint8_t B = BE.ReadByte();
  LoadVariablesFlag = B & 0x80;
  LoadTargetFlag = B & 0x40;
  SendVarsMethod = B & 3;
}
void TSWFActionGetURL2::WriteActionBody(TBitsEngine& BE) {
  BE.WriteByte(static_cast<uint8_t>((LoadVariablesFlag ? 0x80 : 0) | (LoadTargetFlag ? 0x40 : 0) | (SendVarsMethod & 3)));
}
int64_t TSWFActionGetURL2::BodySize() const { return 1; }
bool TSWFActionGetURL2::ReadIsExact(const uint8_t* Body, uint16_t) const { return (Body[0] & 0x3C) == 0; } // reserved bits clear
void TSWFActionGetURL2::ReadFromXML(const TXMLNode& Node) {
  std::string M = Node.GetString("Method", "");
  if (M.empty()) SendVarsMethod = 0;
  else if (SameText(M, "GET")) SendVarsMethod = 1;
  else if (SameText(M, "POST")) SendVarsMethod = 2;
  else SendVarsMethod = static_cast<uint8_t>(TextToIntIn(M, "Attribute \"Method\"", 0, 3));
  LoadTargetFlag = Node.GetBool("LoadTargetFlag");
  LoadVariablesFlag = Node.GetBool("LoadVariablesFlag");
}
void TSWFActionGetURL2::WriteToXML(TXMLNode& Node) {
  static const char* const Names[4] = {"", "GET", "POST", "3"};
  Node.SetString("Method", Names[SendVarsMethod & 3]);
  Node.SetBool("LoadTargetFlag", LoadTargetFlag);
  Node.SetBool("LoadVariablesFlag", LoadVariablesFlag);
}

void TSWFActionGotoFrame2::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionGotoFrame2*>(&Source)) {
    PlayFlag = S->PlayFlag;
    SceneBiasFlag = S->SceneBiasFlag;
    if (S->SceneBiasFlag) SceneBias = S->SceneBias;
  }
}
void TSWFActionGotoFrame2::ReadFromStream(TBitsEngine& BE) {
  uint8_t B = BE.ReadByte();
  PlayFlag = B & 1;
  SceneBiasFlag = B & 2;
  if (SceneBiasFlag) SceneBias = BE.ReadWord();
}
void TSWFActionGotoFrame2::WriteActionBody(TBitsEngine& BE) {
  BE.WriteByte(static_cast<uint8_t>((SceneBiasFlag ? 2 : 0) | (PlayFlag ? 1 : 0)));
  if (SceneBiasFlag) BE.WriteWord(SceneBias);
}
int64_t TSWFActionGotoFrame2::BodySize() const { return SceneBiasFlag ? 3 : 1; }
bool TSWFActionGotoFrame2::ReadIsExact(const uint8_t* Body, uint16_t) const { return (Body[0] & 0xFC) == 0; }
void TSWFActionGotoFrame2::ReadFromXML(const TXMLNode& Node) {
  PlayFlag = Node.GetBool("PlayFlag");
  SceneBiasFlag = Node.HasAttribute("SceneBias");
  if (SceneBiasFlag) SceneBias = static_cast<uint16_t>(GetIntIn(Node, "SceneBias", 0, 0xFFFF));
}
void TSWFActionGotoFrame2::WriteToXML(TXMLNode& Node) {
  Node.SetBool("PlayFlag", PlayFlag);
  if (SceneBiasFlag) Node.SetInt("SceneBias", SceneBias);
}

// ---- branch actions ----

namespace {
std::string LabelOf(const TSWFBranch& B, size_t I) {
  const TSWFOffsetMarker* M = B.Marker(I);
  return M ? M->Label : std::string();
}
// Whether WriteTargetField writes target I through its marker: an offset only a write gives.
bool ComputedTarget(const TSWFBranch& B, size_t I) {
  const TSWFOffsetMarker* M = B.Marker(I);
  return !B.StaticOffset && M && M->ComputeOffset;
}
// The bytes of a string written with its terminator.
int64_t StringSize(const std::string& S) { return static_cast<int64_t>(S.size()) + 1; }
} // namespace

void TSWFActionJump::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionJump*>(&Source)) {
    SetOffset(S->BranchOffset);
    StaticOffset = S->StaticOffset;
  }
}
void TSWFActionJump::ReadFromStream(TBitsEngine& BE) { SetOffset(static_cast<int16_t>(BE.ReadWord())); }
void TSWFActionJump::WriteToStream(TBitsEngine& BE) {
  StartPosition = BE.Stream->Position();
  TSWFAction::WriteToStream(BE);
}
void TSWFActionJump::WriteActionBody(TBitsEngine& BE) { WriteTargetField(BE, 0, true); }
int64_t TSWFActionJump::BodySize() const { return ComputedTarget(*this, 0) ? -1 : 2; }
void TSWFActionJump::ReadFromXML(const TXMLNode& Node) {
  std::string L = Node.GetString("Label", "");
  if (!L.empty()) GetMarker()->Label = L;
  ReadNumbersFromXML(Node);
}
void TSWFActionJump::WriteToXML(TXMLNode& Node) { Node.SetString("Label", LabelOf(*this, 0)); }

void TSWFActionWith::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionWith*>(&Source)) {
    Size = S->Size;
    StaticOffset = S->StaticOffset;
  }
}
void TSWFActionWith::ReadFromStream(TBitsEngine& BE) { SetOffset(BE.ReadWord()); }
void TSWFActionWith::WriteToStream(TBitsEngine& BE) {
  StartPosition = BE.Stream->Position();
  TSWFAction::WriteToStream(BE);
}
void TSWFActionWith::WriteActionBody(TBitsEngine& BE) { WriteTargetField(BE, 0, false); }
int64_t TSWFActionWith::BodySize() const { return ComputedTarget(*this, 0) ? -1 : 2; }
void TSWFActionWith::ReadFromXML(const TXMLNode& Node) {
  TSWFOffsetMarker* M = GetMarker();
  M->Label = Node.GetString("Label", "");
  M->JumpBack = false; // sizes count forward
  ReadNumbersFromXML(Node);
}
void TSWFActionWith::WriteToXML(TXMLNode& Node) { Node.SetString("Label", LabelOf(*this, 0)); }

void TSWFActionDefineFunction::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionDefineFunction*>(&Source)) {
    FunctionName = S->FunctionName;
    Params = S->Params;
    CodeSize = S->CodeSize;
    StaticOffset = S->StaticOffset;
  }
}
void TSWFActionDefineFunction::ReadFromStream(TBitsEngine& BE) {
  FunctionName = BE.ReadString();
  uint16_t N = BE.ReadWord();
  ReadStrings(BE, N, Params);
  SetOffset(BE.ReadWord());
}
void TSWFActionDefineFunction::WriteToStream(TBitsEngine& BE) {
  StartPosition = BE.Stream->Position();
  TSWFAction::WriteToStream(BE);
}
void TSWFActionDefineFunction::WriteActionBody(TBitsEngine& BE) {
  BE.WriteString(FunctionName);
  BE.WriteWord(CountOf(Params.size(), "DefineFunction parameters"));
  for (const std::string& P : Params) BE.WriteString(P);
  WriteTargetField(BE, 0, false);
}
int64_t TSWFActionDefineFunction::BodySize() const {
  if (ComputedTarget(*this, 0)) return -1;
  int64_t N = StringSize(FunctionName) + 4;
  for (const std::string& P : Params) N += StringSize(P);
  return N;
}
void TSWFActionDefineFunction::ReadFromXML(const TXMLNode& Node) {
  FunctionName = Node.GetString("Name");
  TSWFOffsetMarker* M = GetMarker();
  M->Label = Node.GetString("Label", "");
  M->JumpBack = false; // sizes count forward
  Params.clear();
  for (const TXMLNode& C : Node.Elements()) Params.push_back(ReadTextValue(C));
  ReadNumbersFromXML(Node);
}
void TSWFActionDefineFunction::WriteToXML(TXMLNode& Node) {
  Node.SetString("Name", FunctionName);
  Node.SetString("Label", LabelOf(*this, 0));
  for (const std::string& P : Params) {
    TXMLNode V = Node.AddChild("Variable");
    WriteTextValue(V, P);
  }
}

void TSWFActionDefineFunction2::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionDefineFunction2*>(&Source)) {
    FunctionName = S->FunctionName;
    Parameters = S->Parameters;
    RegisterCount = S->RegisterCount;
    PreloadArguments = S->PreloadArguments, PreloadGlobal = S->PreloadGlobal, PreloadParent = S->PreloadParent;
    PreloadRoot = S->PreloadRoot, PreloadSuper = S->PreloadSuper, PreloadThis = S->PreloadThis;
    SuppressArguments = S->SuppressArguments, SuppressSuper = S->SuppressSuper, SuppressThis = S->SuppressThis;
    CodeSize = S->CodeSize;
    StaticOffset = S->StaticOffset;
  }
}
void TSWFActionDefineFunction2::ReadFromStream(TBitsEngine& BE) {
  FunctionName = BE.ReadString();
  uint16_t N = BE.ReadWord();
  RegisterCount = BE.ReadByte();
  uint8_t F = BE.ReadByte();
  PreloadParent = F & 0x80, PreloadRoot = F & 0x40, SuppressSuper = F & 0x20, PreloadSuper = F & 0x10;
  SuppressArguments = F & 0x08, PreloadArguments = F & 0x04, SuppressThis = F & 0x02, PreloadThis = F & 0x01;
  PreloadGlobal = BE.ReadByte() & 1;
  Parameters.clear();
  for (uint32_t I = 0; I < N && BE.BytesLeft() > 0; ++I) {
    TSWFFunctionParameter P;
    P.Register = BE.ReadByte();
    P.Name = BE.ReadString();
    Parameters.push_back(std::move(P));
  }
  SetOffset(BE.ReadWord());
}
void TSWFActionDefineFunction2::WriteToStream(TBitsEngine& BE) {
  StartPosition = BE.Stream->Position();
  TSWFAction::WriteToStream(BE);
}
void TSWFActionDefineFunction2::WriteActionBody(TBitsEngine& BE) {
  BE.WriteString(FunctionName);
  BE.WriteWord(CountOf(Parameters.size(), "DefineFunction2 parameters"));
  BE.WriteByte(RegisterCount);
  BE.WriteByte(static_cast<uint8_t>((PreloadParent ? 0x80 : 0) | (PreloadRoot ? 0x40 : 0) | (SuppressSuper ? 0x20 : 0) |
                                    (PreloadSuper ? 0x10 : 0) | (SuppressArguments ? 0x08 : 0) |
                                    (PreloadArguments ? 0x04 : 0) | (SuppressThis ? 0x02 : 0) | (PreloadThis ? 0x01 : 0)));
  BE.WriteByte(PreloadGlobal ? 1 : 0);
  for (const TSWFFunctionParameter& P : Parameters) {
    BE.WriteByte(P.Register);
    BE.WriteString(P.Name);
  }
  WriteTargetField(BE, 0, false);
}
int64_t TSWFActionDefineFunction2::BodySize() const {
  if (ComputedTarget(*this, 0)) return -1;
  int64_t N = StringSize(FunctionName) + 7;
  for (const TSWFFunctionParameter& P : Parameters) N += 1 + StringSize(P.Name);
  return N;
}
// The third flag byte (after the name, NumParams, RegisterCount and the first flag byte) keeps only
// PreloadGlobal.
bool TSWFActionDefineFunction2::ReadIsExact(const uint8_t* Body, uint16_t) const {
  return (Body[FunctionName.size() + 5] & 0xFE) == 0;
}

namespace {
struct TFlagName {
  bool TSWFActionDefineFunction2::*Field;
  const char* Name;
};
const TFlagName Function2Flags[] = {
    {&TSWFActionDefineFunction2::PreloadParent, "PreloadParent"},
    {&TSWFActionDefineFunction2::PreloadRoot, "PreloadRoot"},
    {&TSWFActionDefineFunction2::SuppressSuper, "SuppressSuper"},
    {&TSWFActionDefineFunction2::PreloadSuper, "PreloadSuper"},
    {&TSWFActionDefineFunction2::SuppressArguments, "SuppressArguments"},
    {&TSWFActionDefineFunction2::PreloadArguments, "PreloadArguments"},
    {&TSWFActionDefineFunction2::SuppressThis, "SuppressThis"},
    {&TSWFActionDefineFunction2::PreloadThis, "PreloadThis"},
    {&TSWFActionDefineFunction2::PreloadGlobal, "PreloadGlobal"},
};
constexpr size_t Function2FlagCount = sizeof(Function2Flags) / sizeof(Function2Flags[0]);

// The flags as written: each attribute named like a flag holds "true" or "false", and names it once.
// Read in one walk over the attributes rather than a lookup per flag (most are absent: each lookup
// would search the whole element); false, changing nothing, for anything else.
bool PlainFunction2Flags(const TXMLNode& Node, TSWFActionDefineFunction2& F) {
  bool V[Function2FlagCount] = {};
  unsigned Seen = 0;
  for (pugi::xml_attribute A = Node.Raw().first_attribute(); !A.empty(); A = A.next_attribute()) {
    const char* const Name = A.name();
    for (size_t K = 0; K < Function2FlagCount; ++K) {
      if (!SameAttrName(Name, Function2Flags[K].Name)) continue;
      if (Seen & 1u << K) return false;
      Seen |= 1u << K;
      const char* T = A.value();
      if (NameIs(T, "true")) V[K] = true;
      else if (!NameIs(T, "false")) return false;
      break;
    }
  }
  for (size_t K = 0; K < Function2FlagCount; ++K) F.*Function2Flags[K].Field = V[K];
  return true;
}
} // namespace

void TSWFActionDefineFunction2::ReadFromXML(const TXMLNode& Node) {
  FunctionName = Node.GetString("Name");
  RegisterCount = static_cast<uint8_t>(GetIntIn(Node, "RegisterCount", 0, 0xFF));
  TSWFOffsetMarker* M = GetMarker();
  M->Label = Node.GetString("Label", "");
  M->JumpBack = false; // sizes count forward
  if (!PlainFunction2Flags(Node, *this))
    for (const TFlagName& F : Function2Flags) this->*F.Field = Node.GetBool(F.Name, false);
  Parameters.clear();
  for (const TXMLNode& C : Node.Elements()) {
    TSWFFunctionParameter P;
    P.Register = static_cast<uint8_t>(GetIntIn(C, "Register", 0, 0xFF));
    P.Name = ReadTextValue(C);
    Parameters.push_back(std::move(P));
  }
  ReadNumbersFromXML(Node);
}
void TSWFActionDefineFunction2::WriteToXML(TXMLNode& Node) {
  Node.SetString("Name", FunctionName);
  Node.SetInt("RegisterCount", RegisterCount);
  Node.SetString("Label", LabelOf(*this, 0));
  for (const TFlagName& F : Function2Flags)
    if (this->*F.Field) Node.SetBool(F.Name, true);
  for (const TSWFFunctionParameter& P : Parameters) {
    TXMLNode V = Node.AddChild("Variable");
    V.SetInt("Register", P.Register);
    WriteTextValue(V, P.Name);
  }
}

// ---- Try ----

void TSWFActionTry::SetTargetNumber(size_t I, int64_t Value) {
  uint16_t V = static_cast<uint16_t>(Value);
  if (I == 0) SetTrySize(V);
  else if (I == 1) SetCatchSize(V);
  else SetFinallySize(V);
}

int64_t TSWFActionTry::TargetOffset(size_t I) const {
  if (I == 0) return TrySize;
  if (I == 1) return TrySize + CatchSize;
  return TrySize + (CatchBlockFlag ? CatchSize : 0) + FinallySize;
}

const char* TSWFActionTry::LabelAttribute(size_t I) const {
  return I == 0 ? "TryLabel" : I == 1 ? "CatchLabel" : "FinallyLabel";
}
const char* TSWFActionTry::NumberAttribute(size_t I) const {
  return I == 0 ? "TrySize" : I == 1 ? "CatchSize" : "FinallySize";
}

void TSWFActionTry::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionTry*>(&Source)) {
    CatchName = S->CatchName;
    CatchBlockFlag = S->CatchBlockFlag;
    CatchInRegisterFlag = S->CatchInRegisterFlag;
    CatchRegister = S->CatchRegister;
    FinallyBlockFlag = S->FinallyBlockFlag;
    TrySize = S->TrySize, CatchSize = S->CatchSize, FinallySize = S->FinallySize;
    StaticOffset = S->StaticOffset;
  }
}

void TSWFActionTry::ReadFromStream(TBitsEngine& BE) {
  uint8_t F = BE.ReadByte();
  CatchInRegisterFlag = F & 4;
  FinallyBlockFlag = F & 2;
  CatchBlockFlag = F & 1;
  SetTrySize(BE.ReadWord());
  SetCatchSize(BE.ReadWord());
  SetFinallySize(BE.ReadWord());
  if (CatchInRegisterFlag) CatchRegister = BE.ReadByte();
  else CatchName = BE.ReadString();
}

void TSWFActionTry::WriteToStream(TBitsEngine& BE) {
  StartPosition = BE.Stream->Position();
  FPatch = StaticOffset ? nullptr : std::make_shared<TSWFTryOffsetMarker::TPatch>();
  TSWFAction::WriteToStream(BE);
  if (FPatch) FPatch->RecordEnd = BE.Stream->Position();
  FPatch.reset(); // the markers hold it until they are written
}

void TSWFActionTry::WriteActionBody(TBitsEngine& BE) {
  BE.WriteByte(static_cast<uint8_t>((CatchInRegisterFlag ? 4 : 0) | (FinallyBlockFlag ? 2 : 0) | (CatchBlockFlag ? 1 : 0)));
  for (int B = 0; B < 3; ++B) {
    uint16_t Number = static_cast<uint16_t>(TargetNumber(B));
    if (StaticOffset || !FPatch) {
      BE.WriteWord(Number);
      continue;
    }
    if (!HasTarget(B)) {
      BE.WriteWord(0);
      continue;
    }
    FPatch->Present[B] = true;
    auto* M = dynamic_cast<TSWFTryOffsetMarker*>(Marker(B));
    if (M && M->ComputeOffset && !(M->JumpBack && !M->Placed)) {
      if (M->JumpBack) throw EFormatError("Try: the end of its " + std::string(B == 0 ? "try" : B == 1 ? "catch" : "finally") +
                                          " block (\"" + M->Label + "\") stands before the Try");
      int64_t Field = BodyOrigin + BE.Stream->Position();
      FPatch->Patched[B] = true;
      FPatch->FieldPos[B] = Field;
      M->Expect(FPatch, B, Field);
      BE.WriteWord(0);
    } else if (M && M->ComputeOffset) { // a marker that stands in no list: the block stays empty
      BE.WriteWord(0);
    } else {
      FPatch->Stored[B] = Number;
      BE.WriteWord(Number);
    }
  }
  if (CatchInRegisterFlag) BE.WriteByte(CatchRegister);
  else BE.WriteString(CatchName);
}
// Sizes that come from markers are known only by writing.
int64_t TSWFActionTry::BodySize() const {
  if (!StaticOffset) return -1;
  return 7 + (CatchInRegisterFlag ? 1 : StringSize(CatchName));
}

bool TSWFActionTry::ReadIsExact(const uint8_t* Body, uint16_t) const { return (Body[0] & 0xF8) == 0; }

void TSWFActionTry::ReadFromXML(const TXMLNode& Node) {
  CatchName.clear();
  CatchRegister = 0;
  CatchInRegisterFlag = false;
  if (Node.HasAttribute("Catch")) {
    std::string C = Node.GetString("Catch");
    int64_t R;
    bool InRegister = Node.HasAttribute("CatchInRegister") ? Node.GetBool("CatchInRegister")
                                                           : TryStrToInt64(C, R) && R >= 0 && R <= 0xFF;
    if (InRegister) {
      CatchInRegisterFlag = true;
      CatchRegister = static_cast<uint8_t>(TextToIntIn(C, "Attribute \"Catch\"", 0, 0xFF));
    } else {
      CatchName = C;
    }
  }
  GetTryMarker()->Label = Node.GetString("TryLabel", "");
  CatchBlockFlag = Node.HasAttribute("CatchLabel");
  if (CatchBlockFlag) GetCatchMarker()->Label = Node.GetString("CatchLabel");
  FinallyBlockFlag = Node.HasAttribute("FinallyLabel");
  if (FinallyBlockFlag) GetFinallyMarker()->Label = Node.GetString("FinallyLabel");
  ReadNumbersFromXML(Node);
}

void TSWFActionTry::WriteToXML(TXMLNode& Node) {
  if (CatchInRegisterFlag) {
    Node.SetInt("Catch", CatchRegister);
  } else {
    Node.SetString("Catch", CatchName);
    int64_t R;
    if (TryStrToInt64(CatchName, R)) Node.SetBool("CatchInRegister", false); // a name that reads as a number
  }
  Node.SetString("TryLabel", LabelOf(*this, 0));
  if (CatchBlockFlag) Node.SetString("CatchLabel", LabelOf(*this, 1));
  if (FinallyBlockFlag) Node.SetString("FinallyLabel", LabelOf(*this, 2));
}

// ---- ConstantPool ----

void TSWFActionConstantPool::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionConstantPool*>(&Source)) ConstantPool = S->ConstantPool;
}
void TSWFActionConstantPool::ReadFromStream(TBitsEngine& BE) {
  uint16_t N = BE.ReadWord();
  ReadStrings(BE, N, ConstantPool);
}
void TSWFActionConstantPool::WriteActionBody(TBitsEngine& BE) {
  const uint16_t Count = CountOf(ConstantPool.size(), "ConstantPool");
  // The whole body at once after the data of a memory stream when there is room.
  if (TMemoryStream* Out = BE.BitCount == 0 ? BE.Stream->AsMemoryStream() : nullptr) {
    size_t Room = 2;
    for (const std::string& S : ConstantPool) Room += S.size() + 1;
    if (uint8_t* D = Out->AppendRoom(static_cast<int64_t>(Room))) {
      D[0] = static_cast<uint8_t>(Count), D[1] = static_cast<uint8_t>(Count >> 8);
      uint8_t* P = D + 2;
      for (const std::string& S : ConstantPool) {
        std::memcpy(P, S.data(), S.size());
        P[S.size()] = 0;
        P += S.size() + 1;
      }
      Out->CommitWrite(static_cast<int64_t>(Room));
      return;
    }
  }
  BE.WriteWord(Count);
  for (const std::string& S : ConstantPool) BE.WriteString(S);
}
int64_t TSWFActionConstantPool::BodySize() const {
  int64_t N = 2;
  for (const std::string& S : ConstantPool) N += StringSize(S);
  return N;
}
// Every counted string was there (a body that ends early gives fewer, and the count follows them).
bool TSWFActionConstantPool::ReadIsExact(const uint8_t* Body, uint16_t) const {
  return ConstantPool.size() == static_cast<size_t>(Body[0] | (Body[1] << 8));
}
void TSWFActionConstantPool::ReadFromXML(const TXMLNode& Node) {
  ConstantPool.clear();
  for (const TXMLNode& C : Node.Elements()) ConstantPool.push_back(ReadTextValue(C));
}
void TSWFActionConstantPool::WriteToXML(TXMLNode& Node) {
  for (const std::string& S : ConstantPool) {
    if (const std::string_view T = SingleLineText(S); T.data()) { // as WriteTextValue writes it, at once
      AddTextChild(Node, "Variable", {}, {}, S.empty() ? std::string_view() : T);
      continue;
    }
    TXMLNode V = Node.AddChild("Variable");
    WriteTextValue(V, S);
  }
}

// ---- Push ----

const char* const PushTypeNames[11] = {"str", "float", "null", "undef", "reg", "bool", "double", "int", "const8", "const16", "def"};

namespace {

int64_t VariantToInt(const TPushVariant& V) {
  struct {
    int64_t operator()(std::monostate) const { return 0; }
    int64_t operator()(TPushNull) const { return 0; }
    int64_t operator()(bool B) const { return B ? 1 : 0; }
    int64_t operator()(int64_t I) const { return I; }
    int64_t operator()(float F) const { return (*this)(static_cast<double>(F)); }
    int64_t operator()(double D) const {
      if (std::isnan(D)) return 0;
      D = std::nearbyint(D);
      if (D <= -9.2e18) return std::numeric_limits<int64_t>::min();
      if (D >= 9.2e18) return std::numeric_limits<int64_t>::max();
      return static_cast<int64_t>(D);
    }
    int64_t operator()(const std::string& S) const {
      int64_t I;
      return TryStrToInt64(S, I) ? I : (*this)(StrToFloat(S));
    }
  } Visitor;
  return std::visit(Visitor, V);
}

double VariantToDouble(const TPushVariant& V) {
  struct {
    double operator()(std::monostate) const { return 0; }
    double operator()(TPushNull) const { return 0; }
    double operator()(bool B) const { return B ? 1 : 0; }
    double operator()(int64_t I) const { return static_cast<double>(I); }
    double operator()(float F) const { return F; }
    double operator()(double D) const { return D; }
    double operator()(const std::string& S) const { return StrToFloat(S); }
  } Visitor;
  return std::visit(Visitor, V);
}

std::string VariantToString(const TPushVariant& V) {
  struct {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(TPushNull) const { return "null"; }
    std::string operator()(bool B) const { return BoolToStr(B); }
    std::string operator()(int64_t I) const { return std::to_string(I); }
    std::string operator()(float F) const { return FloatToStr(F); }
    std::string operator()(double D) const { return FloatToStr(D); }
    std::string operator()(const std::string& S) const { return S; }
  } Visitor;
  return std::visit(Visitor, V);
}

// VariantToInt, without the visit for the usual integer.
inline int64_t IntOf(const TPushVariant& V) {
  const int64_t* I = std::get_if<int64_t>(&V);
  return I ? *I : VariantToInt(V);
}

int PushTypeByName(std::string_view Name) {
  static const std::array<size_t, 11> Lengths = [] {
    std::array<size_t, 11> L{};
    for (size_t I = 0; I < L.size(); ++I) L[I] = std::strlen(PushTypeNames[I]);
    return L;
  }();
  for (int I = 0; I < 11; ++I) // the spelling as written first
    if (Lengths[static_cast<size_t>(I)] == Name.size() && PushTypeNames[I][0] == Name[0] && Name == PushTypeNames[I]) return I;
  for (int I = 0; I < 11; ++I)
    if (Lengths[static_cast<size_t>(I)] == Name.size() && SameText(PushTypeNames[I], Name)) return I;
  return -1;
}

// An integer as text, as std::to_string writes it, without the string.
struct TIntText {
  char Buf[24];
  size_t Len;
  explicit TIntText(int64_t V) {
    char* End = std::to_chars(Buf, Buf + sizeof Buf - 1, V).ptr;
    *End = 0;
    Len = static_cast<size_t>(End - Buf);
  }
  std::string_view View() const { return std::string_view(Buf, Len); }
};

// A float or double as FloatToStr writes it, without the string.
struct TFloatText {
  char Buf[40];
  size_t Len;
  template <class T> explicit TFloatText(T V) {
    char* End = std::to_chars(Buf, Buf + sizeof Buf - 1, V).ptr;
    *End = 0;
    Len = static_cast<size_t>(End - Buf);
  }
  std::string_view View() const { return std::string_view(Buf, Len); }
};

// The type names with their lengths.
constexpr std::string_view PushTypeViews[11] = {"str", "float", "null", "undef", "reg", "bool", "double", "int", "const8", "const16", "def"};

} // namespace

namespace {
// SetValue, taking the value over.
void TakeValue(TPushValueInfo& Info, TPushVariant&& Value) {
  Info.Value = std::move(Value);
  switch (Info.Value.index()) {
  case 0: Info.ValueType = pvUndefined, Info.Value = std::string("undefined"); break;
  case 1: Info.ValueType = pvNull, Info.Value = std::string("null"); break;
  case 2: Info.ValueType = pvBoolean; break;
  case 3: Info.ValueType = pvInteger; break;
  case 4: Info.ValueType = pvFloat; break;
  case 5: Info.ValueType = pvDouble; break;
  default: {
    std::string& S = std::get<std::string>(Info.Value);
    if (S == "FlashVar_undefined") Info.ValueType = pvUndefined, S = "undefined";
    else if (S == "FlashVar_null") Info.ValueType = pvNull, S = "null";
    else Info.ValueType = pvString;
  }
  }
}
} // namespace

size_t TSWFActionPush::AddValue(const TPushVariant& Value) {
  Values.emplace_back();
  SetValue(Values.back(), Value);
  return Values.size() - 1;
}

void TSWFActionPush::SetValue(TPushValueInfo& Info, const TPushVariant& Value) { TakeValue(Info, TPushVariant(Value)); }

void TSWFActionPush::SetValueType(TPushValueInfo& Info, uint8_t Type) {
  if (Type != pvDefault) Info.ValueType = Type;
}

uint8_t TSWFActionPush::MinVersion() const {
  for (const TPushValueInfo& V : Values)
    if (V.ValueType != pvString && V.ValueType != pvFloat) return 5;
  return 4;
}

void TSWFActionPush::Assign(const TBasedSWFObject& Source) {
  TSWFAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFActionPush*>(&Source)) {
    Values.clear();
    for (const TPushValueInfo& V : S->Values) SetValueType(Values[AddValue(V.Value)], V.ValueType);
  }
}

namespace {
// The number of values in a Push body (a value cut short by the end counts), to size the list once.
size_t CountPushValues(const uint8_t* P, size_t N) {
  size_t Count = 0, I = 0;
  while (I < N) {
    uint8_t T = P[I++];
    ++Count;
    switch (T) {
    case pvString: {
      const void* Z = std::memchr(P + I, 0, N - I);
      if (!Z) return Count;
      I = static_cast<size_t>(static_cast<const uint8_t*>(Z) - P) + 1;
      break;
    }
    case pvFloat: case pvInteger: I += 4; break;
    case pvDouble: I += 8; break;
    case pvConstant16: I += 2; break;
    case pvRegister: case pvBoolean: case pvConstant8: I += 1; break;
    case pvNull: case pvUndefined: break;
    default: return Count;
    }
  }
  return Count;
}

// A value read that would not write back its own bytes: a string taken for a renamed one (see
// ReadIsExact), or a signalling NaN single (it comes back quieted through the double it is written from).
inline bool InexactString(const std::string& S) {
  return (S.size() == 4 && std::memcmp(S.data(), "null", 4) == 0) || (S.size() == 9 && std::memcmp(S.data(), "undefined", 9) == 0);
}
// The stored names of null and undefined become those values' texts.
inline void RenameFlashVar(std::string& S) {
  if (S.size() == 18 && std::memcmp(S.data(), "FlashVar_undefined", 18) == 0) S = "undefined";
  else if (S.size() == 13 && std::memcmp(S.data(), "FlashVar_null", 13) == 0) S = "null";
}
inline bool InexactSingle(uint32_t B) {
  return (B & 0x7F800000u) == 0x7F800000u && (B & 0x007FFFFFu) != 0 && (B & 0x00400000u) == 0;
}

// The values of a body of N bytes at P that holds them all, in place; false (leaving some values
// behind) at a value that would run past the end or an unknown type. Exact is cleared by a value
// that would not write back its own bytes.
bool ReadPushValuesInPlace(const uint8_t* P, size_t N, decltype(TSWFActionPush::Values)& Values, bool& Exact) {
  // Most bodies hold one value of a fixed size: then there is nothing to count.
  static constexpr int8_t FixedSize[10] = {-1, 4, 0, 0, 1, 1, 8, 4, 1, 2};
  const bool One = N > 0 && P[0] < 10 && FixedSize[P[0]] >= 0 && N == 1 + static_cast<size_t>(FixedSize[P[0]]);
  Values.reserve(One ? 1 : CountPushValues(P, N));
  size_t C = 0;
  auto Word = [P](size_t At) { return static_cast<uint32_t>(P[At] | (P[At + 1] << 8)); };
  auto DWord = [P](size_t At) {
    return P[At] | (P[At + 1] << 8) | (P[At + 2] << 16) | (static_cast<uint32_t>(P[At + 3]) << 24);
  };
  // Each value built in place in its list entry.
  constexpr auto Str = std::in_place_index<6>;
  constexpr auto Int = std::in_place_index<3>;
  while (C < N) {
    uint8_t T = P[C++];
    size_t Left = N - C;
    switch (T) {
    case pvString: {
      const void* Z = std::memchr(P + C, 0, Left);
      if (!Z) return false;
      size_t Len = static_cast<size_t>(static_cast<const uint8_t*>(Z) - (P + C));
      std::string& S = std::get<6>(Values.emplace_back(Str, T, reinterpret_cast<const char*>(P + C), Len).Value);
      C += Len + 1;
      RenameFlashVar(S);
      if (InexactString(S)) Exact = false;
      break;
    }
    case pvFloat:
      if (Left < 4) return false;
      if (InexactSingle(DWord(C))) Exact = false;
      Values.emplace_back(std::in_place_index<4>, T, std::bit_cast<float>(DWord(C))), C += 4;
      break;
    case pvNull: Values.emplace_back(Str, T, "null", 4); break;
    case pvUndefined: Values.emplace_back(Str, T, "undefined", 9); break;
    case pvDouble:
      if (Left < 8) return false;
      Values.emplace_back(std::in_place_index<5>, T, std::bit_cast<double>((static_cast<uint64_t>(DWord(C)) << 32) | DWord(C + 4))), C += 8;
      break;
    case pvInteger:
      if (Left < 4) return false;
      Values.emplace_back(Int, T, static_cast<int64_t>(static_cast<int32_t>(DWord(C)))), C += 4;
      break;
    case pvConstant16:
      if (Left < 2) return false;
      Values.emplace_back(Int, T, static_cast<int64_t>(Word(C))), C += 2;
      break;
    case pvRegister:
    case pvBoolean:
    case pvConstant8:
      if (Left < 1) return false;
      Values.emplace_back(Int, T, static_cast<int64_t>(P[C])), C += 1;
      break;
    default: return false;
    }
  }
  return true;
}
} // namespace

void TSWFActionPush::ReadFromStream(TBitsEngine& BE) {
  Values.clear();
  // A body that holds its values exactly is read in place; any other through the engine below,
  // which also reports the damage.
  TMemoryStream* M = BE.Stream->AsMemoryStream();
  if (M && BE.BitCount == 0 && M->Remaining() >= ActionLength) {
    FReadExact = true;
    if (ReadPushValuesInPlace(M->Memory() + M->Position(), ActionLength, Values, FReadExact)) {
      M->Seek(ActionLength, TSeekOrigin::soCurrent);
      return;
    }
    Values.clear();
  }
  if (M && M->Remaining() > 0 && BE.BitCount == 0)
    Values.reserve(CountPushValues(M->Memory() + M->Position(), static_cast<size_t>(std::min<int64_t>(ActionLength, M->Remaining()))));
  FReadExact = true;
  uint32_t C = 0;
  while (C < ActionLength) {
    uint8_t T = BE.ReadByte();
    // Each value as AddValue and SetValueType would store it, built in place.
    TPushValueInfo& I = Values.emplace_back();
    I.ValueType = T;
    switch (T) {
    case pvString: {
      std::string& S = I.Value.emplace<std::string>(BE.ReadString());
      C += static_cast<uint32_t>(S.size()) + 2;
      RenameFlashVar(S);
      if (InexactString(S)) FReadExact = false;
      break;
    }
    case pvFloat: {
      const uint32_t B = BE.ReadDWord();
      if (InexactSingle(B)) FReadExact = false;
      I.Value = std::bit_cast<float>(B), C += 5;
      break;
    }
    case pvNull: I.Value = std::string("null"), C += 1; break;
    case pvUndefined: I.Value = std::string("undefined"), C += 1; break;
    case pvDouble: {
      uint64_t Hi = BE.ReadDWord();
      uint64_t Lo = BE.ReadDWord();
      I.Value = std::bit_cast<double>((Hi << 32) | Lo), C += 9;
      break;
    }
    case pvInteger: I.Value = static_cast<int64_t>(static_cast<int32_t>(BE.ReadDWord())), C += 5; break;
    case pvConstant16: I.Value = static_cast<int64_t>(BE.ReadWord()), C += 3; break;
    case pvRegister:
    case pvBoolean:
    case pvConstant8: I.Value = static_cast<int64_t>(BE.ReadByte()), C += 2; break;
    default:
      Values.pop_back();
      throw EFormatError("Push: value type " + std::to_string(T) + " at body byte " + std::to_string(C) +
                         " is not a push type");
    }
  }
}

bool TSWFActionPush::ReadInPlace(const uint8_t* Body, uint16_t Length) {
  Values.clear();
  ActionLength = Length;
  FReadExact = true;
  if (ReadPushValuesInPlace(Body, Length, Values, FReadExact) && FReadExact) return true;
  Values.clear();
  return false;
}

// As found by the last ReadFromStream: exact unless a string was renamed on reading ("FlashVar_null" and "FlashVar_undefined" become
// "null" and "undefined": a stored "null" is taken for one, which only costs the comparison) or a
// single is a signalling NaN (it comes back quieted through the double it is written from).
bool TSWFActionPush::ReadIsExact(const uint8_t*, uint16_t) const { return FReadExact; }

namespace {
// A value other than a string as stored after its type byte, into B (room for 8 bytes); returns
// the number of bytes.
size_t EncodePushValue(const TPushValueInfo& I, uint8_t* B) {
  auto LE32 = [B](size_t At, uint32_t V) {
    B[At] = static_cast<uint8_t>(V), B[At + 1] = static_cast<uint8_t>(V >> 8);
    B[At + 2] = static_cast<uint8_t>(V >> 16), B[At + 3] = static_cast<uint8_t>(V >> 24);
  };
  switch (I.ValueType) {
  case pvFloat: LE32(0, std::bit_cast<uint32_t>(static_cast<float>(VariantToDouble(I.Value)))); return 4;
  case pvRegister:
  case pvBoolean:
  case pvConstant8: B[0] = static_cast<uint8_t>(IntOf(I.Value)); return 1;
  case pvDouble: {
    const double* D = std::get_if<double>(&I.Value);
    uint64_t V = std::bit_cast<uint64_t>(D ? *D : VariantToDouble(I.Value));
    LE32(0, static_cast<uint32_t>(V >> 32));
    LE32(4, static_cast<uint32_t>(V));
    return 8;
  }
  case pvInteger: LE32(0, static_cast<uint32_t>(IntOf(I.Value))); return 4;
  case pvConstant16: {
    uint16_t V = static_cast<uint16_t>(IntOf(I.Value));
    B[0] = static_cast<uint8_t>(V), B[1] = static_cast<uint8_t>(V >> 8);
    return 2;
  }
  default: return 0;
  }
}
} // namespace

namespace {
// The most bytes the values take when each is stored as it stands (every string value holding a
// string); -1 when one needs converting first.
int64_t PushRoom(const decltype(TSWFActionPush::Values)& Values) {
  int64_t N = 0;
  for (const TPushValueInfo& I : Values) {
    if (I.ValueType != pvString) {
      N += 9;
      continue;
    }
    const std::string* S = std::get_if<std::string>(&I.Value);
    if (!S) return -1;
    N += static_cast<int64_t>(S->size()) + 2;
  }
  return N;
}

// Stores the values at D; returns the bytes stored. Unchecked, D has room for PushRoom bytes.
// Checked, D has room for 9 bytes a value (the most any value but a string takes) and Slack more:
// -1 at a string that would take more than that, or a string type whose variant holds no string.
template <bool Checked> int64_t StorePushValues(const decltype(TSWFActionPush::Values)& Values, uint8_t* D, int64_t Slack) {
  uint8_t* P = D;
  auto LE32 = [](uint8_t* B, uint32_t V) {
    B[0] = static_cast<uint8_t>(V), B[1] = static_cast<uint8_t>(V >> 8);
    B[2] = static_cast<uint8_t>(V >> 16), B[3] = static_cast<uint8_t>(V >> 24);
  };
  for (const TPushValueInfo& I : Values) {
    const uint8_t T = I.ValueType;
    *P = T;
    // The usual pairs of type and variant here; any other through EncodePushValue.
    const int64_t* Int = std::get_if<int64_t>(&I.Value);
    switch (T) {
    case pvString: {
      const std::string* SP = std::get_if<std::string>(&I.Value);
      if constexpr (Checked) {
        if (!SP) return -1;
        const int64_t Extra = static_cast<int64_t>(SP->size()) + 2 - 9; // beyond the value's 9 bytes
        if (Extra > Slack) return -1;
        if (Extra > 0) Slack -= Extra;
      }
      const std::string& S = *SP;
      std::memcpy(P + 1, S.data(), S.size());
      P[S.size() + 1] = 0;
      P += S.size() + 2;
      continue;
    }
    case pvRegister: case pvBoolean: case pvConstant8:
      if (!Int) break;
      P[1] = static_cast<uint8_t>(*Int);
      P += 2;
      continue;
    case pvInteger:
      if (!Int) break;
      LE32(P + 1, static_cast<uint32_t>(*Int));
      P += 5;
      continue;
    case pvConstant16:
      if (!Int) break;
      P[1] = static_cast<uint8_t>(*Int), P[2] = static_cast<uint8_t>(*Int >> 8);
      P += 3;
      continue;
    default: break;
    }
    P += 1 + EncodePushValue(I, P + 1);
  }
  return P - D;
}
} // namespace

void TSWFActionPush::WriteToStream(TBitsEngine& BE) {
  // The whole record at once after the data of a memory stream when there is room: first in room
  // for 9 bytes a value and some more (enough unless the strings are long), else measured first.
  TMemoryStream* Out = BE.BitCount == 0 ? BE.Stream->AsMemoryStream() : nullptr;
  if (!Out) {
    TSWFAction::WriteToStream(BE);
    return;
  }
  constexpr int64_t Slack = 32;
  int64_t N = -1;
  uint8_t* D = Out->AppendRoom(3 + 9 * static_cast<int64_t>(Values.size()) + Slack);
  if (D) N = StorePushValues<true>(Values, D + 3, Slack);
  if (N < 0) {
    const int64_t Room = PushRoom(Values);
    D = Room >= 0 ? Out->AppendRoom(3 + Room) : nullptr;
    if (D) N = StorePushValues<false>(Values, D + 3, 0);
  }
  if (N >= 0) {
    if (N <= 0xFFFF) {
      D[0] = ActionCode;
      D[1] = static_cast<uint8_t>(N);
      D[2] = static_cast<uint8_t>(N >> 8);
      Out->CommitWrite(static_cast<int64_t>(N) + 3);
      ActionLength = static_cast<uint16_t>(N);
      return;
    }
  }
  TSWFAction::WriteToStream(BE);
}

void TSWFActionPush::WriteActionBody(TBitsEngine& BE) {
  TMemoryStream* Out = BE.BitCount == 0 ? BE.Stream->AsMemoryStream() : nullptr;
  const int64_t Room = Out ? PushRoom(Values) : -1;
  if (uint8_t* D = Room >= 0 ? Out->AppendRoom(Room) : nullptr) {
    Out->CommitWrite(StorePushValues<false>(Values, D, 0));
    return;
  }
  // Else each value is stored at once after the data of a memory stream when there is room.
  for (const TPushValueInfo& I : Values) {
    if (I.ValueType == pvString) {
      const std::string* S = std::get_if<std::string>(&I.Value);
      if (uint8_t* D = S && Out ? Out->AppendRoom(static_cast<int64_t>(S->size()) + 2) : nullptr) {
        D[0] = pvString;
        std::memcpy(D + 1, S->data(), S->size());
        D[S->size() + 1] = 0;
        Out->CommitWrite(static_cast<int64_t>(S->size()) + 2);
      } else {
        BE.WriteByte(I.ValueType);
        BE.WriteString(S ? *S : VariantToString(I.Value));
      }
      continue;
    }
    uint8_t B[9];
    B[0] = I.ValueType;
    const size_t N = 1 + EncodePushValue(I, B + 1);
    if (uint8_t* D = Out ? Out->AppendRoom(9) : nullptr) {
      std::memcpy(D, B, 9);
      Out->CommitWrite(static_cast<int64_t>(N));
    } else {
      BE.WriteBytes(B, N);
    }
  }
}

namespace {
// Text as an integer in [Min, Max]; the error names the value type as "Push " + Type.
int64_t PushIntIn(std::string_view Text, std::string_view Type, int64_t Min, int64_t Max) {
  int64_t V;
  if (TryStrToInt64(Text, V) && V >= Min && V <= Max) return V;
  return TextToIntIn(Text, ("Push " + std::string(Type)).c_str(), Min, Max);
}
} // namespace

// A value stored as a number whose variant is a string is converted on writing, which may fail:
// only writing tells.
int64_t TSWFActionPush::BodySize() const {
  int64_t N = 0;
  for (const TPushValueInfo& I : Values) {
    const std::string* S = std::get_if<std::string>(&I.Value);
    switch (I.ValueType) {
    case pvString: N += 2 + static_cast<int64_t>(S ? S->size() : VariantToString(I.Value).size()); continue;
    case pvFloat: case pvInteger: N += 5; break;
    case pvDouble: N += 9; break;
    case pvConstant16: N += 3; break;
    case pvRegister: case pvBoolean: case pvConstant8: N += 2; break;
    default: N += 1; continue;
    }
    if (S) return -1;
  }
  return N;
}

namespace {
// The usual integer value as written: an integer type attribute first, a plain decimal in its
// range as the element's only text. False for anything else, which the general reading takes.
bool PlainPushInt(pugi::xml_node E, uint8_t& Type, int64_t& Out) {
  const pugi::xml_attribute A = E.first_attribute();
  if (!NameIs(A.name(), "Type")) return false;
  const char* T = A.value();
  int64_t Max;
  if (NameIs(T, "const8")) Type = pvConstant8, Max = 0xFF;
  else if (NameIs(T, "int")) Type = pvInteger, Max = INT32_MAX;
  else if (NameIs(T, "reg")) Type = pvRegister, Max = 0xFF;
  else if (NameIs(T, "const16")) Type = pvConstant16, Max = 0xFFFF;
  else return false;
  const pugi::xml_node F = E.first_child();
  const pugi::xml_node_type K = F.type();
  if ((K != pugi::node_pcdata && K != pugi::node_cdata) || F.next_sibling().type() != pugi::node_null) return false;
  int64_t U;
  if (!PlainDecimal(F.value(), U, 18)) return false;
  if (U < (Type == pvInteger ? INT32_MIN : 0) || U > Max) return false;
  Out = U;
  return true;
}
} // namespace

void TSWFActionPush::ReadFromXML(const TXMLNode& Node) {
  Values.clear();
  std::string Scratch;
  const TXMLNode::TElements Children = Node.Elements();
  for (auto It = Children.begin(), End = Children.end(); It != End;) {
    const TXMLNode C = *It;
    // Most pushes have one value; room for a few at once when there is more than one.
    if (++It != End && Values.empty()) Values.reserve(4);
    {
      uint8_t T;
      int64_t N;
      if (PlainPushInt(C.Raw(), T, N)) {
        TPushValueInfo& I = Values.emplace_back();
        I.Value.emplace<int64_t>(N);
        I.ValueType = T;
        continue;
      }
    }
    const char* TypeText = C.AttributeText("Type");
    std::string_view Name = TypeText ? TypeText : "def";
    Name = Name.substr(0, 10);
    int T = PushTypeByName(Name);
    if (T < 0) throw EConvertError("Push: \"" + std::string(Name) + "\" is not a value type");
    std::string_view Text = C.TextView(Scratch);
    TPushVariant V;
    switch (T) {
    case pvString:
    case pvNull:
    case pvUndefined: V = ReadTextValue(C, Text); break;
    case pvFloat:
    case pvDouble: V = StrToFloat(Text); break;
    case pvBoolean: {
      // true/false; other numbers than 0 and 1 stay numbers, as binary input may hold them.
      int64_t I;
      if (TryStrToInt64(Text, I) && I != 0 && I != 1) V = static_cast<int64_t>(PushIntIn(Text, "bool", 0, 0xFF));
      else V = StrToBool(Text);
      break;
    }
    case pvDefault: {
      int64_t I;
      if (TryStrToInt64(Text, I) && I >= INT32_MIN && I <= INT32_MAX) V = I;
      else if (SameText(Text, "true") || SameText(Text, "false")) V = SameText(Text, "true");
      else {
        try {
          V = StrToFloat(Text);
        } catch (const EConvertError&) {
          V = ReadTextValue(C, Text);
        }
      }
      break;
    }
    default: {
      // The integer kinds: the value goes in at once, with its type.
      const int64_t N = T == pvInteger ? PushIntIn(Text, "int", INT32_MIN, INT32_MAX)
                        : T == pvConstant16 ? PushIntIn(Text, "const16", 0, 0xFFFF)
                                            : PushIntIn(Text, Name, 0, 0xFF);
      TPushValueInfo& I = Values.emplace_back();
      I.Value.emplace<int64_t>(N);
      I.ValueType = static_cast<uint8_t>(T);
      continue;
    }
    }
    TPushValueInfo& I = Values.emplace_back();
    TakeValue(I, std::move(V));
    SetValueType(I, static_cast<uint8_t>(T));
  }
}

void TSWFActionPush::WriteToXML(TXMLNode& Node) {
  TXMLWriter* const W = Node.Writer();
  for (const TPushValueInfo& I : Values) {
    const std::string* S = std::get_if<std::string>(&I.Value);
    if (W && !S && I.ValueType >= pvRegister && I.ValueType != pvBoolean && I.ValueType != pvDouble && I.ValueType <= pvConstant16) {
      // The most common values (register, integer and constant numbers) straight into the stream.
      W->AddIntTextChild(Node.WriterId(), "Variable", "Type", PushTypeViews[I.ValueType], IntOf(I.Value));
      continue;
    }
    const TIntText Code(I.ValueType < 11 ? 0 : I.ValueType);
    const std::string_view Type = I.ValueType < 11 ? PushTypeViews[I.ValueType] : Code.View();
    // The usual values, each as one whole element: a number not stored as a text (which takes no
    // conversion that could fail half way), a string without line breaks.
    switch (I.ValueType) {
    case pvFloat:
      if (S) break;
      AddTextChild(Node, "Variable", "Type", Type, TFloatText(static_cast<float>(VariantToDouble(I.Value))).View(), true);
      continue;
    case pvDouble:
      if (S) break;
      AddTextChild(Node, "Variable", "Type", Type, TFloatText(VariantToDouble(I.Value)).View(), true);
      continue;
    case pvBoolean: {
      if (S) break;
      int64_t B = IntOf(I.Value);
      AddTextChild(Node, "Variable", "Type", Type, B == 0 || B == 1 ? std::string_view(B == 1 ? "true" : "false") : TIntText(B).View(), true);
      continue;
    }
    case pvRegister:
    case pvInteger:
    case pvConstant8:
    case pvConstant16:
      if (S) break;
      AddTextChild(Node, "Variable", "Type", Type, TIntText(IntOf(I.Value)).View(), true);
      continue;
    default: {
      if (!S) break;
      const std::string_view T = SingleLineText(*S);
      if (!T.data()) break;
      AddTextChild(Node, "Variable", "Type", Type, S->empty() ? std::string_view() : T);
      continue;
    }
    }
    TXMLNode V = Node.AddChild("Variable");
    V.SetString("Type", Type.data());
    switch (I.ValueType) {
    case pvFloat: V.SetText(FloatToStr(static_cast<float>(VariantToDouble(I.Value)))); break;
    case pvDouble: V.SetText(FloatToStr(VariantToDouble(I.Value))); break;
    case pvBoolean: {
      int64_t B = IntOf(I.Value);
      V.SetText(B == 0 || B == 1 ? (B == 1 ? "true" : "false") : TIntText(B).Buf);
      break;
    }
    case pvRegister:
    case pvInteger:
    case pvConstant8:
    case pvConstant16: V.SetText(TIntText(IntOf(I.Value)).Buf); break;
    default: // strings, and the texts of null and undefined
      if (S) WriteTextValue(V, *S);
      else WriteTextValue(V, VariantToString(I.Value));
      break;
    }
  }
}

} // namespace quire
