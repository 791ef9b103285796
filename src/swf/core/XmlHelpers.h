// XML mapping helpers: name tables for tags, actions, fill kinds and filter kinds; text forms of
// colours, rectangles, matrices, colour transforms and raw bytes; the coordinate factor.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Xml.h"
#include "swf/core/BitsEngine.h"

namespace quire {

// Divisor from twips to XML coordinates: 1 (twips) or 20 (pixels). Process-wide.
extern uint8_t XMLUnitFactor;

struct TCodeName {
  int Code;
  const char* Name;
};

// The name tables, each one list used in both directions.
extern const TCodeName TagNames[];
extern const size_t TagNameCount;
extern const TCodeName ActionNames[];
extern const size_t ActionNameCount;
extern const TCodeName FillStyleNames[];
extern const size_t FillStyleNameCount;
extern const char* const FilterNames[8];

std::string GetTagName(int Code);
int GetTagID(std::string_view Name);
std::string GetActionName(int Code, bool WithPrefix);
// The action-name table's name for Code (its first row with that code), or null: GetActionName
// without the string, for callers that name many actions.
const char* ActionNameOf(int Code);
// The same name as a view (empty for none).
extern const std::array<std::string_view, 256> ActionNameViews;
inline std::string_view ActionNameView(int Code) {
  return Code >= 0 && Code < 256 ? ActionNameViews[static_cast<size_t>(Code)] : std::string_view();
}
int GetActionCode(const std::string& Name);
std::string GetFillStyleName(int Kind, bool WithPrefix);
int GetFillStyleKind(const std::string& Name);
int GetFilterID(const std::string& Name); // -1 for a name outside the table
std::string IndexToName(int Index, const std::vector<std::string>& Names);
int NameToIndex(const std::string& Name, const std::vector<std::string>& Names);

// Attribute access.
inline std::string GetAttributeDefault(const TXMLNode& Node, const char* Name, const std::string& Default) { return Node.GetString(Name, Default); }
inline int64_t GetAttributeDefault(const TXMLNode& Node, const char* Name, int64_t Default) { return Node.GetInt(Name, Default); }
inline int64_t GetAttributeDefault(const TXMLNode& Node, const char* Name, int Default) { return Node.GetInt(Name, Default); }
inline double GetAttributeDefault(const TXMLNode& Node, const char* Name, double Default) { return Node.GetFloat(Name, Default); }
inline bool GetAttributeDefault(const TXMLNode& Node, const char* Name, bool Default) { return Node.GetBool(Name, Default); }

std::string ColorToText(const TSWFRGBRec& C);
std::string RGBAToText(const TSWFRGBARec& C);
void SetColorAttribute(TXMLNode& Node, const char* Name, const TSWFRGBRec& C);
void SetRGBAAttribute(TXMLNode& Node, const char* Name, const TSWFRGBARec& C);
TSWFRGBRec ReadColorAttribute(const TXMLNode& Node, const char* Name);
TSWFRGBARec ReadRGBAAttribute(const TXMLNode& Node, const char* Name);
TSWFRGBRec ParseRGB(std::string_view Text);
TSWFRGBARec ParseRGBA(std::string_view Text);

// Rectangle as attributes of Node itself; a non-empty Name prefixes the four attribute names
// (the morph shape's "Start"/"End" edge bounds).
void WriteRectAttributes(TXMLNode& Node, const TRect& R, const std::string& Name = "");
TRect ReadRectAttributes(const TXMLNode& Node, const std::string& Name = "");
// WriteRectAttributes for an element with a plain name (no ':') that has none of the four
// attributes yet.
void AddRectAttributes(TXMLNode& Node, const TRect& R);
void WriteMatrixElement(TXMLNode& Node, const TSWFMatrixRec& M, const char* Name);
TSWFMatrixRec ReadMatrixElement(const TXMLNode& Node, const char* Name);
void WriteColorTransformElement(TXMLNode& Node, const TSWFColorTransformRec& C);
TSWFColorTransformRec ReadColorTransformElement(const TXMLNode& Node);

std::string BinToHexText(const uint8_t* Data, size_t Count);
inline std::string BinToHexText(const std::vector<uint8_t>& Data) { return BinToHexText(Data.data(), Data.size()); }
// Decodes pairs of hex digits; a trailing odd character is ignored; a bad pair raises EConvertError.
std::vector<uint8_t> HexTextToBin(std::string_view Text);

// XML coordinates: twips to the XML unit (truncating) and back.
inline int32_t ToXMLUnit(int32_t Twips) { return XMLUnitFactor == 1 ? Twips : Twips / static_cast<int32_t>(XMLUnitFactor); }
inline int32_t FromXMLUnit(int64_t V) { return static_cast<int32_t>(V * XMLUnitFactor); }

} // namespace quire
