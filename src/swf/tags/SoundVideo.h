// Sound and video tags: event sounds (DefineSound 14, StartSound 15), streamed sound
// (SoundStreamHead 18, SoundStreamHead2 45, SoundStreamBlock 19) and embedded video
// (DefineVideoStream 60, VideoFrame 61). Compressed audio and video stay opaque payloads.
#pragma once
#include "swf/tags/DataObject.h"

namespace quire {

class TSWFVideoFrame : public TSWFDataObject {
public:
  // A fresh frame does not own a payload until it reads one.
  TSWFVideoFrame() : TSWFDataObject(61) { OwnsData = false; }
  uint16_t FrameNum = 0;
  uint16_t StreamID = 0; // the DefineVideoStream the frame belongs to

  uint8_t MinVersion() const override { return 6; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

class TSWFDefineVideoStream : public TSWFObject {
public:
  TSWFDefineVideoStream() : TSWFObject(60) {}
  uint16_t CharacterID = 0;
  uint8_t CodecID = 0; // 2 Sorenson H.263, 3 screen video, ...
  uint16_t Height = 0;
  uint16_t NumFrames = 0;
  uint8_t VideoFlagsDeblocking = 0; // 3 bits
  bool VideoFlagsSmoothing = false;
  uint16_t Width = 0;

  uint8_t MinVersion() const override { return CodecID == 3 ? 7 : 6; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

class TSWFDefineSound : public TSWFDataObject {
public:
  TSWFDefineSound() : TSWFDataObject(14) {}
  int16_t SeekSamples = 0;   // stored only for MP3 (format 2)
  uint8_t SoundFormat = 0;   // 4 bits: 0 native-endian PCM, 1 ADPCM, 2 MP3, 3 little-endian PCM, 6 Nellymoser, ...
  uint16_t SoundId = 0;
  uint8_t SoundRate = 0;     // 2 bits: 5.5, 11, 22, 44 kHz
  uint32_t SoundSampleCount = 0;
  bool SoundSize = false;    // 16-bit samples
  bool SoundType = false;    // stereo

  uint8_t MinVersion() const override;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

// One point of a sound envelope.
struct TSWFSoundEnvelope {
  uint16_t LeftLevel = 0;
  uint32_t Pos44 = 0; // in 44 kHz samples
  uint16_t RightLevel = 0;
  bool operator==(const TSWFSoundEnvelope&) const = default;
};

// StartSound: a sound id and its SOUNDINFO. Buttons use the same object for their sounds; its
// reader takes only the bytes its flags announce, so it can read from inside another body.
class TSWFStartSound : public TSWFObject {
public:
  TSWFStartSound() : TSWFObject(15) {}
  bool HasEnvelope = false;
  bool HasInPoint = false;
  bool HasLoops = false;
  bool HasOutPoint = false;
  std::vector<TSWFSoundEnvelope> SoundEnvelopes;
  uint16_t SoundId = 0;
  bool SyncNoMultiple = false;
  bool SyncStop = false;

  // The setters also set the matching flag: true for a value other than 0, false for 0.
  uint32_t InPoint() const { return FInPoint; }
  void SetInPoint(uint32_t V) { FInPoint = V, HasInPoint = V != 0; }
  uint32_t OutPoint() const { return FOutPoint; }
  void SetOutPoint(uint32_t V) { FOutPoint = V, HasOutPoint = V != 0; }
  uint16_t LoopCount() const { return FLoopCount; }
  void SetLoopCount(uint16_t V) { FLoopCount = V, HasLoops = V != 0; }

  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

private:
  uint32_t FInPoint = 0;
  uint16_t FLoopCount = 0;
  uint32_t FOutPoint = 0;
};

class TSWFSoundStreamHead : public TSWFObject {
public:
  TSWFSoundStreamHead() : TSWFObject(18) {}
  int32_t LatencySeek = 0; // 16 bits, stored only for MP3 streams
  uint8_t PlaybackSoundRate = 0; // 2 bits
  bool PlaybackSoundSize = false;
  bool PlaybackSoundType = false;
  uint8_t StreamSoundCompression = 0; // 4 bits, numbered as DefineSound's SoundFormat
  uint8_t StreamSoundRate = 0; // 2 bits
  uint16_t StreamSoundSampleCount = 0;
  bool StreamSoundSize = false;
  bool StreamSoundType = false;

  uint8_t MinVersion() const override { return StreamSoundCompression == 2 ? 4 : 1; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

protected:
  explicit TSWFSoundStreamHead(uint16_t ATagID) : TSWFObject(ATagID) {}
};

class TSWFSoundStreamHead2 : public TSWFSoundStreamHead {
public:
  TSWFSoundStreamHead2() : TSWFSoundStreamHead(45) {}
  uint8_t MinVersion() const override;
};

class TSWFSoundStreamBlock : public TSWFDataObject {
public:
  TSWFSoundStreamBlock() : TSWFDataObject(19) {}
  uint16_t SampleCount = 0; // MP3 blocks only
  int16_t SeekSamples = 0;  // MP3 blocks only
  // The compression of the stream the block belongs to, set by the owner before reading; not
  // stored in the tag. Only 2 (MP3) changes the layout; otherwise the whole body is payload.
  uint8_t StreamSoundCompression = 0;

  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

} // namespace quire
