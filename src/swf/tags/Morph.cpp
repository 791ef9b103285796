/*
 * Reads and writes the DefineMorphShape and DefineMorphShape2 tags, with their morph fill and line
 * styles, both in the binary stream and in XML. Each fill style is built by CreateMorphFillStyle
 * from its type byte. On reading, the tag consumes the type byte and hands the rest to the style's
 * ReadFromStream. On writing, each style's WriteToStream emits the type byte itself. Whether line
 * styles are plain or MORPHLINESTYLE2 follows the tag's LineStyles2(), and the writer converts
 * styles of the other kind. The body stores the start edges and then the end edges behind a 32-bit
 * offset, which is patched once the start edges are written. DefineMorphShape2 adds its edge
 * bounds and stroke flag byte through the ReadAfterBounds, WriteAfterBounds and edge-bounds XML
 * hooks.
 */
#include "swf/tags/Morph.h"

#include <algorithm>

#include "swf/core/XmlHelpers.h"

namespace quire {

namespace {
// Formats the low 8 bits as "0x" and two uppercase hex digits; for example 75 gives "0x4B", and
// higher bits are dropped.
std::string HexByte(int V) {
  static const char D[] = "0123456789ABCDEF";
  return std::string("0x") + D[(V >> 4) & 15] + D[V & 15];
}

// Morph colours always carry alpha, so the colour is marked as RGBA before its four stored bytes
// are set.
void ReadRGBA(TBitsEngine& BE, TSWFRGBA& C) {
  C.SetHasAlpha(true);
  C.SetRGBA(BE.ReadRGBA());
}

void ReadRGBA(const TXMLNode& Node, const char* Name, TSWFRGBA& C) {
  C.SetHasAlpha(true);
  C.SetRGBA(ReadRGBAAttribute(Node, Name));
}

// Copies the value as RGBA whatever the source's alpha flag is, so the destination always ends up
// with alpha.
void CopyColor(TSWFRGBA& Dest, const TSWFRGBA& Source) {
  Dest.SetHasAlpha(true);
  Dest.SetRGBA(Source.GetRGBA());
}

// Range-checked byte attribute: a value outside 0..255 raises EConvertError naming the attribute,
// the element and the value.
uint8_t Byte(const TXMLNode& Node, const char* Name) {
  int64_t V = Node.GetInt(Name);
  if (V < 0 || V > 255) throw EConvertError("attribute " + std::string(Name) + " of <" + Node.NodeName() + ">: " + std::to_string(V) + " is outside 0..255");
  return static_cast<uint8_t>(V);
}

uint16_t Word(const TXMLNode& Node, const char* Name) {
  int64_t V = Node.GetInt(Name);
  if (V < 0 || V > 0xFFFF) throw EConvertError("attribute " + std::string(Name) + " of <" + Node.NodeName() + ">: " + std::to_string(V) + " is outside 0..65535");
  return static_cast<uint16_t>(V);
}

// The attribute is in XML units and is scaled by XMLUnitFactor into twips before the range check.
// The largest accepted XML value is therefore 65535 divided by the factor, and negative values are
// rejected.
uint16_t Width(const TXMLNode& Node, const char* Name) {
  int64_t V = Node.GetInt(Name) * static_cast<int64_t>(XMLUnitFactor);
  if (V < 0 || V > 0xFFFF) throw EConvertError("attribute " + std::string(Name) + " of <" + Node.NodeName() + "> is outside 0..65535 twips");
  return static_cast<uint16_t>(V);
}

TXMLNode RequiredChild(const TXMLNode& Node, const char* Name) {
  TXMLNode C = Node.FindChild(Name);
  if (!C) throw EConvertError("<" + Node.NodeName() + "> has no <" + Name + "> element");
  return C;
}

// Raises EFormatError with the type in hex, the Where text and the body position when the type
// byte is not a known fill style type.
void CheckKind(uint8_t Kind, TBitsEngine& BE, const char* Where) {
  if (!IsKnownFillStyleType(Kind)) throw EFormatError("unknown fill style type " + HexByte(Kind) + Where + " " + BodyPosition(BE));
}
} // namespace

// ---- fills ----

void TSWFMorphColorFill::Assign(const TSWFMorphFillStyle& Source) {
  // The base Assign copies the common part. The colours are copied only when the source is also a
  // colour fill; otherwise they keep their current values.
  TSWFMorphFillStyle::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFMorphColorFill*>(&Source)) {
    CopyColor(StartColor, S->StartColor);
    CopyColor(EndColor, S->EndColor);
  }
}

// The type byte has already been consumed by the caller, which needs it to pick this class. What
// remains is the start colour and then the end colour, four bytes each.
void TSWFMorphColorFill::ReadFromStream(TBitsEngine& BE) {
  ReadRGBA(BE, StartColor);
  ReadRGBA(BE, EndColor);
}

// Unlike ReadFromStream, this writes the type byte itself before the two colours.
void TSWFMorphColorFill::WriteToStream(TBitsEngine& BE) {
  BE.WriteByte(FillStyleType);
  BE.WriteRGBA(StartColor.GetRGBA());
  BE.WriteRGBA(EndColor.GetRGBA());
}

void TSWFMorphColorFill::ReadFromXML(const TXMLNode& Node) {
  ReadRGBA(Node, "StartColor", StartColor);
  ReadRGBA(Node, "EndColor", EndColor);
}

void TSWFMorphColorFill::WriteToXML(TXMLNode& Node) {
  SetRGBAAttribute(Node, "StartColor", StartColor.GetRGBA());
  SetRGBAAttribute(Node, "EndColor", EndColor.GetRGBA());
}

// Maps the 1-based entry number to an array slot, so N = 1 selects slot 0. Any N outside
// 1..MaxEntries raises EListError before an array is touched.
size_t TSWFMorphGradientFill::Index(int N) {
  if (N < 1 || N > MaxEntries) throw EListError("morph gradient entry " + std::to_string(N) + " is outside 1.." + std::to_string(MaxEntries));
  return static_cast<size_t>(N - 1);
}

TSWFRGBA& TSWFMorphGradientFill::GetStartColor(int N) { return FStartColors[Index(N)]; }
TSWFRGBA& TSWFMorphGradientFill::GetEndColor(int N) { return FEndColors[Index(N)]; }
const TSWFRGBA& TSWFMorphGradientFill::GetStartColor(int N) const { return FStartColors[Index(N)]; }
const TSWFRGBA& TSWFMorphGradientFill::GetEndColor(int N) const { return FEndColors[Index(N)]; }
uint8_t TSWFMorphGradientFill::StartRatio(int N) const { return FStartRatios[Index(N)]; }
uint8_t TSWFMorphGradientFill::EndRatio(int N) const { return FEndRatios[Index(N)]; }
void TSWFMorphGradientFill::SetStartRatio(int N, uint8_t V) { FStartRatios[Index(N)] = V; }
void TSWFMorphGradientFill::SetEndRatio(int N, uint8_t V) { FEndRatios[Index(N)] = V; }

// Count is clamped to MaxEntries, so the copy loop below stays within the fixed arrays.
void TSWFMorphGradientFill::Assign(const TSWFMorphFillStyle& Source) {
  TSWFMorphFillStyle::Assign(Source);
  auto* S = dynamic_cast<const TSWFMorphGradientFill*>(&Source);
  if (!S) return;
  Count = std::min<uint8_t>(S->Count, MaxEntries);
  StartMatrix.Assign(S->StartMatrix);
  EndMatrix.Assign(S->EndMatrix);
  SpreadMode = S->SpreadMode;
  InterpolationMode = S->InterpolationMode;
  for (int N = 1; N <= Count; ++N) {
    SetStartRatio(N, S->StartRatio(N));
    SetEndRatio(N, S->EndRatio(N));
    CopyColor(GetStartColor(N), S->GetStartColor(N));
    CopyColor(GetEndColor(N), S->GetEndColor(N));
  }
}

// After the two matrices comes one byte: bits 7-6 are the spread mode, bits 5-4 the interpolation
// mode and bits 3-0 the entry count. For example, 0x43 gives spread 1, interpolation 0 and 3
// entries. Each entry then holds the start ratio, the start RGBA, the end ratio and the end RGBA,
// ten bytes in all.
void TSWFMorphGradientFill::ReadFromStream(TBitsEngine& BE) {
  StartMatrix.SetRec(BE.ReadMatrix());
  EndMatrix.SetRec(BE.ReadMatrix());
  uint8_t B = BE.ReadByte();
  SpreadMode = B >> 6;
  InterpolationMode = (B >> 4) & 3;
  Count = B & 15;
  for (int N = 1; N <= Count; ++N) {
    SetStartRatio(N, BE.ReadByte());
    ReadRGBA(BE, GetStartColor(N));
    SetEndRatio(N, BE.ReadByte());
    ReadRGBA(BE, GetEndColor(N));
  }
}

void TSWFMorphGradientFill::WriteToStream(TBitsEngine& BE) {
  // Count is checked before any byte is written, so a rejected gradient leaves nothing
  // half-written for this style.
  if (Count > MaxEntries) throw EFormatError("a morph gradient holds at most 15 entries, this one has " + std::to_string(Count));
  BE.WriteByte(FillStyleType);
  BE.WriteMatrix(StartMatrix.GetRec());
  BE.WriteMatrix(EndMatrix.GetRec());
  // Packs the byte that ReadFromStream splits; for example, spread 1, interpolation 0 and Count 3
  // give 0x43. Count goes in unmasked, so it relies on the check above.
  BE.WriteByte(static_cast<uint8_t>(((SpreadMode & 3) << 6) | ((InterpolationMode & 3) << 4) | Count));
  for (int N = 1; N <= Count; ++N) {
    BE.WriteByte(StartRatio(N));
    BE.WriteRGBA(GetStartColor(N).GetRGBA());
    BE.WriteByte(EndRatio(N));
    BE.WriteRGBA(GetEndColor(N).GetRGBA());
  }
}

// Reads one part, Start or End: its matrix and then one child per gradient entry.
void TSWFMorphGradientFill::ReadPartXML(const TXMLNode& Part, bool IsStart) {
  (IsStart ? StartMatrix : EndMatrix).SetRec(ReadMatrixElement(Part, "Matrix"));
  std::vector<TXMLNode> Children = Part.ChildElements();
  // Every child element after the first counts as a gradient entry, so the Matrix element is
  // expected to come first, as WritePartXML writes it. A part with only its matrix yields 0
  // entries.
  size_t Entries = Children.empty() ? 0 : Children.size() - 1;
  if (Entries > MaxEntries)
    throw EConvertError("<" + Part.NodeName() + "> has " + std::to_string(Entries) + " gradient entries; a morph gradient holds at most 15");
  // Both parts set Count, so the End part, read last, decides it. The two parts are expected to
  // hold the same number of entries.
  Count = static_cast<uint8_t>(Entries);
  for (int N = 1; N <= Count; ++N) {
    const TXMLNode& G = Children[static_cast<size_t>(N)];
    if (IsStart) {
      SetStartRatio(N, Byte(G, "Ratio"));
      ReadRGBA(G, "Color", GetStartColor(N));
    } else {
      SetEndRatio(N, Byte(G, "Ratio"));
      ReadRGBA(G, "Color", GetEndColor(N));
    }
  }
}

void TSWFMorphGradientFill::WritePartXML(TXMLNode& Part, bool IsStart) {
  WriteMatrixElement(Part, (IsStart ? StartMatrix : EndMatrix).GetRec(), "Matrix");
  // Also stops at MaxEntries, so an oversized Count cannot index past the arrays while writing
  // XML.
  for (int N = 1; N <= Count && N <= MaxEntries; ++N) {
    TXMLNode G = Part.AddChild("Gradient");
    G.SetInt("Ratio", IsStart ? StartRatio(N) : EndRatio(N));
    SetRGBAAttribute(G, "Color", (IsStart ? GetStartColor(N) : GetEndColor(N)).GetRGBA());
  }
}

void TSWFMorphGradientFill::ReadFromXML(const TXMLNode& Node) {
  // Both modes are optional, default to 0 and are masked to 2 bits. Start must be read before End,
  // because the End part's entry count is the one kept.
  SpreadMode = static_cast<uint8_t>(Node.GetInt("SpreadMode", 0) & 3);
  InterpolationMode = static_cast<uint8_t>(Node.GetInt("InterpolationMode", 0) & 3);
  ReadPartXML(RequiredChild(Node, "Start"), true);
  ReadPartXML(RequiredChild(Node, "End"), false);
}

void TSWFMorphGradientFill::WriteToXML(TXMLNode& Node) {
  // Zero modes are left out, which matches the default of 0 on reading.
  if (SpreadMode) Node.SetInt("SpreadMode", SpreadMode);
  if (InterpolationMode) Node.SetInt("InterpolationMode", InterpolationMode);
  TXMLNode S = Node.AddChild("Start");
  WritePartXML(S, true);
  TXMLNode E = Node.AddChild("End");
  WritePartXML(E, false);
}

// The base Assign copies the gradient part; the focal points are copied only when the source is
// itself a focal gradient.
void TSWFMorphFocalGradientFill::Assign(const TSWFMorphFillStyle& Source) {
  TSWFMorphGradientFill::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFMorphFocalGradientFill*>(&Source)) {
    StartFocalPoint = S->StartFocalPoint;
    EndFocalPoint = S->EndFocalPoint;
  }
}

// The two focal points follow the whole gradient, entries included, each as a signed 16-bit word.
void TSWFMorphFocalGradientFill::ReadFromStream(TBitsEngine& BE) {
  TSWFMorphGradientFill::ReadFromStream(BE);
  StartFocalPoint = static_cast<int16_t>(BE.ReadWord());
  EndFocalPoint = static_cast<int16_t>(BE.ReadWord());
}

void TSWFMorphFocalGradientFill::WriteToStream(TBitsEngine& BE) {
  TSWFMorphGradientFill::WriteToStream(BE);
  BE.WriteWord(static_cast<uint16_t>(StartFocalPoint));
  BE.WriteWord(static_cast<uint16_t>(EndFocalPoint));
}

// The base reads the matrix and entries first; FocalXMLToRaw then converts this part's FocalPoint
// attribute to the raw word.
void TSWFMorphFocalGradientFill::ReadPartXML(const TXMLNode& Part, bool IsStart) {
  TSWFMorphGradientFill::ReadPartXML(Part, IsStart);
  (IsStart ? StartFocalPoint : EndFocalPoint) = FocalXMLToRaw(Part.GetFloat("FocalPoint"));
}

void TSWFMorphFocalGradientFill::WritePartXML(TXMLNode& Part, bool IsStart) {
  // The attribute is set before the base adds the Matrix and Gradient children, so the child order
  // ReadPartXML expects is kept.
  Part.SetFloat("FocalPoint", FocalRawToXML(IsStart ? StartFocalPoint : EndFocalPoint));
  TSWFMorphGradientFill::WritePartXML(Part, IsStart);
}

void TSWFMorphImageFill::Assign(const TSWFMorphFillStyle& Source) {
  TSWFMorphFillStyle::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFMorphImageFill*>(&Source)) {
    BitmapID = S->BitmapID;
    StartMatrix.Assign(S->StartMatrix);
    EndMatrix.Assign(S->EndMatrix);
  }
}

// After the type byte come the bitmap id word and then the start and end matrices.
void TSWFMorphImageFill::ReadFromStream(TBitsEngine& BE) {
  BitmapID = BE.ReadWord();
  StartMatrix.SetRec(BE.ReadMatrix());
  EndMatrix.SetRec(BE.ReadMatrix());
}

void TSWFMorphImageFill::WriteToStream(TBitsEngine& BE) {
  BE.WriteByte(FillStyleType);
  BE.WriteWord(BitmapID);
  BE.WriteMatrix(StartMatrix.GetRec());
  BE.WriteMatrix(EndMatrix.GetRec());
}

void TSWFMorphImageFill::ReadFromXML(const TXMLNode& Node) {
  // ID is range-checked to 0..65535 by Word.
  BitmapID = Word(Node, "ID");
  StartMatrix.SetRec(ReadMatrixElement(Node, "StartMatrix"));
  EndMatrix.SetRec(ReadMatrixElement(Node, "EndMatrix"));
}

void TSWFMorphImageFill::WriteToXML(TXMLNode& Node) {
  Node.SetInt("ID", BitmapID);
  WriteMatrixElement(Node, StartMatrix.GetRec(), "StartMatrix");
  WriteMatrixElement(Node, EndMatrix.GetRec(), "EndMatrix");
}

std::unique_ptr<TSWFMorphFillStyle> CreateMorphFillStyle(int Kind) {
  std::unique_ptr<TSWFMorphFillStyle> F;
  // Linear and radial gradients share one class and differ only in the FillStyleType set below.
  // Bitmap types of any kind share TSWFMorphImageFill, and any other kind raises EFormatError.
  if (Kind == fsSolid) F = std::make_unique<TSWFMorphColorFill>();
  else if (Kind == fsLinearGradient || Kind == fsRadialGradient) F = std::make_unique<TSWFMorphGradientFill>();
  else if (Kind == fsFocalGradient) F = std::make_unique<TSWFMorphFocalGradientFill>();
  else if (IsBitmapFillType(Kind)) F = std::make_unique<TSWFMorphImageFill>();
  else throw EFormatError("unknown fill style type " + HexByte(Kind));
  // Storing the requested kind lets WriteToStream emit exactly the type byte that selected this
  // class.
  F->FillStyleType = static_cast<uint8_t>(Kind);
  return F;
}

std::unique_ptr<TSWFMorphFillStyle> CopyMorphFillStyle(const TSWFMorphFillStyle& Source) {
  // A copy is made as a new style of the source's type and then filled by Assign, so it has the
  // same dynamic class.
  std::unique_ptr<TSWFMorphFillStyle> F = CreateMorphFillStyle(Source.FillStyleType);
  F->Assign(Source);
  return F;
}

// ---- line styles ----

void TSWFMorphLineStyle::Assign(const TSWFMorphLineStyle& Source) {
  // Copies only the widths in twips and the two colours, the part shared by both line style kinds.
  StartWidth = Source.StartWidth;
  EndWidth = Source.EndWidth;
  CopyColor(StartColor, Source.StartColor);
  CopyColor(EndColor, Source.EndColor);
}

// Fixed 12-byte layout: two width words and then two RGBA colours.
void TSWFMorphLineStyle::ReadFromStream(TBitsEngine& BE) {
  StartWidth = BE.ReadWord();
  EndWidth = BE.ReadWord();
  ReadRGBA(BE, StartColor);
  ReadRGBA(BE, EndColor);
}

void TSWFMorphLineStyle::WriteToStream(TBitsEngine& BE) {
  BE.WriteWord(StartWidth);
  BE.WriteWord(EndWidth);
  BE.WriteRGBA(StartColor.GetRGBA());
  BE.WriteRGBA(EndColor.GetRGBA());
}

void TSWFMorphLineStyle::ReadFromXML(const TXMLNode& Node) {
  // The widths are given in XML units and converted to twips, checked to 0..65535.
  StartWidth = Width(Node, "StartWidth");
  EndWidth = Width(Node, "EndWidth");
  ReadRGBA(Node, "StartColor", StartColor);
  ReadRGBA(Node, "EndColor", EndColor);
}

void TSWFMorphLineStyle::WriteToXML(TXMLNode& Node) {
  // ToXMLUnit turns the stored twips back into XML units, the inverse of Width.
  Node.SetInt("StartWidth", ToXMLUnit(StartWidth));
  Node.SetInt("EndWidth", ToXMLUnit(EndWidth));
  SetRGBAAttribute(Node, "StartColor", StartColor.GetRGBA());
  SetRGBAAttribute(Node, "EndColor", EndColor.GetRGBA());
}

TSWFMorphFillStyle* TSWFMorphLineStyle2::GetFill(int Kind) {
  // Kind -1 returns the current fill, possibly null, without changing it. Any other kind keeps the
  // fill only if its type matches and otherwise replaces it with a new style, which drops the old
  // one's data; a linear fill asked for as radial, for instance, is rebuilt.
  if (Kind == -1) return Fill.get();
  if (!Fill || Fill->FillStyleType != Kind) Fill = CreateMorphFillStyle(Kind);
  Fill->FillStyleType = static_cast<uint8_t>(Kind);
  return Fill.get();
}

void TSWFMorphLineStyle2::Assign(const TSWFMorphLineStyle& Source) {
  TSWFMorphLineStyle::Assign(Source);
  auto* S = dynamic_cast<const TSWFMorphLineStyle2*>(&Source);
  if (!S) return;
  EndCapStyle = S->EndCapStyle;
  HasFillFlag = S->HasFillFlag;
  JoinStyle = S->JoinStyle;
  MiterLimitFactor = S->MiterLimitFactor;
  NoClose = S->NoClose;
  NoHScaleFlag = S->NoHScaleFlag;
  NoVScaleFlag = S->NoVScaleFlag;
  PixelHintingFlag = S->PixelHintingFlag;
  StartCapStyle = S->StartCapStyle;
  Reserved = S->Reserved;
  // A fill is copied only when the source has one; a source without a fill leaves any existing
  // Fill in place.
  if (S->Fill) GetFill(S->Fill->FillStyleType)->Assign(*S->Fill);
}

void TSWFMorphLineStyle2::ReadFromStream(TBitsEngine& BE) {
  StartWidth = BE.ReadWord();
  EndWidth = BE.ReadWord();
  // The first byte holds the start cap (bits 7-6), the join (bits 5-4), has-fill (8), no-h-scale
  // (4), no-v-scale (2) and pixel hinting (1). The second byte holds Reserved (bits 7-3), no-close
  // (4) and the end cap (bits 1-0).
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
  // The miter limit word is present only for join style 2 and is converted by Fixed8ToSingle.
  if (JoinStyle == 2) MiterLimitFactor = Fixed8ToSingle(BE.ReadWord());
  // With a fill, a complete fill style with its own type byte takes the place of the two colours,
  // which then keep their previous values.
  if (HasFillFlag) {
    uint8_t Kind = BE.ReadByte();
    CheckKind(Kind, BE, " in a morph line style");
    GetFill(Kind)->ReadFromStream(BE);
  } else {
    ReadRGBA(BE, StartColor);
    ReadRGBA(BE, EndColor);
  }
}

void TSWFMorphLineStyle2::WriteToStream(TBitsEngine& BE) {
  BE.WriteWord(StartWidth);
  BE.WriteWord(EndWidth);
  // The fill is written only when the flag is set and a Fill object exists; a flag without a Fill
  // writes the colours and clears the has-fill bit.
  bool WithFill = HasFillFlag && Fill;
  // Example: start cap 1, join 2, has-fill and no-h-scale give 64 + 32 + 8 + 4 = 0x6C.
  BE.WriteByte(static_cast<uint8_t>(((StartCapStyle & 3) << 6) | ((JoinStyle & 3) << 4) | (WithFill ? 8 : 0) | (NoHScaleFlag ? 4 : 0) |
                                    (NoVScaleFlag ? 2 : 0) | (PixelHintingFlag ? 1 : 0)));
  BE.WriteByte(static_cast<uint8_t>(((Reserved & 31) << 3) | (NoClose ? 4 : 0) | (EndCapStyle & 3)));
  // JoinStyle is masked here exactly as in the flag byte, so the miter word appears exactly when
  // the written join is 2 and the reader agrees.
  if ((JoinStyle & 3) == 2) BE.WriteWord(SingleToFixed8(MiterLimitFactor));
  if (WithFill) {
    Fill->WriteToStream(BE);
  } else {
    BE.WriteRGBA(StartColor.GetRGBA());
    BE.WriteRGBA(EndColor.GetRGBA());
  }
}

void TSWFMorphLineStyle2::ReadFromXML(const TXMLNode& Node) {
  StartWidth = Width(Node, "StartWidth");
  EndWidth = Width(Node, "EndWidth");
  // Only HasFillFlag and Reserved have defaults; the caps, join and the other flags are read
  // without one.
  HasFillFlag = Node.GetBool("HasFillFlag", false);
  StartCapStyle = static_cast<uint8_t>(Node.GetInt("StartCapStyle") & 3);
  EndCapStyle = static_cast<uint8_t>(Node.GetInt("EndCapStyle") & 3);
  JoinStyle = static_cast<uint8_t>(Node.GetInt("JoinStyle") & 3);
  NoClose = Node.GetBool("NoClose");
  NoHScaleFlag = Node.GetBool("NoHScaleFlag");
  NoVScaleFlag = Node.GetBool("NoVScaleFlag");
  PixelHintingFlag = Node.GetBool("PixelHintingFlag");
  Reserved = static_cast<uint8_t>(Node.GetInt("Reserved", 0) & 31);
  if (JoinStyle == 2) MiterLimitFactor = static_cast<float>(Node.GetFloat("MiterLimitFactor"));
  if (HasFillFlag) {
    // The first child element is the fill, and its element name picks the fill kind through
    // GetFillStyleKind.
    TXMLNode F = Node.FirstChildElement();
    if (!F) throw EConvertError("<" + Node.NodeName() + "> has HasFillFlag but no fill element");
    GetFill(GetFillStyleKind(F.NodeName()))->ReadFromXML(F);
  } else {
    ReadRGBA(Node, "StartColor", StartColor);
    ReadRGBA(Node, "EndColor", EndColor);
  }
}

void TSWFMorphLineStyle2::WriteToXML(TXMLNode& Node) {
  Node.SetInt("StartWidth", ToXMLUnit(StartWidth));
  Node.SetInt("EndWidth", ToXMLUnit(EndWidth));
  bool WithFill = HasFillFlag && Fill;
  // HasFillFlag is written only when a fill is actually written, mirroring WithFill in
  // WriteToStream.
  if (WithFill) Node.SetBool("HasFillFlag", true);
  Node.SetInt("StartCapStyle", StartCapStyle);
  Node.SetInt("EndCapStyle", EndCapStyle);
  Node.SetInt("JoinStyle", JoinStyle);
  Node.SetBool("NoClose", NoClose);
  Node.SetBool("NoHScaleFlag", NoHScaleFlag);
  Node.SetBool("NoVScaleFlag", NoVScaleFlag);
  Node.SetBool("PixelHintingFlag", PixelHintingFlag);
  if (Reserved) Node.SetInt("Reserved", Reserved);
  if (JoinStyle == 2) Node.SetSingle("MiterLimitFactor", MiterLimitFactor);
  if (WithFill) {
    TXMLNode F = Node.AddChild(GetFillStyleName(Fill->FillStyleType, false).c_str());
    Fill->WriteToXML(F);
  } else {
    SetRGBAAttribute(Node, "StartColor", StartColor.GetRGBA());
    SetRGBAAttribute(Node, "EndColor", EndColor.GetRGBA());
  }
}

std::unique_ptr<TSWFMorphLineStyle> CopyMorphLineStyle(const TSWFMorphLineStyle& Source) {
  std::unique_ptr<TSWFMorphLineStyle> L;
  // The copy keeps the source's kind, MORPHLINESTYLE2 or plain, by testing its dynamic type.
  if (dynamic_cast<const TSWFMorphLineStyle2*>(&Source)) L = std::make_unique<TSWFMorphLineStyle2>();
  else L = std::make_unique<TSWFMorphLineStyle>();
  L->Assign(Source);
  return L;
}

// ---- tags ----

void TSWFDefineMorphShape::Assign(const TBasedSWFObject& Source) {
  // The styles are appended to the existing lists rather than replacing them, and the trailing
  // bytes are copied as they are.
  TSWFObject::Assign(Source);
  auto* S = dynamic_cast<const TSWFDefineMorphShape*>(&Source);
  if (!S) return;
  CharacterID = S->CharacterID;
  StartBounds.Assign(S->StartBounds);
  EndBounds.Assign(S->EndBounds);
  CopyShapeRecords(S->StartEdges, StartEdges);
  CopyShapeRecords(S->EndEdges, EndEdges);
  for (auto& L : S->LineStyles) LineStyles.push_back(CopyMorphLineStyle(*L));
  for (auto& F : S->FillStyles) FillStyles.push_back(CopyMorphFillStyle(*F));
  TrailingData = S->TrailingData;
}

void TSWFDefineMorphShape::ReadFromStream(TBitsEngine& BE) {
  // The body start is recorded first, so the body end (Start + BodySize) can be found after the
  // records are parsed.
  int64_t Start = BE.Stream->Position();
  try {
    CharacterID = BE.ReadWord();
    StartBounds.SetRect(BE.ReadRect());
    EndBounds.SetRect(BE.ReadRect());
    // Hook between the bounds and the offset; DefineMorphShape2 reads its edge bounds and flag
    // byte here.
    ReadAfterBounds(BE);
    BE.ReadDWord(); // offset of the end edges: recomputed on writing
    uint32_t N = ReadStyleCount(BE);
    // Each style takes at least one byte, so a count above the bytes left cannot be valid.
    // Rejecting it stops a corrupt count from starting a very long loop.
    if (N > BE.BytesLeft())
      throw EFormatError("fill style count " + std::to_string(N) + " exceeds the " + std::to_string(BE.BytesLeft()) + " bytes left " + BodyPosition(BE));
    for (uint32_t I = 0; I < N; ++I) {
      uint8_t Kind = BE.ReadByte();
      CheckKind(Kind, BE, "");
      std::unique_ptr<TSWFMorphFillStyle> F = CreateMorphFillStyle(Kind);
      F->ReadFromStream(BE);
      FillStyles.push_back(std::move(F));
    }
    N = ReadStyleCount(BE);
    if (N > BE.BytesLeft())
      throw EFormatError("line style count " + std::to_string(N) + " exceeds the " + std::to_string(BE.BytesLeft()) + " bytes left " + BodyPosition(BE));
    for (uint32_t I = 0; I < N; ++I) {
      std::unique_ptr<TSWFMorphLineStyle> L;
      // The tag kind, not the data, decides which line style class each entry is read as.
      if (LineStyles2()) L = std::make_unique<TSWFMorphLineStyle2>();
      else L = std::make_unique<TSWFMorphLineStyle>();
      L->ReadFromStream(BE);
      LineStyles.push_back(std::move(L));
    }
    // Each edge list is preceded by a byte of index widths, fill bits in the high nibble and line
    // bits in the low one; 0x21, for instance, gives 2 and 1.
    uint8_t B = BE.ReadByte();
    ReadShapeRecords(BE, StartEdges, B >> 4, B & 15, nullptr);
    B = BE.ReadByte();
    ReadShapeRecords(BE, EndEdges, B >> 4, B & 15, nullptr);
  } catch (const EFormatError& E) {
    // Format errors are re-raised through RethrowInTag with this tag and its CharacterID.
    RethrowInTag(E, *this, CharacterID);
  }
  // Any bytes between where parsing stopped and the body end are kept as TrailingData. The final
  // seek puts the stream at the body end whether the records stopped short or ran past it.
  int64_t End = Start + BodySize, Here = BE.Stream->Position();
  if (Here < End) {
    TrailingData.resize(static_cast<size_t>(End - Here));
    BE.ReadBytes(TrailingData.data(), TrailingData.size());
  }
  BE.Stream->SetPosition(End);
}

void TSWFDefineMorphShape::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(CharacterID);
  BE.WriteRect(StartBounds.GetRectRec());
  BE.WriteRect(EndBounds.GetRectRec());
  WriteAfterBounds(BE);
  int64_t OffsetAt = BE.Stream->Position();
  // Placeholder for the end-edges offset, patched once the start edges are written.
  BE.WriteDWord(0);
  WriteStyleCount(BE, FillStyles.size(), "fill styles");
  for (auto& F : FillStyles) F->WriteToStream(BE);
  WriteStyleCount(BE, LineStyles.size(), "line styles");
  for (auto& L : LineStyles) {
    bool Is2 = dynamic_cast<TSWFMorphLineStyle2*>(L.get()) != nullptr;
    if (Is2 == LineStyles2()) {
      L->WriteToStream(BE);
    } else if (LineStyles2()) {
      TSWFMorphLineStyle2 S; // a plain style in a MORPHLINESTYLE2 list: default flags
      S.TSWFMorphLineStyle::Assign(*L);
      S.WriteToStream(BE);
    } else {
      // A second-kind style in a plain list writes only its base part, widths and colours, so its
      // flags and fill are not stored.
      L->TSWFMorphLineStyle::WriteToStream(BE);
    }
  }
  uint8_t FillBits, LineBits;
  // The widths come from the start edges and the style counts. They must fit the 4-bit nibbles, so
  // 15 is the largest allowed.
  ShapeRecordIndexBits(StartEdges, FillStyles.size(), LineStyles.size(), FillBits, LineBits);
  if (FillBits > 15 || LineBits > 15) throw EFormatError("32768 or more morph styles: the index width does not fit 4 bits");
  BE.WriteBits(static_cast<uint32_t>(FillBits), 4);
  BE.WriteBits(static_cast<uint32_t>(LineBits), 4);
  WriteShapeRecords(BE, StartEdges, FillBits, LineBits, true, false);
  // The offset counts from after its own field to the end edges' width byte.
  int64_t EndEdgesAt = BE.Stream->Position();
  BE.Stream->SetPosition(OffsetAt);
  // For example, an offset field at stream position 100 and end edges starting at 160 store 160 -
  // 100 - 4 = 56.
  BE.WriteDWord(static_cast<uint32_t>(EndEdgesAt - OffsetAt - 4));
  BE.Stream->SetPosition(EndEdgesAt);
  // The end shape takes its styles from the start shape: its records hold only moves and edges, so
  // the widths need to hold just what they select (0 for what authoring tools write).
  ShapeRecordIndexBits(EndEdges, 0, 0, FillBits, LineBits);
  if (FillBits > 15 || LineBits > 15) throw EFormatError("a morph end shape selects a style index too high for a 4-bit index width");
  BE.WriteBits(static_cast<uint32_t>(FillBits), 4);
  BE.WriteBits(static_cast<uint32_t>(LineBits), 4);
  WriteShapeRecords(BE, EndEdges, FillBits, LineBits, true, false);
  // The kept trailing bytes go last, matching where reading found them.
  if (!TrailingData.empty()) BE.WriteBytes(TrailingData.data(), TrailingData.size());
}

void TSWFDefineMorphShape::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  // Settings are unused here; the character id is range-checked to 0..65535.
  CharacterID = Word(Node, "ID");
  if (TXMLNode FS = Node.FindChild("FillStyles")) {
    for (const TXMLNode& C : FS.Elements()) {
      std::unique_ptr<TSWFMorphFillStyle> F = CreateMorphFillStyle(GetFillStyleKind(C.NodeName()));
      F->ReadFromXML(C);
      FillStyles.push_back(std::move(F));
    }
  }
  if (TXMLNode LS = Node.FindChild("LineStyles")) {
    for (const TXMLNode& C : LS.Elements()) {
      std::unique_ptr<TSWFMorphLineStyle> L;
      // An element named "Style" gives a plain line style, and any other element name gives a
      // MORPHLINESTYLE2.
      if (C.NodeName() == "Style") L = std::make_unique<TSWFMorphLineStyle>();
      else L = std::make_unique<TSWFMorphLineStyle2>();
      L->ReadFromXML(C);
      LineStyles.push_back(std::move(L));
    }
  }
  // StartShape and EndShape are required. Their attributes give the bounds, and the edge-bounds
  // hook lets DefineMorphShape2 read its own bounds from the same element.
  TXMLNode S = RequiredChild(Node, "StartShape");
  StartBounds.SetRect(ReadRectAttributes(S));
  ReadEdgeBoundsXML(S, true);
  // The edges are read only when the element has child elements; a shape without them leaves its
  // list as it was.
  if (S.FirstChildElement()) ReadEdgesFromXML(S, StartEdges, true);
  TXMLNode E = RequiredChild(Node, "EndShape");
  EndBounds.SetRect(ReadRectAttributes(E));
  ReadEdgeBoundsXML(E, false);
  if (E.FirstChildElement()) ReadEdgesFromXML(E, EndEdges, true);
  // Optional hexadecimal attribute, read back into the bytes that WriteTagBody appends after the
  // end edges.
  if (Node.HasAttribute("TrailingData")) TrailingData = HexTextToBin(Node.GetString("TrailingData"));
}

void TSWFDefineMorphShape::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  Node.SetInt("ID", CharacterID);
  // Each part is written only when it has content, so an empty tag gives just the ID and the two
  // shape elements.
  if (!TrailingData.empty()) Node.SetString("TrailingData", BinToHexText(TrailingData));
  if (!FillStyles.empty()) {
    TXMLNode FS = Node.AddChild("FillStyles");
    for (auto& F : FillStyles) {
      TXMLNode C = FS.AddChild(GetFillStyleName(F->FillStyleType, false).c_str());
      F->WriteToXML(C);
    }
  }
  if (!LineStyles.empty()) {
    TXMLNode LS = Node.AddChild("LineStyles");
    for (auto& L : LineStyles) {
      // The element name records the line style kind, which ReadFromXML uses to pick the class
      // again.
      TXMLNode C = LS.AddChild(dynamic_cast<TSWFMorphLineStyle2*>(L.get()) ? "Style2" : "Style");
      L->WriteToXML(C);
    }
  }
  TXMLNode S = Node.AddChild("StartShape");
  WriteRectAttributes(S, StartBounds.GetRect());
  WriteEdgeBoundsXML(S, true);
  if (!StartEdges.empty()) WriteEdgesToXML(S, StartEdges, true);
  TXMLNode E = Node.AddChild("EndShape");
  WriteRectAttributes(E, EndBounds.GetRect());
  WriteEdgeBoundsXML(E, false);
  if (!EndEdges.empty()) WriteEdgesToXML(E, EndEdges, true);
}

// The base Assign has already copied the shape, the styles and the edges; this adds or derives the
// second-kind fields.
void TSWFDefineMorphShape2::Assign(const TBasedSWFObject& Source) {
  TSWFDefineMorphShape::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFDefineMorphShape2*>(&Source)) {
    StartEdgeBounds.Assign(S->StartEdgeBounds);
    EndEdgeBounds.Assign(S->EndEdgeBounds);
    UsesNonScalingStrokes = S->UsesNonScalingStrokes;
    UsesScalingStrokes = S->UsesScalingStrokes;
    ReservedFlags = S->ReservedFlags;
  } else if (dynamic_cast<const TSWFDefineMorphShape*>(&Source)) {
    // From a DefineMorphShape: the edge bounds are the shape bounds, and every line style becomes
    // a MORPHLINESTYLE2 with the same widths and colours.
    StartEdgeBounds.Assign(StartBounds);
    EndEdgeBounds.Assign(EndBounds);
    // Styles already of the second kind stay as they are. Each plain one is replaced at the same
    // position, so the list order and style indices are unchanged.
    for (auto& L : LineStyles) {
      if (dynamic_cast<TSWFMorphLineStyle2*>(L.get())) continue;
      auto L2 = std::make_unique<TSWFMorphLineStyle2>();
      L2->TSWFMorphLineStyle::Assign(*L);
      L = std::move(L2);
    }
  }
}

// Flag byte: bit 1 means non-scaling strokes and bit 0 scaling strokes. Bits 7-2 stay in place in
// ReservedFlags, so 0x06 gives reserved 0x04, non-scaling true and scaling false.
void TSWFDefineMorphShape2::ReadAfterBounds(TBitsEngine& BE) {
  StartEdgeBounds.SetRect(BE.ReadRect());
  EndEdgeBounds.SetRect(BE.ReadRect());
  uint8_t B = BE.ReadByte();
  UsesNonScalingStrokes = B & 2;
  UsesScalingStrokes = B & 1;
  ReservedFlags = B & 0xFC;
}

void TSWFDefineMorphShape2::WriteAfterBounds(TBitsEngine& BE) {
  BE.WriteRect(StartEdgeBounds.GetRectRec());
  BE.WriteRect(EndEdgeBounds.GetRectRec());
  // The two stroke flags are recomputed from the line styles on each write, overwriting the stored
  // values.
  UsesNonScalingStrokes = UsesScalingStrokes = false;
  for (auto& L : LineStyles) {
    auto* L2 = dynamic_cast<TSWFMorphLineStyle2*>(L.get());
    // A style counts as non-scaling only if it is of the second kind with either no-scale flag
    // set, and every other style counts as scaling. One no-h-scale style plus one plain style
    // gives low bits 3, and no line styles give 0.
    if (L2 && (L2->NoHScaleFlag || L2->NoVScaleFlag)) UsesNonScalingStrokes = true;
    else UsesScalingStrokes = true;
  }
  BE.WriteByte(static_cast<uint8_t>((ReservedFlags & 0xFC) | (UsesNonScalingStrokes ? 2 : 0) | (UsesScalingStrokes ? 1 : 0)));
}

void TSWFDefineMorphShape2::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  TSWFDefineMorphShape::ReadFromXML(Node, Settings);
  // Optional attribute, default 0, masked to bits 7-2 so it cannot collide with the recomputed
  // stroke bits.
  ReservedFlags = static_cast<uint8_t>(Node.GetInt("ReservedFlags", 0) & 0xFC);
}

void TSWFDefineMorphShape2::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  TSWFDefineMorphShape::WriteToXML(Node, Settings);
  if (ReservedFlags) Node.SetInt("ReservedFlags", ReservedFlags);
}

// The edge bounds are read from the StartShape or EndShape element itself, told apart from that
// element's own bounds by the "Start" or "End" argument to ReadRectAttributes.
void TSWFDefineMorphShape2::ReadEdgeBoundsXML(const TXMLNode& Node, bool IsStart) {
  (IsStart ? StartEdgeBounds : EndEdgeBounds).SetRect(ReadRectAttributes(Node, IsStart ? "Start" : "End"));
}

void TSWFDefineMorphShape2::WriteEdgeBoundsXML(TXMLNode& Node, bool IsStart) {
  // Writes the edge bounds onto the same element as the shape bounds, with the same "Start" or
  // "End" argument that ReadEdgeBoundsXML reads them back by.
  WriteRectAttributes(Node, (IsStart ? StartEdgeBounds : EndEdgeBounds).GetRect(), IsStart ? "Start" : "End");
}

} // namespace quire
