/*
 * Converts the sound and video tags between binary tag bodies and XML nodes. Each binary reader
 * works out how many body bytes remain with BodyLeft and checks each fixed field against that
 * count with Take before reading it. Whatever remains goes to ReadData as an opaque payload. Each
 * WriteTagBody emits the same fields in the same order and bit packing as its reader. Assign
 * copies the base part and then, only when Source has the same type, that type's fields. The XML
 * methods map fields to attributes and move payloads through ReadDataFromXML or WriteDataToXML,
 * tagged dkVideo or dkSound.
 */
#include "swf/tags/SoundVideo.h"

#include <algorithm>

#include "swf/core/XmlHelpers.h"

namespace quire {

namespace {
// Bytes of the body still to read: bounded by BodySize and by what the stream holds.
int64_t BodyLeft(const TSWFObject& Tag, TBitsEngine& BE) { return std::min<int64_t>(Tag.BodySize, BE.BytesLeft()); }

// Raises EFormatError unless Need of the Left bytes remain; Left then counts them off.
void Take(const TSWFObject& Tag, TBitsEngine& BE, int64_t& Left, int64_t Need, const char* What) {
  RequireBodyBytes(Tag, BE.Stream->Position(), Left, Need, What);
  // Left shrinks only after the check passes. Example: Left 10 and Need 4 leave 6 for the fields
  // or payload that follow.
  Left -= Need;
}

void WritePayloadXML(TXMLNode& Node, TXMLReadWriteSettings& Settings, int Kind, const std::vector<uint8_t>& Data) {
  // An empty payload adds nothing to the node.
  if (!Data.empty()) WriteDataToXML(Node, Node, Settings, Kind, Data.data(), Data.size());
}
} // namespace

// ---- TSWFVideoFrame ----

void TSWFVideoFrame::Assign(const TBasedSWFObject& Source) {
  TSWFDataObject::Assign(Source);
  // For a Source of another type, only the base part has been copied.
  if (auto* S = dynamic_cast<const TSWFVideoFrame*>(&Source)) {
    FrameNum = S->FrameNum;
    StreamID = S->StreamID;
  }
}

void TSWFVideoFrame::ReadFromStream(TBitsEngine& BE) {
  int64_t Left = BodyLeft(*this, BE);
  // Stream id and frame number are two 16-bit words, 4 bytes; the rest of the body is the video
  // payload.
  Take(*this, BE, Left, 4, "the stream id and frame number");
  StreamID = BE.ReadWord();
  FrameNum = BE.ReadWord();
  // Left now counts only the payload bytes, still bounded by both BodySize and the stream.
  ReadData(BE, Left);
  // Marks the payload as read into this object, unlike a fresh frame, whose constructor clears
  // OwnsData.
  OwnsData = true;
}

void TSWFVideoFrame::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(StreamID);
  BE.WriteWord(FrameNum);
  WriteData(BE);
}

void TSWFVideoFrame::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  // The XML keeps StreamID under "ID" and FrameNum under "NumFrames"; the cast keeps only the low
  // 16 bits of larger values.
  StreamID = static_cast<uint16_t>(Node.GetInt("ID"));
  FrameNum = static_cast<uint16_t>(Node.GetInt("NumFrames"));
  Data = ReadDataFromXML(Node, Node, Settings, dkVideo);
  OwnsData = true;
}

void TSWFVideoFrame::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  Node.SetInt("ID", StreamID);
  Node.SetInt("NumFrames", FrameNum);
  WritePayloadXML(Node, Settings, dkVideo, Data);
}

// ---- TSWFDefineVideoStream ----

void TSWFDefineVideoStream::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFDefineVideoStream*>(&Source)) {
    CharacterID = S->CharacterID;
    CodecID = S->CodecID;
    Height = S->Height;
    NumFrames = S->NumFrames;
    VideoFlagsDeblocking = S->VideoFlagsDeblocking;
    VideoFlagsSmoothing = S->VideoFlagsSmoothing;
    Width = S->Width;
  }
}

void TSWFDefineVideoStream::ReadFromStream(TBitsEngine& BE) {
  int64_t Left = BodyLeft(*this, BE);
  // Four words (id, frame count, width, height), one flags byte and one codec byte make 10 bytes.
  Take(*this, BE, Left, 10, "the video stream header");
  CharacterID = BE.ReadWord();
  NumFrames = BE.ReadWord();
  Width = BE.ReadWord();
  Height = BE.ReadWord();
  uint8_t B = BE.ReadByte();
  // Flags byte: the top four bits are unused, bits 1..3 hold deblocking and bit 0 holds smoothing.
  // Example: 0x0B = 0000 1011 gives deblocking 5 and smoothing true.
  VideoFlagsDeblocking = (B >> 1) & 7;
  VideoFlagsSmoothing = B & 1;
  CodecID = BE.ReadByte();
}

void TSWFDefineVideoStream::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(CharacterID);
  BE.WriteWord(NumFrames);
  BE.WriteWord(Width);
  BE.WriteWord(Height);
  // Four zero bits followed by 3 + 1 flag bits rebuild the flags byte the reader splits.
  BE.WriteBits(0u, 4);
  BE.WriteBits(static_cast<uint32_t>(VideoFlagsDeblocking), 3);
  BE.WriteBit(VideoFlagsSmoothing);
  BE.WriteByte(CodecID);
}

void TSWFDefineVideoStream::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  CharacterID = static_cast<uint16_t>(Node.GetInt("ID"));
  Width = static_cast<uint16_t>(Node.GetInt("Width"));
  Height = static_cast<uint16_t>(Node.GetInt("Height"));
  NumFrames = static_cast<uint16_t>(Node.GetInt("NumFrames"));
  CodecID = static_cast<uint8_t>(Node.GetInt("Codec"));
  // The mask keeps the value within the 3 bits that WriteTagBody emits; for example, 9 becomes 1.
  VideoFlagsDeblocking = static_cast<uint8_t>(Node.GetInt("VideoFlagsDeblocking") & 7);
  VideoFlagsSmoothing = Node.GetBool("VideoFlagsSmoothing");
}

void TSWFDefineVideoStream::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  Node.SetInt("ID", CharacterID);
  Node.SetInt("Width", Width);
  Node.SetInt("Height", Height);
  Node.SetInt("NumFrames", NumFrames);
  Node.SetInt("Codec", CodecID);
  Node.SetInt("VideoFlagsDeblocking", VideoFlagsDeblocking);
  Node.SetBool("VideoFlagsSmoothing", VideoFlagsSmoothing);
}

// ---- TSWFDefineSound ----

uint8_t TSWFDefineSound::MinVersion() const {
  if (SoundFormat == 2 || SoundFormat == 3) return 4;
  return SoundFormat == 6 ? 6 : 1;
}

void TSWFDefineSound::Assign(const TBasedSWFObject& Source) {
  TSWFDataObject::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFDefineSound*>(&Source)) {
    SeekSamples = S->SeekSamples;
    SoundFormat = S->SoundFormat;
    SoundId = S->SoundId;
    SoundRate = S->SoundRate;
    SoundSampleCount = S->SoundSampleCount;
    SoundSize = S->SoundSize;
    SoundType = S->SoundType;
  }
}

void TSWFDefineSound::ReadFromStream(TBitsEngine& BE) {
  int64_t Left = BodyLeft(*this, BE);
  // The id word, the format byte and the 32-bit sample count make 7 bytes.
  Take(*this, BE, Left, 7, "the sound header");
  SoundId = BE.ReadWord();
  uint8_t B = BE.ReadByte();
  // Format sits in the high nibble, rate in bits 2..3, size in bit 1 and type in bit 0. Example:
  // 0x2E = 0010 1110 gives format 2, rate 3, size 1, type 0.
  SoundFormat = B >> 4;
  SoundRate = (B >> 2) & 3;
  SoundSize = (B >> 1) & 1;
  SoundType = B & 1;
  SoundSampleCount = BE.ReadDWord();
  // Only format 2 carries SeekSamples before the payload, so it is checked on its own, beyond the
  // 7-byte header.
  if (SoundFormat == 2) {
    Take(*this, BE, Left, 2, "SeekSamples");
    // The word is read as signed, so 0xFFFF becomes -1.
    SeekSamples = static_cast<int16_t>(BE.ReadWord());
  }
  ReadData(BE, Left);
  OwnsData = true;
}

void TSWFDefineSound::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(SoundId);
  BE.WriteBits(static_cast<uint32_t>(SoundFormat), 4);
  BE.WriteBits(static_cast<uint32_t>(SoundRate), 2);
  BE.WriteBit(SoundSize);
  BE.WriteBit(SoundType);
  BE.WriteDWord(SoundSampleCount);
  // This mirrors the reader; for any other format, SeekSamples is not stored.
  if (SoundFormat == 2) BE.WriteWord(static_cast<uint16_t>(SeekSamples));
  WriteData(BE);
}

void TSWFDefineSound::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  SoundId = static_cast<uint16_t>(Node.GetInt("ID"));
  // The masks keep the values within the 4 and 2 bits that WriteTagBody packs.
  SoundFormat = static_cast<uint8_t>(Node.GetInt("SoundFormat") & 15);
  SoundRate = static_cast<uint8_t>(Node.GetInt("SoundRate") & 3);
  SoundSize = Node.GetBool("SoundSize");
  SoundType = Node.GetBool("SoundType");
  SoundSampleCount = static_cast<uint32_t>(Node.GetInt("SampleCount"));
  // SeekSamples is optional here because WriteToXML emits it only for format 2.
  SeekSamples = static_cast<int16_t>(Node.GetInt("SeekSamples", 0));
  Data = ReadDataFromXML(Node, Node, Settings, dkSound);
  OwnsData = true;
}

void TSWFDefineSound::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  Node.SetInt("ID", SoundId);
  Node.SetInt("SoundFormat", SoundFormat);
  Node.SetInt("SoundRate", SoundRate);
  Node.SetBool("SoundSize", SoundSize);
  Node.SetBool("SoundType", SoundType);
  Node.SetInt("SampleCount", SoundSampleCount);
  if (SoundFormat == 2) Node.SetInt("SeekSamples", SeekSamples);
  WritePayloadXML(Node, Settings, dkSound, Data);
}

// ---- TSWFStartSound ----

void TSWFStartSound::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  auto* S = dynamic_cast<const TSWFStartSound*>(&Source);
  if (!S) return;
  HasEnvelope = S->HasEnvelope;
  HasInPoint = S->HasInPoint;
  HasLoops = S->HasLoops;
  HasOutPoint = S->HasOutPoint;
  SoundId = S->SoundId;
  SyncNoMultiple = S->SyncNoMultiple;
  SyncStop = S->SyncStop;
  // The setters derive the flags from the values, so a source with HasInPoint set but InPoint 0
  // ends with HasInPoint false. When a flag is clear, the old private value stays but is never
  // written.
  if (S->HasInPoint) SetInPoint(S->InPoint());
  if (S->HasOutPoint) SetOutPoint(S->OutPoint());
  if (S->HasLoops) SetLoopCount(S->LoopCount());
  // A copy, not an addition to what the target held.
  SoundEnvelopes.clear();
  if (S->HasEnvelope) SoundEnvelopes = S->SoundEnvelopes;
}

void TSWFStartSound::ReadFromStream(TBitsEngine& BE) {
  // Left is bounded by the stream rather than BodySize, so only the bytes the flags call for are
  // taken.
  int64_t Left = BE.BytesLeft();
  Take(*this, BE, Left, 3, "the sound id and flags");
  SoundId = BE.ReadWord();
  uint8_t B = BE.ReadByte();
  // Two reserved bits come first, then SyncStop at bit 5 down to HasInPoint at bit 0. Example:
  // 0x2D = 0010 1101 sets SyncStop, HasEnvelope, HasLoops and HasInPoint.
  SyncStop = (B >> 5) & 1;
  SyncNoMultiple = (B >> 4) & 1;
  HasEnvelope = (B >> 3) & 1;
  HasLoops = (B >> 2) & 1;
  HasOutPoint = (B >> 1) & 1;
  HasInPoint = B & 1;
  if (HasInPoint) {
    Take(*this, BE, Left, 4, "InPoint");
    // A stored 0 clears HasInPoint again, so WriteTagBody then omits these 4 bytes.
    SetInPoint(BE.ReadDWord());
  }
  if (HasOutPoint) {
    Take(*this, BE, Left, 4, "OutPoint");
    SetOutPoint(BE.ReadDWord());
  }
  if (HasLoops) {
    Take(*this, BE, Left, 2, "LoopCount");
    SetLoopCount(BE.ReadWord());
  }
  SoundEnvelopes.clear();
  if (HasEnvelope) {
    Take(*this, BE, Left, 1, "the envelope count");
    uint8_t N = BE.ReadByte();
    // Each point is a 32-bit position and two 16-bit levels, 8 bytes. The whole block is checked
    // before resize, so the largest count, 255, needs 2040 bytes.
    Take(*this, BE, Left, 8 * int64_t(N), "the envelope points");
    SoundEnvelopes.resize(N);
    for (TSWFSoundEnvelope& E : SoundEnvelopes) {
      E.Pos44 = BE.ReadDWord();
      E.LeftLevel = BE.ReadWord();
      E.RightLevel = BE.ReadWord();
    }
  }
}

void TSWFStartSound::WriteTagBody(TBitsEngine& BE) {
  // A set flag with no points is cleared on the object itself, so a count byte of 0 is never
  // written.
  HasEnvelope = HasEnvelope && !SoundEnvelopes.empty();
  // The count is one byte: more points cannot be stored.
  if (HasEnvelope && SoundEnvelopes.size() > 255)
    throw EFormatError("StartSound: " + std::to_string(SoundEnvelopes.size()) +
                       " envelope points, at most 255 can be written");
  BE.WriteWord(SoundId);
  // Two zero bits, then six flags in the bit order the reader takes them.
  BE.WriteBits(0u, 2);
  BE.WriteBit(SyncStop);
  BE.WriteBit(SyncNoMultiple);
  BE.WriteBit(HasEnvelope);
  BE.WriteBit(HasLoops);
  BE.WriteBit(HasOutPoint);
  BE.WriteBit(HasInPoint);
  // Each optional value is written only when its flag is set, in the order the reader expects.
  if (HasInPoint) BE.WriteDWord(FInPoint);
  if (HasOutPoint) BE.WriteDWord(FOutPoint);
  if (HasLoops) BE.WriteWord(FLoopCount);
  if (HasEnvelope) {
    BE.WriteByte(static_cast<uint8_t>(SoundEnvelopes.size()));
    for (const TSWFSoundEnvelope& E : SoundEnvelopes) {
      BE.WriteDWord(E.Pos44);
      BE.WriteWord(E.LeftLevel);
      BE.WriteWord(E.RightLevel);
    }
  }
}

void TSWFStartSound::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  // A missing ID keeps the current SoundId, while both sync flags default to false.
  if (Node.HasAttribute("ID")) SoundId = static_cast<uint16_t>(Node.GetInt("ID"));
  SyncStop = Node.GetBool("SyncStop", false);
  SyncNoMultiple = Node.GetBool("SyncNoMultiple", false);
  // An absent attribute leaves both the value and its flag as they were; a 0 clears the flag.
  if (Node.HasAttribute("LoopCount")) SetLoopCount(static_cast<uint16_t>(Node.GetInt("LoopCount")));
  if (Node.HasAttribute("InPoint")) SetInPoint(static_cast<uint32_t>(Node.GetInt("InPoint")));
  if (Node.HasAttribute("OutPoint")) SetOutPoint(static_cast<uint32_t>(Node.GetInt("OutPoint")));
  std::vector<TXMLNode> Children = Node.ChildElements();
  SoundEnvelopes.clear();
  // With no children, HasEnvelope keeps its prior value over an empty list, and WriteTagBody
  // clears it later.
  if (Children.empty()) return;
  for (const TXMLNode& C : Children) {
    TSWFSoundEnvelope E;
    E.Pos44 = static_cast<uint32_t>(C.GetInt("Pos44"));
    E.LeftLevel = static_cast<uint16_t>(C.GetInt("LeftLevel"));
    E.RightLevel = static_cast<uint16_t>(C.GetInt("RightLevel"));
    SoundEnvelopes.push_back(E);
  }
  // Every child element counts as an envelope point, whatever its name.
  HasEnvelope = true;
}

void TSWFStartSound::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  Node.SetInt("ID", SoundId);
  Node.SetBool("SyncStop", SyncStop);
  Node.SetBool("SyncNoMultiple", SyncNoMultiple);
  if (HasLoops) Node.SetInt("LoopCount", FLoopCount);
  if (HasInPoint) Node.SetInt("InPoint", FInPoint);
  if (HasOutPoint) Node.SetInt("OutPoint", FOutPoint);
  if (!HasEnvelope) return;
  for (const TSWFSoundEnvelope& E : SoundEnvelopes) {
    TXMLNode C = Node.AddChild("Envelope");
    C.SetInt("Pos44", E.Pos44);
    C.SetInt("LeftLevel", E.LeftLevel);
    C.SetInt("RightLevel", E.RightLevel);
  }
}

// ---- TSWFSoundStreamHead, TSWFSoundStreamHead2 ----

uint8_t TSWFSoundStreamHead2::MinVersion() const {
  // This matches the base rule for format 2, but gives 6 for format 6 and 3 for all other formats,
  // where the base gives 1.
  if (StreamSoundCompression == 2) return 4;
  return StreamSoundCompression == 6 ? 6 : 3;
}

void TSWFSoundStreamHead::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFSoundStreamHead*>(&Source)) {
    LatencySeek = S->LatencySeek;
    PlaybackSoundRate = S->PlaybackSoundRate;
    PlaybackSoundSize = S->PlaybackSoundSize;
    PlaybackSoundType = S->PlaybackSoundType;
    StreamSoundCompression = S->StreamSoundCompression;
    StreamSoundRate = S->StreamSoundRate;
    StreamSoundSampleCount = S->StreamSoundSampleCount;
    StreamSoundSize = S->StreamSoundSize;
    StreamSoundType = S->StreamSoundType;
  }
}

void TSWFSoundStreamHead::ReadFromStream(TBitsEngine& BE) {
  int64_t Left = BodyLeft(*this, BE);
  // Two flag bytes and the sample count word make 4 bytes; LatencySeek is checked only if present.
  Take(*this, BE, Left, 4, "the stream header");
  uint8_t B = BE.ReadByte();
  // In the first byte, the top four bits are unused, the playback rate is in bits 2..3, size in
  // bit 1 and type in bit 0.
  PlaybackSoundRate = (B >> 2) & 3;
  PlaybackSoundSize = (B >> 1) & 1;
  PlaybackSoundType = B & 1;
  B = BE.ReadByte();
  StreamSoundCompression = B >> 4;
  StreamSoundRate = (B >> 2) & 3;
  StreamSoundSize = (B >> 1) & 1;
  StreamSoundType = B & 1;
  StreamSoundSampleCount = BE.ReadWord();
  // An MP3 head may end here; LatencySeek then stays 0 and is written as 0.
  if (StreamSoundCompression == 2 && Left > 0) {
    Take(*this, BE, Left, 2, "LatencySeek");
    LatencySeek = BE.ReadWord();
  }
}

void TSWFSoundStreamHead::WriteTagBody(TBitsEngine& BE) {
  // The reserved nibble goes out as zero, so the first byte holds only the playback fields.
  BE.WriteBits(0u, 4);
  BE.WriteBits(static_cast<uint32_t>(PlaybackSoundRate), 2);
  BE.WriteBit(PlaybackSoundSize);
  BE.WriteBit(PlaybackSoundType);
  BE.WriteBits(static_cast<uint32_t>(StreamSoundCompression), 4);
  BE.WriteBits(static_cast<uint32_t>(StreamSoundRate), 2);
  BE.WriteBit(StreamSoundSize);
  BE.WriteBit(StreamSoundType);
  BE.WriteWord(StreamSoundSampleCount);
  // The field is written for every MP3 head, so a head that was read without it grows by two
  // bytes. The cast keeps only the low 16 bits.
  if (StreamSoundCompression == 2) BE.WriteWord(static_cast<uint16_t>(LatencySeek));
}

namespace {
TXMLNode RequiredChild(const TXMLNode& Node, const char* Name) {
  TXMLNode C = Node.FindChild(Name);
  // The error names the parent node and the missing element.
  if (!C) throw EConvertError(Node.NodeName() + ": missing element \"" + Name + "\"");
  return C;
}
} // namespace

void TSWFSoundStreamHead::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  // A missing Playback throws before any field changes; a missing Stream throws after the playback
  // fields are already set.
  TXMLNode P = RequiredChild(Node, "Playback");
  PlaybackSoundRate = static_cast<uint8_t>(P.GetInt("SoundRate") & 3);
  PlaybackSoundSize = P.GetBool("SoundSize");
  PlaybackSoundType = P.GetBool("SoundType");
  TXMLNode S = RequiredChild(Node, "Stream");
  StreamSoundCompression = static_cast<uint8_t>(S.GetInt("SoundCompression") & 15);
  StreamSoundRate = static_cast<uint8_t>(S.GetInt("SoundRate") & 3);
  StreamSoundSize = S.GetBool("SoundSize");
  StreamSoundType = S.GetBool("SoundType");
  StreamSoundSampleCount = static_cast<uint16_t>(S.GetInt("SampleCount"));
  // Absent LatencySeek reads as 0, matching what the binary reader leaves when the bytes are
  // missing.
  LatencySeek = static_cast<int32_t>(S.GetInt("LatencySeek", 0));
}

void TSWFSoundStreamHead::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  TXMLNode P = Node.AddChild("Playback");
  P.SetInt("SoundRate", PlaybackSoundRate);
  P.SetBool("SoundSize", PlaybackSoundSize);
  P.SetBool("SoundType", PlaybackSoundType);
  TXMLNode S = Node.AddChild("Stream");
  S.SetInt("SoundCompression", StreamSoundCompression);
  S.SetInt("SoundRate", StreamSoundRate);
  S.SetBool("SoundSize", StreamSoundSize);
  S.SetBool("SoundType", StreamSoundType);
  S.SetInt("SampleCount", StreamSoundSampleCount);
  if (StreamSoundCompression == 2) S.SetInt("LatencySeek", LatencySeek);
}

// ---- TSWFSoundStreamBlock ----

void TSWFSoundStreamBlock::Assign(const TBasedSWFObject& Source) {
  TSWFDataObject::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFSoundStreamBlock*>(&Source)) {
    SampleCount = S->SampleCount;
    SeekSamples = S->SeekSamples;
    StreamSoundCompression = S->StreamSoundCompression;
  }
}

void TSWFSoundStreamBlock::ReadFromStream(TBitsEngine& BE) {
  int64_t Left = BodyLeft(*this, BE);
  // The owner must set StreamSoundCompression first. For MP3, 4 bytes precede the payload;
  // otherwise all of Left is payload.
  if (StreamSoundCompression == 2) {
    Take(*this, BE, Left, 4, "SampleCount and SeekSamples");
    SampleCount = BE.ReadWord();
    SeekSamples = static_cast<int16_t>(BE.ReadWord());
  }
  ReadData(BE, Left);
  OwnsData = true;
}

void TSWFSoundStreamBlock::WriteTagBody(TBitsEngine& BE) {
  if (StreamSoundCompression == 2) {
    BE.WriteWord(SampleCount);
    BE.WriteWord(static_cast<uint16_t>(SeekSamples));
  }
  WriteData(BE);
}

void TSWFSoundStreamBlock::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  if (Node.HasAttribute("SampleCount")) {
    // A SampleCount attribute marks an MP3 block, since the XML stores no compression. Without it,
    // StreamSoundCompression keeps its prior value.
    StreamSoundCompression = 2;
    SampleCount = static_cast<uint16_t>(Node.GetInt("SampleCount"));
    SeekSamples = static_cast<int16_t>(Node.GetInt("SeekSamples"));
  }
  Data = ReadDataFromXML(Node, Node, Settings, dkSound);
  OwnsData = true;
}

void TSWFSoundStreamBlock::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  // Emitting these only for MP3 lets ReadFromXML infer compression 2 from SampleCount's presence.
  if (StreamSoundCompression == 2) {
    Node.SetInt("SampleCount", SampleCount);
    Node.SetInt("SeekSamples", SeekSamples);
  }
  WritePayloadXML(Node, Settings, dkSound, Data);
}

} // namespace quire
