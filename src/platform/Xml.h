// The XML DOM wrapper: an element handle over pugixml with exactly what the object model needs.
// Booleans are written "true"/"false" and read case-insensitively (also 1/0); floating point is
// written as the shortest text that reads back to the same value, always with '.'.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/Errors.h"

namespace quire {

class TXMLWriter;

enum class TXMLNodeType { ntNone, ntElement, ntText, ntCData, ntComment, ntDocument, ntOther };

// Number and boolean text conversions of the platform (locale independent).
// Integers accept decimal, "$hex" and "0xhex"; they raise EConvertError on anything else.
int64_t StrToInt64(std::string_view S);
double StrToFloat(std::string_view S);
bool StrToBool(std::string_view S);
bool TryStrToInt64(std::string_view S, int64_t& Out);
std::string FloatToStr(double V);
std::string FloatToStr(float V);
inline std::string BoolToStr(bool V) { return V ? "true" : "false"; }

// True when the name A (NUL-terminated) is the literal Lit: compared in place, without a length,
// stopping at the first difference.
template <size_t N>
inline bool NameIs(const char* A, const char (&Lit)[N]) {
  for (size_t I = 0; I < N; ++I)
    if (A[I] != Lit[I]) return false;
  return true;
}

// An element handle: over a DOM node, or over an element a TXMLWriter is streaming (see
// XmlWriter.h). Streamed elements take the writing calls (AddChild, Set*, AddInt, SetText,
// SetHexText, AddCDATA, DetachedXML); the other calls raise EXMLOrderError on them.
class TXMLNode {
public:
  TXMLNode() = default;
  explicit TXMLNode(pugi::xml_node N) : FNode(N) {}
  TXMLNode(TXMLWriter* W, uint32_t Id) : FWriter(W), FId(Id) {}

  class TElementIterator;
  class TElements;

  explicit operator bool() const { return FWriter || !FNode.empty(); }
  bool IsNull() const { return !FWriter && FNode.empty(); }
  pugi::xml_node Raw() const {
    if (FWriter) [[unlikely]] StreamedError("Raw");
    return FNode;
  }
  // The writer streaming this element (null for DOM nodes) and its element there.
  TXMLWriter* Writer() const { return FWriter; }
  uint32_t WriterId() const { return FId; }

  std::string NodeName() const { return FWriter ? StreamedName() : std::string(FNode.name()); }
  TXMLNodeType NodeType() const;
  std::string NodeValue() const { return Raw().value(); }
  // The concatenated text of the node's text and CDATA children.
  std::string Text() const;
  // The same text without a copy where it is one node's value; else built in Scratch.
  std::string_view TextView(std::string& Scratch) const;
  void SetText(const std::string& S) { SetText(S.c_str()); }
  inline void SetText(const char* S);
  // The text of Size bytes as hexadecimal digits (upper case, no separators).
  void SetHexText(const uint8_t* Data, size_t Size);
  // True for an element whose children are only text (or CDATA) nodes, at least one.
  bool IsTextElement() const;
  // The element serialised as XML text (no declaration, no indentation).
  std::string XML() const;

  // Attributes. A handle remembers the attribute it found last and tries the one after it first,
  // so reading attributes in the order they were written costs one comparison each. Removing an
  // attribute through another handle of the same element leaves that memory stale: read through a
  // fresh handle after such a change.
  bool HasAttribute(const char* Name) const {
    if (FWriter) [[unlikely]] StreamedError("HasAttribute");
    return Lookup(Name);
  }
  // The attribute's text in place, or null when it is missing.
  const char* AttributeText(const char* Name) const { return Lookup(Name) ? FLast->value() : nullptr; }
  // The element's first N attributes when they are exactly Names, in that order, each a plain
  // decimal (an optional '-' and 1 to 9 digits): the form the writer gives, read in one walk over
  // them. False for anything else (Out partly set), which the lookups by name then read.
  template <size_t N>
  bool PlainInts(const char* const (&Names)[N], int32_t (&Out)[N]) const;
  // Required: a missing attribute raises EConvertError naming it.
  std::string GetString(const char* Name) const;
  int64_t GetInt(const char* Name) const;
  double GetFloat(const char* Name) const;
  bool GetBool(const char* Name) const;
  // With defaults for a missing attribute.
  std::string GetString(const char* Name, const std::string& Default) const;
  int64_t GetInt(const char* Name, int64_t Default) const;
  double GetFloat(const char* Name, double Default) const;
  bool GetBool(const char* Name, bool Default) const;

  // The setters are inline so that a streamed element gets literal names measured at compile time.
  void SetString(const char* Name, const std::string& V) { SetString(Name, V.c_str()); }
  inline void SetString(const char* Name, const char* V);
  inline void SetInt(const char* Name, int64_t V);
  inline void SetFloat(const char* Name, double V);
  inline void SetSingle(const char* Name, float V);
  inline void SetBool(const char* Name, bool V);
  // A new attribute: for callers that know the element does not have it yet.
  inline void AddInt(const char* Name, int64_t V);
  void RemoveAttribute(const char* Name) {
    FLast.reset();
    Raw().remove_attribute(Name);
  }
  size_t AttributeCount() const;

  // Children (all node kinds) by index, and element children by name.
  size_t ChildCount() const;
  TXMLNode Child(size_t Index) const;
  std::vector<TXMLNode> ChildNodes() const;
  std::vector<TXMLNode> ChildElements() const;
  // The element children as a range, without a list: for (const TXMLNode& C : N.Elements()).
  TElements Elements() const;
  TXMLNode FindChild(const char* Name) const { return TXMLNode(FNode.child(Name)); }
  TXMLNode FirstChildElement() const;
  TXMLNode NextSiblingElement() const;
  inline TXMLNode AddChild(const char* Name);
  // The same for a name of known length.
  inline TXMLNode AddChild(std::string_view Name);
  void AddCDATA(const std::string& Text);
  void ClearChildren();
  // Adds the children Add writes, returns the element as XML() gives it then and removes the
  // children again (the element keeps its attributes): content that goes to a file of its own.
  std::string DetachedXML(const std::function<void(TXMLNode&)>& Add);

private:
  pugi::xml_node FNode;
  TXMLWriter* FWriter = nullptr;
  uint32_t FId = 0;
  // The lookup hint (FLast below) is the element's first attribute (taken by a fresh handle's first lookup).
  mutable bool FLastFirst = false;
  [[noreturn]] static void StreamedError(const char* What);
  std::string StreamedName() const;
  // The attribute found last (a lookup hint); held in an optional, whose emptiness is known without
  // a call into the library and which constructs no handle until it holds one.
  mutable std::optional<pugi::xml_attribute> FLast;

  // True when the element has the attribute: FLast is then that attribute (else unchanged).
  bool Lookup(const char* Name) const;
  // The DOM side of the setters.
  void DomSetString(const char* Name, const char* V);
  void DomSetInt(const char* Name, int64_t V, bool New);
  void DomSetNumber(const char* Name, std::string_view V);
  void DomSetText(const char* S);
  TXMLNode DomAddChild(const char* Name);
};

// Two names, compared byte by byte: attribute names are short, and a call into the library's
// word-wise comparison costs more than the whole loop.
inline bool SameAttrName(const char* A, const char* B) {
  for (;; ++A, ++B) {
    if (*A != *B) return false;
    if (*A == 0) return true;
  }
}

// A plain decimal: an optional '-' and 1 to MaxDigits (at most 18) digits, nothing else (the form
// the writer gives).
inline bool PlainDecimal(const char* T, int64_t& Out, int MaxDigits) {
  const char* const Start = T + (*T == '-');
  const char* P = Start;
  int64_t V = 0;
  for (; *P >= '0' && *P <= '9' && P - Start < MaxDigits; ++P) V = V * 10 + (*P - '0');
  if (*P != 0 || P == Start) return false;
  Out = *T == '-' ? -V : V;
  return true;
}
// The same with 1 to 9 digits.
inline bool PlainInt(const char* T, int32_t& Out) {
  int64_t V;
  if (!PlainDecimal(T, V, 9)) return false;
  Out = static_cast<int32_t>(V);
  return true;
}

template <size_t N>
bool TXMLNode::PlainInts(const char* const (&Names)[N], int32_t (&Out)[N]) const {
  pugi::xml_attribute A = FNode.first_attribute();
  for (size_t I = 0; I < N; ++I) {
    if (I > 0) A = A.next_attribute();
    // An empty handle's name is "": it matches no name.
    if (!SameAttrName(A.name(), Names[I]) || !PlainInt(A.value(), Out[I])) return false;
  }
  return true;
}

class TXMLNode::TElementIterator {
public:
  explicit TElementIterator(pugi::xml_node N) { Skip(N); }
  TXMLNode operator*() const { return TXMLNode(FNode); }
  TElementIterator& operator++() {
    Skip(FNode.next_sibling());
    return *this;
  }
  bool operator==(const TElementIterator& Other) const {
    if (FAtEnd || Other.FAtEnd) return FAtEnd == Other.FAtEnd;
    return FNode == Other.FNode;
  }
  bool operator!=(const TElementIterator& Other) const { return !(*this == Other); }

private:
  pugi::xml_node FNode;
  bool FAtEnd = false; // FNode is empty: the end (known without a call into the library)
  // The first element from N on (an empty handle's type is node_null).
  void Skip(pugi::xml_node N) {
    for (;; N = N.next_sibling()) {
      const pugi::xml_node_type T = N.type();
      if (T == pugi::node_element || T == pugi::node_null) {
        FNode = N;
        FAtEnd = T == pugi::node_null;
        return;
      }
    }
  }
};

class TXMLNode::TElements {
public:
  explicit TElements(pugi::xml_node Parent) : FFirst(Parent.first_child()) {}
  TElementIterator begin() const { return TElementIterator(FFirst); }
  TElementIterator end() const { return TElementIterator(pugi::xml_node()); }

private:
  pugi::xml_node FFirst;
};

inline TXMLNode::TElements TXMLNode::Elements() const { return TElements(FNode); }

class TXMLDocument {
public:
  TXMLDocument() = default;
  // Raise EXMLError with the parser's message and byte offset on malformed input.
  void LoadFromFile(const std::string& FileName);
  void LoadFromString(const std::string& Text);
  // The same, taking over the text: the document is built over it without a copy.
  void LoadFromString(std::string&& Text);
  void LoadFromBuffer(const void* Data, size_t Size);
  void LoadFromBuffer(std::vector<uint8_t>&& Data);
  void SaveToFile(const std::string& FileName, bool Indent = true) const;
  std::string SaveToString(bool Indent = true) const;
  // The document node: its children include the root element.
  TXMLNode DocumentNode() { return TXMLNode(FDoc); }
  TXMLNode DocumentElement() { return TXMLNode(FDoc.document_element()); }
  TXMLNode AddRoot(const char* Name) { return TXMLNode(FDoc.append_child(Name)); }

private:
  pugi::xml_document FDoc;
  // The text a document taken over is built on (its names and values point into it).
  std::string FText;
  std::vector<uint8_t> FBytes;
  void ParseInPlace(void* Data, size_t Size);
  void DropText();
};

} // namespace quire

// The streaming writer, and the setters' inline bodies that need it.
#include "platform/XmlWriter.h"
