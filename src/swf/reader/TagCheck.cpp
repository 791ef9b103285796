/*
 * Checks a single stored tag by round trips through its object. CheckTagBinary reads the body into
 * a fresh object, writes it and compares the result with the stored header and body. On a
 * mismatch, SameTag re-reads the written bytes to tell a re-encoding of the same values from a
 * change. CheckTagXML also passes the object through its XML element, as text, into a second
 * object and compares that object's bytes. Any exception becomes Failed with its message.
 */
#include "swf/reader/TagCheck.h"

#include <memory>

#include "platform/Xml.h"
#include "swf/core/XmlHelpers.h"
#include "swf/tags/SWFObject.h"

namespace quire {

const char* TagCheckName(TTagCheck C) {
  switch (C) {
  case TTagCheck::Identical: return "identical";
  case TTagCheck::Equivalent: return "equivalent";
  case TTagCheck::Different: return "different";
  case TTagCheck::Failed: return "failed";
  }
  return "?";
}

namespace {
// BodySize is set before reading because readers bound their reads by it as well as by the stream;
// header form, version and action parsing are set first so the object reads as stored.
std::unique_ptr<TSWFObject> ReadTag(uint16_t Code, const uint8_t* Body, uint32_t Size, bool LongHeader, const TTagCheckOptions& Opt) {
  std::unique_ptr<TSWFObject> T = CreateSWFObject(Code);
  T->SetStoredHeader(LongHeader);
  T->SetSWFVersion(Opt.Version);
  T->SetParseActions(Opt.ParseActions);
  TMemoryStream M;
  M.SetPointer(Body, Size);
  TBitsEngine BE(M);
  T->BodySize = Size;
  T->ReadFromStream(BE);
  return T;
}

std::vector<uint8_t> WriteTag(TSWFObject& T) {
  TMemoryStream M;
  TBitsEngine BE(M);
  T.WriteToStream(BE);
  return M.TakeBytes();
}

// Keeps the stored header form, so a changed header form alone makes a tag not Identical.
std::vector<uint8_t> Stored(uint16_t Code, const uint8_t* Body, uint32_t Size, bool LongHeader) {
  TMemoryStream M;
  WriteTagHeader(M, Code, Size, LongHeader);
  M.WriteBuffer(Body, Size);
  return M.TakeBytes();
}

// ExternalKinds is emptied so no data kind is written as external and the compared text holds the
// tag's data.
std::string XMLOf(TSWFObject& T) {
  TXMLDocument Doc;
  TXMLNode N = Doc.AddRoot(TagElementName(T).c_str());
  TXMLReadWriteSettings S;
  S.ExternalKinds.clear();
  T.WriteToXML(N, S);
  return N.XML();
}

// Body of a framed tag (header skipped).
std::vector<uint8_t> BodyOf(const std::vector<uint8_t>& Tag, uint16_t& Code, bool& Long) {
  if (Tag.size() < 2) return {};
  // The header word is little-endian: code in the top ten bits, length in the low six, and 0x3F
  // meaning a four-byte length follows. Bytes 8A 01 give 0x018A, which is code 6, length 10. Fewer
  // bytes than the header yield an empty body.
  uint16_t W = static_cast<uint16_t>(Tag[0] | (Tag[1] << 8));
  Code = W >> 6;
  Long = (W & 0x3F) == 0x3F;
  size_t H = Long ? 6 : 2;
  return std::vector<uint8_t>(Tag.begin() + static_cast<long>(std::min(H, Tag.size())), Tag.end());
}

// Whether the re-written bytes W1 stand for the same tag as the original object: read back,
// they write the same bytes and give the same XML.
bool SameTag(TSWFObject& Original, const std::vector<uint8_t>& W1, const TTagCheckOptions& Opt, std::string& Why) {
  uint16_t Code = 0;
  bool Long = false;
  std::vector<uint8_t> Body = BodyOf(W1, Code, Long);
  std::unique_ptr<TSWFObject> Again = ReadTag(Code, Body.data(), static_cast<uint32_t>(Body.size()), Long, Opt);
  // The re-read object must write exactly W1; a re-write that does not reproduce itself counts as
  // Different.
  if (WriteTag(*Again) != W1) {
    Why = "re-reading the written tag does not write the same bytes";
    return false;
  }
  if (XMLOf(*Again) != XMLOf(Original)) {
    Why = "the written tag reads back with other values";
    return false;
  }
  return true;
}
} // namespace

TTagCheckResult CheckTagBinary(uint16_t Code, const uint8_t* Body, uint32_t Size, bool LongHeader, const TTagCheckOptions& Opt) {
  TTagCheckResult R;
  try {
    uint8_t SavedFactor = XMLUnitFactor;
    // The unit factor is held at 1 so the compared XML does not depend on the caller's setting.
    XMLUnitFactor = 1;
    std::unique_ptr<TSWFObject> T = ReadTag(Code, Body, Size, LongHeader, Opt);
    std::vector<uint8_t> W1 = WriteTag(*T);
    std::vector<uint8_t> Orig = Stored(Code, Body, Size, LongHeader);
    if (W1 == Orig) R.Result = TTagCheck::Identical;
    else if (SameTag(*T, W1, Opt, R.Message)) R.Result = TTagCheck::Equivalent;
    else R.Result = TTagCheck::Different;
    if (R.Result == TTagCheck::Different && R.Message.empty()) R.Message = "written bytes differ";
    if (R.Result == TTagCheck::Different) {
      size_t I = 0;
      while (I < W1.size() && I < Orig.size() && W1[I] == Orig[I]) ++I;
      R.Message += " (first difference at byte " + std::to_string(I) + " of the tag; " + std::to_string(Orig.size()) +
                   " bytes stored, " + std::to_string(W1.size()) + " written)";
    }
    XMLUnitFactor = SavedFactor;
  } catch (const std::exception& E) {
    R.Result = TTagCheck::Failed;
    R.Message = E.what();
  }
  return R;
}

TTagCheckResult CheckTagXML(uint16_t Code, const uint8_t* Body, uint32_t Size, bool LongHeader, const TTagCheckOptions& Opt) {
  TTagCheckResult R;
  try {
    uint8_t SavedFactor = XMLUnitFactor;
    XMLUnitFactor = 1;
    std::unique_ptr<TSWFObject> T = ReadTag(Code, Body, Size, LongHeader, Opt);
    std::vector<uint8_t> W1 = WriteTag(*T);
    TXMLDocument Doc;
    TXMLNode Root = Doc.AddRoot("Tags");
    TXMLReadWriteSettings S;
    S.ExternalKinds.clear();
    WriteTagElement(Root, *T, S);
    // Through text, as a file would carry it.
    TXMLDocument Doc2;
    // Saving unindented and reloading makes the second object come from parsed text, not from the
    // nodes just built.
    Doc2.LoadFromString(Doc.SaveToString(false));
    std::unique_ptr<TSWFObject> X = ReadTagElement(Doc2.DocumentElement().FirstChildElement(), S, Opt.Version);
    if (!X) throw EFormatError("the tag's XML element names no tag");
    X->SetParseActions(Opt.ParseActions);
    std::vector<uint8_t> W2 = WriteTag(*X);
    // Identical when the XML path restores the stored bytes; Equivalent when it matches only the
    // binary re-write W1.
    if (W2 == Stored(Code, Body, Size, LongHeader)) R.Result = TTagCheck::Identical;
    else if (W2 == W1) R.Result = TTagCheck::Equivalent;
    else {
      R.Result = TTagCheck::Different;
      size_t I = 0;
      while (I < W1.size() && I < W2.size() && W1[I] == W2[I]) ++I;
      R.Message = "the tag read from its XML writes other bytes (first difference at byte " + std::to_string(I) + ")";
    }
    XMLUnitFactor = SavedFactor;
  } catch (const std::exception& E) {
    R.Result = TTagCheck::Failed;
    R.Message = E.what();
  }
  return R;
}

} // namespace quire
