// Record objects held by tags (rectangles, colours, colour transforms, matrices) and the
// options object of the XML conversion.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "swf/core/BitsEngine.h"

namespace quire {

// Edges in twips; Xmin <= Xmax and Ymin <= Ymax after every operation.
class TSWFRect {
public:
  TSWFRect() = default;
  // Copies the four edges directly; they are already in order, so no normalising is needed.
  void Assign(const TSWFRect& Source) { FXmin = Source.FXmin, FXmax = Source.FXmax, FYmin = Source.FYmin, FYmax = Source.FYmax; }
  TSWFRectRec GetRectRec() const { return {FXmin, FXmax, FYmin, FYmax}; }
  // Maps Xmin, Ymin, Xmax and Ymax to Left, Top, Right and Bottom, the same order SetRect(TRect)
  // reads back.
  TRect GetRect() const { return {FXmin, FYmin, FXmax, FYmax}; }
  void SetRect(const TSWFRectRec& R);
  void SetRect(const TRect& R);
  int32_t Xmin() const { return FXmin; }
  int32_t Xmax() const { return FXmax; }
  int32_t Ymin() const { return FYmin; }
  int32_t Ymax() const { return FYmax; }
  // Setting one edge past the other swaps them. With Xmax at 100, SetXmin(150) leaves Xmin at 100
  // and Xmax at 150.
  void SetXmin(int32_t V) { FXmin = V, NormaliseX(); }
  void SetXmax(int32_t V) { FXmax = V, NormaliseX(); }
  void SetYmin(int32_t V) { FYmin = V, NormaliseY(); }
  void SetYmax(int32_t V) { FYmax = V, NormaliseY(); }

private:
  void NormaliseX();
  void NormaliseY();
  int32_t FXmax = 0, FXmin = 0, FYmax = 0, FYmin = 0;
};

class TSWFRGB {
public:
  TSWFRGB() = default;
  virtual ~TSWFRGB() = default;
  uint8_t B = 0, G = 0, R = 0;
  // Virtual, so an RGBA object reached through a TSWFRGB reference also resets its alpha.
  virtual void SetRGB(const TSWFRGBRec& C) { R = C.R, G = C.G, B = C.B; }
  virtual void Assign(const TSWFRGB& Source) { SetRGB(Source.GetRGB()); }
  TSWFRGBRec GetRGB() const { return SWFRGB(R, G, B); }
};

class TSWFRGBA : public TSWFRGB {
public:
  // With AHasAlpha false, A becomes 255. With AHasAlpha true, A keeps its initial value of 0.
  explicit TSWFRGBA(bool AHasAlpha = false) { SetHasAlpha(AHasAlpha); }
  void SetRGB(const TSWFRGBRec& C) override {
    TSWFRGB::SetRGB(C);
    SetA(255);
  }
  void Assign(const TSWFRGB& Source) override;
  uint8_t A() const { return FA; }
  // Any value other than 255 turns HasAlpha on. Setting 255 never turns it off again; only
  // SetHasAlpha(false) does that.
  void SetA(uint8_t V) {
    FA = V;
    if (V != 255) FHasAlpha = true;
  }
  bool HasAlpha() const { return FHasAlpha; }
  // Clearing the flag forces A to 255, so the colour reads as opaque.
  void SetHasAlpha(bool V) {
    FHasAlpha = V;
    if (!V) FA = 255;
  }
  TSWFRGBARec GetRGBA() const { return SWFRGBA(R, G, B, FA); }
  void SetRGBA(const TSWFRGBARec& C) {
    R = C.R, G = C.G, B = C.B;
    SetA(C.A);
  }

private:
  uint8_t FA = 0;
  bool FHasAlpha = false;
};

// Add terms within -255..255, multiplier terms within 0..256 (256 = 1.0); setters clamp and set
// the presence flags.
class TSWFColorTransform {
public:
  int32_t AddA() const { return FAddA; }
  int32_t AddB() const { return FAddB; }
  int32_t AddG() const { return FAddG; }
  int32_t AddR() const { return FAddR; }
  int32_t MultA() const { return FMultA; }
  int32_t MultB() const { return FMultB; }
  int32_t MultG() const { return FMultG; }
  int32_t MultR() const { return FMultR; }
  void SetAddR(int32_t V) { FAddR = ClampAdd(V), HasAdd = true; }
  void SetAddG(int32_t V) { FAddG = ClampAdd(V), HasAdd = true; }
  void SetAddB(int32_t V) { FAddB = ClampAdd(V), HasAdd = true; }
  // Setting an alpha term also marks the whole transform as having alpha.
  void SetAddA(int32_t V) { FAddA = ClampAdd(V), HasAdd = true, HasAlpha = true; }
  void SetMultR(int32_t V) { FMultR = ClampMult(V), HasMult = true; }
  void SetMultG(int32_t V) { FMultG = ClampMult(V), HasMult = true; }
  void SetMultB(int32_t V) { FMultB = ClampMult(V), HasMult = true; }
  void SetMultA(int32_t V) { FMultA = ClampMult(V), HasMult = true, HasAlpha = true; }
  TSWFColorTransformRec GetRec() const;
  // Fills Target's present terms, leaving the others as they were.
  void GetRec(TSWFColorTransformRec& Target) const;
  void SetRec(const TSWFColorTransformRec& C);
  // Copies by way of the record, so the presence flags and clamping follow SetRec's rules, and
  // terms absent in Source stay as they were.
  void Assign(const TSWFColorTransform& Source) { SetRec(Source.GetRec()); }

  bool HasAdd = false, HasAlpha = false, HasMult = false;

private:
  // For example, ClampAdd(300) gives 255 and ClampMult(-5) gives 0.
  static int32_t ClampAdd(int32_t V) { return V < -255 ? -255 : V > 255 ? 255 : V; }
  static int32_t ClampMult(int32_t V) { return V < 0 ? 0 : V > 256 ? 256 : V; }
  int32_t FAddA = 0, FAddB = 0, FAddG = 0, FAddR = 0;
  int32_t FMultA = 0, FMultB = 0, FMultG = 0, FMultR = 0;
};

class TSWFMatrix {
public:
  bool HasScale = false, HasSkew = false;
  int32_t ScaleX = 0, ScaleY = 0, SkewX = 0, SkewY = 0;
  int32_t TranslateX = 0, TranslateY = 0;
  // A plain member-wise copy.
  void Assign(const TSWFMatrix& S) { *this = S; }
  TSWFMatrixRec GetRec() const { return SWFMatrix(HasScale, HasSkew, ScaleX, ScaleY, SkewX, SkewY, TranslateX, TranslateY); }
  void SetRec(const TSWFMatrixRec& M) {
    HasScale = M.HasScale, HasSkew = M.HasSkew, ScaleX = M.ScaleX, ScaleY = M.ScaleY;
    SkewX = M.SkewX, SkewY = M.SkewY, TranslateX = M.TranslateX, TranslateY = M.TranslateY;
  }
};

// Kinds of bulk data written beside an XML form.
enum TSWFDataKind : uint8_t { dkNone = 0, dkImage = 1, dkSound = 2, dkVideo = 3, dkFont = 4, dkActions = 5, dkNotIdent = 6 };
const char* DataKindWord(int Kind);

// Where and how bulk data goes when a movie is converted to XML.
class TXMLReadWriteSettings {
public:
  uint8_t ActionsFileType = 0; // 0 "AC", 1 "bytecode"
  uint16_t FileCounter = 0;
  // By default, image, sound and video data go to separate files; IsExternal looks up this set.
  std::set<int> ExternalKinds{dkImage, dkSound, dkVideo};
  std::string BaseDir, DataDir, ImageDir, SoundDir, FontDir, ActionsDir, VideoDir;
  std::string FilePrefix;
  std::string FileExt = ".dat";
  uint8_t FontFileType = 0; // 0 "AC", 1 "bytecode"
  // While true, every kind of data shares DataDir; otherwise each kind uses its own folder,
  // resolved against BaseDir in GetDataDir.
  bool UseDataDir = true;

  bool IsExternal(int Kind) const { return ExternalKinds.count(Kind) != 0; }
  std::string GetNextFileName(int Kind);
  std::string GetDataDir(int Kind) const;
  std::string GetRelativeDataDir(int Kind) const;
  std::string ExpandPath(int Kind, const std::string& Name) const;
};

} // namespace quire
