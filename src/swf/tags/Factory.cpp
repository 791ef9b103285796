// The tag factory: one table from tag code to class.
#include "platform/XmlWriter.h"
#include "swf/actions/ActionTags.h"
#include "swf/tags/Bitmaps.h"
#include "swf/tags/Buttons.h"
#include "swf/tags/ByteCodeTag.h"
#include "swf/tags/Control.h"
#include "swf/tags/DisplayList.h"
#include "swf/tags/Fonts.h"
#include "swf/tags/Morph.h"
#include "swf/tags/Shapes.h"
#include "swf/tags/SoundVideo.h"
#include "swf/tags/Sprite.h"
#include "swf/tags/SWFObject.h"
#include "swf/tags/TextTags.h"
#include "swf/core/XmlHelpers.h"

#include <array>
#include <cstdint>
#include <typeinfo>

namespace quire {

namespace {
// Each table row's Create points at one instantiation of this. It default-constructs the tag class
// and returns it as its base type, owned by the caller.
template <class T> std::unique_ptr<TSWFObject> Make() { return std::make_unique<T>(); }
using TCreate = std::unique_ptr<TSWFObject> (*)();

// One row of the factory table: the tag code, the class name reported by TagClassName, and the
// constructor used by CreateSWFObject and HasTagClass.
struct TTagClass {
  uint16_t Code;
  const char* ClassName;
  TCreate Create; // null while the class is carried as a raw byte-code tag
};

// Rows need not be sorted or contiguous. Codes missing here, such as 3, 16 or 25, fall through to
// the raw byte-code tag. If a code were listed twice, both Find's array and its fallback loop
// would keep the first row.
const TTagClass TagClasses[] = {
    {0, "TSWFEnd", &Make<TSWFEnd>},
    {1, "TSWFShowFrame", &Make<TSWFShowFrame>},
    {2, "TSWFDefineShape", &Make<TSWFDefineShape>},
    {4, "TSWFPlaceObject", &Make<TSWFPlaceObject>},
    {5, "TSWFRemoveObject", &Make<TSWFRemoveObject>},
    {6, "TSWFDefineBits", &Make<TSWFDefineBits>},
    {7, "TSWFDefineButton", &Make<TSWFDefineButton>},
    {8, "TSWFJPEGTables", &Make<TSWFJPEGTables>},
    {9, "TSWFSetBackgroundColor", &Make<TSWFSetBackgroundColor>},
    {10, "TSWFDefineFont", &Make<TSWFDefineFont>},
    {11, "TSWFDefineText", &Make<TSWFDefineText>},
    {12, "TSWFDoAction", &Make<TSWFDoAction>},
    {13, "TSWFDefineFontInfo", &Make<TSWFDefineFontInfo>},
    {14, "TSWFDefineSound", &Make<TSWFDefineSound>},
    {15, "TSWFStartSound", &Make<TSWFStartSound>},
    {17, "TSWFDefineButtonSound", &Make<TSWFDefineButtonSound>},
    {18, "TSWFSoundStreamHead", &Make<TSWFSoundStreamHead>},
    {19, "TSWFSoundStreamBlock", &Make<TSWFSoundStreamBlock>},
    {20, "TSWFDefineBitsLossless", &Make<TSWFDefineBitsLossless>},
    {21, "TSWFDefineBitsJPEG2", &Make<TSWFDefineBitsJPEG2>},
    {22, "TSWFDefineShape2", &Make<TSWFDefineShape2>},
    {23, "TSWFDefineButtonCxform", &Make<TSWFDefineButtonCxform>},
    {24, "TSWFProtect", &Make<TSWFProtect>},
    {26, "TSWFPlaceObject2", &Make<TSWFPlaceObject2>},
    {28, "TSWFRemoveObject2", &Make<TSWFRemoveObject2>},
    {32, "TSWFDefineShape3", &Make<TSWFDefineShape3>},
    {33, "TSWFDefineText2", &Make<TSWFDefineText2>},
    {34, "TSWFDefineButton2", &Make<TSWFDefineButton2>},
    {35, "TSWFDefineBitsJPEG3", &Make<TSWFDefineBitsJPEG3>},
    {36, "TSWFDefineBitsLossless2", &Make<TSWFDefineBitsLossless2>},
    {37, "TSWFDefineEditText", &Make<TSWFDefineEditText>},
    {39, "TSWFDefineSprite", &Make<TSWFDefineSprite>},
    {43, "TSWFFrameLabel", &Make<TSWFFrameLabel>},
    {45, "TSWFSoundStreamHead2", &Make<TSWFSoundStreamHead2>},
    {46, "TSWFDefineMorphShape", &Make<TSWFDefineMorphShape>},
    {48, "TSWFDefineFont2", &Make<TSWFDefineFont2>},
    {56, "TSWFExportAssets", &Make<TSWFExportAssets>},
    {57, "TSWFImportAssets", &Make<TSWFImportAssets>},
    {58, "TSWFEnableDebugger", &Make<TSWFEnableDebugger>},
    {59, "TSWFDoInitAction", &Make<TSWFDoInitAction>},
    {60, "TSWFDefineVideoStream", &Make<TSWFDefineVideoStream>},
    {61, "TSWFVideoFrame", &Make<TSWFVideoFrame>},
    {62, "TSWFDefineFontInfo2", &Make<TSWFDefineFontInfo2>},
    {64, "TSWFEnableDebugger2", &Make<TSWFEnableDebugger2>},
    {65, "TSWFScriptLimits", &Make<TSWFScriptLimits>},
    {66, "TSWFSetTabIndex", &Make<TSWFSetTabIndex>},
    {69, "TSWFFileAttributes", &Make<TSWFFileAttributes>},
    {70, "TSWFPlaceObject3", &Make<TSWFPlaceObject3>},
    {71, "TSWFImportAssets2", &Make<TSWFImportAssets2>},
    {73, "TSWFDefineFontAlignZones", &Make<TSWFDefineFontAlignZones>},
    {74, "TSWFCSMTextSettings", &Make<TSWFCSMTextSettings>},
    {75, "TSWFDefineFont3", &Make<TSWFDefineFont3>},
    {77, "TSWFMetadata", &Make<TSWFMetadata>},
    {78, "TSWFDefineScalingGrid", &Make<TSWFDefineScalingGrid>},
    {83, "TSWFDefineShape4", &Make<TSWFDefineShape4>},
    {84, "TSWFDefineMorphShape2", &Make<TSWFDefineMorphShape2>},
};

// The table's rows by code (the codes are below 128), built once.
const TTagClass* Find(uint16_t Code) {
  // This is built on the first call to Find, and a function-local static is initialized once even
  // with concurrent callers. Each slot holds the row for that code or null, so a code below 128 is
  // found with one index.
  static const std::array<const TTagClass*, 128> ByCode = [] {
    std::array<const TTagClass*, 128> T{};
    for (const TTagClass& C : TagClasses)
      if (C.Code < T.size() && !T[C.Code]) T[C.Code] = &C;
    return T;
  }();
  if (Code < ByCode.size()) return ByCode[Code];
  for (const TTagClass& C : TagClasses) // none so far: a row added with a higher code
    if (C.Code == Code) return &C;
  return nullptr;
}
} // namespace

// The result is never null. Codes without a row, or with a row whose Create is null, give a
// TSWFByteCodeTag that keeps the code in RawTagID.
std::unique_ptr<TSWFObject> CreateSWFObject(uint16_t TagID) {
  const TTagClass* C = Find(TagID);
  if (C && C->Create) return C->Create();
  auto R = std::make_unique<TSWFByteCodeTag>();
  R->RawTagID = TagID;
  R->Description = "Uniknow tag";
  return R;
}

// This returns null only when GetTagID rejects the name. A name that starts with "tag" but differs
// from GetTagName of its code becomes a raw tag even when that code has a class. An example is the
// "tag" + number form that TagElementName gives raw tags.
std::unique_ptr<TSWFObject> CreateSWFObjectForElement(std::string_view Name) {
  int Code = GetTagID(Name);
  if (Code < 0) return nullptr;
  bool RawForm = Name.compare(0, 3, "tag") == 0 && GetTagName(Code) != Name;
  if (RawForm) {
    auto R = std::make_unique<TSWFByteCodeTag>();
    R->RawTagID = static_cast<uint16_t>(Code);
    R->Description = "Uniknow tag";
    return R;
  }
  return CreateSWFObject(static_cast<uint16_t>(Code));
}

// The element is named by TagElementName and returned so the caller can add more to it. The header
// attribute has three states: "true" when LongHeader is set, "false" when only ShortHeader is set,
// and absent otherwise.
TXMLNode WriteTagElement(TXMLNode& Parent, TSWFObject& Tag, TXMLReadWriteSettings& Settings) {
  TXMLNode N = Parent.AddChild(std::string_view(TagElementName(Tag)));
  // "LongHeader" comes after the tag's own attributes: a stream takes it now and writes it
  // when the start tag closes.
  const char* Header = Tag.LongHeader ? "true" : Tag.ShortHeader ? "false" : nullptr;
  TXMLWriter* W = N.Writer();
  if (Header && W) W->SetAttributeLast(N.WriterId(), "LongHeader", Header);
  Tag.WriteToXML(N, Settings);
  // On a node without a streaming writer, the attribute is set only after WriteToXML, which keeps
  // it after the tag's own attributes here too.
  if (Header && !W) N.SetString("LongHeader", Header);
  return N;
}

// This returns null, without reading, when the element name maps to no tag. The version is set
// before ReadFromXML so that call already has it. The header choice is applied afterwards, and
// only when the attribute exists.
std::unique_ptr<TSWFObject> ReadTagElement(const TXMLNode& Node, TXMLReadWriteSettings& Settings, uint8_t Version) {
  std::unique_ptr<TSWFObject> T = CreateSWFObjectForElement(Node.Raw().name());
  if (!T) return T;
  T->SetSWFVersion(Version);
  T->ReadFromXML(Node, Settings);
  if (Node.HasAttribute("LongHeader")) T->SetStoredHeader(Node.GetBool("LongHeader"));
  return T;
}

// A row with a null Create still reports its own class name here, while HasTagClass reports false
// for it.
const char* TagClassName(uint16_t TagID) {
  const TTagClass* C = Find(TagID);
  return C ? C->ClassName : "TSWFByteCodeTag";
}

namespace {
// Tag as a raw tag, or null. Whether a class is the raw tag's (or derives from it) is remembered
// per dynamic type: the cast costs more than the element of a small tag.
const TSWFByteCodeTag* AsRawTag(const TSWFObject& Tag) {
  struct TKnown {
    const std::type_info* Type = nullptr;
    bool Raw = false;
  };
  // There are 64 slots per thread, so no locking is needed. The slot is the type_info address
  // shifted right 4 bits, modulo 64. Two types landing in the same slot evict each other and redo
  // the dynamic_cast.
  thread_local std::array<TKnown, 64> Known;
  const std::type_info* Type = &typeid(Tag);
  TKnown& K = Known[(reinterpret_cast<uintptr_t>(Type) >> 4) % Known.size()];
  if (K.Type != Type) K = {Type, dynamic_cast<const TSWFByteCodeTag*>(&Tag) != nullptr};
  // The static_cast holds because Raw was recorded from a dynamic_cast on an object of this same
  // dynamic type.
  return K.Raw ? static_cast<const TSWFByteCodeTag*>(&Tag) : nullptr;
}
} // namespace

// Raw tags are named by their stored code, so RawTagID 91 gives "tag91" whatever TagID holds.
// Every other tag takes its registered name from TagID.
std::string TagElementName(const TSWFObject& Tag) {
  if (const TSWFByteCodeTag* B = AsRawTag(Tag)) return "tag" + std::to_string(B->RawTagID);
  return GetTagName(Tag.TagID);
}

// This is true exactly when CreateSWFObject would not fall back to the raw tag.
bool HasTagClass(uint16_t TagID) {
  const TTagClass* C = Find(TagID);
  return C && C->Create;
}

} // namespace quire
