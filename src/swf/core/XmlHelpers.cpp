/*
 * Converts between the movie's binary records and their XML text form. Name tables map tag,
 * action, fill-style and filter codes to names and back. Colour helpers write "#RRGGBB" or
 * "#AARRGGBB" and parse those forms or plain numbers. Rectangle, matrix and colour-transform
 * helpers write and read attributes or child elements, leaving out values that read back as
 * defaults. The hex helpers turn byte blocks into hexadecimal text and back, throwing
 * EConvertError on bad input. Nodes that have a Writer get some attributes handed straight to that
 * writer.
 */
#include "swf/core/XmlHelpers.h"

#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/Text.h"

namespace quire {

uint8_t XMLUnitFactor = 1;

// Lookups in either direction take the first matching row. "Error Tag" (240) can be produced as a
// name, but GetTagID refuses it.
const TCodeName TagNames[] = {
    {1, "ShowFrame"},          {2, "DefineShape"},          {22, "DefineShape2"},       {32, "DefineShape3"},
    {26, "PlaceObject2"},      {28, "RemoveObject2"},       {4, "PlaceObject"},         {5, "RemoveObject"},
    {12, "DoAction"},          {6, "DefineBits"},           {7, "DefineButton"},        {8, "JPEGTables"},
    {10, "DefineFont"},        {11, "DefineText"},          {13, "DefineFontInfo"},     {62, "DefineFontInfo2"},
    {14, "DefineSound"},       {15, "StartSound"},          {17, "DefineButtonSound"},  {18, "SoundStreamHead"},
    {19, "SoundStreamBlock"},  {20, "DefineBitsLossless"},  {21, "DefineBitsJPEG2"},    {23, "DefineButtonCxform"},
    {33, "DefineText2"},       {34, "DefineButton2"},       {35, "DefineBitsJPEG3"},    {36, "DefineBitsLossless2"},
    {37, "DefineEditText"},    {39, "DefineSprite"},        {40, "NameCharacter"},      {43, "FrameLabel"},
    {45, "SoundStreamHead2"},  {46, "DefineMorphShape"},    {48, "DefineFont2"},        {56, "ExportAssets"},
    {57, "ImportAssets"},      {59, "DoInitAction"},        {60, "DefineVideoStream"},  {61, "VideoFrame"},
    {0, "End"},                {24, "Protect"},             {9, "SetBackgroundColor"},  {58, "EnableDebugger"},
    {64, "EnableDebugger2"},   {65, "ScriptLimits"},        {66, "SetTabIndex"},        {83, "DefineShape4"},
    {69, "FileAttributes"},    {70, "PlaceObject3"},        {71, "ImportAssets2"},      {73, "DefineFontAlignZones"},
    {74, "CSMTextSettings"},   {75, "DefineFont3"},         {77, "Metadata"},           {78, "DefineScalingGrid"},
    {84, "DefineMorphShape2"}, {240, "Error Tag"},
};
const size_t TagNameCount = sizeof(TagNames) / sizeof(TagNames[0]);

// Declared constexpr so that ActionNameViews can be built from it at compile time.
constexpr TCodeName ActionNames[] = {
    {0x06, "Play"},          {0x07, "Stop"},           {0x04, "NextFrame"},      {0x05, "PreviousFrame"},
    {0x81, "GotoFrame"},     {0x8C, "GoToLabel"},      {0x8A, "WaitForFrame"},   {0x83, "GetURL"},
    {0x09, "StopSounds"},    {0x08, "ToggleQuality"},  {0x8B, "SetTarget"},      {0x0A, "Add"},
    {0x0B, "Subtract"},      {0x0C, "Multiply"},       {0x0D, "Divide"},         {0x0E, "Equals"},
    {0x0F, "Less"},          {0x10, "And"},            {0x11, "Or"},             {0x12, "Not"},
    {0x13, "StringEquals"},  {0x14, "StringLength"},   {0x15, "StringExtract"},  {0x17, "Pop"},
    {0x18, "ToInteger"},     {0x1C, "GetVariable"},    {0x1D, "SetVariable"},    {0x20, "SetTarget2"},
    {0x21, "StringAdd"},     {0x22, "GetProperty"},    {0x23, "SetProperty"},    {0x24, "CloneSprite"},
    {0x25, "RemoveSprite"},  {0x26, "Trace"},          {0x27, "StartDrag"},      {0x28, "EndDrag"},
    {0x29, "StringLess"},    {0x2A, "Throw"},          {0x2B, "CastOp"},         {0x2C, "ImplementsOp"},
    {0x2D, "FSCommand2"},    {0x30, "RandomNumber"},   {0x31, "MBStringLength"}, {0x32, "CharToAscii"},
    {0x33, "AsciiToChar"},   {0x34, "GetTime"},        {0x35, "MBStringExtract"},{0x36, "MBCharToAscii"},
    {0x37, "MBAsciiToChar"}, {0x3A, "Delete"},         {0x3B, "Delete2"},        {0x3C, "DefineLocal"},
    {0x3D, "CallFunction"},  {0x3E, "Return"},         {0x3F, "Modulo"},         {0x40, "NewObject"},
    {0x41, "DefineLocal2"},  {0x42, "InitArray"},      {0x43, "InitObject"},     {0x44, "TypeOf"},
    {0x45, "TargetPath"},    {0x46, "Enumerate"},      {0x47, "Add2"},           {0x48, "Less2"},
    {0x49, "Equals2"},       {0x4A, "ToNumber"},       {0x4B, "ToString"},       {0x4C, "PushDuplicate"},
    {0x4D, "StackSwap"},     {0x4E, "GetMember"},      {0x4F, "SetMember"},      {0x50, "Increment"},
    {0x51, "Decrement"},     {0x52, "CallMethod"},     {0x53, "NewMethod"},      {0x54, "InstanceOf"},
    {0x55, "Enumerate2"},    {0x60, "BitAnd"},         {0x61, "BitOr"},          {0x62, "BitXor"},
    {0x63, "BitLShift"},     {0x64, "BitRShift"},      {0x65, "BitURShift"},     {0x66, "StrictEquals"},
    {0x67, "Greater"},       {0x68, "StringGreater"},  {0x69, "Extends"},        {0x87, "StoreRegister"},
    {0x88, "ConstantPool"},  {0x8D, "WaitForFrame2"},  {0x8E, "DefineFunction2"},{0x8F, "Try"},
    {0x94, "With"},          {0x96, "Push"},           {0x99, "Jump"},           {0x9A, "GetURL2"},
    {0x9B, "DefineFunction"},{0x9D, "If"},             {0x9E, "Call"},           {0x9F, "GotoFrame2"},
    {0xFE, "ByteCode"},      {0xFF, "Offset marker (only for work)"},
};
const size_t ActionNameCount = sizeof(ActionNames) / sizeof(ActionNames[0]);

const TCodeName FillStyleNames[] = {
    {0x00, "Solid"},      {0x10, "LinearGradient"}, {0x12, "RadialGradient"},      {0x13, "FocalGradient"},
    {0x40, "TileBitmap"}, {0x41, "ClipBitmap"},     {0x42, "NonSmoothTileBitmap"}, {0x43, "NonSmoothClipBitmap"},
};
const size_t FillStyleNameCount = sizeof(FillStyleNames) / sizeof(FillStyleNames[0]);

// Indexed by filter id: GetFilterID returns a name's position in this array.
const char* const FilterNames[8] = {"DropShadow", "Blur", "Glow", "Bevel", "GradientGlow", "Convolution", "ColorMatrix", "GradientBevel"};

// A linear search; a code not in the table gives a text such as "Unknown 91".
std::string GetTagName(int Code) {
  for (size_t I = 0; I < TagNameCount; ++I)
    if (TagNames[I].Code == Code) return TagNames[I].Name;
  return "Unknown " + std::to_string(Code);
}

int GetTagID(std::string_view Name) {
  // Tag names case-insensitively; the first row of a name wins (the table's own static texts).
  static const std::unordered_map<std::string_view, int, TNoCaseHash, TNoCaseEqual> Codes = [] {
    std::unordered_map<std::string_view, int, TNoCaseHash, TNoCaseEqual> M;
    for (size_t I = 0; I < TagNameCount; ++I) M.emplace(TagNames[I].Name, TagNames[I].Code);
    return M;
  }();
  // Tries the table names first. Failing that, it accepts "tag" followed by a number in 0..65535,
  // so "tag91" gives 91; a '$' right after "tag" is refused.
  int R = -1;
  auto It = Codes.find(Name);
  bool Found = It != Codes.end();
  if (Found) R = It->second;
  // Unlike the table names, the "tag" prefix must be in lower case here.
  if (!Found && Name.compare(0, 3, "tag") == 0) {
    int64_t V;
    R = TryStrToInt64(Name.substr(3), V) && V >= 0 && V <= 0xFFFF && Name.size() > 3 && Name[3] != '$' ? static_cast<int>(V) : -1;
  }
  // 240 is refused whether it came from "Error Tag" or from "tag240".
  return R == 240 ? -1 : R;
}

const char* ActionNameOf(int Code) {
  // Indexed by code, built once from the table (the first row of a code wins, as a search would find).
  static const std::array<const char*, 256> ByCode = [] {
    // Holds one entry per possible byte code; codes absent from the table stay null.
    std::array<const char*, 256> T{};
    for (size_t I = 0; I < ActionNameCount; ++I) {
      int C = ActionNames[I].Code;
      if (C >= 0 && C < 256 && !T[static_cast<size_t>(C)]) T[static_cast<size_t>(C)] = ActionNames[I].Name;
    }
    return T;
  }();
  // Codes outside 0..255 give null, which GetActionName turns into "Unknown".
  return Code >= 0 && Code < 256 ? ByCode[static_cast<size_t>(Code)] : nullptr;
}

// The first row of a code wins, as in ActionNameOf.
constexpr std::array<std::string_view, 256> ActionNameViews = [] {
  std::array<std::string_view, 256> T{};
  for (const TCodeName& N : ActionNames)
    if (N.Code >= 0 && N.Code < 256 && T[static_cast<size_t>(N.Code)].empty()) T[static_cast<size_t>(N.Code)] = N.Name;
  return T;
}();

std::string GetActionName(int Code, bool WithPrefix) {
  // Puts "Action" before every name except the 0xFF marker; 0x07 with the prefix gives
  // "ActionStop".
  if (const char* N = ActionNameOf(Code)) return (WithPrefix && Code != 0xFF ? "Action" : "") + std::string(N);
  return "Unknown " + std::to_string(Code);
}

int GetActionCode(const std::string& Name) {
  // "Offset" is accepted for the 0xFF marker, whose table name is longer.
  if (SameText(Name, "Offset")) return 255;
  // Compares against the table names as they stand, which carry no "Action" prefix.
  for (size_t I = 0; I < ActionNameCount; ++I)
    if (SameText(ActionNames[I].Name, Name)) return ActionNames[I].Code;
  return -1;
}

std::string GetFillStyleName(int Kind, bool WithPrefix) {
  std::string R = WithPrefix ? "SWFFill" : "";
  for (size_t I = 0; I < FillStyleNameCount; ++I)
    if (FillStyleNames[I].Code == (Kind & 0x7F)) return R + FillStyleNames[I].Name;
  return R;
}

int GetFillStyleKind(const std::string& Name) {
  std::string N = Name;
  // Strips the prefix only when something follows it. An unknown name gives 0, the solid fill.
  if (N.size() > 7 && SameText(N.substr(0, 7), "SWFFill")) N = N.substr(7);
  for (size_t I = 0; I < FillStyleNameCount; ++I)
    if (SameText(FillStyleNames[I].Name, N)) return FillStyleNames[I].Code;
  return 0;
}

int GetFilterID(const std::string& Name) {
  for (int I = 0; I < 8; ++I)
    if (SameText(FilterNames[I], Name)) return I;
  return -1;
}

std::string IndexToName(int Index, const std::vector<std::string>& Names) {
  // An index out of range gives the empty text.
  return Index >= 0 && static_cast<size_t>(Index) < Names.size() ? Names[static_cast<size_t>(Index)] : std::string();
}

int NameToIndex(const std::string& Name, const std::vector<std::string>& Names) {
  // Returns the first match, or -1 when there is none.
  for (size_t I = 0; I < Names.size(); ++I)
    if (SameText(Names[I], Name)) return static_cast<int>(I);
  return -1;
}

// ---- colours ----

static const char HexDigits[] = "0123456789ABCDEF";

static void AppendHex(std::string& S, uint8_t B) {
  S += HexDigits[B >> 4];
  S += HexDigits[B & 15];
}

std::string ColorToText(const TSWFRGBRec& C) {
  std::string S = "#";
  AppendHex(S, C.R), AppendHex(S, C.G), AppendHex(S, C.B);
  return S;
}

std::string RGBAToText(const TSWFRGBARec& C) {
  std::string S = "#";
  // Alpha comes first, matching the "#AARRGGBB" form that ParseRGBA reads.
  AppendHex(S, C.A), AppendHex(S, C.R), AppendHex(S, C.G), AppendHex(S, C.B);
  return S;
}

// The colour texts built on the stack.
static char* PutHex(char* P, uint8_t B) {
  P[0] = HexDigits[B >> 4], P[1] = HexDigits[B & 15];
  return P + 2;
}
void SetColorAttribute(TXMLNode& Node, const char* Name, const TSWFRGBRec& C) {
  // "#", six digits and the terminator fill the 8 bytes exactly.
  char Buf[8] = "#";
  *PutHex(PutHex(PutHex(Buf + 1, C.R), C.G), C.B) = 0;
  // A streamed node gets the 7 characters directly; otherwise the attribute is set on the tree.
  if (TXMLWriter* W = Node.Writer()) return W->SetAttribute(Node.WriterId(), Name, std::string_view(Buf, 7), false); // nothing to escape
  Node.SetString(Name, Buf);
}
void SetRGBAAttribute(TXMLNode& Node, const char* Name, const TSWFRGBARec& C) {
  // "#", eight digits and the terminator fill the 10 bytes exactly.
  char Buf[10] = "#";
  *PutHex(PutHex(PutHex(PutHex(Buf + 1, C.A), C.R), C.G), C.B) = 0;
  if (TXMLWriter* W = Node.Writer()) return W->SetAttribute(Node.WriterId(), Name, std::string_view(Buf, 9), false); // nothing to escape
  Node.SetString(Name, Buf);
}

static int HexVal(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

static uint8_t HexPair(std::string_view S, size_t At) {
  // A position past the end counts as a bad digit, so "#12" throws instead of reading beyond the
  // text.
  int H = At < S.size() ? HexVal(S[At]) : -1, L = At + 1 < S.size() ? HexVal(S[At + 1]) : -1;
  if (H < 0 || L < 0) throw EConvertError("'" + std::string(S) + "' is not a valid colour value");
  return static_cast<uint8_t>(H * 16 + L);
}

TSWFRGBRec ParseRGB(std::string_view Text) {
  if (Text.empty()) return {};
  // Any characters after the seventh are ignored.
  if (Text[0] == '#') return {HexPair(Text, 1), HexPair(Text, 3), HexPair(Text, 5)};
  // Any other text is read as a number by StrToInt64 and split into channels by SWFRGB.
  return SWFRGB(static_cast<uint32_t>(StrToInt64(Text)));
}

TSWFRGBARec ParseRGBA(std::string_view Text) {
  if (Text.empty()) return {};
  if (Text[0] == '#') {
    // Looks at no more than nine characters. Exactly nine is read as "#AARRGGBB"; seven or eight
    // as "#RRGGBB" with alpha 255; fewer than seven throws.
    std::string_view T = Text.substr(0, 9);
    if (T.size() == 9) return {HexPair(T, 3), HexPair(T, 5), HexPair(T, 7), HexPair(T, 1)};
    return {HexPair(T, 1), HexPair(T, 3), HexPair(T, 5), 255};
  }
  uint32_t V = static_cast<uint32_t>(StrToInt64(Text));
  // A number's low byte is red, followed by green and blue, with alpha in the top byte.
  return {static_cast<uint8_t>(V), static_cast<uint8_t>(V >> 8), static_cast<uint8_t>(V >> 16), static_cast<uint8_t>(V >> 24)};
}

// A missing attribute reads as the empty text (the zero colour).
static std::string_view AttributeOrEmpty(const TXMLNode& Node, const char* Name) {
  const char* V = Node.AttributeText(Name);
  return V ? std::string_view(V) : std::string_view();
}
TSWFRGBRec ReadColorAttribute(const TXMLNode& Node, const char* Name) { return ParseRGB(AttributeOrEmpty(Node, Name)); }
TSWFRGBARec ReadRGBAAttribute(const TXMLNode& Node, const char* Name) { return ParseRGBA(AttributeOrEmpty(Node, Name)); }

// ---- rectangles, matrices, colour transforms ----

static std::string AttrName(const TXMLNode& Node, const std::string& Prefix, const char* Name) {
  std::string N = Node.NodeName();
  size_t Colon = N.find(':');
  // For example, element "swf:Bounds" with prefix "Edge" and name "XMin" gives "swf:EdgeXMin". An
  // element name without a colon adds no namespace.
  std::string NS = Colon == std::string::npos ? "" : N.substr(0, Colon + 1);
  return NS + Prefix + Name;
}

namespace {
// The plain attribute names; New: the element has none of them yet (added without a search).
void PlainRectAttributes(TXMLNode& Node, const TRect& R, bool New) {
  // When New is set, AddInt is used, skipping the search for an existing attribute.
  auto Put = [&Node, New](const char* Name, int64_t V) { New ? Node.AddInt(Name, V) : Node.SetInt(Name, V); };
  // XMin and YMin are left out when zero. The readers default both to 0, so they read back the
  // same.
  if (R.Left != 0) Put("XMin", ToXMLUnit(R.Left));
  if (R.Top != 0) Put("YMin", ToXMLUnit(R.Top));
  Put("XMax", ToXMLUnit(R.Right));
  Put("YMax", ToXMLUnit(R.Bottom));
}
} // namespace

void AddRectAttributes(TXMLNode& Node, const TRect& R) { PlainRectAttributes(Node, R, true); }

void WriteRectAttributes(TXMLNode& Node, const TRect& R, const std::string& Name) {
  // A streamed element's name is looked at in place.
  const bool Plain = Node.Writer() ? Node.Writer()->NodeName(Node.WriterId()).find(':') == std::string_view::npos
                                   : Node.NodeName().find(':') == std::string::npos;
  if (Name.empty() && Plain) return PlainRectAttributes(Node, R, false); // the usual case: no strings built
  if (R.Left != 0) Node.SetInt(AttrName(Node, Name, "XMin").c_str(), ToXMLUnit(R.Left));
  if (R.Top != 0) Node.SetInt(AttrName(Node, Name, "YMin").c_str(), ToXMLUnit(R.Top));
  Node.SetInt(AttrName(Node, Name, "XMax").c_str(), ToXMLUnit(R.Right));
  Node.SetInt(AttrName(Node, Name, "YMax").c_str(), ToXMLUnit(R.Bottom));
}

TRect ReadRectAttributes(const TXMLNode& Node, const std::string& Name) {
  TRect R;
  // Applies the same test as the writer: no prefix, and no colon in the element name.
  if (Name.empty() && !std::strchr(Node.Raw().name(), ':')) { // the usual case: the plain names
    R.Left = FromXMLUnit(Node.GetInt("XMin", 0));
    R.Top = FromXMLUnit(Node.GetInt("YMin", 0));
    R.Right = FromXMLUnit(Node.GetInt("XMax"));
    R.Bottom = FromXMLUnit(Node.GetInt("YMax"));
    return R;
  }
  R.Left = FromXMLUnit(Node.GetInt(AttrName(Node, Name, "XMin").c_str(), 0));
  R.Top = FromXMLUnit(Node.GetInt(AttrName(Node, Name, "YMin").c_str(), 0));
  R.Right = FromXMLUnit(Node.GetInt(AttrName(Node, Name, "XMax").c_str()));
  R.Bottom = FromXMLUnit(Node.GetInt(AttrName(Node, Name, "YMax").c_str()));
  return R;
}

void WriteMatrixElement(TXMLNode& Node, const TSWFMatrixRec& M, const char* Name) {
  TXMLNode E = Node.AddChild(Name);
  // Translation is written only when non-zero, and the scale and skew pairs only when their flags
  // are set.
  if (M.TranslateX != 0) E.SetInt("X", ToXMLUnit(M.TranslateX));
  if (M.TranslateY != 0) E.SetInt("Y", ToXMLUnit(M.TranslateY));
  if (M.HasScale) {
    E.SetSingle("ScaleX", FixedToSingle(M.ScaleX));
    E.SetSingle("ScaleY", FixedToSingle(M.ScaleY));
  }
  if (M.HasSkew) {
    E.SetSingle("SkewX", FixedToSingle(M.SkewX));
    E.SetSingle("SkewY", FixedToSingle(M.SkewY));
  }
}

TSWFMatrixRec ReadMatrixElement(const TXMLNode& Node, const char* Name) {
  TSWFMatrixRec M;
  TXMLNode E = Node.FindChild(Name);
  if (!E) return M;
  // ScaleX alone decides whether scale is present; ScaleY is then read along with it. Skew works
  // the same way with SkewX.
  if (E.HasAttribute("ScaleX")) {
    M.HasScale = true;
    M.ScaleX = SingleToFixed(static_cast<float>(E.GetFloat("ScaleX")));
    M.ScaleY = SingleToFixed(static_cast<float>(E.GetFloat("ScaleY")));
  }
  if (E.HasAttribute("SkewX")) {
    M.HasSkew = true;
    M.SkewX = SingleToFixed(static_cast<float>(E.GetFloat("SkewX")));
    M.SkewY = SingleToFixed(static_cast<float>(E.GetFloat("SkewY")));
  }
  if (E.HasAttribute("X")) M.TranslateX = FromXMLUnit(E.GetInt("X"));
  if (E.HasAttribute("Y")) M.TranslateY = FromXMLUnit(E.GetInt("Y"));
  return M;
}

void WriteColorTransformElement(TXMLNode& Node, const TSWFColorTransformRec& C) {
  TXMLNode E = Node.AddChild("ColorTransform");
  E.SetBool("Alpha", C.HasAlpha);
  if (C.HasAdd) {
    E.SetInt("AddR", C.AddR), E.SetInt("AddG", C.AddG), E.SetInt("AddB", C.AddB);
    if (C.HasAlpha) E.SetInt("AddA", C.AddA);
  }
  if (C.HasMult) {
    E.SetInt("MultR", C.MultR), E.SetInt("MultG", C.MultG), E.SetInt("MultB", C.MultB);
    if (C.HasAlpha) E.SetInt("MultA", C.MultA);
  }
}

TSWFColorTransformRec ReadColorTransformElement(const TXMLNode& Node) {
  TSWFColorTransformRec C;
  TXMLNode E = Node.FindChild("ColorTransform");
  if (!E) return C;
  // A missing Alpha attribute counts as true.
  C.HasAlpha = E.GetBool("Alpha", true);
  auto I16 = [&](const char* N, int Def) { return static_cast<int16_t>(E.GetInt(N, Def)); };
  // A group of terms is present when any of its attributes is. The alpha attribute counts only
  // when Alpha is true.
  C.HasAdd = E.HasAttribute("AddR") || E.HasAttribute("AddG") || E.HasAttribute("AddB") || (C.HasAlpha && E.HasAttribute("AddA"));
  if (C.HasAdd) {
    C.AddR = I16("AddR", 0), C.AddG = I16("AddG", 0), C.AddB = I16("AddB", 0);
    C.AddA = C.HasAlpha ? I16("AddA", 0) : 0;
  }
  C.HasMult = E.HasAttribute("MultR") || E.HasAttribute("MultG") || E.HasAttribute("MultB") || (C.HasAlpha && E.HasAttribute("MultA"));
  if (C.HasMult) {
    // A missing colour multiplier defaults to 256, which stands for 1.0.
    C.MultR = I16("MultR", 256), C.MultG = I16("MultG", 256), C.MultB = I16("MultB", 256);
    C.MultA = C.HasAlpha ? I16("MultA", 0) : 0;
  }
  return C;
}

// ---- hexadecimal data ----

std::string BinToHexText(const uint8_t* Data, size_t Count) {
  std::string S;
  // Null data or a zero count gives the empty text.
  if (!Data || Count == 0) return S;
  S.resize(Count * 2);
  BytesToHex(Data, Count, S.data());
  return S;
}

std::vector<uint8_t> HexTextToBin(std::string_view Text) {
  // Digit values by character (-1: not a hexadecimal digit), built once from HexVal.
  static const std::array<int8_t, 256> Digit = [] {
    std::array<int8_t, 256> T{};
    // Maps each of 0-9, a-f and A-F to its value, and every other character to -1.
    for (int C = 0; C < 256; ++C) T[static_cast<size_t>(C)] = static_cast<int8_t>(HexVal(static_cast<char>(C)));
    return T;
  }();
  // An odd last character is dropped, so five characters give two bytes.
  std::vector<uint8_t> Out(Text.size() / 2);
  const auto* In = reinterpret_cast<const unsigned char*>(Text.data());
  uint8_t* O = Out.data();
  const size_t N = Out.size();
  size_t I = 0;
  for (; I + 4 <= N; I += 4) { // four pairs at a time, checked at once (a bad one is found below)
    const unsigned char* P = In + 2 * I;
    const int H0 = Digit[P[0]], L0 = Digit[P[1]], H1 = Digit[P[2]], L1 = Digit[P[3]];
    const int H2 = Digit[P[4]], L2 = Digit[P[5]], H3 = Digit[P[6]], L3 = Digit[P[7]];
    // All the negative values share the sign bit, so one OR finds a bad digit among eight. The
    // loop then stops, and the pair-by-pair loop below reaches the bad pair and reports it.
    if ((H0 | L0 | H1 | L1 | H2 | L2 | H3 | L3) < 0) break;
    O[I] = static_cast<uint8_t>(H0 << 4 | L0);
    O[I + 1] = static_cast<uint8_t>(H1 << 4 | L1);
    O[I + 2] = static_cast<uint8_t>(H2 << 4 | L2);
    O[I + 3] = static_cast<uint8_t>(H3 << 4 | L3);
  }
  for (; I < N; ++I) {
    const int H = Digit[In[2 * I]], L = Digit[In[2 * I + 1]];
    // The position counts characters, not bytes. For example, a bad sixth pair is reported at
    // character 10.
    if ((H | L) < 0) [[unlikely]] throw EConvertError("'" + std::string(Text.substr(2 * I, 2)) + "' is not a valid hexadecimal pair (at character " + std::to_string(2 * I) + ")");
    O[I] = static_cast<uint8_t>(H << 4 | L);
  }
  return Out;
}

} // namespace quire
