// Bitmap filters: the records of the filter list that a PlaceObject3 tag, and a button record
// of DefineButton2, carry. A filter list in the SWF form is a count byte followed, for each
// filter, by its id byte and its record; in XML it is one child element per filter, named by its
// kind ("DropShadow", "Blur", ...), inside the owner's element for the list (PlaceObject3 uses
// "Filters").
//
// Fixed-point fields are held as single-precision floats: FIXED (16.16) for blur sizes, angles
// and distances, FIXED8 (8.8) for strengths. In XML angles are degrees and strengths percent.
// Bits of a flag byte that carry no field are kept as read (ReservedBits) and written back.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Xml.h"
#include "swf/core/BitsEngine.h"
#include "swf/core/Records.h"

namespace quire {

// Filter ids of the SWF form; also the index into FilterNames.
enum TSWFFilterKind : uint8_t {
  fkDropShadow = 0,
  fkBlur = 1,
  fkGlow = 2,
  fkBevel = 3,
  fkGradientGlow = 4,
  fkConvolution = 5,
  fkColorMatrix = 6,
  fkGradientBevel = 7,
};

class TSWFFilter {
public:
  virtual ~TSWFFilter() = default;
  uint8_t FilterID() const { return FFilterID; }

  // Copies every field from Source when it is of the same class.
  virtual void Assign(const TSWFFilter& Source) = 0;
  // Reads the record that follows the id byte. Raises EFormatError when the data ends inside it.
  virtual void ReadFromStream(TBitsEngine& BE) = 0;
  // Writes the id byte and the record.
  void WriteToStream(TBitsEngine& BE) const;
  // The attributes and children of the filter's own element. Missing required attributes and
  // values outside their fields raise EConvertError.
  virtual void ReadFromXML(const TXMLNode& Node) = 0;
  virtual void WriteToXML(TXMLNode& Node) const = 0;

protected:
  explicit TSWFFilter(uint8_t AFilterID) : FFilterID(AFilterID) {}
  virtual void WriteRecord(TBitsEngine& BE) const = 0;
  // Raises EFormatError unless Count bytes are left for this filter's record.
  void NeedBytes(TBitsEngine& BE, int64_t Count) const;

private:
  uint8_t FFilterID;
};

// A new filter of the kind FilterID (0..7); null for any other id.
std::unique_ptr<TSWFFilter> CreateFilter(uint8_t FilterID);
// A new filter of Source's kind with Source's fields.
std::unique_ptr<TSWFFilter> CloneFilter(const TSWFFilter& Source);

// Blur (1), and the base of the filters built on a blur.
class TSWFBlurFilter : public TSWFFilter {
public:
  TSWFBlurFilter() : TSWFFilter(fkBlur) { Passes = 1; }
  float BlurX = 0, BlurY = 0;
  // 1..3 in practice ("Low", "Medium", "High" in XML; other values as numbers). Kept to its
  // field on writing: 5 bits for blur, glow and drop shadow, 4 for bevel and the gradients.
  uint8_t Passes = 0;
  uint8_t ReservedBits = 0; // blur only: the low 3 bits of its flag byte

  void Assign(const TSWFFilter& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) const override;

protected:
  explicit TSWFBlurFilter(uint8_t AFilterID) : TSWFFilter(AFilterID) {}
  void WriteRecord(TBitsEngine& BE) const override;
  // "BlurX", "BlurY" and "Passes" (up to MaxPasses), shared by the derived filters.
  void ReadBlurXML(const TXMLNode& Node, uint8_t MaxPasses);
  void WriteBlurXML(TXMLNode& Node) const;
};

// Glow (2).
class TSWFGlowFilter : public TSWFBlurFilter {
public:
  TSWFGlowFilter();
  float Strength = 0;
  std::unique_ptr<TSWFRGBA> Color; // owned, never null
  bool InnerGlow = false, Knockout = false, CompositeSource = true;

  void Assign(const TSWFFilter& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) const override;

protected:
  void WriteRecord(TBitsEngine& BE) const override;
};

// DropShadow (0).
class TSWFDropShadowFilter : public TSWFBlurFilter {
public:
  TSWFDropShadowFilter();
  float Angle = 0; // radians
  bool CompositeSource = true;
  float Distance = 0;
  bool InnerShadow = false, Knockout = false;
  float Strength = 0;
  std::unique_ptr<TSWFRGBA> Color; // owned, never null; opaque black at creation

  void Assign(const TSWFFilter& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) const override;

protected:
  void WriteRecord(TBitsEngine& BE) const override;
};

// Bevel (3).
class TSWFBevelFilter : public TSWFBlurFilter {
public:
  TSWFBevelFilter();
  float Angle = 0; // radians
  bool CompositeSource = true;
  float Distance = 0;
  bool InnerShadow = false, Knockout = false;
  float Strength = 0;
  std::unique_ptr<TSWFRGBA> ShadowColor, HighlightColor; // owned, never null
  bool OnTop = false;

  void Assign(const TSWFFilter& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) const override;

protected:
  void WriteRecord(TBitsEngine& BE) const override;
};

// GradientGlow (4), and the base of GradientBevel. The gradient has NumColors entries, numbered
// from 1, each a colour and a ratio; entries are created on first use, up to the 255 that the
// count byte can hold.
class TSWFGradientGlowFilter : public TSWFBlurFilter {
public:
  static constexpr int MaxColors = 255;
  TSWFGradientGlowFilter();
  float Angle = 0; // radians
  bool CompositeSource = true;
  float Distance = 0;
  bool InnerShadow = false, Knockout = false;
  uint8_t NumColors = 2;
  float Strength = 0;
  bool OnTop = false;

  // Entry Index (1..MaxColors; EListError otherwise).
  TSWFRGBA& Colors(int Index);
  uint8_t& Ratios(int Index);

  void Assign(const TSWFFilter& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) const override;

protected:
  explicit TSWFGradientGlowFilter(uint8_t AFilterID);
  void WriteRecord(TBitsEngine& BE) const override;

private:
  void Grow(int Index);
  // Entry Index as it would be created when it does not exist yet.
  TSWFRGBARec ColorAt(int Index) const;
  uint8_t RatioAt(int Index) const;
  std::vector<std::unique_ptr<TSWFRGBA>> FColors; // entry I at I - 1
  std::vector<uint8_t> FRatios;
};

// GradientBevel (7): the same fields and record as the gradient glow.
class TSWFGradientBevelFilter : public TSWFGradientGlowFilter {
public:
  TSWFGradientBevelFilter() : TSWFGradientGlowFilter(fkGradientBevel) {}
};

// Convolution (5): a MatrixX by MatrixY kernel (any size the two bytes allow, empty included).
class TSWFConvolutionFilter : public TSWFFilter {
public:
  TSWFConvolutionFilter();
  float Bias = 0;
  bool Clamp = false;
  std::unique_ptr<TSWFRGBA> DefaultColor; // owned, never null
  float Divisor = 0;
  uint8_t MatrixX = 0, MatrixY = 0;
  bool PreserveAlpha = false;
  uint8_t ReservedBits = 0; // the top 6 bits of the flag byte

  // Kernel value Index (row-major); the list grows with zeros to reach it.
  float& MatrixValues(size_t Index);
  size_t MatrixSize() const { return static_cast<size_t>(MatrixX) * MatrixY; }

  void Assign(const TSWFFilter& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  // "Bias", "Clamp", "Divisor", "PreserveAlpha", "MatrixX", "MatrixY", "M0".."Mn", and the
  // default colour as "DefaultColor" (optional on reading: the colour keeps its value).
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) const override;

protected:
  void WriteRecord(TBitsEngine& BE) const override;

private:
  std::vector<float> FMatrixValues;
};

// ColorMatrix (6): 4 rows (red, green, blue, alpha output) of 5 columns (red, green, blue,
// alpha input, offset).
class TSWFColorMatrixFilter : public TSWFFilter {
public:
  TSWFColorMatrixFilter() : TSWFFilter(fkColorMatrix) {}
  float Matrix[20] = {};

  // The identity: 1 at 0, 6, 12 and 18.
  void ResetMatrix();
  // Builds the matrix from brightness (-100..100), contrast (-100..100), hue (degrees,
  // -180..180) and saturation (-100..100); values outside are clamped. Steps run in the order
  // hue, contrast, brightness, saturation.
  void AdjustColor(int Brightness, int Contrast, int Hue, int Saturation);

  void Assign(const TSWFFilter& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  // "R0".."R4", "G0".., "B0".., "A0"..; or, when any of "Brightness", "Contrast",
  // "Saturation", "Hue" is present, those four (default 0) through AdjustColor.
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) const override;

protected:
  void WriteRecord(TBitsEngine& BE) const override;
};

// The filter list of PlaceObject3 and DefineButton2 button records: an owning list.
class TSWFFilterList {
public:
  std::vector<std::unique_ptr<TSWFFilter>> Filters;

  size_t Count() const { return Filters.size(); }
  // Creates, appends and returns a filter of the kind FilterID (EListError for an id above 7).
  TSWFFilter& AddFilter(uint8_t FilterID);
  // EListError when Index is outside the list.
  TSWFFilter& GetFilter(size_t Index) const;
  void Clear() { Filters.clear(); }
  // Replaces the list with copies of Source's filters.
  void Assign(const TSWFFilterList& Source);

  // The count byte, then each filter's id byte and record. A filter id above 7 has no known
  // record length, so reading stops with EFormatError rather than misread what follows; so
  // does a count or a record that runs past the data.
  void ReadFromStream(TBitsEngine& BE);
  // Raises EFormatError for more than 255 filters (the count is one byte).
  void WriteToStream(TBitsEngine& BE) const;
  // Node is the list's element: one child element per filter, its name giving the kind. An
  // element name outside the eight kinds raises EConvertError.
  void ReadFromXML(const TXMLNode& Node);
  void WriteToXML(TXMLNode& Node) const;
};

} // namespace quire
