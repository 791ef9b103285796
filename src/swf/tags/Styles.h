// Fill and line styles of shapes: the fill-style classes with their factory, LINESTYLE and
// LINESTYLE2, the style arrays of the binary form and the style-list XML forms.
// Styles are not tags: the shape (or style change record) that owns them tells them whether their
// colours carry alpha and which line-style layout the list uses.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Xml.h"
#include "swf/core/BitsEngine.h"
#include "swf/core/Records.h"

namespace quire {

// Fill style type codes.
enum : uint8_t {
  fsSolid = 0x00,
  fsLinearGradient = 0x10,
  fsRadialGradient = 0x12,
  fsFocalGradient = 0x13,
  fsTileBitmap = 0x40,
  fsClipBitmap = 0x41,
  fsNonSmoothTileBitmap = 0x42,
  fsNonSmoothClipBitmap = 0x43,
};
// Whether Code is one of the eight fill style types the model has a class for.
bool IsKnownFillStyleType(int Code);
bool IsGradientFillType(int Code); // 0x10, 0x12, 0x13
bool IsBitmapFillType(int Code);   // 0x40..0x43

// Base of all fills. ReadFromStream reads the body after the type byte (the caller has read it and
// set FillStyleType and HasAlpha); WriteToStream writes the type byte and the body.
class TSWFFillStyle {
public:
  explicit TSWFFillStyle(uint8_t AType) : FillStyleType(AType) {}
  virtual ~TSWFFillStyle() = default;
  bool HasAlpha = false;      // colours are RGBA
  uint8_t FillStyleType = 0;

  virtual void Assign(const TSWFFillStyle& Source);
  virtual void ReadFromStream(TBitsEngine& BE) = 0;
  virtual void WriteToStream(TBitsEngine& BE) = 0;
  virtual void ReadFromXML(const TXMLNode& Node) = 0;
  virtual void WriteToXML(TXMLNode& Node) = 0;
};

class TSWFColorFill : public TSWFFillStyle {
public:
  TSWFColorFill() : TSWFFillStyle(fsSolid) {}
  TSWFRGBA Color;

  void Assign(const TSWFFillStyle& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

class TSWFImageFill : public TSWFFillStyle {
public:
  TSWFImageFill() : TSWFFillStyle(fsClipBitmap) {}
  uint16_t BitmapID = 0;
  TSWFMatrix Matrix;

  void Assign(const TSWFFillStyle& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// The GRADIENT record: up to 15 entries (the 4-bit count), numbered from 1.
class TSWFBaseGradientFill : public TSWFFillStyle {
public:
  static constexpr int MaxEntries = 15;
  TSWFBaseGradientFill() : TSWFFillStyle(fsLinearGradient) {}

  uint8_t Count = 0;
  uint8_t InterpolationMode = 0; // 2 bits
  uint8_t SpreadMode = 0;        // 2 bits

  // Entry N (1..15) of the colours and ratios; EListError outside that range.
  TSWFRGBA& GetGradientColor(int N);
  const TSWFRGBA& GetGradientColor(int N) const;
  uint8_t Ratio(int N) const;
  void SetRatio(int N, uint8_t Value);
  // Entry N as colour and ratio.
  TSWFRGBARec GetGradient(int N, uint8_t& ARatio) const;

  void Assign(const TSWFFillStyle& Source) override;

protected:
  void ReadGradient(TBitsEngine& BE);
  void WriteGradient(TBitsEngine& BE);
  // The "Gradient" children of Node (entry N at child position N, position 0 being the matrix).
  void ReadGradientXML(const TXMLNode& Node);
  void WriteGradientXML(TXMLNode& Node);

private:
  static int Index(int N);
  std::array<TSWFRGBA, MaxEntries> FColors;
  std::array<uint8_t, MaxEntries> FRatios{};
};

// Linear (0x10) and radial (0x12) gradients.
class TSWFGradientFill : public TSWFBaseGradientFill {
public:
  TSWFMatrix Matrix;

  void Assign(const TSWFFillStyle& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// Focal radial gradient (0x13). FocalPoint is the raw 16-bit field, carried unchanged; as a number
// it is raw / 255.
class TSWFFocalGradientFill : public TSWFGradientFill {
public:
  TSWFFocalGradientFill() { FillStyleType = fsFocalGradient; }
  int16_t FocalPoint = 0;

  // The numeric value clamped to -1..1, and the setter that stores round(V * 255) clamped to
  // -255..255.
  float FocalPointValue() const;
  void SetFocalPointValue(float V);

  void Assign(const TSWFFillStyle& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// A new fill object of the class for TypeCode, with FillStyleType set; EFormatError naming the
// code for a type the model has no class for.
std::unique_ptr<TSWFFillStyle> CreateFillStyle(int TypeCode);
// A copy of Source (CreateFillStyle of its type, then Assign).
std::unique_ptr<TSWFFillStyle> CopyFillStyle(const TSWFFillStyle& Source);
// Focal points: raw / 255 and back, the shared rule of shape and morph focal gradients.
float FocalRawToValue(int16_t Raw);
int16_t FocalValueToRaw(float V);
// The XML form of a focal point: raw / 255, unclamped so that every raw value survives.
double FocalRawToXML(int16_t Raw);
int16_t FocalXMLToRaw(double V);

// LINESTYLE.
class TSWFLineStyle {
public:
  TSWFLineStyle() = default;
  virtual ~TSWFLineStyle() = default;
  TSWFRGBA Color;      // created without alpha
  uint16_t Width = 0;  // twips

  virtual void Assign(const TSWFLineStyle& Source);
  virtual void ReadFromStream(TBitsEngine& BE);
  virtual void WriteToStream(TBitsEngine& BE);
  virtual void ReadFromXML(const TXMLNode& Node);
  virtual void WriteToXML(TXMLNode& Node);
};

// LINESTYLE2 (DefineShape4).
class TSWFLineStyle2 : public TSWFLineStyle {
public:
  TSWFLineStyle2() { Color.SetHasAlpha(true); }
  bool HasFillFlag = false;
  uint8_t StartCapStyle = 0; // 2 bits
  uint8_t JoinStyle = 0;     // 2 bits; 2 = miter
  bool NoClose = false;
  bool NoHScaleFlag = false;
  bool NoVScaleFlag = false;
  bool PixelHintingFlag = false;
  uint8_t EndCapStyle = 0;   // 2 bits
  float MiterLimitFactor = 0; // 8.8 fixed point in the file, only with JoinStyle 2
  // The five bits between PixelHintingFlag and NoClose, reserved in the format; kept as read so
  // that a movie that sets them writes back whole.
  uint8_t Reserved = 0;
  std::unique_ptr<TSWFFillStyle> Fill; // with HasFillFlag

  // The fill: Code -1 returns Fill as it is (possibly null); another code replaces a missing fill or
  // one of another type by a new one of that type. The fill gets HasAlpha true and FillStyleType Code.
  TSWFFillStyle* GetFill(int Code);

  void Assign(const TSWFLineStyle& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteToStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

using TSWFFillStyleList = std::vector<std::unique_ptr<TSWFFillStyle>>;
using TSWFLineStyleList = std::vector<std::unique_ptr<TSWFLineStyle>>;

// A copy of Source of the same class.
std::unique_ptr<TSWFLineStyle> CopyLineStyle(const TSWFLineStyle& Source);

// Style arrays (FILLSTYLEARRAY, LINESTYLEARRAY): a UI8 count, 0xFF followed by a UI16 count from
// 255 on. Reading appends to List; a count that the remaining bytes cannot hold, or an unknown fill
// type, raises EFormatError. Style2 selects the LINESTYLE2 layout (DefineShape4). Writing sets
// each style's alpha flag from HasAlpha and writes every line style in the list's layout whatever
// its class (a plain style in a LINESTYLE2 list gets the default flags); more than 65535 styles
// raise EFormatError.
void ReadFillStyles(TBitsEngine& BE, TSWFFillStyleList& List, bool HasAlpha);
void WriteFillStyles(TBitsEngine& BE, TSWFFillStyleList& List, bool HasAlpha);
void ReadLineStyles(TBitsEngine& BE, TSWFLineStyleList& List, bool HasAlpha, bool Style2);
void WriteLineStyles(TBitsEngine& BE, TSWFLineStyleList& List, bool HasAlpha, bool Style2);
// The count prefix of a style array.
uint32_t ReadStyleCount(TBitsEngine& BE);
void WriteStyleCount(TBitsEngine& BE, size_t Count, const char* What);

// Style-list XML forms: one child of Node per style. Fills are named by the fill-kind table (an
// unknown name is a solid fill); line styles "Style" (LINESTYLE) or "Style2" (anything else).
void ReadFillStylesFromXML(const TXMLNode& Node, TSWFFillStyleList& List, bool HasAlpha);
void WriteFillStylesToXML(TXMLNode& Node, TSWFFillStyleList& List, bool HasAlpha);
void ReadLineStylesFromXML(const TXMLNode& Node, TSWFLineStyleList& List, bool HasAlpha);
void WriteLineStylesToXML(TXMLNode& Node, TSWFLineStyleList& List);

// "at byte N of the tag body": the reading position for error messages (each tag body is read
// from a stream that holds exactly that body).
std::string BodyPosition(const TBitsEngine& BE);

} // namespace quire
