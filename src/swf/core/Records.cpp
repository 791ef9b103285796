/*
 * Implements the out-of-line members of the rectangle, colour and colour-transform records, and
 * the folder and file-name rules of the XML conversion settings. The rectangle setters write all
 * four edges and then swap any reversed pair. The colour transform moves its values to and from a
 * plain record through its clamping setters. The settings build data file names from a running
 * counter and resolve per-kind folders against BaseDir.
 */
#include "swf/core/Records.h"

#include <utility>

#include "platform/Files.h"
#include "platform/Text.h"

namespace quire {

void TSWFRect::SetRect(const TSWFRectRec& R) {
  FXmin = R.Xmin, FXmax = R.Xmax, FYmin = R.Ymin, FYmax = R.Ymax;
  NormaliseX();
  NormaliseY();
}

void TSWFRect::SetRect(const TRect& R) {
  FXmin = R.Left, FXmax = R.Right, FYmin = R.Top, FYmax = R.Bottom;
  NormaliseX();
  NormaliseY();
}

void TSWFRect::NormaliseX() {
  if (FXmin > FXmax) std::swap(FXmin, FXmax);
}
void TSWFRect::NormaliseY() {
  if (FYmin > FYmax) std::swap(FYmin, FYmax);
}

void TSWFRGBA::Assign(const TSWFRGB& Source) {
  // An RGBA source passes on its alpha as well. A plain RGB source goes through SetRGB, which sets
  // alpha to 255.
  if (auto* S = dynamic_cast<const TSWFRGBA*>(&Source)) SetRGBA(S->GetRGBA());
  else SetRGB(Source.GetRGB());
}

void TSWFColorTransform::GetRec(TSWFColorTransformRec& C) const {
  C.HasAlpha = HasAlpha;
  C.HasAdd = HasAdd;
  // Terms that are absent keep whatever value they already have in C.
  if (HasAdd) {
    C.AddR = static_cast<int16_t>(FAddR), C.AddG = static_cast<int16_t>(FAddG), C.AddB = static_cast<int16_t>(FAddB);
    if (HasAlpha) C.AddA = static_cast<int16_t>(FAddA);
  }
  C.HasMult = HasMult;
  if (HasMult) {
    C.MultR = static_cast<int16_t>(FMultR), C.MultG = static_cast<int16_t>(FMultG), C.MultB = static_cast<int16_t>(FMultB);
    if (HasAlpha) C.MultA = static_cast<int16_t>(FMultA);
  }
}

TSWFColorTransformRec TSWFColorTransform::GetRec() const {
  TSWFColorTransformRec C;
  GetRec(C);
  return C;
}

void TSWFColorTransform::SetRec(const TSWFColorTransformRec& C) {
  HasAlpha = C.HasAlpha;
  // Goes through the setters, so values are clamped and HasAdd and HasMult are set again. An alpha
  // term that is not present keeps its old value.
  if (C.HasAdd) {
    SetAddR(C.AddR), SetAddG(C.AddG), SetAddB(C.AddB);
    if (C.HasAlpha) SetAddA(C.AddA);
  } else {
    HasAdd = false;
  }
  if (C.HasMult) {
    SetMultR(C.MultR), SetMultG(C.MultG), SetMultB(C.MultB);
    if (C.HasAlpha) SetMultA(C.MultA);
  } else {
    HasMult = false;
  }
}

const char* DataKindWord(int Kind) {
  static const char* const Words[] = {"", "image", "sound", "video", "font", "actions", "notident"};
  // Any Kind outside 0..6 gives the empty word, as dkNone does.
  return Kind >= 0 && Kind <= 6 ? Words[Kind] : "";
}

std::string TXMLReadWriteSettings::GetNextFileName(int Kind) {
  // For example, prefix "m", dkImage, counter 3 and ".dat" give "mimage3.dat", and the counter
  // becomes 4. The uint16_t counter wraps to 0 after 65535.
  std::string N = FilePrefix + DataKindWord(Kind) + std::to_string(FileCounter) + FileExt;
  ++FileCounter;
  return N;
}

static bool HasDrive(const std::string& S) { return S.find(":\\") != std::string::npos; }

std::string TXMLReadWriteSettings::GetDataDir(int Kind) const {
  std::string D;
  // The shared DataDir is used exactly as given, without being resolved against BaseDir.
  if (UseDataDir) {
    D = DataDir;
  } else {
    switch (Kind) {
    case dkImage: D = ImageDir; break;
    case dkSound: D = SoundDir; break;
    case dkVideo: D = VideoDir; break;
    case dkFont: D = FontDir; break;
    case dkActions: D = ActionsDir; break;
    default: break;
    }
    // A relative folder is taken against BaseDir; "/..." and the drive form are absolute.
    if (!IsAbsolutePath(D) && !HasDrive(D)) D = IncludeTrailingPathDelimiter(BaseDir) + D;
  }
  // An empty folder stays empty rather than becoming a bare delimiter.
  if (!D.empty()) D = IncludeTrailingPathDelimiter(D);
  return D;
}

std::string TXMLReadWriteSettings::GetRelativeDataDir(int Kind) const {
  std::string D = GetDataDir(Kind);
  if (!BaseDir.empty()) {
    std::string DD = LowerCase(ExcludeTrailingPathDelimiter(DataDir));
    std::string BD = LowerCase(ExcludeTrailingPathDelimiter(BaseDir));
    // The result is made relative to BaseDir only when DataDir, compared without case, begins with
    // BaseDir.
    if (DD.compare(0, BD.size(), BD) == 0) D = ExtractRelativePath(IncludeTrailingPathDelimiter(BaseDir), D);
  }
  return D;
}

std::string TXMLReadWriteSettings::ExpandPath(int, const std::string& Name) const {
  // Kind is ignored. An empty or absolute name is returned unchanged, and a relative one is joined
  // to BaseDir.
  if (Name.empty() || IsAbsolutePath(Name)) return Name;
  return IncludeTrailingPathDelimiter(BaseDir) + Name;
}

} // namespace quire
