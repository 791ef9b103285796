/*
 * Reads and writes image filter records, both as fixed-layout binary records through TBitsEngine
 * and as XML attributes and child elements. TSWFFilterList owns the filters. It reads a count byte
 * and then, for each filter, an ID byte whose value picks the class through CreateFilter before
 * that class reads its own record. Blur, glow, drop shadow, bevel and gradient glow share
 * TSWFBlurFilter's blur fields and pass count. The last four also share one packed flag byte
 * through SplitFlags and JoinFlags. XML reading checks ranges and throws EConvertError; stream
 * reading checks the bytes left and throws EFormatError.
 */
#include "swf/tags/Filters.h"

#include <cmath>
#include <numbers>

#include "platform/Text.h"
#include "swf/core/XmlHelpers.h"

namespace quire {

namespace {

// Names for pass counts 1 to 3, matched by index + 1 in ReadBlurXML and WriteBlurXML.
const std::vector<std::string> PassNames{"Low", "Medium", "High"};

// IDs 0..7 index FilterNames. Any other ID gets an "Unknown N" text for error messages.
std::string FilterName(uint8_t ID) { return ID < 8 ? FilterNames[ID] : "Unknown " + std::to_string(ID); }

// Builds the error thrown for every XML range failure in this file, quoting the value as given.
EConvertError OutOfRange(const char* Name, const std::string& Value, const std::string& Range) {
  return EConvertError(std::string("Attribute \"") + Name + "\": " + Value + " is out of range " + Range);
}

// The range is checked before narrowing, so a Ratio of 300 with Max 255 throws instead of wrapping
// to 44.
uint32_t ReadUnsigned(const TXMLNode& Node, const char* Name, uint32_t Max) {
  int64_t V = Node.GetInt(Name);
  if (V < 0 || V > static_cast<int64_t>(Max)) throw OutOfRange(Name, std::to_string(V), "0.." + std::to_string(Max));
  return static_cast<uint32_t>(V);
}

// A value stored as FIXED (16.16): finite and within its range. Scale converts from the XML unit.
float ReadFixedAttr(const TXMLNode& Node, const char* Name, double Scale = 1.0) {
  // The range is checked after scaling, so for angles the limit applies to radians, not to the
  // degrees in the XML. The message quotes the attribute's original text.
  double V = Node.GetFloat(Name) * Scale;
  if (!std::isfinite(V) || V < -32768.0 || V >= 32768.0)
    throw OutOfRange(Name, Node.GetString(Name), "of a 16.16 fixed-point value");
  return static_cast<float>(V);
}

// Angles: radians in the object, degrees in XML (computed in double so that they read back to
// the same single).
void WriteDegrees(TXMLNode& Node, const char* Name, float Radians) {
  // Example: 1.5708 radians is written as about 90.0002, and ReadDegrees multiplies back by
  // pi/180.
  Node.SetFloat(Name, static_cast<double>(Radians) * 180.0 / std::numbers::pi);
}
float ReadDegrees(const TXMLNode& Node, const char* Name) { return ReadFixedAttr(Node, Name, std::numbers::pi / 180.0); }

// Strengths: 8.8 fixed point in the file, percent in XML.
void WriteStrength(TXMLNode& Node, float Strength) { Node.SetFloat("Strength", static_cast<double>(Strength) * 100.0); }
// Example: Strength="150" gives 1.5. The upper bound 256 is exclusive, so 25600 percent throws.
float ReadStrength(const TXMLNode& Node) {
  double V = Node.GetFloat("Strength") / 100.0;
  if (!std::isfinite(V) || V < 0.0 || V >= 256.0) throw OutOfRange("Strength", Node.GetString("Strength"), "0..25599.6");
  return static_cast<float>(V);
}

// The flag becomes one bit at Shift; for example, Bit(true, 5) is 0x20.
uint8_t Bit(bool Flag, int Shift) { return static_cast<uint8_t>((Flag ? 1 : 0) << Shift); }

void ReadRGBA(TBitsEngine& BE, TSWFRGBA& C) { C.SetRGBA(BE.ReadRGBA()); }

// Flag byte of the drop shadow, bevel and gradient filters: InnerShadow, Knockout,
// CompositeSource, then OnTop and Passes in 4 bits, or Passes in 5 bits without OnTop.
struct TShadowFlags {
  bool Inner = false, Knockout = false, Composite = false, OnTop = false;
  uint8_t Passes = 0;
};
// Example: 0xB3 with OnTop gives Inner, Composite, OnTop and 3 passes. Without OnTop, the same
// byte gives Inner, Composite and 19 passes (0x13).
TShadowFlags SplitFlags(uint8_t B, bool HasOnTop) {
  TShadowFlags F;
  F.Inner = B & 0x80, F.Knockout = B & 0x40, F.Composite = B & 0x20;
  if (HasOnTop) F.OnTop = B & 0x10, F.Passes = B & 0x0F;
  else F.Passes = B & 0x1F;
  return F;
}
// Passes is masked to the 4 or 5 bits the layout has, so a count too large loses its high bits
// instead of spilling into the flags. For example, 19 passes with OnTop writes 3.
uint8_t JoinFlags(const TShadowFlags& F, bool HasOnTop) {
  uint8_t B = Bit(F.Inner, 7) | Bit(F.Knockout, 6) | Bit(F.Composite, 5);
  if (HasOnTop) return B | Bit(F.OnTop, 4) | (F.Passes & 0x0F);
  return B | (F.Passes & 0x1F);
}

} // namespace

// ---- TSWFFilter ----

void TSWFFilter::WriteToStream(TBitsEngine& BE) const {
  // The ID byte is written here, but on reading, TSWFFilterList::ReadFromStream consumes it before
  // calling the filter. Each ReadFromStream below therefore starts right after the ID.
  BE.WriteByte(FFilterID);
  WriteRecord(BE);
}

// The whole fixed record length is checked up front. A truncated record then throws with the
// filter name, both byte counts and the stream position, instead of failing partway through.
void TSWFFilter::NeedBytes(TBitsEngine& BE, int64_t Count) const {
  int64_t Left = BE.BytesLeft();
  if (Left < Count)
    throw EFormatError(FilterName(FFilterID) + " filter: the record needs " + std::to_string(Count) + " bytes, " +
                       std::to_string(Left) + " are left (at byte " + std::to_string(BE.Stream->Position()) + ")");
}

// Unknown IDs give null, which AddFilter and the stream reader turn into errors.
std::unique_ptr<TSWFFilter> CreateFilter(uint8_t FilterID) {
  switch (FilterID) {
  case fkDropShadow: return std::make_unique<TSWFDropShadowFilter>();
  case fkBlur: return std::make_unique<TSWFBlurFilter>();
  case fkGlow: return std::make_unique<TSWFGlowFilter>();
  case fkBevel: return std::make_unique<TSWFBevelFilter>();
  case fkGradientGlow: return std::make_unique<TSWFGradientGlowFilter>();
  case fkConvolution: return std::make_unique<TSWFConvolutionFilter>();
  case fkColorMatrix: return std::make_unique<TSWFColorMatrixFilter>();
  case fkGradientBevel: return std::make_unique<TSWFGradientBevelFilter>();
  default: return nullptr;
  }
}

// Makes a fresh object of the source's kind, then copies fields through that kind's Assign.
std::unique_ptr<TSWFFilter> CloneFilter(const TSWFFilter& Source) {
  std::unique_ptr<TSWFFilter> F = CreateFilter(Source.FilterID());
  F->Assign(Source);
  return F;
}

// ---- Blur ----

void TSWFBlurFilter::Assign(const TSWFFilter& Source) {
  // Each Assign copies only when Source is of this class or derives from it; otherwise the fields
  // stay unchanged. Derived Assigns call this first for the blur fields.
  if (auto* S = dynamic_cast<const TSWFBlurFilter*>(&Source))
    BlurX = S->BlurX, BlurY = S->BlurY, Passes = S->Passes, ReservedBits = S->ReservedBits;
}

void TSWFBlurFilter::ReadFromStream(TBitsEngine& BE) {
  // 9 bytes: two 4-byte fixed values and one flag byte.
  NeedBytes(BE, 9);
  BlurX = BE.ReadFixed();
  BlurY = BE.ReadFixed();
  uint8_t B = BE.ReadByte();
  // Passes takes the top 5 bits and ReservedBits the low 3; for example, 0x0B gives 1 pass and
  // reserved 3.
  Passes = B >> 3;
  ReservedBits = B & 0x07;
}

void TSWFBlurFilter::WriteRecord(TBitsEngine& BE) const {
  BE.WriteFixed(BlurX);
  BE.WriteFixed(BlurY);
  BE.WriteByte(static_cast<uint8_t>(((Passes & 0x1F) << 3) | (ReservedBits & 0x07)));
}

// MaxPasses is 31 for the 5-bit pass fields and 15 for the 4-bit ones that sit next to OnTop.
void TSWFBlurFilter::ReadBlurXML(const TXMLNode& Node, uint8_t MaxPasses) {
  BlurX = ReadFixedAttr(Node, "BlurX");
  BlurY = ReadFixedAttr(Node, "BlurY");
  // A name (any case), or a number for counts without a name; other text gives 0.
  std::string P = Node.GetString("Passes", "Low");
  int I = NameToIndex(P, PassNames);
  int64_t V = 0;
  // Name index 0..2 maps to pass counts 1..3, and an absent attribute defaults to "Low", that is
  // 1.
  if (I >= 0) Passes = static_cast<uint8_t>(I + 1);
  else if (TryStrToInt64(P, V)) {
    if (V < 0 || V > MaxPasses) throw OutOfRange("Passes", P, "0.." + std::to_string(MaxPasses));
    Passes = static_cast<uint8_t>(V);
  } else Passes = 0;
}

void TSWFBlurFilter::WriteBlurXML(TXMLNode& Node) const {
  Node.SetSingle("BlurX", BlurX);
  Node.SetSingle("BlurY", BlurY);
  // Counts 1..3 are written as names and all others as numbers; ReadBlurXML reads both back to the
  // same count.
  if (Passes >= 1 && Passes <= 3) Node.SetString("Passes", IndexToName(Passes - 1, PassNames));
  else Node.SetInt("Passes", Passes);
}

void TSWFBlurFilter::ReadFromXML(const TXMLNode& Node) {
  ReadBlurXML(Node, 31);
  // An absent attribute gives 0, and WriteToXML omits it when 0, so the value survives a round
  // trip.
  ReservedBits = static_cast<uint8_t>(Node.HasAttribute("ReservedBits") ? ReadUnsigned(Node, "ReservedBits", 7) : 0);
}

void TSWFBlurFilter::WriteToXML(TXMLNode& Node) const {
  WriteBlurXML(Node);
  if (ReservedBits != 0) Node.SetInt("ReservedBits", ReservedBits);
}

// ---- Glow ----

TSWFGlowFilter::TSWFGlowFilter() : TSWFBlurFilter(fkGlow), Color(std::make_unique<TSWFRGBA>(true)) {}

void TSWFGlowFilter::Assign(const TSWFFilter& Source) {
  TSWFBlurFilter::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFGlowFilter*>(&Source)) {
    Strength = S->Strength;
    Color->Assign(*S->Color);
    InnerGlow = S->InnerGlow, Knockout = S->Knockout, CompositeSource = S->CompositeSource;
  }
}

void TSWFGlowFilter::ReadFromStream(TBitsEngine& BE) {
  // 15 bytes: RGBA 4, two fixed values 8, strength word 2, flag byte 1.
  NeedBytes(BE, 15);
  ReadRGBA(BE, *Color);
  BlurX = BE.ReadFixed();
  BlurY = BE.ReadFixed();
  // Strength is stored as an 8.8 fixed-point word.
  Strength = Fixed8ToSingle(BE.ReadWord());
  // Glow has no OnTop bit, so Passes gets 5 bits.
  TShadowFlags F = SplitFlags(BE.ReadByte(), false);
  InnerGlow = F.Inner, Knockout = F.Knockout, CompositeSource = F.Composite, Passes = F.Passes;
}

void TSWFGlowFilter::WriteRecord(TBitsEngine& BE) const {
  BE.WriteRGBA(Color->GetRGBA());
  BE.WriteFixed(BlurX);
  BE.WriteFixed(BlurY);
  BE.WriteWord(SingleToFixed8(Strength));
  BE.WriteByte(JoinFlags({InnerGlow, Knockout, CompositeSource, false, Passes}, false));
}

void TSWFGlowFilter::ReadFromXML(const TXMLNode& Node) {
  ReadBlurXML(Node, 31);
  Strength = ReadStrength(Node);
  InnerGlow = Node.GetBool("InnerGlow");
  // CompositeSource defaults to true when absent, unlike the other flags.
  CompositeSource = Node.GetBool("CompositeSource", true);
  Knockout = Node.GetBool("Knockout");
  Color->SetRGBA(ReadRGBAAttribute(Node, "Color"));
}

void TSWFGlowFilter::WriteToXML(TXMLNode& Node) const {
  WriteBlurXML(Node);
  WriteStrength(Node, Strength);
  Node.SetBool("InnerGlow", InnerGlow);
  Node.SetBool("CompositeSource", CompositeSource);
  Node.SetBool("Knockout", Knockout);
  SetRGBAAttribute(Node, "Color", Color->GetRGBA());
}

// ---- DropShadow ----

TSWFDropShadowFilter::TSWFDropShadowFilter() : TSWFBlurFilter(fkDropShadow), Color(std::make_unique<TSWFRGBA>(true)) {
  // Only the drop shadow sets its color's alpha to 255 at construction.
  Color->SetA(255);
}

void TSWFDropShadowFilter::Assign(const TSWFFilter& Source) {
  TSWFBlurFilter::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFDropShadowFilter*>(&Source)) {
    Angle = S->Angle, CompositeSource = S->CompositeSource, Distance = S->Distance;
    InnerShadow = S->InnerShadow, Knockout = S->Knockout, Strength = S->Strength;
    Color->Assign(*S->Color);
  }
}

void TSWFDropShadowFilter::ReadFromStream(TBitsEngine& BE) {
  // 23 bytes: RGBA 4, four fixed values 16, strength word 2, flag byte 1.
  NeedBytes(BE, 23);
  ReadRGBA(BE, *Color);
  BlurX = BE.ReadFixed();
  BlurY = BE.ReadFixed();
  Angle = BE.ReadFixed();
  Distance = BE.ReadFixed();
  Strength = Fixed8ToSingle(BE.ReadWord());
  TShadowFlags F = SplitFlags(BE.ReadByte(), false);
  InnerShadow = F.Inner, Knockout = F.Knockout, CompositeSource = F.Composite, Passes = F.Passes;
}

void TSWFDropShadowFilter::WriteRecord(TBitsEngine& BE) const {
  BE.WriteRGBA(Color->GetRGBA());
  BE.WriteFixed(BlurX);
  BE.WriteFixed(BlurY);
  BE.WriteFixed(Angle);
  BE.WriteFixed(Distance);
  BE.WriteWord(SingleToFixed8(Strength));
  BE.WriteByte(JoinFlags({InnerShadow, Knockout, CompositeSource, false, Passes}, false));
}

void TSWFDropShadowFilter::ReadFromXML(const TXMLNode& Node) {
  ReadBlurXML(Node, 31);
  // XML degrees become radians here, and the fixed-point range is checked on the radian value.
  Angle = ReadDegrees(Node, "Angle");
  Distance = ReadFixedAttr(Node, "Distance");
  Strength = ReadStrength(Node);
  InnerShadow = Node.GetBool("InnerShadow");
  CompositeSource = Node.GetBool("CompositeSource", true);
  Knockout = Node.GetBool("Knockout");
  Color->SetRGBA(ReadRGBAAttribute(Node, "Color"));
}

void TSWFDropShadowFilter::WriteToXML(TXMLNode& Node) const {
  WriteBlurXML(Node);
  WriteDegrees(Node, "Angle", Angle);
  Node.SetSingle("Distance", Distance);
  WriteStrength(Node, Strength);
  Node.SetBool("InnerShadow", InnerShadow);
  Node.SetBool("CompositeSource", CompositeSource);
  Node.SetBool("Knockout", Knockout);
  SetRGBAAttribute(Node, "Color", Color->GetRGBA());
}

// ---- Bevel ----

TSWFBevelFilter::TSWFBevelFilter()
    : TSWFBlurFilter(fkBevel), ShadowColor(std::make_unique<TSWFRGBA>(true)), HighlightColor(std::make_unique<TSWFRGBA>(true)) {}

void TSWFBevelFilter::Assign(const TSWFFilter& Source) {
  TSWFBlurFilter::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFBevelFilter*>(&Source)) {
    Angle = S->Angle, CompositeSource = S->CompositeSource, Distance = S->Distance;
    InnerShadow = S->InnerShadow, Knockout = S->Knockout, Strength = S->Strength, OnTop = S->OnTop;
    ShadowColor->Assign(*S->ShadowColor);
    HighlightColor->Assign(*S->HighlightColor);
  }
}

void TSWFBevelFilter::ReadFromStream(TBitsEngine& BE) {
  // 27 bytes: two RGBA colors 8, four fixed values 16, strength word 2, flag byte 1.
  NeedBytes(BE, 27);
  ReadRGBA(BE, *ShadowColor);
  ReadRGBA(BE, *HighlightColor);
  BlurX = BE.ReadFixed();
  BlurY = BE.ReadFixed();
  Angle = BE.ReadFixed();
  Distance = BE.ReadFixed();
  Strength = Fixed8ToSingle(BE.ReadWord());
  // The bevel's flag byte carries OnTop, which leaves 4 bits for Passes; hence MaxPasses 15 in
  // ReadFromXML.
  TShadowFlags F = SplitFlags(BE.ReadByte(), true);
  InnerShadow = F.Inner, Knockout = F.Knockout, CompositeSource = F.Composite, OnTop = F.OnTop, Passes = F.Passes;
}

void TSWFBevelFilter::WriteRecord(TBitsEngine& BE) const {
  BE.WriteRGBA(ShadowColor->GetRGBA());
  BE.WriteRGBA(HighlightColor->GetRGBA());
  BE.WriteFixed(BlurX);
  BE.WriteFixed(BlurY);
  BE.WriteFixed(Angle);
  BE.WriteFixed(Distance);
  BE.WriteWord(SingleToFixed8(Strength));
  BE.WriteByte(JoinFlags({InnerShadow, Knockout, CompositeSource, OnTop, Passes}, true));
}

void TSWFBevelFilter::ReadFromXML(const TXMLNode& Node) {
  ReadBlurXML(Node, 15);
  Angle = ReadDegrees(Node, "Angle");
  Distance = ReadFixedAttr(Node, "Distance");
  Strength = ReadStrength(Node);
  InnerShadow = Node.GetBool("InnerShadow");
  CompositeSource = Node.GetBool("CompositeSource", true);
  Knockout = Node.GetBool("Knockout");
  OnTop = Node.GetBool("OnTop");
  ShadowColor->SetRGBA(ReadRGBAAttribute(Node, "ShadowColor"));
  HighlightColor->SetRGBA(ReadRGBAAttribute(Node, "HighlightColor"));
}

void TSWFBevelFilter::WriteToXML(TXMLNode& Node) const {
  WriteBlurXML(Node);
  WriteDegrees(Node, "Angle", Angle);
  Node.SetSingle("Distance", Distance);
  WriteStrength(Node, Strength);
  Node.SetBool("InnerShadow", InnerShadow);
  Node.SetBool("CompositeSource", CompositeSource);
  Node.SetBool("Knockout", Knockout);
  Node.SetBool("OnTop", OnTop);
  SetRGBAAttribute(Node, "ShadowColor", ShadowColor->GetRGBA());
  SetRGBAAttribute(Node, "HighlightColor", HighlightColor->GetRGBA());
}

// ---- GradientGlow, GradientBevel ----

TSWFGradientGlowFilter::TSWFGradientGlowFilter() : TSWFGradientGlowFilter(fkGradientGlow) {}

// The ID parameter lets another filter kind reuse this layout. A new filter starts with two
// entries whose ratios are 0 and 255.
TSWFGradientGlowFilter::TSWFGradientGlowFilter(uint8_t AFilterID) : TSWFBlurFilter(AFilterID) {
  Grow(2);
  Ratios(1) = 0;
  Ratios(2) = 255;
}

// Entries are 1-based. Both vectors only grow, to at least Index, with new colors from
// TSWFRGBA(true) and new ratios of 0. An index outside 1..MaxColors throws EListError.
void TSWFGradientGlowFilter::Grow(int Index) {
  if (Index < 1 || Index > MaxColors)
    throw EListError("Gradient entry " + std::to_string(Index) + " is outside 1.." + std::to_string(MaxColors));
  while (static_cast<int>(FColors.size()) < Index) FColors.push_back(std::make_unique<TSWFRGBA>(true));
  if (static_cast<int>(FRatios.size()) < Index) FRatios.resize(static_cast<size_t>(Index), 0);
}

// Grows the list as needed, so the returned reference is valid for any index in 1..MaxColors.
TSWFRGBA& TSWFGradientGlowFilter::Colors(int Index) {
  Grow(Index);
  return *FColors[static_cast<size_t>(Index - 1)];
}

uint8_t& TSWFGradientGlowFilter::Ratios(int Index) {
  Grow(Index);
  return FRatios[static_cast<size_t>(Index - 1)];
}

// A const read that never grows: entries past the stored ones read as a default TSWFRGBA(true)
// color, and RatioAt reads them as 0.
TSWFRGBARec TSWFGradientGlowFilter::ColorAt(int Index) const {
  return Index <= static_cast<int>(FColors.size()) ? FColors[static_cast<size_t>(Index - 1)]->GetRGBA() : TSWFRGBA(true).GetRGBA();
}

uint8_t TSWFGradientGlowFilter::RatioAt(int Index) const {
  return Index <= static_cast<int>(FRatios.size()) ? FRatios[static_cast<size_t>(Index - 1)] : 0;
}

void TSWFGradientGlowFilter::Assign(const TSWFFilter& Source) {
  TSWFBlurFilter::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFGradientGlowFilter*>(&Source)) {
    Angle = S->Angle, CompositeSource = S->CompositeSource, Distance = S->Distance;
    InnerShadow = S->InnerShadow, Knockout = S->Knockout, Strength = S->Strength, OnTop = S->OnTop;
    // Entries beyond NumColors that this object already held stay in its vectors but are never
    // written, since the writers loop only to NumColors.
    NumColors = S->NumColors;
    for (int I = 1; I <= NumColors; ++I) {
      Colors(I).SetRGBA(S->ColorAt(I));
      Ratios(I) = S->RatioAt(I);
    }
  }
}

void TSWFGradientGlowFilter::ReadFromStream(TBitsEngine& BE) {
  // The count is read alone first because the rest of the record's length depends on it.
  NeedBytes(BE, 1);
  NumColors = BE.ReadByte();
  // Each entry takes 5 bytes (RGBA 4, ratio 1), plus 19 for four fixed values, the strength word
  // and the flag byte; for example, 2 entries need 29. A count above MaxColors makes Colors throw
  // EListError.
  NeedBytes(BE, NumColors * int64_t{5} + 19);
  // The record stores all colors first and then all ratios, so the two loops cannot be merged.
  for (int I = 1; I <= NumColors; ++I) ReadRGBA(BE, Colors(I));
  for (int I = 1; I <= NumColors; ++I) Ratios(I) = BE.ReadByte();
  BlurX = BE.ReadFixed();
  BlurY = BE.ReadFixed();
  Angle = BE.ReadFixed();
  Distance = BE.ReadFixed();
  Strength = Fixed8ToSingle(BE.ReadWord());
  TShadowFlags F = SplitFlags(BE.ReadByte(), true);
  InnerShadow = F.Inner, Knockout = F.Knockout, CompositeSource = F.Composite, OnTop = F.OnTop, Passes = F.Passes;
}

void TSWFGradientGlowFilter::WriteRecord(TBitsEngine& BE) const {
  BE.WriteByte(NumColors);
  for (int I = 1; I <= NumColors; ++I) BE.WriteRGBA(ColorAt(I));
  for (int I = 1; I <= NumColors; ++I) BE.WriteByte(RatioAt(I));
  BE.WriteFixed(BlurX);
  BE.WriteFixed(BlurY);
  BE.WriteFixed(Angle);
  BE.WriteFixed(Distance);
  BE.WriteWord(SingleToFixed8(Strength));
  BE.WriteByte(JoinFlags({InnerShadow, Knockout, CompositeSource, OnTop, Passes}, true));
}

void TSWFGradientGlowFilter::ReadFromXML(const TXMLNode& Node) {
  ReadBlurXML(Node, 15);
  Angle = ReadDegrees(Node, "Angle");
  Distance = ReadFixedAttr(Node, "Distance");
  Strength = ReadStrength(Node);
  InnerShadow = Node.GetBool("InnerShadow");
  CompositeSource = Node.GetBool("CompositeSource", true);
  Knockout = Node.GetBool("Knockout");
  OnTop = Node.GetBool("OnTop");
  // Every child element is an entry, whatever its name.
  std::vector<TXMLNode> Entries = Node.ChildElements();
  // Checked before any entry is read, so too many entries throw EConvertError with no entries
  // changed.
  if (Entries.size() > MaxColors)
    throw EConvertError(FilterName(FilterID()) + ": " + std::to_string(Entries.size()) + " gradient entries, at most " +
                        std::to_string(MaxColors) + " fit");
  NumColors = static_cast<uint8_t>(Entries.size());
  for (int I = 1; I <= NumColors; ++I) {
    const TXMLNode& E = Entries[static_cast<size_t>(I - 1)];
    // Each entry's Ratio attribute must be 0..255, and its text is the RGBA color.
    Ratios(I) = static_cast<uint8_t>(ReadUnsigned(E, "Ratio", 255));
    Colors(I).SetRGBA(ParseRGBA(E.Text()));
  }
}

void TSWFGradientGlowFilter::WriteToXML(TXMLNode& Node) const {
  WriteBlurXML(Node);
  WriteDegrees(Node, "Angle", Angle);
  Node.SetSingle("Distance", Distance);
  WriteStrength(Node, Strength);
  Node.SetBool("InnerShadow", InnerShadow);
  Node.SetBool("CompositeSource", CompositeSource);
  Node.SetBool("Knockout", Knockout);
  Node.SetBool("OnTop", OnTop);
  for (int I = 1; I <= NumColors; ++I) {
    // Children are written with the name "Color", though ReadFromXML accepts any name.
    TXMLNode E = Node.AddChild("Color");
    E.SetInt("Ratio", RatioAt(I));
    E.SetText(RGBAToText(ColorAt(I)));
  }
}

// ---- Convolution ----

TSWFConvolutionFilter::TSWFConvolutionFilter() : TSWFFilter(fkConvolution), DefaultColor(std::make_unique<TSWFRGBA>(true)) {}

// Grows with zeros so any index can be assigned. The writers pad missing values with 0 the same
// way.
float& TSWFConvolutionFilter::MatrixValues(size_t Index) {
  if (Index >= FMatrixValues.size()) FMatrixValues.resize(Index + 1, 0.0f);
  return FMatrixValues[Index];
}

void TSWFConvolutionFilter::Assign(const TSWFFilter& Source) {
  if (auto* S = dynamic_cast<const TSWFConvolutionFilter*>(&Source)) {
    Bias = S->Bias, Clamp = S->Clamp, Divisor = S->Divisor, PreserveAlpha = S->PreserveAlpha;
    MatrixX = S->MatrixX, MatrixY = S->MatrixY, ReservedBits = S->ReservedBits;
    DefaultColor->Assign(*S->DefaultColor);
    // Sized to MatrixSize() after MatrixX and MatrixY are copied; values the source lacks become
    // 0.
    FMatrixValues.assign(MatrixSize(), 0.0f);
    for (size_t I = 0; I < MatrixSize() && I < S->FMatrixValues.size(); ++I) FMatrixValues[I] = S->FMatrixValues[I];
  }
}

void TSWFConvolutionFilter::ReadFromStream(TBitsEngine& BE) {
  // The two dimension bytes come first because the record length depends on them.
  NeedBytes(BE, 2);
  MatrixX = BE.ReadByte();
  MatrixY = BE.ReadByte();
  // Divisor and Bias take 8 bytes and each matrix value 4, followed by RGBA 4 and the flag byte 1.
  NeedBytes(BE, 8 + 4 * static_cast<int64_t>(MatrixSize()) + 5);
  Divisor = BE.ReadSingle();
  Bias = BE.ReadSingle();
  FMatrixValues.assign(MatrixSize(), 0.0f);
  for (float& V : FMatrixValues) V = BE.ReadSingle();
  ReadRGBA(BE, *DefaultColor);
  uint8_t B = BE.ReadByte();
  // Reserved bits are kept unshifted in the top 6 bits; bit 1 is Clamp and bit 0 is PreserveAlpha.
  ReservedBits = B & 0xFC;
  Clamp = B & 0x02;
  PreserveAlpha = B & 0x01;
}

void TSWFConvolutionFilter::WriteRecord(TBitsEngine& BE) const {
  BE.WriteByte(MatrixX);
  BE.WriteByte(MatrixY);
  BE.WriteSingle(Divisor);
  BE.WriteSingle(Bias);
  for (size_t I = 0; I < MatrixSize(); ++I) BE.WriteSingle(I < FMatrixValues.size() ? FMatrixValues[I] : 0.0f);
  BE.WriteRGBA(DefaultColor->GetRGBA());
  BE.WriteByte(static_cast<uint8_t>((ReservedBits & 0xFC) | Bit(Clamp, 1) | Bit(PreserveAlpha, 0)));
}

void TSWFConvolutionFilter::ReadFromXML(const TXMLNode& Node) {
  Bias = static_cast<float>(Node.GetFloat("Bias"));
  Clamp = Node.GetBool("Clamp");
  Divisor = static_cast<float>(Node.GetFloat("Divisor"));
  PreserveAlpha = Node.GetBool("PreserveAlpha");
  MatrixX = static_cast<uint8_t>(ReadUnsigned(Node, "MatrixX", 255));
  MatrixY = static_cast<uint8_t>(ReadUnsigned(Node, "MatrixY", 255));
  FMatrixValues.assign(MatrixSize(), 0.0f);
  for (size_t I = 0; I < MatrixSize(); ++I) {
    std::string Name = "M" + std::to_string(I);
    // Values come from the attributes M0, M1 and so on, in the same order as the stream.
    FMatrixValues[I] = static_cast<float>(Node.GetFloat(Name.c_str()));
  }
  // An absent DefaultColor leaves the current color unchanged.
  if (Node.HasAttribute("DefaultColor")) DefaultColor->SetRGBA(ReadRGBAAttribute(Node, "DefaultColor"));
  // The low 2 bits are dropped to fit the unshifted layout, so ReservedBits="7" is stored as 4.
  ReservedBits = static_cast<uint8_t>(Node.HasAttribute("ReservedBits") ? ReadUnsigned(Node, "ReservedBits", 255) & 0xFC : 0);
}

void TSWFConvolutionFilter::WriteToXML(TXMLNode& Node) const {
  Node.SetSingle("Bias", Bias);
  Node.SetBool("Clamp", Clamp);
  Node.SetSingle("Divisor", Divisor);
  Node.SetBool("PreserveAlpha", PreserveAlpha);
  Node.SetInt("MatrixX", MatrixX);
  Node.SetInt("MatrixY", MatrixY);
  for (size_t I = 0; I < MatrixSize(); ++I) {
    std::string Name = "M" + std::to_string(I);
    Node.SetSingle(Name.c_str(), I < FMatrixValues.size() ? FMatrixValues[I] : 0.0f);
  }
  SetRGBAAttribute(Node, "DefaultColor", DefaultColor->GetRGBA());
  if (ReservedBits != 0) Node.SetInt("ReservedBits", ReservedBits);
}

// ---- ColorMatrix ----

namespace {
// Contrast factors for 0..100.
const float ContrastTable[101] = {
    0,    0.01f, 0.02f, 0.04f, 0.05f, 0.06f, 0.07f, 0.08f, 0.1f,  0.11f, 0.12f, 0.14f, 0.15f, 0.16f, 0.17f,
    0.18f, 0.2f, 0.21f, 0.22f, 0.24f, 0.25f, 0.27f, 0.28f, 0.3f,  0.32f, 0.34f, 0.36f, 0.38f, 0.4f,  0.42f,
    0.44f, 0.46f, 0.48f, 0.5f, 0.53f, 0.56f, 0.59f, 0.62f, 0.65f, 0.68f, 0.71f, 0.74f, 0.77f, 0.8f,  0.83f,
    0.86f, 0.89f, 0.92f, 0.95f, 0.98f, 1.0f, 1.06f, 1.12f, 1.18f, 1.24f, 1.3f,  1.36f, 1.42f, 1.48f, 1.54f,
    1.6f,  1.66f, 1.72f, 1.78f, 1.84f, 1.9f, 1.96f, 2.0f,  2.12f, 2.25f, 2.37f, 2.5f,  2.62f, 2.75f, 2.87f,
    3.0f,  3.2f,  3.4f,  3.6f,  3.8f,  4.0f, 4.3f,  4.7f,  4.9f,  5.0f,  5.5f,  6.0f,  6.5f,  6.8f,  7.0f,
    7.3f,  7.5f,  7.8f,  8.0f,  8.4f,  8.7f, 9.0f,  9.4f,  9.6f,  9.8f,  10.0f};

using TMatrix5 = double[5][5];

void Identity(TMatrix5& M) {
  for (int I = 0; I < 5; ++I)
    for (int J = 0; J < 5; ++J) M[I][J] = I == J ? 1.0 : 0.0;
}

// A := A x S.
void Multiply(TMatrix5& A, const TMatrix5& S) {
  // Results go to R first because A is still being read while the product is computed.
  TMatrix5 R;
  for (int I = 0; I < 5; ++I)
    for (int J = 0; J < 5; ++J) {
      double Sum = 0;
      for (int K = 0; K < 5; ++K) Sum += A[I][K] * S[K][J];
      R[I][J] = Sum;
    }
  for (int I = 0; I < 5; ++I)
    for (int J = 0; J < 5; ++J) A[I][J] = R[I][J];
}

// Clamps V to -Limit..Limit; for example, ClampTo(250, 180) is 180.
int ClampTo(int V, int Limit) { return V < -Limit ? -Limit : V > Limit ? Limit : V; }
} // namespace

void TSWFColorMatrixFilter::ResetMatrix() {
  // Matrix holds 4 rows of 5, stored row by row. I % 6 == 0 picks indices 0, 6, 12 and 18, which
  // form the diagonal.
  for (int I = 0; I < 20; ++I) Matrix[I] = (I % 6 == 0) ? 1.0f : 0.0f;
}

// Hue, contrast, brightness and saturation matrices are multiplied onto the identity in that
// order, and any adjustment that is 0 is skipped. Hue is clamped to plus or minus 180 degrees and
// the others to plus or minus 100.
void TSWFColorMatrixFilter::AdjustColor(int Brightness, int Contrast, int Hue, int Saturation) {
  ResetMatrix();
  TMatrix5 A, S;
  Identity(A);
  if (Hue != 0) {
    double H = ClampTo(Hue, 180) * std::numbers::pi / 180.0;
    double C = std::cos(H), Sn = std::sin(H);
    const double Lr = 0.213, Lg = 0.715, Lb = 0.072;
    Identity(S);
    double Rows[3][3] = {
        {Lr + C * (1 - Lr) - Sn * Lr, Lg - C * Lg - Sn * Lg, Lb - C * Lb + Sn * (1 - Lb)},
        {Lr - C * Lr + 0.143 * Sn, Lg + C * (1 - Lg) + 0.140 * Sn, Lb - C * Lb - 0.283 * Sn},
        {Lr - C * Lr - Sn * (1 - Lr), Lg - C * Lg + Sn * Lg, Lb + C * (1 - Lb) + Sn * Lb}};
    for (int I = 0; I < 3; ++I)
      for (int J = 0; J < 3; ++J) S[I][J] = Rows[I][J];
    Multiply(A, S);
  }
  if (Contrast != 0) {
    int V = ClampTo(Contrast, 100);
    // Example: Contrast 50 reads table entry 1.0, so X is 254, the scale M is 2 and the offset O
    // is -63.5. Contrast -50 gives X 63.5, M 0.5 and O 31.75.
    double X = V < 0 ? V / 100.0 * 127 + 127 : static_cast<double>(ContrastTable[V]) * 127 + 127;
    double M = X / 127, O = (127 - X) * 0.5;
    Identity(S);
    for (int I = 0; I < 3; ++I) S[I][I] = M, S[I][4] = O;
    Multiply(A, S);
  }
  if (Brightness != 0) {
    int V = ClampTo(Brightness, 100);
    Identity(S);
    // Brightness is added to the offset column of the three color rows, so 40 adds 40 to each.
    for (int I = 0; I < 3; ++I) S[I][4] = V;
    Multiply(A, S);
  }
  if (Saturation != 0) {
    int V = ClampTo(Saturation, 100);
    // Positive saturation counts triple, so 50 gives X = 2.5. A value of -100 gives X = 0, and
    // then all three color rows become the same weighted sum.
    if (V > 0) V *= 3;
    double X = 1 + V / 100.0;
    const double Sr = 0.3086, Sg = 0.6094, Sb = 0.082;
    Identity(S);
    for (int I = 0; I < 3; ++I) {
      S[I][0] = Sr * (1 - X), S[I][1] = Sg * (1 - X), S[I][2] = Sb * (1 - X), S[I][3] = 0, S[I][4] = 0;
      S[I][I] += X;
    }
    Multiply(A, S);
  }
  // The fifth row is dropped; Matrix keeps the 20 values of the first four rows.
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 5; ++J) Matrix[I * 5 + J] = static_cast<float>(A[I][J]);
}

void TSWFColorMatrixFilter::Assign(const TSWFFilter& Source) {
  if (auto* S = dynamic_cast<const TSWFColorMatrixFilter*>(&Source))
    for (int I = 0; I < 20; ++I) Matrix[I] = S->Matrix[I];
}

void TSWFColorMatrixFilter::ReadFromStream(TBitsEngine& BE) {
  // 80 bytes: 20 four-byte floats.
  NeedBytes(BE, 80);
  for (float& V : Matrix) V = BE.ReadSingle();
}

void TSWFColorMatrixFilter::WriteRecord(TBitsEngine& BE) const {
  for (float V : Matrix) BE.WriteSingle(V);
}

namespace {
// Attribute names are the row letter and the column; for example, 0 is R0, 7 is G2 and 19 is A4.
std::string MatrixAttr(int I) { return std::string(1, "RGBA"[I / 5]) + std::to_string(I % 5); }
} // namespace

void TSWFColorMatrixFilter::ReadFromXML(const TXMLNode& Node) {
  // Any of these four attributes switches to the adjustment form. Missing ones count as 0, and the
  // matrix attributes are then ignored.
  if (Node.HasAttribute("Brightness") || Node.HasAttribute("Contrast") || Node.HasAttribute("Saturation") ||
      Node.HasAttribute("Hue")) {
    auto Get = [&](const char* Name) {
      int64_t V = Node.GetInt(Name, int64_t{0});
      return static_cast<int>(V < -1000 ? -1000 : V > 1000 ? 1000 : V); // clamped further by AdjustColor
    };
    AdjustColor(Get("Brightness"), Get("Contrast"), Get("Hue"), Get("Saturation"));
    return;
  }
  for (int I = 0; I < 20; ++I) Matrix[I] = static_cast<float>(Node.GetFloat(MatrixAttr(I).c_str()));
}

void TSWFColorMatrixFilter::WriteToXML(TXMLNode& Node) const {
  // Only the matrix form is written, so an adjustment read from XML is written back as 20 values.
  for (int I = 0; I < 20; ++I) Node.SetSingle(MatrixAttr(I).c_str(), Matrix[I]);
}

// ---- TSWFFilterList ----

TSWFFilter& TSWFFilterList::AddFilter(uint8_t FilterID) {
  std::unique_ptr<TSWFFilter> F = CreateFilter(FilterID);
  // The list therefore never holds a null filter.
  if (!F) throw EListError("No filter kind has the id " + std::to_string(FilterID));
  Filters.push_back(std::move(F));
  return *Filters.back();
}

TSWFFilter& TSWFFilterList::GetFilter(size_t Index) const {
  if (Index >= Filters.size())
    throw EListError("Filter index " + std::to_string(Index) + " is outside the list of " + std::to_string(Filters.size()));
  return *Filters[Index];
}

// Each filter is cloned, so the two lists share no filter objects.
void TSWFFilterList::Assign(const TSWFFilterList& Source) {
  Filters.clear();
  for (const auto& F : Source.Filters) Filters.push_back(CloneFilter(*F));
}

void TSWFFilterList::ReadFromStream(TBitsEngine& BE) {
  // The list is cleared first, so after a throw it holds only the filters read before the failure.
  Filters.clear();
  if (BE.BytesLeft() < 1) throw EFormatError("Filter list: the count is missing (at byte " + std::to_string(BE.Stream->Position()) + ")");
  uint8_t Count = BE.ReadByte();
  for (int I = 0; I < Count; ++I) {
    // Built before the ID is read, so messages give the filter's position and its starting byte.
    std::string Where = " (filter " + std::to_string(I + 1) + " of " + std::to_string(Count) + ", at byte " +
                        std::to_string(BE.Stream->Position()) + ")";
    if (BE.BytesLeft() < 1) throw EFormatError("Filter list: the data ends before the filter" + Where);
    uint8_t ID = BE.ReadByte();
    std::unique_ptr<TSWFFilter> F = CreateFilter(ID);
    if (!F)
      throw EFormatError("Filter list: unknown filter id " + std::to_string(ID) +
                         "; its record length is unknown, so nothing after it can be read" + Where);
    F->ReadFromStream(BE);
    Filters.push_back(std::move(F));
  }
}

void TSWFFilterList::WriteToStream(TBitsEngine& BE) const {
  // The count is a single byte, so a list of more than 255 filters cannot be written.
  if (Filters.size() > 255)
    throw EFormatError("Filter list: " + std::to_string(Filters.size()) + " filters, at most 255 fit its count byte");
  BE.WriteByte(static_cast<uint8_t>(Filters.size()));
  for (const auto& F : Filters) F->WriteToStream(BE);
}

void TSWFFilterList::ReadFromXML(const TXMLNode& Node) {
  Filters.clear();
  // Element names are mapped by GetFilterID, and any other element throws EConvertError.
  for (const TXMLNode& C : Node.Elements()) {
    int ID = GetFilterID(C.NodeName());
    if (ID < 0) throw EConvertError("Filter list: \"" + C.NodeName() + "\" is not a filter element");
    std::unique_ptr<TSWFFilter> F = CreateFilter(static_cast<uint8_t>(ID));
    F->ReadFromXML(C);
    Filters.push_back(std::move(F));
  }
}

void TSWFFilterList::WriteToXML(TXMLNode& Node) const {
  for (const auto& F : Filters) {
    // Elements are named from FilterNames by ID, the same table FilterName uses for messages.
    TXMLNode C = Node.AddChild(FilterNames[F->FilterID()]);
    F->WriteToXML(C);
  }
}

} // namespace quire
