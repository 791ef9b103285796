// The tag object base, tag header framing and the tag factory.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Xml.h"
#include "swf/core/BitsEngine.h"
#include "swf/core/Records.h"

namespace quire {

// Codes always written with the long header: DefineBitsLossless, DefineBitsLossless2, DefineVideoStream.
inline bool AlwaysLongHeader(uint16_t Code) { return Code == 20 || Code == 36 || Code == 60; }

// Root of the object model: tags and actions.
class TBasedSWFObject {
public:
  virtual ~TBasedSWFObject() = default;
  virtual void Assign(const TBasedSWFObject& Source) = 0;
  virtual int ObjectLevel() const = 0;
  virtual uint8_t MinVersion() const { return 1; }
  virtual void WriteToStream(TBitsEngine& BE) = 0;
  virtual void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Node;
    (void)Settings;
  }
};

class TSWFObject : public TBasedSWFObject {
public:
  TSWFObject() = default;
  explicit TSWFObject(uint16_t ATagID) : TagID(ATagID) {}

  uint32_t BodySize = 0;
  uint16_t TagID = 0;
  // The tag was stored with the long header form although its body is short; writing keeps that
  // form, so such tags come back byte for byte. Set by whoever reads the header.
  bool LongHeader = false;
  // The tag was stored with the short form although its code is always written long (20, 36, 60).
  bool ShortHeader = false;
  // Sets both flags from the header form a tag was stored with.
  void SetStoredHeader(bool Long) {
    LongHeader = Long;
    ShortHeader = !Long && AlwaysLongHeader(EffectiveTagID());
  }

  void Assign(const TBasedSWFObject& Source) override;
  int ObjectLevel() const override { return 0; }
  // Writes the tag header and body; BodySize becomes the length written.
  void WriteToStream(TBitsEngine& BE) override;
  // Reads the body; the header has been consumed and BodySize set.
  virtual void ReadFromStream(TBitsEngine& BE) { (void)BE; }
  virtual void WriteTagBody(TBitsEngine& BE) { (void)BE; }
  virtual void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Node;
    (void)Settings;
  }
  // Context that containers pass to a tag before it reads: whether action byte code is parsed
  // into action objects (DoAction, DoInitAction, PlaceObject2/3 clip actions, buttons, sprites)
  // and the movie's SWF version (tags whose layout depends on it). Tags that use neither ignore them.
  virtual void SetParseActions(bool Value) { (void)Value; }
  virtual void SetSWFVersion(uint8_t Version) { (void)Version; }
  // The code this object writes itself with (the raw tag's own code for byte-code tags).
  virtual uint16_t EffectiveTagID() const { return TagID; }
  // A fresh object of the same class (through the factory) with this one's contents.
  std::unique_ptr<TSWFObject> Clone() const;

protected:
  // Frames Body as a tag of code Code (short or long header by the rule) onto BE's stream.
  void WriteFramed(TBitsEngine& BE, uint16_t Code);
};

using TSWFObjectList = std::vector<std::unique_ptr<TSWFObject>>;

// A tag record header: code, body length and whether it used the long form.
struct TSWFTagHeader {
  uint16_t Code = 0;
  uint32_t Length = 0;
  bool Long = false;
};
// Reads a header word (and the 32-bit length of the long form).
TSWFTagHeader ReadTagHeader(TBitsEngine& BE);
// Writes a header for Code and Length; Long forces the long form.
void WriteTagHeader(TStream& S, uint16_t Code, uint32_t Length, bool Long);

// The XML element name of a tag: its name from the tag-name table, or "tag" + code for a raw tag.
std::string TagElementName(const TSWFObject& Tag);

// The tag factory: a new object of the class registered for TagID; a raw byte-code tag for
// every code without a class.
std::unique_ptr<TSWFObject> CreateSWFObject(uint16_t TagID);
// The tag object for an XML element name: by the tag-name table, or for the "tag" + number form a
// raw byte-code tag of that code (whatever class the code has: that form carries raw bytes).
// Null for names that name no tag (unknown names, code 240).
std::unique_ptr<TSWFObject> CreateSWFObjectForElement(std::string_view Name);
// Tags as child elements, for every container of tags (the movie, sprites): the element name by
// TagElementName, and the attribute "LongHeader" when the stored header form must be kept.
TXMLNode WriteTagElement(TXMLNode& Parent, TSWFObject& Tag, TXMLReadWriteSettings& Settings);
// The tag of element Node, read with its ReadFromXML after SetSWFVersion(Version); null for names
// that name no tag.
std::unique_ptr<TSWFObject> ReadTagElement(const TXMLNode& Node, TXMLReadWriteSettings& Settings, uint8_t Version);
// The class name registered for a code ("TSWFByteCodeTag" for codes without a class).
const char* TagClassName(uint16_t TagID);
// Whether the factory has a class of its own for TagID (false: raw byte-code tag).
bool HasTagClass(uint16_t TagID);

// End (0) and ShowFrame (1): header only.
class TSWFEnd : public TSWFObject {
public:
  TSWFEnd() : TSWFObject(0) {}
};
class TSWFShowFrame : public TSWFObject {
public:
  TSWFShowFrame() : TSWFObject(1) {}
};

} // namespace quire
