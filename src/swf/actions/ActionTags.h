// The tags that carry an action list directly: DoAction (12) and DoInitAction (59).
#pragma once
#include <functional>

#include "swf/actions/Action.h"

namespace quire {

class TSWFDoAction : public TSWFObject {
public:
  // An owned list.
  TSWFDoAction() : TSWFDoAction(12) {}
  // Uses List (not owned; it must outlive the tag).
  explicit TSWFDoAction(TSWFActionList& List) : TSWFObject(12), FActions(&List) {}
  TSWFDoAction(const TSWFDoAction&) = delete;
  TSWFDoAction& operator=(const TSWFDoAction&) = delete;

  TSWFActionList& Actions() { return *FActions; }
  const TSWFActionList& Actions() const { return *FActions; }
  bool OwnsActions() const { return FActions == &FOwnActions; }

  // False: the body stays one raw TSWFActionByteCode and is written back unchanged.
  bool ParseActions = false;
  // Whether the body ends its list with the end code (a stored body may lack it; it is then not added).
  bool Terminated = true;
  // Bytes after the end code, kept as read and written back after it (XML "TrailingBytes").
  std::vector<uint8_t> TrailingData;
  // Called in place of the default XML reading of the list.
  std::function<void(TSWFDoAction& Sender, const TXMLNode& Node)> OnReadXML;

  void SetParseActions(bool Value) override { ParseActions = Value; }
  // The largest MinVersion of the actions, at least 3.
  uint8_t MinVersion() const override;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

protected:
  explicit TSWFDoAction(uint16_t Code) : TSWFObject(Code) {}
  // Reads the list (or the raw block) from the next Size bytes, then what follows its end code.
  void ReadActions(TBitsEngine& BE, int64_t Size);

private:
  TSWFActionList FOwnActions;
  TSWFActionList* FActions = &FOwnActions;
};

// DoInitAction: the sprite id (UI16), then a DoAction body; always SWF 6.
class TSWFDoInitAction : public TSWFDoAction {
public:
  TSWFDoInitAction() : TSWFDoAction(59) {}
  uint16_t SpriteID = 0;

  uint8_t MinVersion() const override { return 6; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  // "ID" besides the list.
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

} // namespace quire
