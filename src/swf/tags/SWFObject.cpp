#include "swf/tags/SWFObject.h"

#include "swf/core/XmlHelpers.h"
#include "swf/tags/ByteCodeTag.h"

namespace quire {

void TSWFObject::Assign(const TBasedSWFObject& Source) {
  if (auto* S = dynamic_cast<const TSWFObject*>(&Source)) {
    BodySize = S->BodySize;
    LongHeader = S->LongHeader;
  }
}

std::unique_ptr<TSWFObject> TSWFObject::Clone() const {
  // A raw tag stays raw, also when its code has a class (a "tag26" element is read as raw bytes).
  std::unique_ptr<TSWFObject> C;
  if (dynamic_cast<const TSWFByteCodeTag*>(this)) C = std::make_unique<TSWFByteCodeTag>();
  else C = CreateSWFObject(EffectiveTagID());
  C->Assign(*this);
  return C;
}

void WriteTagHeader(TStream& S, uint16_t Code, uint32_t Length, bool Long) {
  uint8_t H[6];
  uint16_t Word = static_cast<uint16_t>((Code << 6) + (Long ? 0x3F : Length));
  H[0] = static_cast<uint8_t>(Word);
  H[1] = static_cast<uint8_t>(Word >> 8);
  if (!Long) {
    S.WriteBuffer(H, 2);
    return;
  }
  H[2] = static_cast<uint8_t>(Length), H[3] = static_cast<uint8_t>(Length >> 8);
  H[4] = static_cast<uint8_t>(Length >> 16), H[5] = static_cast<uint8_t>(Length >> 24);
  S.WriteBuffer(H, 6);
}

TSWFTagHeader ReadTagHeader(TBitsEngine& BE) {
  TSWFTagHeader H;
  uint16_t W = BE.ReadWord();
  H.Code = static_cast<uint16_t>((W >> 6) & 0x3FF);
  H.Length = W & 0x3F;
  if (H.Length == 0x3F) {
    H.Length = BE.ReadDWord();
    H.Long = true;
  }
  return H;
}

void TSWFObject::WriteFramed(TBitsEngine& BE, uint16_t Code) {
  TMemoryStream Body;
  TBitsEngine Inner(Body);
  WriteTagBody(Inner);
  Inner.FlushLastByte(true);
  BodySize = static_cast<uint32_t>(Body.Size());
  bool Long = BodySize >= 63 || AlwaysLongHeader(Code) || LongHeader;
  WriteTagHeader(*BE.Stream, Code, BodySize, Long);
  if (BodySize > 0) BE.Stream->WriteBuffer(Body.Memory(), BodySize);
}

void TSWFObject::WriteToStream(TBitsEngine& BE) {
  if (TagID == 0 || TagID == 1) {
    WriteTagHeader(*BE.Stream, TagID, 0, false);
    return;
  }
  WriteFramed(BE, TagID);
}

} // namespace quire
