// The tag factory: one table from tag code to class.
#include "swf/actions/ActionTags.h"
#include "swf/tags/ByteCodeTag.h"
#include "swf/tags/SWFObject.h"
#include "swf/core/XmlHelpers.h"

namespace quire {

namespace {
template <class T> std::unique_ptr<TSWFObject> Make() { return std::make_unique<T>(); }
using TCreate = std::unique_ptr<TSWFObject> (*)();

struct TTagClass {
  uint16_t Code;
  const char* ClassName;
  TCreate Create; // null while the class is carried as a raw byte-code tag
};

const TTagClass TagClasses[] = {
    {0, "TSWFEnd", &Make<TSWFEnd>},
    {1, "TSWFShowFrame", &Make<TSWFShowFrame>},
    {2, "TSWFDefineShape", nullptr},
    {4, "TSWFPlaceObject", nullptr},
    {5, "TSWFRemoveObject", nullptr},
    {6, "TSWFDefineBits", nullptr},
    {7, "TSWFDefineButton", nullptr},
    {8, "TSWFJPEGTables", nullptr},
    {9, "TSWFSetBackgroundColor", nullptr},
    {10, "TSWFDefineFont", nullptr},
    {11, "TSWFDefineText", nullptr},
    {12, "TSWFDoAction", &Make<TSWFDoAction>},
    {13, "TSWFDefineFontInfo", nullptr},
    {14, "TSWFDefineSound", nullptr},
    {15, "TSWFStartSound", nullptr},
    {17, "TSWFDefineButtonSound", nullptr},
    {18, "TSWFSoundStreamHead", nullptr},
    {19, "TSWFSoundStreamBlock", nullptr},
    {20, "TSWFDefineBitsLossless", nullptr},
    {21, "TSWFDefineBitsJPEG2", nullptr},
    {22, "TSWFDefineShape2", nullptr},
    {23, "TSWFDefineButtonCxform", nullptr},
    {24, "TSWFProtect", nullptr},
    {26, "TSWFPlaceObject2", nullptr},
    {28, "TSWFRemoveObject2", nullptr},
    {32, "TSWFDefineShape3", nullptr},
    {33, "TSWFDefineText2", nullptr},
    {34, "TSWFDefineButton2", nullptr},
    {35, "TSWFDefineBitsJPEG3", nullptr},
    {36, "TSWFDefineBitsLossless2", nullptr},
    {37, "TSWFDefineEditText", nullptr},
    {39, "TSWFDefineSprite", nullptr},
    {43, "TSWFFrameLabel", nullptr},
    {45, "TSWFSoundStreamHead2", nullptr},
    {46, "TSWFDefineMorphShape", nullptr},
    {48, "TSWFDefineFont2", nullptr},
    {56, "TSWFExportAssets", nullptr},
    {57, "TSWFImportAssets", nullptr},
    {58, "TSWFEnableDebugger", nullptr},
    {59, "TSWFDoInitAction", &Make<TSWFDoInitAction>},
    {60, "TSWFDefineVideoStream", nullptr},
    {61, "TSWFVideoFrame", nullptr},
    {62, "TSWFDefineFontInfo2", nullptr},
    {64, "TSWFEnableDebugger2", nullptr},
    {65, "TSWFScriptLimits", nullptr},
    {66, "TSWFSetTabIndex", nullptr},
    {69, "TSWFFileAttributes", nullptr},
    {70, "TSWFPlaceObject3", nullptr},
    {71, "TSWFImportAssets2", nullptr},
    {73, "TSWFDefineFontAlignZones", nullptr},
    {74, "TSWFCSMTextSettings", nullptr},
    {75, "TSWFDefineFont3", nullptr},
    {77, "TSWFMetadata", nullptr},
    {78, "TSWFDefineScalingGrid", nullptr},
    {83, "TSWFDefineShape4", nullptr},
    {84, "TSWFDefineMorphShape2", nullptr},
};

const TTagClass* Find(uint16_t Code) {
  for (const TTagClass& C : TagClasses)
    if (C.Code == Code) return &C;
  return nullptr;
}
} // namespace

std::unique_ptr<TSWFObject> CreateSWFObject(uint16_t TagID) {
  const TTagClass* C = Find(TagID);
  if (C && C->Create) return C->Create();
  auto R = std::make_unique<TSWFByteCodeTag>();
  R->RawTagID = TagID;
  R->Description = "Uniknow tag";
  return R;
}

const char* TagClassName(uint16_t TagID) {
  const TTagClass* C = Find(TagID);
  return C ? C->ClassName : "TSWFByteCodeTag";
}

std::string TagElementName(const TSWFObject& Tag) {
  if (auto* B = dynamic_cast<const TSWFByteCodeTag*>(&Tag)) return "tag" + std::to_string(B->RawTagID);
  return GetTagName(Tag.TagID);
}

bool HasTagClass(uint16_t TagID) {
  const TTagClass* C = Find(TagID);
  return C && C->Create;
}

} // namespace quire
