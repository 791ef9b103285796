// Morph shapes: the morph fill and line styles (a start and an end value for every property) and
// the tags DefineMorphShape and DefineMorphShape2. The two edge lists are ordinary shape records.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "swf/tags/Shapes.h"

namespace quire {

// Base of the morph fills; the type codes are those of the plain fills. All colours are RGBA.
// ReadFromStream reads the body after the type byte; WriteToStream writes the type byte and body.
class TSWFMorphFillStyle {
public:
  explicit TSWFMorphFillStyle(uint8_t AType) : FillStyleType(AType) {}
  virtual ~TSWFMorphFillStyle() = default;
  uint8_t FillStyleType = 0;

  virtual void Assign(const TSWFMorphFillStyle& Source) { FillStyleType = Source.FillStyleType; }
  virtual void ReadFromStream(TBitsEngine& BE) = 0;
  virtual void WriteToStream(TBitsEngine& BE) = 0;
  virtual void ReadFromXML(const TXMLNode& Node) = 0;
  virtual void WriteToXML(TXMLNode& Node) = 0;
};

class TSWFMorphColorFill : public TSWFMorphFillStyle {
public:
  TSWFMorphColorFill() : TSWFMorphFillStyle(fsSolid) {}
  TSWFRGBA EndColor{true}, StartColor{true};

  void Assign(const TSWFMorphFillStyle& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// MORPHGRADIENT: entries numbered from 1. The header byte has the same layout as a shape
// gradient's (spread, interpolation, 4-bit count), so a morph gradient holds up to 15 entries as
// the file gives them (authoring tools make at most 8).
class TSWFMorphGradientFill : public TSWFMorphFillStyle {
public:
  static constexpr int MaxEntries = 15;
  TSWFMorphGradientFill() : TSWFMorphFillStyle(fsLinearGradient) {}

  uint8_t Count = 0;
  TSWFMatrix EndMatrix, StartMatrix;
  uint8_t SpreadMode = 0, InterpolationMode = 0;

  // Entry N (1..15); EListError outside that range.
  TSWFRGBA& GetStartColor(int N);
  TSWFRGBA& GetEndColor(int N);
  const TSWFRGBA& GetStartColor(int N) const;
  const TSWFRGBA& GetEndColor(int N) const;
  uint8_t StartRatio(int N) const;
  uint8_t EndRatio(int N) const;
  void SetStartRatio(int N, uint8_t V);
  void SetEndRatio(int N, uint8_t V);

  void Assign(const TSWFMorphFillStyle& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;

protected:
  // The "Start" or "End" element: matrix, gradient entries (and the focal point of the subclass).
  virtual void ReadPartXML(const TXMLNode& Part, bool IsStart);
  virtual void WritePartXML(TXMLNode& Part, bool IsStart);

private:
  static size_t Index(int N);
  std::array<TSWFRGBA, MaxEntries> FStartColors, FEndColors;
  std::array<uint8_t, MaxEntries> FStartRatios{}, FEndRatios{};
};

// Focal gradient: raw 16-bit focal points carried unchanged; as numbers raw / 255.
class TSWFMorphFocalGradientFill : public TSWFMorphGradientFill {
public:
  TSWFMorphFocalGradientFill() { FillStyleType = fsFocalGradient; }
  int16_t StartFocalPoint = 0, EndFocalPoint = 0;

  void Assign(const TSWFMorphFillStyle& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;

protected:
  void ReadPartXML(const TXMLNode& Part, bool IsStart) override;
  void WritePartXML(TXMLNode& Part, bool IsStart) override;
};

class TSWFMorphImageFill : public TSWFMorphFillStyle {
public:
  TSWFMorphImageFill() : TSWFMorphFillStyle(fsClipBitmap) {}
  TSWFMatrix EndMatrix;
  uint16_t BitmapID = 0;
  TSWFMatrix StartMatrix;

  void Assign(const TSWFMorphFillStyle& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// A new morph fill of the class for Kind, FillStyleType set; EFormatError naming an unknown kind.
std::unique_ptr<TSWFMorphFillStyle> CreateMorphFillStyle(int Kind);
std::unique_ptr<TSWFMorphFillStyle> CopyMorphFillStyle(const TSWFMorphFillStyle& Source);

// MORPHLINESTYLE.
class TSWFMorphLineStyle {
public:
  TSWFMorphLineStyle() = default;
  virtual ~TSWFMorphLineStyle() = default;
  TSWFRGBA EndColor{true};
  uint16_t EndWidth = 0;
  TSWFRGBA StartColor{true};
  uint16_t StartWidth = 0;

  virtual void Assign(const TSWFMorphLineStyle& Source);
  virtual void ReadFromStream(TBitsEngine& BE);
  virtual void WriteToStream(TBitsEngine& BE);
  virtual void ReadFromXML(const TXMLNode& Node);
  virtual void WriteToXML(TXMLNode& Node);
};

// MORPHLINESTYLE2 (DefineMorphShape2). With HasFillFlag the stroke is filled by a morph fill (a
// start and an end value, as the file format has it).
class TSWFMorphLineStyle2 : public TSWFMorphLineStyle {
public:
  uint8_t EndCapStyle = 0;
  bool HasFillFlag = false;
  uint8_t JoinStyle = 0;
  float MiterLimitFactor = 0;
  bool NoClose = false, NoHScaleFlag = false, NoVScaleFlag = false, PixelHintingFlag = false;
  uint8_t StartCapStyle = 0;
  uint8_t Reserved = 0; // the five reserved bits, kept as read
  std::unique_ptr<TSWFMorphFillStyle> Fill;

  // Kind -1 returns Fill as it is; another kind replaces a missing fill or one of another kind.
  TSWFMorphFillStyle* GetFill(int Kind);

  void Assign(const TSWFMorphLineStyle& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

using TSWFMorphFillStyleList = std::vector<std::unique_ptr<TSWFMorphFillStyle>>;
using TSWFMorphLineStyleList = std::vector<std::unique_ptr<TSWFMorphLineStyle>>;
std::unique_ptr<TSWFMorphLineStyle> CopyMorphLineStyle(const TSWFMorphLineStyle& Source);

// DefineMorphShape (46).
class TSWFDefineMorphShape : public TSWFObject {
public:
  TSWFDefineMorphShape() : TSWFObject(46) {}

  uint16_t CharacterID = 0;
  TSWFRect EndBounds;
  TSWFShapeRecordList EndEdges;
  TSWFMorphFillStyleList FillStyles;
  TSWFMorphLineStyleList LineStyles;
  TSWFRect StartBounds;
  TSWFShapeRecordList StartEdges;
  // Bytes after the end edges inside the tag body, kept so that the tag writes back whole (XML
  // attribute "TrailingData", hexadecimal).
  std::vector<uint8_t> TrailingData;

  void Assign(const TBasedSWFObject& Source) override;
  uint8_t MinVersion() const override { return 3; }
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

  virtual void ReadAfterBounds(TBitsEngine& BE) { (void)BE; }
  virtual void WriteAfterBounds(TBitsEngine& BE) { (void)BE; }
  virtual void ReadEdgeBoundsXML(const TXMLNode& Node, bool IsStart) { (void)Node, (void)IsStart; }
  virtual void WriteEdgeBoundsXML(TXMLNode& Node, bool IsStart) { (void)Node, (void)IsStart; }

protected:
  explicit TSWFDefineMorphShape(uint16_t ATagID) : TSWFObject(ATagID) {}
  bool LineStyles2() const { return TagID == 84; }
};

// DefineMorphShape2 (84): edge bounds and stroke flags; the flags are recomputed from the line
// styles on every write.
class TSWFDefineMorphShape2 : public TSWFDefineMorphShape {
public:
  TSWFDefineMorphShape2() : TSWFDefineMorphShape(84) {}
  TSWFRect StartEdgeBounds, EndEdgeBounds;
  bool UsesNonScalingStrokes = false, UsesScalingStrokes = false;
  uint8_t ReservedFlags = 0; // bits 7..2 of the flags byte as read

  // The tag came with SWF 8, like the other tags with edge bounds.
  uint8_t MinVersion() const override { return 8; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void ReadAfterBounds(TBitsEngine& BE) override;
  void WriteAfterBounds(TBitsEngine& BE) override;
  void ReadEdgeBoundsXML(const TXMLNode& Node, bool IsStart) override;
  void WriteEdgeBoundsXML(TXMLNode& Node, bool IsStart) override;
};

} // namespace quire
