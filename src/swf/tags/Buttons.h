// Buttons: DefineButton (7) and DefineButton2 (34) with their button records and actions,
// DefineButtonCxform (23) and DefineButtonSound (17).
//
// A tag read from a movie writes the same bytes again. Besides the fields of the format the
// objects keep what a stored tag may carry beyond them: reserved bits of the flag bytes
// ("ReservedFlags" in XML), bytes after the known fields ("TrailingData"), an action list
// without its end code ("Unterminated") or with bytes after it ("TrailingBytes"), the unused
// count bits of an empty colour transform ("EmptyColorTransformBits"), and the DefineButton2
// layouts that the plain model would change: bytes between the records and the
// place ActionOffset points to ("Padding"), an ActionOffset set although no condition follows
// ("OffsetWithoutConditions"), and a last condition that carries its size instead of 0
// ("SizedLastCondition").
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "swf/actions/Action.h"
#include "swf/tags/Filters.h"
#include "swf/tags/SWFObject.h"
#include "swf/tags/SoundVideo.h"

namespace quire {

class TButtonBodyReader; // reads a button body within its bounds (Buttons.cpp)

// ---- Button states and condition transitions ----

// The states a button record shows in; the values are the bits of the record's flag byte.
enum TSWFButtonState : uint8_t {
  bsUp = 0x1,
  bsOver = 0x2,
  bsDown = 0x4,
  bsHitTest = 0x8,
};
constexpr uint8_t bsAllStates = 0xF;
// XML text of a state set: the names in the order Up, Down, Over, HitTest, joined by ", ".
std::string ButtonStatesToText(uint8_t States);
// Parses state names (any case, spaces ignored, separated by commas); other names are ignored.
uint8_t ButtonStatesFromText(const std::string& Text);

// The transitions of a DefineButton2 condition, as a 16-bit set (bit = 1 << element). The binary
// form has OutDownToOverDown and OverDownToOutDown the other way round (bits 5 and 4).
enum TSWFButtonCondition : uint16_t {
  bcaIdleToOverUp = 0x1,
  bcaOverUpToIdle = 0x2,
  bcaOverUpToOverDown = 0x4,
  bcaOverDownToOverUp = 0x8,
  bcaOutDownToOverDown = 0x10,
  bcaOverDownToOutDown = 0x20,
  bcaOutDownToIdle = 0x40,
  bcaIdleToOverDown = 0x80,
  bcaOverDownToIdle = 0x100,
};
constexpr uint16_t bcaAllConditions = 0x1FF;
// XML text of a transition set: the names in element order, joined by ", ".
std::string ButtonConditionsToText(uint16_t Conditions);
// Parses transition names (any case, spaces ignored, separated by commas); others are ignored.
uint16_t ButtonConditionsFromText(const std::string& Text);
// The two condition bytes of the binary form: the first with eight transitions, the second
// with KeyCode in bits 7..1 and OverDownToIdle in bit 0. And back.
void ButtonConditionBytes(uint16_t Conditions, uint8_t KeyCode, uint8_t Out[2]);
uint16_t ButtonConditionsOfBytes(const uint8_t In[2], uint8_t& KeyCode);

// ---- Button record ----

// One character of a button: the states it shows in, where it stands and how it is drawn.
class TSWFButtonRecord {
public:
  uint8_t BlendMode = 0;      // meaningful when HasBlendMode
  bool HasBlendMode = false;
  bool HasFilterList = false; // set when the filter list is created
  uint8_t ButtonState = 0;    // TSWFButtonState bits
  uint16_t CharacterID = 0;
  bool HasColorTransform = false; // set when the colour transform is fetched
  uint16_t Depth = 0;
  // Bits of the flag byte that carry no field in the owning tag, kept as read and written back:
  // bits 7..6 in DefineButton2, bits 7..4 in DefineButton (which has no filters or blend mode).
  uint8_t ReservedFlags = 0;
  // DefineButton2: the low six bits of the byte of a colour transform without terms (its unused
  // 4-bit count and padding; authoring tools store a count of 1), written back while the
  // transform has no terms.
  uint8_t EmptyColorTransformBits = 0;

  TSWFButtonRecord() = default;
  TSWFButtonRecord(const TSWFButtonRecord&) = delete;
  TSWFButtonRecord& operator=(const TSWFButtonRecord&) = delete;

  // Optional parts, created on first use. The colour transform is created with alpha and
  // fetching it sets HasColorTransform; the filter list sets HasFilterList.
  TSWFColorTransform& GetColorTransform();
  TSWFMatrix& GetMatrix();
  TSWFFilterList& GetFilters();
  const TSWFColorTransform* ColorTransformIfAny() const { return FColorTransform.get(); }
  const TSWFMatrix* MatrixIfAny() const { return FMatrix.get(); }
  const TSWFFilterList* FiltersIfAny() const { return FFilters.get(); }

  void Assign(const TSWFButtonRecord& Source);
  // What the record carries that a DefineButton cannot store (a colour transform with terms, a
  // filter, a blend mode other than normal); empty when nothing.
  std::string ExtendedParts() const;
  // Writes the record: the flag byte, CharacterID, Depth and the matrix; for DefineButton2
  // (Button2) then CXFORMWITHALPHA when HasColorTransform, the filter list when HasFilterList
  // and the blend mode when HasBlendMode. For DefineButton these parts are not written; the
  // tag refuses records that need them. Raises EFormatError for a flag byte of 0 (a record
  // in no state), which would end the record list.
  void WriteRecord(TBitsEngine& BE, bool Button2 = true) const;
  // "ID", "Depth", "State", "BlendMode", "ReservedFlags", "EmptyColorTransformBits" and the
  // children "Matrix",
  // "ColorTransform" and "Filters".
  void ReadFromXML(const TXMLNode& Node);
  void WriteToXML(TXMLNode& Node) const;

private:
  std::unique_ptr<TSWFColorTransform> FColorTransform;
  std::unique_ptr<TSWFMatrix> FMatrix;
  std::unique_ptr<TSWFFilterList> FFilters;
};

// ---- DefineButton, DefineButton2 ----

// What both button tags share: the id, the records and how actions are read.
class TSWFBasedButton : public TSWFObject {
public:
  uint16_t ButtonID = 0;
  std::vector<std::unique_ptr<TSWFButtonRecord>> Records;
  // False: action byte code stays one raw block per list and is written back unchanged.
  bool ParseActions = false;
  // Bytes of the body after everything the tag reads, written back after it.
  std::vector<uint8_t> TrailingData;
  // Replaces the default XML reading of actions (see the tags' ReadFromXML).
  std::function<void(TSWFBasedButton& Sender, const TXMLNode& Node)> OnReadXML;

  // EListError when Index is outside the list.
  TSWFButtonRecord& Record(size_t Index) const;
  // Appends a new record and returns it.
  TSWFButtonRecord& AddRecord();

  void SetParseActions(bool Value) override { ParseActions = Value; }
  void Assign(const TBasedSWFObject& Source) override;

protected:
  explicit TSWFBasedButton(uint16_t Code) : TSWFObject(Code) {}
  // The records up to and including their end byte.
  void ReadRecords(TButtonBodyReader& R, bool Button2);
  void WriteRecords(TBitsEngine& BE, bool Button2);
  void ReadRecordsXML(const TXMLNode& Node);
  void WriteRecordsXML(TXMLNode& Node) const;
};

// DefineButton (7): records, then one action list run on release.
class TSWFDefineButton : public TSWFBasedButton {
public:
  TSWFDefineButton() : TSWFBasedButton(7) {}
  // The actions, end code excluded: action objects, or one raw TSWFActionByteCode when read
  // without parsing.
  TSWFActionList Actions;
  // The list ends with its end code (a stored tag may lack it; it is then not added).
  bool Terminated = true;

  // The largest MinVersion of the actions, at least 3.
  uint8_t MinVersion() const override;
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  // Refuses (EFormatError) records with parts a DefineButton cannot store; parts that change
  // nothing (an identity colour transform, an empty filter list, the normal blend mode) are
  // left out.
  void WriteTagBody(TBitsEngine& BE) override;
  // "ID", "ButtonRecord" children and "EventActions" (read by OnReadXML when assigned).
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

// One condition of a DefineButton2: the transitions (and key) that run its actions.
class TSWFButtonCondAction {
public:
  uint16_t Conditions = 0; // TSWFButtonCondition bits
  // The key that runs the actions (7 bits; 0 for none). Writing raises EFormatError above 127.
  uint8_t KeyCode = 0;
  // The actions, end code excluded (or one raw TSWFActionByteCode).
  TSWFActionList Actions;
  // The actions end with the end code (a stored condition may lack it).
  bool Terminated = true;
  // Bytes of the condition after its end code, kept as read (XML "TrailingBytes").
  std::vector<uint8_t> TrailingData;

  void Assign(const TSWFButtonCondAction& Source);
};

// DefineButton2 (34): records with colour transforms (and from SWF 8 filters and blend
// modes), then a list of conditions, each with its own actions.
class TSWFDefineButton2 : public TSWFBasedButton {
public:
  TSWFDefineButton2() : TSWFBasedButton(34) {}
  bool TrackAsMenu = false;
  // Bits 7..1 of the flag byte, which carry no field; kept as read.
  uint8_t ReservedFlags = 0;
  std::vector<std::unique_ptr<TSWFButtonCondAction>> Actions;
  // Bytes between the records' end byte and the first condition, where ActionOffset points.
  std::vector<uint8_t> PaddingData;
  // An ActionOffset other than 0 although no condition follows: written so again while the
  // list is empty.
  bool OffsetWithoutConditions = false;
  // The last condition stores its size rather than 0.
  bool SizedLastCondition = false;

  // EListError when Index is outside the list.
  TSWFButtonCondAction& CondAction(size_t Index) const;
  // Appends a condition and returns it.
  TSWFButtonCondAction& AddCondAction(uint16_t Conditions, uint8_t KeyCode = 0);

  // 3; 8 when a record has a filter list or a blend mode; at least what the actions need.
  uint8_t MinVersion() const override;
  void Assign(const TBasedSWFObject& Source) override;
  // ActionOffset locates the first condition and each CondActionSize the next one; every
  // condition's actions are read within its own bytes. An ActionOffset that points into the
  // records or past the body, and a condition that does not fit the body, raise EFormatError.
  void ReadFromStream(TBitsEngine& BE) override;
  // ActionOffset and the condition sizes are computed; EFormatError when one exceeds 16 bits.
  void WriteTagBody(TBitsEngine& BE) override;
  // "ID", "TrackAsMenu", "ButtonRecord" children and "EventActions" with one "Actions" child
  // per condition ("Event", "KeyCode" and the actions).
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

// ---- DefineButtonCxform ----

// DefineButtonCxform (23): a colour transform (without alpha) for a DefineButton.
class TSWFDefineButtonCxform : public TSWFObject {
public:
  TSWFDefineButtonCxform();
  std::unique_ptr<TSWFColorTransform> ColorTransform; // owned, never null; written without alpha
  uint16_t ButtonID = 0;
  std::vector<uint8_t> TrailingData; // bytes after the transform, kept as read

  uint8_t MinVersion() const override { return 2; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

// ---- DefineButtonSound ----

// The four sound slots of a DefineButtonSound, in the order of the binary form.
enum TSWFButtonSoundSlot : int {
  bssOverUpToIdle = 0,
  bssIdleToOverUp = 1,
  bssOverUpToOverDown = 2,
  bssOverDownToOverUp = 3,
};
constexpr int ButtonSoundSlotCount = 4;
// The slot's name, also its XML element name.
const char* ButtonSoundSlotName(int Slot);

// DefineButtonSound (17): the event sounds of four transitions of a button.
class TSWFDefineButtonSound : public TSWFObject {
public:
  TSWFDefineButtonSound() : TSWFObject(17) {}
  uint16_t ButtonID = 0;
  bool HasIdleToOverUp = false;
  bool HasOverDownToOverUp = false;
  bool HasOverUpToIdle = false;
  bool HasOverUpToOverDown = false;
  // The reserved bits 7..6 of each slot's sound-info flag byte, kept as read.
  uint8_t ReservedFlags[ButtonSoundSlotCount] = {0, 0, 0, 0};
  std::vector<uint8_t> TrailingData; // bytes after the four slots, kept as read

  // A slot's sound, created on first use (which sets its presence flag).
  TSWFStartSound& IdleToOverUp() { return Sound(bssIdleToOverUp); }
  TSWFStartSound& OverDownToOverUp() { return Sound(bssOverDownToOverUp); }
  TSWFStartSound& OverUpToIdle() { return Sound(bssOverUpToIdle); }
  TSWFStartSound& OverUpToOverDown() { return Sound(bssOverUpToOverDown); }
  TSWFStartSound& Sound(int Slot);
  bool HasSound(int Slot) const;
  void SetHasSound(int Slot, bool Value);
  // The slot's sound when it is present (null otherwise); nothing is created.
  const TSWFStartSound* SoundIfAny(int Slot) const;
  // Whether the slot is written with a sound: present with a sound id above 0.
  bool WritesSound(int Slot) const;

  uint8_t MinVersion() const override { return 2; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

private:
  std::unique_ptr<TSWFStartSound> FSounds[ButtonSoundSlotCount];
};

} // namespace quire
