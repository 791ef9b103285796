// The payload-carrying tag base shared by bitmaps, sounds, video and raw byte-code tags, and the
// helpers that put bulk data into XML inline or in data files.
#pragma once
#include <functional>

#include "swf/tags/SWFObject.h"

namespace quire {

// Reads Count bytes into Out, clamped to the bytes the engine's stream still holds.
void ReadPayload(TBitsEngine& BE, int64_t Count, std::vector<uint8_t>& Out);

using TDataWriteEvent = std::function<void(TSWFObject& Sender, TBitsEngine& BE)>;

class TSWFDataObject : public TSWFObject {
public:
  using TSWFObject::TSWFObject;
  std::vector<uint8_t> Data; // the payload; its size is DataSize
  TDataWriteEvent OnDataWrite; // when set, called in place of writing the payload
  bool OwnsData = true;

  int32_t DataSize() const { return static_cast<int32_t>(Data.size()); }
  void Assign(const TBasedSWFObject& Source) override;

  // Reads Count payload bytes as one block; never allocates beyond what the stream holds.
  void ReadData(TBitsEngine& BE, int64_t Count) { ReadPayload(BE, Count, Data); }
  // Writes the payload (or calls OnDataWrite).
  void WriteData(TBitsEngine& BE);
};

// Bulk data in XML. When Kind is external in Settings, the bytes go to a new data file (named by
// GetNextFileName; NameSuffix, when given, is inserted before the extension) and Node gets the
// "File" attribute; otherwise Target (Node itself, or a child) gets the bytes as hex text.
// Returns true when a file was written.
bool WriteDataToXML(TXMLNode& Node, TXMLNode Target, TXMLReadWriteSettings& Settings, int Kind, const uint8_t* Data,
                    size_t Size, const std::string& NameSuffix = "");
// The whole content of the data file named by Node's "File" attribute (resolved by ExpandPath);
// empty when the file does not exist. Sets Found when the attribute is present.
std::vector<uint8_t> ReadDataFile(const TXMLNode& Node, const TXMLReadWriteSettings& Settings, int Kind, bool& Found);
// The payload as WriteDataToXML stored it: the data file named by Node's "File" attribute (empty
// when that file does not exist), otherwise the hex text of Target (no bytes when Target is null
// or has no text).
std::vector<uint8_t> ReadDataFromXML(const TXMLNode& Node, const TXMLNode& Target, const TXMLReadWriteSettings& Settings,
                                     int Kind);

// Raises EFormatError naming the tag, What and the body offset when fewer than Need of the Left
// bytes remain; readers call it before fixed fields and length-bound blocks.
void RequireBodyBytes(const TSWFObject& Tag, int64_t Offset, int64_t Left, int64_t Need, const std::string& What);

} // namespace quire
