// Control tags: movie-wide settings and bookkeeping rather than characters. Background colour,
// frame labels, protection and debugger passwords, asset export and import, script limits, tab
// order, file attributes, metadata and the scaling grid of a character. (End and ShowFrame live
// with the tag base in SWFObject.h.)
//
// Every string keeps the bytes it was read with; only the metadata text is UTF-8 in the file and
// converted to and from the system code page. A control tag keeps what its reader does not take
// (reserved words and flag bits, bytes after the known fields) and writes it back, so a tag read
// from a real movie writes the same bytes again.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swf/tags/SWFObject.h"

namespace quire {

// Base of the control tags: the bytes of a body after its known fields. They are written back
// after those fields and carried in XML as the hex attribute "TrailingData".
class TSWFControlTag : public TSWFObject {
public:
  using TSWFObject::TSWFObject;
  std::vector<uint8_t> TrailingData;

  void Assign(const TBasedSWFObject& Source) override;

protected:
  // Remembers where the body starts; call first in ReadFromStream.
  void BeginRead(TBitsEngine& BE);
  // Bytes of the body not yet consumed.
  int64_t BodyLeft(TBitsEngine& BE) const;
  // Raises EFormatError unless Count bytes of the body are left; What names the field.
  void NeedBytes(TBitsEngine& BE, int64_t Count, const char* What) const;
  // A zero-terminated string that must end inside the body.
  std::string ReadBodyString(TBitsEngine& BE, const char* What);
  // Takes the rest of the body into TrailingData; call last in ReadFromStream.
  void ReadTrailing(TBitsEngine& BE);
  void WriteTrailing(TBitsEngine& BE) const;
  void TrailingToXML(TXMLNode& Node) const;
  void TrailingFromXML(const TXMLNode& Node);
  // Raises EFormatError naming this tag, the problem and the byte offset in the body.
  [[noreturn]] void Malformed(TBitsEngine& BE, const std::string& What) const;

private:
  int64_t FBodyStart = 0;
};

// SetBackgroundColor (9): the colour the stage is cleared with.
class TSWFSetBackgroundColor : public TSWFControlTag {
public:
  TSWFSetBackgroundColor();
  std::unique_ptr<TSWFRGB> Color; // owned, never null

  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

// FrameLabel (43): a name for the current frame; a named anchor when IsAnchor.
class TSWFFrameLabel : public TSWFControlTag {
public:
  TSWFFrameLabel() : TSWFControlTag(43) {}
  bool IsAnchor = false;
  std::string Name;

  uint8_t MinVersion() const override { return IsAnchor ? 6 : 3; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

// Protect (24) and the debugger tags derived from it: a password stored only as an MD5-crypt
// hash string ("$1$" + salt + "$" + 22 characters). The plain-text password is never kept:
// SetPassword hashes it at once with a fresh random salt.
class TSWFProtect : public TSWFControlTag {
public:
  TSWFProtect() : TSWFControlTag(24) {}
  std::string Hash;      // the stored hash; empty when the tag carries none
  uint16_t Reserved = 0; // the word before the hash: 0 by the format, other values occur in real movies

  // Hash := MD5Crypt(Password) with a random salt; an empty password removes the hash.
  void SetPassword(const std::string& Password);

  uint8_t MinVersion() const override { return Hash.empty() ? 2 : 5; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  // "Hash" when present, otherwise "Password" (hashed at once); "Reserved" optional.
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

protected:
  explicit TSWFProtect(uint16_t ATagID) : TSWFControlTag(ATagID) {}
};

// EnableDebugger (58): the debugger password of SWF 5.
class TSWFEnableDebugger : public TSWFProtect {
public:
  TSWFEnableDebugger() : TSWFProtect(58) {}
  uint8_t MinVersion() const override { return 5; }
};

// EnableDebugger2 (64): the debugger password of SWF 6 and later.
class TSWFEnableDebugger2 : public TSWFProtect {
public:
  TSWFEnableDebugger2() : TSWFProtect(64) {}
  uint8_t MinVersion() const override { return 6; }
};

// One exported or imported symbol: its linkage name and character id.
struct TSWFAsset {
  std::string Name;
  uint16_t ID = 0;
  bool operator==(const TSWFAsset&) const = default;
};

// ExportAssets (56): names under which characters are made available to other movies.
class TSWFExportAssets : public TSWFControlTag {
public:
  TSWFExportAssets() : TSWFControlTag(56) {}
  std::vector<TSWFAsset> Assets; // in file order; duplicate names read from a file all stay

  // Replaces the id of the entry named Name (compared ignoring case) or appends a new entry.
  void SetAsset(const std::string& Name, uint16_t ID);

  uint8_t MinVersion() const override { return 5; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

protected:
  explicit TSWFExportAssets(uint16_t ATagID) : TSWFControlTag(ATagID) {}
  // The count and the entries, shared with the import tags.
  void ReadAssets(TBitsEngine& BE);
  void WriteAssets(TBitsEngine& BE) const;
  void ReadAssetsFromXML(const TXMLNode& Node);
  void WriteAssetsToXML(TXMLNode& Node) const;
};

// ImportAssets (57): characters taken by name from the movie at URL.
class TSWFImportAssets : public TSWFExportAssets {
public:
  TSWFImportAssets() : TSWFExportAssets(57) {}
  std::string URL;

  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

protected:
  explicit TSWFImportAssets(uint16_t ATagID) : TSWFExportAssets(ATagID) {}
};

// ImportAssets2 (71): ImportAssets with a reserved word after the URL (bytes 1, 0).
class TSWFImportAssets2 : public TSWFImportAssets {
public:
  TSWFImportAssets2() : TSWFImportAssets(71) {}
  uint16_t Reserved = 1; // kept as read; XML attribute "Reserved" only when not 1

  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

// ScriptLimits (65).
class TSWFScriptLimits : public TSWFControlTag {
public:
  TSWFScriptLimits() : TSWFControlTag(65) {}
  uint16_t MaxRecursionDepth = 0;
  uint16_t ScriptTimeoutSeconds = 0;

  uint8_t MinVersion() const override { return 7; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

// SetTabIndex (66): the tab order of the object at Depth.
class TSWFSetTabIndex : public TSWFControlTag {
public:
  TSWFSetTabIndex() : TSWFControlTag(66) {}
  uint16_t Depth = 0;
  uint16_t TabIndex = 0;

  uint8_t MinVersion() const override { return 7; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

// FileAttributes (69): a 32-bit little-endian flag word. HasMetadata is bit $10 and UseNetwork
// bit $01; every other bit (ActionScript 3 $08, GPU $20, direct blit $40, relative URLs $02,
// no cross-domain caching $04, and the reserved ones) is kept in OtherFlags as it was read.
class TSWFFileAttributes : public TSWFControlTag {
public:
  static constexpr uint32_t HasMetadataBit = 0x10;
  static constexpr uint32_t UseNetworkBit = 0x01;

  TSWFFileAttributes() : TSWFControlTag(69) {}
  bool HasMetadata = false;
  bool UseNetwork = false;
  uint32_t OtherFlags = 0; // the flag word without the two named bits; XML "OtherFlags" when not 0

  uint8_t MinVersion() const override { return 8; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

// Metadata (77): an XML (RDF) description of the movie, UTF-8 in the file and held in the
// system code page here.
class TSWFMetadata : public TSWFControlTag {
public:
  TSWFMetadata() : TSWFControlTag(77) {}
  std::string Metadata;

  uint8_t MinVersion() const override { return 8; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  // The text is the child element "Value" holding one CDATA section.
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

// DefineScalingGrid (78): the nine-slice centre rectangle of a sprite or button.
class TSWFDefineScalingGrid : public TSWFControlTag {
public:
  TSWFDefineScalingGrid();
  uint16_t CharacterID = 0;
  std::unique_ptr<TSWFRect> Splitter; // owned, never null

  uint8_t MinVersion() const override { return 8; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

} // namespace quire
