// The raw tag: any code without a class of its own, kept as opaque bytes with its real code.
#pragma once
#include "swf/tags/DataObject.h"

namespace quire {

class TSWFByteCodeTag : public TSWFDataObject {
public:
  TSWFByteCodeTag() : TSWFDataObject(240) {}
  uint16_t RawTagID = 0;
  std::string Description;

  uint16_t EffectiveTagID() const override { return RawTagID; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override { ReadData(BE, BodySize); }
  void WriteTagBody(TBitsEngine& BE) override {
    if (!Data.empty()) BE.WriteBytes(Data.data(), Data.size());
  }
  void WriteToStream(TBitsEngine& BE) override { WriteFramed(BE, RawTagID); }
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

} // namespace quire
