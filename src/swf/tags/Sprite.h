// DefineSprite (39): a movie clip with its own timeline of nested control tags, each a full tag
// object read and written through the tag header framing and the tag factory. (The raw tag that
// keeps any code without a class lives in ByteCodeTag.h.)
#pragma once
#include <cstdint>
#include <vector>

#include "swf/tags/SWFObject.h"

namespace quire {

class TSWFDefineSprite : public TSWFObject {
public:
  TSWFDefineSprite() : TSWFObject(39) {}

  // The nested tags in stream order; the End tag is included when read from a stream.
  TSWFObjectList Tags;
  // Frames of the sprite as stored (not recounted from the ShowFrame tags).
  uint16_t FrameCount = 0;
  // Passed to the nested tags before they read (action tags, clip actions).
  bool ParseActions = false;
  uint16_t SpriteID = 0;
  // The movie's version, passed to the nested tags before they read; 0 while unknown.
  uint8_t SWFVersion = 0;
  // An End tag is written after the nested tags when they do not end with one. False for a
  // stored sprite whose body has no End tag: none is added then.
  bool Terminated = true;
  // Bytes of the body after the nested tags: after the End tag, or from a nested header that
  // does not fit in the body (the rest of the body cannot be taken as tags). Written back after
  // the tags, and carried in XML as the hex attribute "TrailingData".
  std::vector<uint8_t> TrailingData;

  // The nested tag at Index; EListError outside the list.
  TSWFObject& Tag(size_t Index) const;
  // The number of ShowFrame tags among the nested tags.
  uint16_t CountShowFrames() const;

  uint8_t MinVersion() const override { return 3; }
  // Both store the value and pass it on to the nested tags.
  void SetParseActions(bool Value) override;
  void SetSWFVersion(uint8_t Version) override;
  void Assign(const TBasedSWFObject& Source) override;
  // Each nested tag reads inside the window of its own body, and the next header is read at that
  // body's end, whatever the tag consumed. A nested tag that fails to read raises EFormatError
  // naming the sprite and the tag.
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  // "ID", one child element per nested tag; FrameCount is the number of "ShowFrame" children
  // unless the element has "FrameCount" (written when the stored count differs from that).
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

  // Sprites nested deeper than this (which no movie has: sprites hold control tags) are refused
  // when read, so that crafted input cannot exhaust the stack.
  static constexpr int MaxNesting = 32;
};

} // namespace quire
