// Display-list tags: PlaceObject (4), PlaceObject2 (26), PlaceObject3 (70), RemoveObject (5) and
// RemoveObject2 (28), with the clip actions a PlaceObject2/3 attaches to a sprite instance.
// (ShowFrame lives with the tag base in SWFObject.h.)
//
// A tag read from a movie writes the same bytes again: bytes of a body after its known fields are
// kept (TrailingData, XML "TrailingData") and so are the PlaceObject3 fields of later movies
// (class name, bitmap-cache value, visibility, background colour) and the stored shape of clip
// actions that the plain model would change: an AllEventFlags other than the union of the
// records' events (XML "AllEventFlags" on "EventActions"), an end mark cut short ("Unterminated"),
// reserved event bits ("ReservedEvents"), a KeyPress record without key code ("NoKeyCode"), a
// record without end code or with bytes after it ("Unterminated", "TrailingBytes").
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "swf/actions/Action.h"
#include "swf/tags/Filters.h"
#include "swf/tags/SWFObject.h"

namespace quire {

class TPlaceBodyReader; // reads the body of a place tag within its bounds (DisplayList.cpp)

// ---- Clip events ----

// The 32-bit event set of clip actions. Bits 0..18 are the events of the format; bits 19..31
// hold the reserved bits of a 4-byte event field (byte 2 bits 7..3, then byte 3 bits 7..0), kept
// so that a field with reserved bits set is written back as read.
enum TSWFClipEvent : uint32_t {
  ceKeyUp = 0x1,
  ceKeyDown = 0x2,
  ceMouseUp = 0x4,
  ceMouseDown = 0x8,
  ceMouseMove = 0x10,
  ceUnload = 0x20,
  ceEnterFrame = 0x40,
  ceLoad = 0x80,
  ceDragOver = 0x100,
  ceRollOut = 0x200,
  ceRollOver = 0x400,
  ceReleaseOutside = 0x800,
  ceRelease = 0x1000,
  cePress = 0x2000,
  ceInitialize = 0x4000,
  ceData = 0x8000,
  ceConstruct = 0x10000, // SWF 6 and later (4-byte fields)
  ceKeyPress = 0x20000,  // SWF 6 and later
  ceDragOut = 0x40000,   // SWF 6 and later
};
constexpr uint32_t ceKnownEvents = 0x7FFFF;
// Events that only the 4-byte field of SWF 6 and later can carry.
constexpr uint32_t ceVersion6Events = 0xFFFF0000;

// Width of an event field: 2 bytes below SWF 6, 4 from 6 on.
inline int ClipEventFieldSize(uint8_t SWFVersion) { return SWFVersion < 6 ? 2 : 4; }
// The event set of an event field of ClipEventFieldSize(SWFVersion) bytes, and back. Writing a
// 2-byte field drops the events it cannot carry.
uint32_t ReadClipEventFlags(TBitsEngine& BE, uint8_t SWFVersion);
void WriteClipEventFlags(TBitsEngine& BE, uint32_t Flags, uint8_t SWFVersion);
// XML text of an event set: the names of the set known events in table order, joined by ", ";
// "Construct", "KeyPress" and "DragOut" only when SWFVersion is above 5.
std::string ClipEventsToText(uint32_t Flags, uint8_t SWFVersion);
// Parses a text of event names (any case, spaces ignored, separated by commas); names outside
// the table are ignored.
uint32_t ClipEventsFromText(const std::string& Text);

// One clip action: the events it answers, the key of a KeyPress event and its actions.
class TSWFClipActionRecord {
public:
  uint32_t EventFlags = 0;
  // The actions, end code excluded: action objects, or one raw TSWFActionByteCode when read
  // without parsing.
  TSWFActionList Actions;
  // The actions end with the end code (a stored record may lack it; it is then not added).
  bool Terminated = true;
  // A KeyPress record stored without its key code byte (an ActionRecordSize of 0); written back so.
  bool NoKeyCode = false;
  // Bytes of the record after its end code, kept as read (XML "TrailingBytes").
  std::vector<uint8_t> TrailingData;

  uint8_t KeyCode() const { return FKeyCode; }
  // Stores the key and sets the KeyPress event for a key other than 0, clears it for 0.
  void SetKeyCode(uint8_t Value);

  void Assign(const TSWFClipActionRecord& Source);
  // Whether the record has no actions, end code aside.
  bool Empty() const { return Actions.empty(); }
  // The actions of a record body of Size bytes (key code already read): parsed into action
  // objects when Parse, else one raw block; Terminated and TrailingData from what follows.
  void ReadActions(TBitsEngine& BE, int64_t Size, bool Parse);
  // The actions, the end code when Terminated, then TrailingData.
  void WriteActions(TBitsEngine& BE);
  // The actions as children of the record's element (or in a data file, by Settings).
  void ReadActionsXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings);
  void WriteActionsXML(TXMLNode& Node, TXMLReadWriteSettings& Settings);

private:
  friend class TSWFPlaceObject2; // reads the key code as stored
  uint8_t FKeyCode = 0;
};

// The clip actions of a PlaceObject2/3: the records and the union of their events.
class TSWFClipActions {
public:
  std::vector<std::unique_ptr<TSWFClipActionRecord>> Records;
  // AllEventFlags as stored; AddRecord and the XML reader keep it the union of the records'.
  uint32_t EventFlags = 0;
  // The list ends with its end mark (a stored list may lack it: it is then not added).
  bool Terminated = true;

  // Creates a record with Flags and KeyCode (SetKeyCode), appends it and adds its events to
  // EventFlags.
  TSWFClipActionRecord& AddRecord(uint32_t Flags, uint8_t KeyCode);
  // EListError when Index is outside the list.
  TSWFClipActionRecord& GetRecord(size_t Index) const;
  size_t Count() const { return Records.size(); }
  // The union of the records' events.
  uint32_t RecordEvents() const;
  void Assign(const TSWFClipActions& Source);
  // Whether any record uses an event that only SWF 6 and later carry.
  bool UsesVersion6Events() const;
};

// ---- Tags ----

// Base of the place tags: the character and the depth it is placed at.
class TSWFBasedPlaceObject : public TSWFObject {
public:
  uint16_t CharacterID = 0;
  uint16_t Depth = 0;
  // Bytes of the body after the known fields, written back after them.
  std::vector<uint8_t> TrailingData;

  // Stores the id (PlaceObject2/3 also set HasCharacter).
  virtual void SetCharacterID(uint16_t Value) { CharacterID = Value; }
  void Assign(const TBasedSWFObject& Source) override;

protected:
  using TSWFObject::TSWFObject;
};

// PlaceObject (4): character, depth, matrix and an optional colour transform without alpha.
class TSWFPlaceObject : public TSWFBasedPlaceObject {
public:
  TSWFPlaceObject();
  std::unique_ptr<TSWFColorTransform> ColorTransform; // owned, never null; no alpha
  bool HasColorTransform = false;
  std::unique_ptr<TSWFMatrix> Matrix; // owned, never null

  // HasColorTransform, or the transform has add or multiply terms.
  bool HasAnyColorTransform() const;
  void Assign(const TBasedSWFObject& Source) override;
  // The colour transform is read when bytes remain after the matrix.
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

// PlaceObject2 (26): places, moves or changes a character; every part optional.
class TSWFPlaceObject2 : public TSWFBasedPlaceObject {
public:
  TSWFPlaceObject2() : TSWFPlaceObject2(26) {}

  // Optional parts, created on first use (which sets their flag).
  TSWFClipActions& ClipActions();
  TSWFColorTransform& ColorTransform(); // with alpha
  TSWFMatrix& Matrix();
  // The parts if they exist (null otherwise); nothing is created.
  const TSWFClipActions* ClipActionsIfAny() const { return FClipActions.get(); }
  const TSWFColorTransform* ColorTransformIfAny() const { return FColorTransform.get(); }
  const TSWFMatrix* MatrixIfAny() const { return FMatrix.get(); }

  uint16_t ClipDepth() const { return FClipDepth; }
  const std::string& Name() const { return FName; }
  uint16_t Ratio() const { return FRatio; }
  // Each stores the value and sets its flag (SetName only for a non-empty name).
  void SetClipDepth(uint16_t Value);
  void SetName(const std::string& Value);
  void SetRatio(uint16_t Value);

  // False: each clip action record keeps its actions as one raw block. Set before reading.
  bool ParseActions = false;
  bool HasCharacter = false, HasClipActions = false, HasClipDepth = false, HasColorTransform = false;
  bool HasMatrix = false, HasName = false, HasRatio = false;
  bool Move = false;
  // The movie's version: the width of the clip event fields (2 bytes below 6, else 4). Writing
  // clip actions raises it to MinVersion.
  uint8_t SWFVersion = 3;
  // Replaces the default XML reading of the clip actions (the tag, the "EventActions" element
  // or one of its record elements).
  std::function<void(TSWFPlaceObject2& Sender, const TXMLNode& Node)> OnReadXML;

  void SetCharacterID(uint16_t Value) override;
  void SetParseActions(bool Value) override { ParseActions = Value; }
  // 0 (version unknown) keeps the current version.
  void SetSWFVersion(uint8_t Version) override;
  // 3; with clip actions 5 below SWF 6 (6 when a record uses an event of SWF 6), else SWFVersion.
  uint8_t MinVersion() const override;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

protected:
  explicit TSWFPlaceObject2(uint16_t Code) : TSWFBasedPlaceObject(Code) {}
  // Hooks of PlaceObject3 around the shared layout: its second flag byte, the fields after
  // Depth (before the character id) and those after ClipDepth (before the clip actions).
  virtual void ReadExtraFlags(TPlaceBodyReader& R) { (void)R; }
  virtual void ReadAfterDepth(TPlaceBodyReader& R) { (void)R; }
  virtual void ReadAfterClipDepth(TPlaceBodyReader& R) { (void)R; }
  virtual void WriteExtraFlags(TBitsEngine& BE) const { (void)BE; }
  virtual void WriteAfterDepth(TBitsEngine& BE) const { (void)BE; }
  virtual void WriteAfterClipDepth(TBitsEngine& BE) const { (void)BE; }
  // PlaceObject3's attributes (after PlaceObject2's) and child elements (after the clip actions).
  virtual void WriteExtraXMLAttributes(TXMLNode& Node) { (void)Node; }
  virtual void WriteExtraXMLChildren(TXMLNode& Node) { (void)Node; }
  // Whether the clip actions are written: the flag is set and the list has records.
  bool WritesClipActions() const;

private:
  void ReadClipActions(TPlaceBodyReader& R);
  void WriteClipActions(TBitsEngine& BE);
  void ReadClipActionsXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings);
  void WriteClipActionsXML(TXMLNode& Node, TXMLReadWriteSettings& Settings);

  std::unique_ptr<TSWFClipActions> FClipActions;
  std::unique_ptr<TSWFColorTransform> FColorTransform;
  std::unique_ptr<TSWFMatrix> FMatrix;
  uint16_t FClipDepth = 0;
  std::string FName;
  uint16_t FRatio = 0;
};

// PlaceObject3 (70): PlaceObject2 with bitmap caching, a blend mode and filters, and (SWF 9 and
// later) a class name, visibility and an opaque background colour.
class TSWFPlaceObject3 : public TSWFPlaceObject2 {
public:
  TSWFPlaceObject3() : TSWFPlaceObject2(70) { SWFVersion = 8; }

  uint8_t BlendMode = 0;
  bool CacheAsBitmap = false;
  bool HasBlendMode = false;
  bool HasFilterList = false;
  // The filter list, created on first use (which sets HasFilterList).
  TSWFFilterList& Filters();
  const TSWFFilterList* FiltersIfAny() const { return FFilters.get(); }

  // The class name of the object to create (stored when HasClassName).
  std::string ClassName;
  bool HasClassName = false;
  // The placed character is a bitmap (a flag only: movies carry no class name for it).
  bool HasImage = false;
  // The byte that follows a set CacheAsBitmap flag (1 in every movie seen).
  uint8_t BitmapCache = 1;
  bool HasVisible = false;
  uint8_t Visible = 1;
  bool HasBackgroundColor = false;
  TSWFRGBARec BackgroundColor;
  // Bit 7 of the second flag byte, which no field uses; kept as read.
  bool ReservedFlag = false;

  uint8_t MinVersion() const override;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

protected:
  void ReadExtraFlags(TPlaceBodyReader& R) override;
  void ReadAfterDepth(TPlaceBodyReader& R) override;
  void ReadAfterClipDepth(TPlaceBodyReader& R) override;
  void WriteExtraFlags(TBitsEngine& BE) const override;
  void WriteAfterDepth(TBitsEngine& BE) const override;
  void WriteAfterClipDepth(TBitsEngine& BE) const override;
  void WriteExtraXMLAttributes(TXMLNode& Node) override;
  void WriteExtraXMLChildren(TXMLNode& Node) override;

private:
  std::unique_ptr<TSWFFilterList> FFilters;
};

// RemoveObject (5): removes the character at a depth.
class TSWFRemoveObject : public TSWFObject {
public:
  TSWFRemoveObject() : TSWFObject(5) {}
  uint16_t CharacterID = 0;
  uint16_t Depth = 0;
  std::vector<uint8_t> TrailingData;

  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

// RemoveObject2 (28): removes whatever stands at a depth.
class TSWFRemoveObject2 : public TSWFObject {
public:
  TSWFRemoveObject2() : TSWFObject(28) {}
  uint16_t Depth = 0;
  std::vector<uint8_t> TrailingData;

  uint8_t MinVersion() const override { return 3; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

} // namespace quire
