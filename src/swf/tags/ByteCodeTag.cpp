/*
 * Copies, loads and saves a tag whose body is kept as opaque bytes under its real code. Assign
 * copies the code and description after the data. XML reading takes the bytes from a data file
 * when ReadDataFile reports one, and otherwise from hex text; writing names the data after the
 * code.
 */
#include "swf/tags/ByteCodeTag.h"

#include "swf/core/XmlHelpers.h"

namespace quire {

void TSWFByteCodeTag::Assign(const TBasedSWFObject& Source) {
  TSWFDataObject::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFByteCodeTag*>(&Source)) {
    RawTagID = S->RawTagID;
    Description = S->Description;
  }
}

void TSWFByteCodeTag::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  bool HasFile = false;
  std::vector<uint8_t> FileData = ReadDataFile(Node, Settings, dkNotIdent, HasFile);
  if (HasFile) {
    Data = std::move(FileData);
  } else {
    std::string Scratch;
    std::string_view Text = Node.TextView(Scratch);
    // Empty text leaves Data as it was instead of clearing it.
    if (!Text.empty()) Data = HexTextToBin(Text);
  }
  OwnsData = true;
}

void TSWFByteCodeTag::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  if (Data.empty()) return;
  WriteDataToXML(Node, Node, Settings, dkNotIdent, Data.data(), Data.size(), "_" + std::to_string(RawTagID));
}

} // namespace quire
