/*
 * Reads and writes the fill and line styles of shapes, in both the binary tag body and XML.
 * CreateFillStyle picks the fill class from a type code. A fill's ReadFromStream starts after the
 * type byte, which the array reader has already consumed, while its WriteToStream writes the type
 * byte itself. The owner decides alpha: the array and list functions set each fill's HasAlpha, or
 * each line style's Color alpha flag, before the element reads or writes, so colours take the form
 * the owning shape uses. Counts read from a stream are checked against the bytes left before any
 * allocation.
 */
#include "swf/tags/Styles.h"

#include <algorithm>
#include <cmath>

#include "swf/core/XmlHelpers.h"

namespace quire {

// A fill's element name, as GetFillStyleName(Kind, false) gives it, without building a string.
static const char* FillElementName(int Kind) {
  // Only the low seven bits of Kind are compared with the table codes. When no entry matches, the
  // result is an empty name.
  for (size_t I = 0; I < FillStyleNameCount; ++I)
    if (FillStyleNames[I].Code == (Kind & 0x7F)) return FillStyleNames[I].Name;
  return "";
}

namespace {
// Only the low eight bits are shown. For example, 0x13 gives "0x13", and 300 (0x12C) gives "0x2C".
std::string HexByte(int V) {
  static const char D[] = "0123456789ABCDEF";
  return std::string("0x") + D[(V >> 4) & 15] + D[V & 15];
}

// The flag is stored on the colour as well as choosing the read, so a later write or XML output of
// this colour keeps the same form.
void ReadColor(TBitsEngine& BE, TSWFRGBA& C, bool HasAlpha) {
  C.SetHasAlpha(HasAlpha);
  if (HasAlpha) C.SetRGBA(BE.ReadRGBA());
  else C.SetRGB(BE.ReadRGB());
}

void WriteColor(TBitsEngine& BE, const TSWFRGBA& C, bool HasAlpha) {
  if (HasAlpha) BE.WriteRGBA(C.GetRGBA());
  else BE.WriteRGB(C.GetRGB());
}

// Unlike WriteColor, the form here follows the colour's own alpha flag rather than a flag passed
// by the caller.
void ColorToXML(TXMLNode& Node, const char* Name, const TSWFRGBA& C) {
  if (C.HasAlpha()) SetRGBAAttribute(Node, Name, C.GetRGBA());
  else SetColorAttribute(Node, Name, C.GetRGB());
}

void ColorFromXML(const TXMLNode& Node, const char* Name, TSWFRGBA& C, bool HasAlpha) {
  C.SetHasAlpha(HasAlpha);
  if (HasAlpha) C.SetRGBA(ReadRGBAAttribute(Node, Name));
  else C.SetRGB(ReadColorAttribute(Node, Name));
}

// Factor converts XML units before the range check. With a Factor of 20, for example, 4000 becomes
// 80000 and is refused. The message gains " twips" only when a factor was applied.
uint16_t ReadWord16(const TXMLNode& Node, const char* Name, int64_t Factor = 1) {
  int64_t V = Node.GetInt(Name) * Factor;
  if (V < 0 || V > 0xFFFF) throw EConvertError("attribute " + std::string(Name) + " of <" + Node.NodeName() + "> is outside 0..65535" + (Factor > 1 ? " twips" : ""));
  return static_cast<uint16_t>(V);
}

// Used for gradient ratios. The message quotes the offending value, for example 300.
uint8_t ReadCount8(const TXMLNode& Node, const char* Name) {
  int64_t V = Node.GetInt(Name);
  if (V < 0 || V > 255) throw EConvertError("attribute " + std::string(Name) + " of <" + Node.NodeName() + ">: " + std::to_string(V) + " is outside 0..255");
  return static_cast<uint8_t>(V);
}
} // namespace

// Reports the stream's current position, which is the offset within the tag body.
std::string BodyPosition(const TBitsEngine& BE) { return "at byte " + std::to_string(BE.Stream->Position()) + " of the tag body"; }

// Stream readers call this before CreateFillStyle, so that an unknown code raises an error that
// also carries the byte position.
bool IsKnownFillStyleType(int Code) {
  switch (Code) {
  case fsSolid:
  case fsLinearGradient:
  case fsRadialGradient:
  case fsFocalGradient:
  case fsTileBitmap:
  case fsClipBitmap:
  case fsNonSmoothTileBitmap:
  case fsNonSmoothClipBitmap: return true;
  default: return false;
  }
}
bool IsGradientFillType(int Code) { return Code == fsLinearGradient || Code == fsRadialGradient || Code == fsFocalGradient; }
// Covers 0x40 to 0x43 inclusive. All four bitmap kinds share TSWFImageFill.
bool IsBitmapFillType(int Code) { return Code >= fsTileBitmap && Code <= fsNonSmoothClipBitmap; }

// ---- fills ----

void TSWFFillStyle::Assign(const TSWFFillStyle& Source) {
  HasAlpha = Source.HasAlpha;
  FillStyleType = Source.FillStyleType;
}

void TSWFColorFill::Assign(const TSWFFillStyle& Source) {
  TSWFFillStyle::Assign(Source);
  // A source of another fill class copies only the base fields, and this fill's Color stays as it
  // was.
  if (auto* S = dynamic_cast<const TSWFColorFill*>(&Source)) Color.Assign(S->Color);
}

// Reads only the body. The caller has already read the type byte and set HasAlpha.
void TSWFColorFill::ReadFromStream(TBitsEngine& BE) { ReadColor(BE, Color, HasAlpha); }

void TSWFColorFill::WriteToStream(TBitsEngine& BE) {
  // Writing emits the type byte itself, unlike reading, so WriteFillStyles writes no separate type
  // byte.
  BE.WriteByte(FillStyleType);
  WriteColor(BE, Color, HasAlpha);
}

void TSWFColorFill::ReadFromXML(const TXMLNode& Node) { ColorFromXML(Node, "Color", Color, HasAlpha); }

// The form follows the fill's HasAlpha, which the list writer sets before this call.
void TSWFColorFill::WriteToXML(TXMLNode& Node) {
  if (HasAlpha) SetRGBAAttribute(Node, "Color", Color.GetRGBA());
  else SetColorAttribute(Node, "Color", Color.GetRGB());
}

void TSWFImageFill::Assign(const TSWFFillStyle& Source) {
  TSWFFillStyle::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFImageFill*>(&Source)) {
    Matrix.Assign(S->Matrix);
    BitmapID = S->BitmapID;
  }
}

void TSWFImageFill::ReadFromStream(TBitsEngine& BE) {
  // A bitmap fill's body is the bitmap ID followed by the matrix.
  BitmapID = BE.ReadWord();
  Matrix.SetRec(BE.ReadMatrix());
}

void TSWFImageFill::WriteToStream(TBitsEngine& BE) {
  BE.WriteByte(FillStyleType);
  BE.WriteWord(BitmapID);
  BE.WriteMatrix(Matrix.GetRec());
}

void TSWFImageFill::ReadFromXML(const TXMLNode& Node) {
  // The ID is range-checked to 0..65535 rather than silently truncated.
  BitmapID = ReadWord16(Node, "ID");
  Matrix.SetRec(ReadMatrixElement(Node, "Matrix"));
}

void TSWFImageFill::WriteToXML(TXMLNode& Node) {
  Node.SetInt("ID", BitmapID);
  WriteMatrixElement(Node, Matrix.GetRec(), "Matrix");
}

// ---- gradients ----

int TSWFBaseGradientFill::Index(int N) {
  // Entries are numbered from 1 but stored from 0. N = 15 maps to slot 14, while 0 or 16 raise
  // EListError.
  if (N < 1 || N > MaxEntries) throw EListError("gradient entry " + std::to_string(N) + " is outside 1.." + std::to_string(MaxEntries));
  return N - 1;
}

TSWFRGBA& TSWFBaseGradientFill::GetGradientColor(int N) { return FColors[static_cast<size_t>(Index(N))]; }
const TSWFRGBA& TSWFBaseGradientFill::GetGradientColor(int N) const { return FColors[static_cast<size_t>(Index(N))]; }
uint8_t TSWFBaseGradientFill::Ratio(int N) const { return FRatios[static_cast<size_t>(Index(N))]; }
void TSWFBaseGradientFill::SetRatio(int N, uint8_t Value) { FRatios[static_cast<size_t>(Index(N))] = Value; }

TSWFRGBARec TSWFBaseGradientFill::GetGradient(int N, uint8_t& ARatio) const {
  ARatio = Ratio(N);
  return GetGradientColor(N).GetRGBA();
}

void TSWFBaseGradientFill::Assign(const TSWFFillStyle& Source) {
  TSWFFillStyle::Assign(Source);
  auto* S = dynamic_cast<const TSWFBaseGradientFill*>(&Source);
  if (!S) return;
  // Count is clamped, so a source whose Count was set to 20 copies only 15 entries. This keeps
  // Index below from throwing.
  Count = std::min<uint8_t>(S->Count, MaxEntries);
  // The modes belong to the gradient whatever its kind: a copy without them would draw otherwise.
  SpreadMode = S->SpreadMode;
  InterpolationMode = S->InterpolationMode;
  for (int N = 1; N <= Count; ++N) {
    SetRatio(N, S->Ratio(N));
    // The alpha flag is set from the source entry after the colour is assigned, so each entry
    // keeps the source's form.
    GetGradientColor(N).Assign(S->GetGradientColor(N));
    GetGradientColor(N).SetHasAlpha(S->GetGradientColor(N).HasAlpha());
  }
}

void TSWFBaseGradientFill::ReadGradient(TBitsEngine& BE) {
  // The bits are spread mode in 7–6, interpolation in 5–4 and count in 3–0. For example, 0x43
  // gives spread 1, interpolation 0 and 3 entries. The 4-bit count can never exceed MaxEntries.
  uint8_t B = BE.ReadByte();
  SpreadMode = B >> 6;
  InterpolationMode = (B >> 4) & 3;
  Count = B & 15;
  for (int N = 1; N <= Count; ++N) {
    SetRatio(N, BE.ReadByte());
    ReadColor(BE, GetGradientColor(N), HasAlpha);
  }
}

void TSWFBaseGradientFill::WriteGradient(TBitsEngine& BE) {
  // Count is public and may hold more than 15. It is ORed into the byte below without a mask, so
  // this check keeps it from spilling into the mode bits.
  if (Count > MaxEntries) throw EFormatError("a gradient holds at most 15 entries, this one has " + std::to_string(Count));
  BE.WriteByte(static_cast<uint8_t>(((SpreadMode & 3) << 6) | ((InterpolationMode & 3) << 4) | Count));
  for (int N = 1; N <= Count; ++N) {
    BE.WriteByte(Ratio(N));
    WriteColor(BE, GetGradientColor(N), HasAlpha);
  }
}

void TSWFBaseGradientFill::ReadGradientXML(const TXMLNode& Node) {
  std::vector<TXMLNode> Children = Node.ChildElements();
  // The first child is taken as the matrix element, so an element with only a matrix gives 0
  // entries. The other children are not checked by name.
  size_t Entries = Children.empty() ? 0 : Children.size() - 1;
  if (Entries > MaxEntries)
    throw EConvertError("<" + Node.NodeName() + "> has " + std::to_string(Entries) + " gradient entries; a gradient holds at most 15");
  Count = static_cast<uint8_t>(Entries);
  for (int N = 1; N <= Count; ++N) {
    // Entry N is read from child position N, which skips position 0.
    const TXMLNode& G = Children[static_cast<size_t>(N)];
    SetRatio(N, ReadCount8(G, "Ratio"));
    ColorFromXML(G, "Color", GetGradientColor(N), HasAlpha);
  }
}

void TSWFBaseGradientFill::WriteGradientXML(TXMLNode& Node) {
  // Bounded by MaxEntries as well, so a Count above 15 writes 15 entries here instead of raising
  // the error WriteGradient raises.
  for (int N = 1; N <= Count && N <= MaxEntries; ++N) {
    TXMLNode G = Node.AddChild("Gradient");
    G.SetInt("Ratio", Ratio(N));
    TSWFRGBA& C = GetGradientColor(N);
    if (HasAlpha) SetRGBAAttribute(G, "Color", C.GetRGBA());
    else SetColorAttribute(G, "Color", C.GetRGB());
  }
}

void TSWFGradientFill::Assign(const TSWFFillStyle& Source) {
  TSWFBaseGradientFill::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFGradientFill*>(&Source)) Matrix.Assign(S->Matrix);
}

void TSWFGradientFill::ReadFromStream(TBitsEngine& BE) {
  // In the stream the matrix comes before the GRADIENT record.
  Matrix.SetRec(BE.ReadMatrix());
  ReadGradient(BE);
}

void TSWFGradientFill::WriteToStream(TBitsEngine& BE) {
  BE.WriteByte(FillStyleType);
  BE.WriteMatrix(Matrix.GetRec());
  WriteGradient(BE);
}

void TSWFGradientFill::ReadFromXML(const TXMLNode& Node) {
  Matrix.SetRec(ReadMatrixElement(Node, "Matrix"));
  // The modes are optional here: absent in files written before they were carried.
  SpreadMode = static_cast<uint8_t>(Node.GetInt("SpreadMode", 0) & 3);
  InterpolationMode = static_cast<uint8_t>(Node.GetInt("InterpolationMode", 0) & 3);
  ReadGradientXML(Node);
}

void TSWFGradientFill::WriteToXML(TXMLNode& Node) {
  // Zero modes are omitted, which matches the default of 0 that ReadFromXML uses when the
  // attributes are absent.
  if (SpreadMode != 0) Node.SetInt("SpreadMode", SpreadMode);
  if (InterpolationMode != 0) Node.SetInt("InterpolationMode", InterpolationMode);
  WriteMatrixElement(Node, Matrix.GetRec(), "Matrix");
  WriteGradientXML(Node);
}

// For example, raw 128 gives about 0.502, and raw 300 gives about 1.176, which is clamped to 1.
float FocalRawToValue(int16_t Raw) { return std::clamp(static_cast<float>(Raw) / 255.0f, -1.0f, 1.0f); }

int16_t FocalValueToRaw(float V) {
  // nearbyint rounds half to even under the default rounding mode. For example, 0.5 gives 127.5,
  // which rounds to 128, and 2.0 gives 510, which is clamped to 255.
  double R = std::nearbyint(static_cast<double>(V) * 255.0);
  return static_cast<int16_t>(std::clamp(R, -255.0, 255.0));
}

// Not clamped, so raw 300 is written as about 1.176, and FocalXMLToRaw turns it back into 300.
double FocalRawToXML(int16_t Raw) { return Raw / 255.0; }

// Values beyond the int16 range are clamped at either end instead of wrapping around.
int16_t FocalXMLToRaw(double V) {
  double R = std::nearbyint(V * 255.0);
  if (!(R >= -32768.0)) R = -32768.0; // NaN included
  return static_cast<int16_t>(std::min(R, 32767.0));
}

float TSWFFocalGradientFill::FocalPointValue() const { return FocalRawToValue(FocalPoint); }
void TSWFFocalGradientFill::SetFocalPointValue(float V) { FocalPoint = FocalValueToRaw(V); }

void TSWFFocalGradientFill::Assign(const TSWFFillStyle& Source) {
  TSWFGradientFill::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFFocalGradientFill*>(&Source)) FocalPoint = S->FocalPoint;
}

void TSWFFocalGradientFill::ReadFromStream(TBitsEngine& BE) {
  TSWFGradientFill::ReadFromStream(BE);
  FocalPoint = static_cast<int16_t>(BE.ReadWord());
}

void TSWFFocalGradientFill::WriteToStream(TBitsEngine& BE) {
  TSWFGradientFill::WriteToStream(BE);
  BE.WriteWord(static_cast<uint16_t>(FocalPoint));
}

void TSWFFocalGradientFill::ReadFromXML(const TXMLNode& Node) {
  // FocalPoint is read without a default, unlike the gradient reader's optional attributes.
  FocalPoint = FocalXMLToRaw(Node.GetFloat("FocalPoint"));
  TSWFGradientFill::ReadFromXML(Node);
  // The modes are read again without a default, which replaces the values the gradient reader took
  // with its default of 0.
  InterpolationMode = static_cast<uint8_t>(Node.GetInt("InterpolationMode") & 3);
  SpreadMode = static_cast<uint8_t>(Node.GetInt("SpreadMode") & 3);
}

void TSWFFocalGradientFill::WriteToXML(TXMLNode& Node) {
  // Both modes are always written here, unlike the linear and radial writer, which omits zeros.
  // This matches the reader above.
  Node.SetFloat("FocalPoint", FocalRawToXML(FocalPoint));
  Node.SetInt("InterpolationMode", InterpolationMode);
  Node.SetInt("SpreadMode", SpreadMode);
  WriteMatrixElement(Node, Matrix.GetRec(), "Matrix");
  WriteGradientXML(Node);
}

// Linear and radial gradients share one class. Only the FillStyleType set below tells them apart.
std::unique_ptr<TSWFFillStyle> CreateFillStyle(int TypeCode) {
  std::unique_ptr<TSWFFillStyle> F;
  if (TypeCode == fsSolid) F = std::make_unique<TSWFColorFill>();
  else if (TypeCode == fsLinearGradient || TypeCode == fsRadialGradient) F = std::make_unique<TSWFGradientFill>();
  else if (TypeCode == fsFocalGradient) F = std::make_unique<TSWFFocalGradientFill>();
  else if (IsBitmapFillType(TypeCode)) F = std::make_unique<TSWFImageFill>();
  else throw EFormatError("unknown fill style type " + HexByte(TypeCode));
  // Needed because the constructors fix one code per class: TSWFGradientFill starts as 0x10 and
  // TSWFImageFill as 0x41. A radial gradient or a tile bitmap would otherwise keep the wrong type.
  F->FillStyleType = static_cast<uint8_t>(TypeCode);
  return F;
}

std::unique_ptr<TSWFFillStyle> CopyFillStyle(const TSWFFillStyle& Source) {
  // Both objects have the same class, so Assign's dynamic_cast succeeds and copies the subclass
  // fields too.
  std::unique_ptr<TSWFFillStyle> F = CreateFillStyle(Source.FillStyleType);
  F->Assign(Source);
  return F;
}

// ---- line styles ----

void TSWFLineStyle::Assign(const TSWFLineStyle& Source) {
  Width = Source.Width;
  Color.Assign(Source.Color);
  Color.SetHasAlpha(Source.Color.HasAlpha());
}

void TSWFLineStyle::ReadFromStream(TBitsEngine& BE) {
  Width = BE.ReadWord();
  // The colour's width follows its own alpha flag, which ReadLineStyles sets before this call.
  ReadColor(BE, Color, Color.HasAlpha());
}

void TSWFLineStyle::WriteToStream(TBitsEngine& BE) {
  BE.WriteWord(Width);
  WriteColor(BE, Color, Color.HasAlpha());
}

void TSWFLineStyle::ReadFromXML(const TXMLNode& Node) {
  // The XML width is in XML units, scaled to twips and range-checked.
  Width = ReadWord16(Node, "Width", XMLUnitFactor);
  ColorFromXML(Node, "Color", Color, Color.HasAlpha());
}

void TSWFLineStyle::WriteToXML(TXMLNode& Node) {
  Node.SetInt("Width", ToXMLUnit(Width));
  ColorToXML(Node, "Color", Color);
}

TSWFFillStyle* TSWFLineStyle2::GetFill(int Code) {
  // Code -1 never creates a fill, so the result can be null.
  if (Code == -1) return Fill.get();
  // A fill of the same type is reused along with its data. A fill of any other type is destroyed
  // and replaced.
  if (!Fill || Fill->FillStyleType != Code) Fill = CreateFillStyle(Code);
  Fill->HasAlpha = true;
  Fill->FillStyleType = static_cast<uint8_t>(Code);
  return Fill.get();
}

void TSWFLineStyle2::Assign(const TSWFLineStyle& Source) {
  TSWFLineStyle::Assign(Source);
  auto* S = dynamic_cast<const TSWFLineStyle2*>(&Source);
  if (!S) return;
  HasFillFlag = S->HasFillFlag;
  StartCapStyle = S->StartCapStyle;
  JoinStyle = S->JoinStyle;
  NoClose = S->NoClose;
  NoHScaleFlag = S->NoHScaleFlag;
  NoVScaleFlag = S->NoVScaleFlag;
  PixelHintingFlag = S->PixelHintingFlag;
  EndCapStyle = S->EndCapStyle;
  MiterLimitFactor = S->MiterLimitFactor;
  Reserved = S->Reserved;
  if (HasFillFlag && S->Fill) GetFill(S->Fill->FillStyleType)->Assign(*S->Fill);
}

void TSWFLineStyle2::ReadFromStream(TBitsEngine& BE) {
  Width = BE.ReadWord();
  // The fields match the masks WriteToStream uses. In the first byte, fill is 0x08, NoHScale 0x04,
  // NoVScale 0x02 and pixel hinting 0x01. In the second byte, Reserved is the top five bits,
  // NoClose 0x04 and end cap the low two bits.
  uint8_t B1 = BE.ReadByte(), B2 = BE.ReadByte();
  StartCapStyle = B1 >> 6;
  JoinStyle = (B1 >> 4) & 3;
  HasFillFlag = CheckBit(B1, 4);
  NoHScaleFlag = CheckBit(B1, 3);
  NoVScaleFlag = CheckBit(B1, 2);
  PixelHintingFlag = CheckBit(B1, 1);
  Reserved = B2 >> 3;
  NoClose = CheckBit(B2, 3);
  EndCapStyle = B2 & 3;
  // MiterLimitFactor is read only for a miter join. Otherwise the field keeps whatever it held
  // before.
  if (JoinStyle == 2) MiterLimitFactor = Fixed8ToSingle(BE.ReadWord());
  if (HasFillFlag) {
    uint8_t Type = BE.ReadByte();
    if (!IsKnownFillStyleType(Type)) throw EFormatError("unknown fill style type " + HexByte(Type) + " in a line style " + BodyPosition(BE));
    GetFill(Type)->ReadFromStream(BE);
  } else {
    // Without a fill, the colour of a LINESTYLE2 is always RGBA, whatever alpha flag the list
    // reader set.
    ReadColor(BE, Color, true);
  }
}

void TSWFLineStyle2::WriteToStream(TBitsEngine& BE) {
  BE.WriteWord(Width);
  // A set flag with no Fill object writes the colour form and clears the fill bit, so the written
  // bytes stay consistent.
  bool WithFill = HasFillFlag && Fill;
  BE.WriteByte(static_cast<uint8_t>(((StartCapStyle & 3) << 6) | ((JoinStyle & 3) << 4) | (WithFill ? 8 : 0) | (NoHScaleFlag ? 4 : 0) |
                                    (NoVScaleFlag ? 2 : 0) | (PixelHintingFlag ? 1 : 0)));
  BE.WriteByte(static_cast<uint8_t>(((Reserved & 31) << 3) | (NoClose ? 4 : 0) | (EndCapStyle & 3)));
  // JoinStyle is masked the same way as in the flag byte, so the miter word appears exactly when
  // the written join bits say 2.
  if ((JoinStyle & 3) == 2) BE.WriteWord(SingleToFixed8(MiterLimitFactor));
  if (WithFill) {
    // Fills inside line styles are always RGBA, whatever HasAlpha the list gave them.
    Fill->HasAlpha = true;
    Fill->WriteToStream(BE);
  } else {
    BE.WriteRGBA(Color.GetRGBA());
  }
}

void TSWFLineStyle2::ReadFromXML(const TXMLNode& Node) {
  Width = ReadWord16(Node, "Width", XMLUnitFactor);
  HasFillFlag = Node.GetBool("HasFillFlag", false);
  // A single CapStyle attribute sets both ends. Without it, the two ends are read separately.
  if (Node.HasAttribute("CapStyle")) {
    StartCapStyle = EndCapStyle = static_cast<uint8_t>(Node.GetInt("CapStyle") & 3);
  } else {
    StartCapStyle = static_cast<uint8_t>(Node.GetInt("StartCapStyle") & 3);
    EndCapStyle = static_cast<uint8_t>(Node.GetInt("EndCapStyle") & 3);
  }
  JoinStyle = static_cast<uint8_t>(Node.GetInt("JoinStyle") & 3);
  NoClose = Node.GetBool("NoClose");
  NoHScaleFlag = Node.GetBool("NoHScaleFlag");
  NoVScaleFlag = Node.GetBool("NoVScaleFlag");
  PixelHintingFlag = Node.GetBool("PixelHintingFlag");
  Reserved = static_cast<uint8_t>(Node.GetInt("Reserved", 0) & 31);
  if (JoinStyle == 2) MiterLimitFactor = static_cast<float>(Node.GetFloat("MiterLimitFactor"));
  if (HasFillFlag) {
    // Only the first child element is taken as the fill, and its name gives the fill kind.
    TXMLNode F = Node.FirstChildElement();
    if (!F) throw EConvertError("<" + Node.NodeName() + "> has HasFillFlag but no fill element");
    GetFill(GetFillStyleKind(F.NodeName()))->ReadFromXML(F);
  } else {
    ColorFromXML(Node, "Color", Color, true);
  }
}

void TSWFLineStyle2::WriteToXML(TXMLNode& Node) {
  Node.SetInt("Width", ToXMLUnit(Width));
  bool WithFill = HasFillFlag && Fill;
  // The attribute is written only when a fill is present. A missing attribute reads back as false.
  if (WithFill) Node.SetBool("HasFillFlag", true);
  Node.SetInt("StartCapStyle", StartCapStyle);
  Node.SetInt("EndCapStyle", EndCapStyle);
  Node.SetInt("JoinStyle", JoinStyle);
  Node.SetBool("NoClose", NoClose);
  Node.SetBool("NoHScaleFlag", NoHScaleFlag);
  Node.SetBool("NoVScaleFlag", NoVScaleFlag);
  Node.SetBool("PixelHintingFlag", PixelHintingFlag);
  if (Reserved != 0) Node.SetInt("Reserved", Reserved);
  if (JoinStyle == 2) Node.SetSingle("MiterLimitFactor", MiterLimitFactor);
  if (WithFill) {
    Fill->HasAlpha = true;
    TXMLNode F = Node.AddChild(FillElementName(Fill->FillStyleType));
    Fill->WriteToXML(F);
  } else {
    SetRGBAAttribute(Node, "Color", Color.GetRGBA());
  }
}

std::unique_ptr<TSWFLineStyle> CopyLineStyle(const TSWFLineStyle& Source) {
  std::unique_ptr<TSWFLineStyle> L;
  // The copy has the same class as Source, so Assign copies the LINESTYLE2 fields when there are
  // any.
  if (dynamic_cast<const TSWFLineStyle2*>(&Source)) L = std::make_unique<TSWFLineStyle2>();
  else L = std::make_unique<TSWFLineStyle>();
  L->Assign(Source);
  return L;
}

// ---- style arrays ----

uint32_t ReadStyleCount(TBitsEngine& BE) {
  // A first byte below 0xFF is the count, for example 0x05 gives 5. 0xFF is an escape: a following
  // word of 300 gives 300.
  uint32_t N = BE.ReadByte();
  if (N == 0xFF) N = BE.ReadWord();
  return N;
}

void WriteStyleCount(TBitsEngine& BE, size_t Count, const char* What) {
  if (Count > 0xFFFF) throw EFormatError(std::string("a style array holds at most 65535 ") + What + ", this one has " + std::to_string(Count));
  // A count of 255 itself needs the long form, because 0xFF is the escape. So 254 takes one byte,
  // and 255 takes 0xFF followed by the word 255.
  if (Count < 0xFF) {
    BE.WriteByte(static_cast<uint8_t>(Count));
  } else {
    BE.WriteByte(0xFF);
    BE.WriteWord(static_cast<uint16_t>(Count));
  }
}

void ReadFillStyles(TBitsEngine& BE, TSWFFillStyleList& List, bool HasAlpha) {
  uint32_t N = ReadStyleCount(BE);
  // Every fill takes at least one byte: a larger count cannot be real and must not allocate.
  if (N > BE.BytesLeft())
    throw EFormatError("fill style count " + std::to_string(N) + " exceeds the " + std::to_string(BE.BytesLeft()) + " bytes left " + BodyPosition(BE));
  // Reserving happens only after the bound check, so a crafted count cannot force a large
  // allocation.
  List.reserve(List.size() + N);
  for (uint32_t I = 0; I < N; ++I) {
    uint8_t Type = BE.ReadByte();
    if (!IsKnownFillStyleType(Type)) throw EFormatError("unknown fill style type " + HexByte(Type) + " " + BodyPosition(BE));
    std::unique_ptr<TSWFFillStyle> F = CreateFillStyle(Type);
    // HasAlpha is set before reading so that colours inside the fill are read at the shape's
    // width.
    F->HasAlpha = HasAlpha;
    F->ReadFromStream(BE);
    List.push_back(std::move(F));
  }
}

void WriteFillStyles(TBitsEngine& BE, TSWFFillStyleList& List, bool HasAlpha) {
  WriteStyleCount(BE, List.size(), "fill styles");
  for (auto& F : List) {
    F->HasAlpha = HasAlpha;
    F->WriteToStream(BE);
  }
}

void ReadLineStyles(TBitsEngine& BE, TSWFLineStyleList& List, bool HasAlpha, bool Style2) {
  uint32_t N = ReadStyleCount(BE);
  // The same bound as for fills applies: a count larger than the remaining bytes is refused before
  // reserving.
  if (N > BE.BytesLeft())
    throw EFormatError("line style count " + std::to_string(N) + " exceeds the " + std::to_string(BE.BytesLeft()) + " bytes left " + BodyPosition(BE));
  List.reserve(List.size() + N);
  for (uint32_t I = 0; I < N; ++I) {
    std::unique_ptr<TSWFLineStyle> L;
    if (Style2) L = std::make_unique<TSWFLineStyle2>();
    else L = std::make_unique<TSWFLineStyle>();
    // For a LINESTYLE2 this overrides the constructor's true, although its ReadFromStream reads
    // the colour as RGBA anyway when it has no fill.
    L->Color.SetHasAlpha(HasAlpha);
    L->ReadFromStream(BE);
    List.push_back(std::move(L));
  }
}

void WriteLineStyles(TBitsEngine& BE, TSWFLineStyleList& List, bool HasAlpha, bool Style2) {
  WriteStyleCount(BE, List.size(), "line styles");
  for (auto& L : List) {
    L->Color.SetHasAlpha(HasAlpha);
    // The class of the object and the layout the list asks for may differ. The two mixed cases are
    // handled below.
    bool Is2 = dynamic_cast<TSWFLineStyle2*>(L.get()) != nullptr;
    if (Is2 == Style2) {
      L->WriteToStream(BE);
    } else if (Style2) {
      // A plain style in a LINESTYLE2 list: the same width and colour with the default flags.
      TSWFLineStyle2 S;
      // Only the width and colour are copied, so the written flags are the TSWFLineStyle2
      // defaults.
      S.TSWFLineStyle::Assign(*L);
      S.WriteToStream(BE);
    } else {
      // A LINESTYLE2 object in a plain list writes only its width and colour. Its flags and fill
      // are not written.
      L->TSWFLineStyle::WriteToStream(BE);
    }
  }
}

// ---- XML ----

void ReadFillStylesFromXML(const TXMLNode& Node, TSWFFillStyleList& List, bool HasAlpha) {
  for (const TXMLNode& C : Node.Elements()) {
    // CreateFillStyle raises EFormatError when the element's kind has no class.
    std::unique_ptr<TSWFFillStyle> F = CreateFillStyle(GetFillStyleKind(C.NodeName()));
    F->HasAlpha = HasAlpha;
    F->ReadFromXML(C);
    List.push_back(std::move(F));
  }
}

void WriteFillStylesToXML(TXMLNode& Node, TSWFFillStyleList& List, bool HasAlpha) {
  for (auto& F : List) {
    F->HasAlpha = HasAlpha;
    TXMLNode C = Node.AddChild(FillElementName(F->FillStyleType));
    F->WriteToXML(C);
  }
}

void ReadLineStylesFromXML(const TXMLNode& Node, TSWFLineStyleList& List, bool HasAlpha) {
  for (const TXMLNode& C : Node.Elements()) {
    std::unique_ptr<TSWFLineStyle> L;
    // Any name other than "Style" gives a LINESTYLE2.
    if (C.NodeName() == "Style") L = std::make_unique<TSWFLineStyle>();
    else L = std::make_unique<TSWFLineStyle2>();
    // For LINESTYLE2 this overrides the constructor's true, but its ReadFromXML reads the colour
    // as RGBA regardless.
    L->Color.SetHasAlpha(HasAlpha);
    L->ReadFromXML(C);
    List.push_back(std::move(L));
  }
}

void WriteLineStylesToXML(TXMLNode& Node, TSWFLineStyleList& List) {
  for (auto& L : List) {
    // The element name comes from the object's class, which is what ReadLineStylesFromXML uses to
    // rebuild that class.
    TXMLNode C = Node.AddChild(dynamic_cast<TSWFLineStyle2*>(L.get()) ? "Style2" : "Style");
    L->WriteToXML(C);
  }
}

} // namespace quire
