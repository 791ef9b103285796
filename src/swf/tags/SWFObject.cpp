/*
 * Copies tag objects and frames tag bodies with the SWF record header: a 16-bit word of the code
 * shifted left 6 plus a 6-bit length, where length 0x3F means a 32-bit length follows.
 * WriteToStream sends End and ShowFrame as bare headers and every other tag through WriteFramed,
 * which has the subclass write its body through WriteTagBody, sets BodySize and then picks the
 * short or long form.
 */
#include "swf/tags/SWFObject.h"

#include "swf/core/XmlHelpers.h"
#include "swf/tags/ByteCodeTag.h"

#include <cstring>

namespace quire {

// Only the header bookkeeping is copied here; subclasses copy their own fields after calling this.
void TSWFObject::Assign(const TBasedSWFObject& Source) {
  if (auto* S = dynamic_cast<const TSWFObject*>(&Source)) {
    BodySize = S->BodySize;
    LongHeader = S->LongHeader;
    ShortHeader = S->ShortHeader;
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
  // Example: code 2 with a 10-byte body gives (2 << 6) + 10 = 138, stored low byte first as 0x8A
  // 0x00.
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
  // A length field of 0x3F marks the long form, so the real length is the next 32-bit word.
  if (H.Length == 0x3F) {
    H.Length = BE.ReadDWord();
    H.Long = true;
  }
  return H;
}

void TSWFObject::WriteFramed(TBitsEngine& BE, uint16_t Code) {
  // Writing in place needs the cursor at the end of a writable memory stream, so that the body can
  // follow the header room directly.
  if (TMemoryStream* Out = BE.Stream->AsMemoryStream(); Out && Out->Position() == Out->Size() && !Out->ReadOnly()) {
    // Straight into the outer memory stream: a long header's room first, the body after it; a
    // short header then takes the body 4 bytes back.
    int64_t Start = Out->Position();
    uint8_t* H = Out->AppendRoom(6);
    if (!H) H = Out->ReserveWrite(6);
    std::memset(H, 0, 6);
    Out->CommitWrite(6);
    TBitsEngine Inner(*Out);
    WriteTagBody(Inner);
    Inner.FlushLastByte(true);
    int64_t Len = Out->Size() - Start - 6;
    if (Len > 0xFFFFFFFFll) throw EFormatError("Tag body too large for a 32-bit length");
    BodySize = static_cast<uint32_t>(Len);
    // 63 and up must go long because 63 is the long-form marker.
    bool Long = BodySize >= 63 || (AlwaysLongHeader(Code) && !ShortHeader) || LongHeader;
    uint8_t* P = Out->MutableMemory() + Start;
    if (!Long) {
      // Example: a 10-byte body at Start 100 sits at 106..115, moves to 102..111, and the stream
      // ends at 112.
      std::memmove(P + 2, P + 6, BodySize);
      Out->SetSize(Start + 2 + BodySize);
      Out->SetPosition(Start + 2 + BodySize);
    }
    uint16_t Word = static_cast<uint16_t>((Code << 6) + (Long ? 0x3F : BodySize));
    P[0] = static_cast<uint8_t>(Word), P[1] = static_cast<uint8_t>(Word >> 8);
    if (Long) P[2] = static_cast<uint8_t>(BodySize), P[3] = static_cast<uint8_t>(BodySize >> 8),
              P[4] = static_cast<uint8_t>(BodySize >> 16), P[5] = static_cast<uint8_t>(BodySize >> 24);
    return;
  }
  // Any other stream: the body goes to a temporary memory stream first, because the header needs
  // its length.
  TMemoryStream Body;
  TBitsEngine Inner(Body);
  WriteTagBody(Inner);
  Inner.FlushLastByte(true);
  BodySize = static_cast<uint32_t>(Body.Size());
  bool Long = BodySize >= 63 || (AlwaysLongHeader(Code) && !ShortHeader) || LongHeader;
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
