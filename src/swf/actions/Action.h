// The AVM1 action model: the action base, the family classes that fix the minimum SWF version,
// branch-target markers, the owning action list and the list operations every action container
// uses (DoAction, DoInitAction, clip actions of PlaceObject2/3, button conditions).
//
// In the binary form a branch is a byte offset; in the object model (and in XML) it is a marker
// object standing in the list at the target position. Reading turns offsets into markers with
// generated labels; writing turns markers back into offsets, patching forward references when the
// marker is reached.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Xml.h"
#include "swf/core/BitsEngine.h"
#include "swf/core/Records.h"
#include "swf/core/SmallPool.h"
#include "swf/tags/SWFObject.h"

namespace quire {

// Codes used inside the object model only; never written as a record header.
constexpr uint8_t actByteCode = 0xFE; // raw bytes, written verbatim
constexpr uint8_t actOffsetMarker = 0xFF; // a branch target; writes nothing

class TSWFBranch;

// Base of all actions. Record: ActionCode (UI8); for codes >= 0x80 a UI16 Length and Length body bytes.
class TSWFAction : public TBasedSWFObject {
public:
  explicit TSWFAction(uint8_t Code) : ActionCode(Code) {}
  // Lists hold actions by the hundred thousand: they live in pooled blocks.
  static void* operator new(size_t Size) { return PoolAllocate(Size); }
  static void operator delete(void* P, size_t Size) noexcept { PoolRelease(P, Size); }

  const uint8_t ActionCode;
  // After reading: the record's Length (0 for codes below 0x80); after writing: the body size written.
  uint16_t ActionLength = 0;

  // Copies ActionLength; subclasses copy their operands.
  void Assign(const TBasedSWFObject& Source) override;
  int ObjectLevel() const override { return 1; }
  uint8_t MinVersion() const override { return 3; }
  // Reads the body (codes >= 0x80 only; header read, ActionLength set). The base skips ActionLength bytes.
  virtual void ReadFromStream(TBitsEngine& BE);
  // Writes the body only.
  virtual void WriteActionBody(TBitsEngine& BE) { (void)BE; }
  // Called by the list reader after ReadFromStream took exactly the Length bytes at Body (nothing
  // read past them, no string without its terminator): true when WriteActionBody is then known to
  // give those same bytes back, so the reader need not write the body to compare. False (the
  // default) only costs that comparison.
  virtual bool ReadIsExact(const uint8_t* Body, uint16_t Length) const {
    (void)Body;
    (void)Length;
    return false;
  }
  // The size of the body WriteActionBody would write now, found without writing it; -1 (the
  // default) when only writing tells, or when writing would fail or have side effects beyond the
  // bytes (a branch whose marker computes the offset).
  virtual int64_t BodySize() const { return -1; }
  // Writes the whole record: code, then for codes >= 0x80 the Length and the body. The two
  // pseudo-codes write their body only (raw bytes; nothing for a marker).
  void WriteToStream(TBitsEngine& BE) override;
  // Operands from / to the action's XML element.
  virtual void ReadFromXML(const TXMLNode& Node) { (void)Node; }
  virtual void WriteToXML(TXMLNode& Node) { (void)Node; }
  // False when WriteToXML adds nothing, whatever the operands (actions without any): the element
  // can then be written whole at once.
  virtual bool HasXMLContent() const { return true; }
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override {
    (void)Settings;
    ReadFromXML(Node);
  }
  // The branch part of Jump, If, With, DefineFunction, DefineFunction2 and Try; null otherwise.
  virtual TSWFBranch* AsBranch() { return nullptr; }
  const TSWFBranch* AsBranch() const { return const_cast<TSWFAction*>(this)->AsBranch(); }
};

// Family classes: each action class derives from one of them and inherits its minimum version.
class TSWFAction4 : public TSWFAction {
public:
  using TSWFAction::TSWFAction;
  uint8_t MinVersion() const override { return 4; }
};
class TSWFAction5 : public TSWFAction {
public:
  using TSWFAction::TSWFAction;
  uint8_t MinVersion() const override { return 5; }
};
class TSWFAction6 : public TSWFAction {
public:
  using TSWFAction::TSWFAction;
  uint8_t MinVersion() const override { return 6; }
};
class TSWFAction7 : public TSWFAction {
public:
  using TSWFAction::TSWFAction;
  uint8_t MinVersion() const override { return 7; }
};

// Raw action bytes (pseudo-code 0xFE), written verbatim with no header. The list reader also keeps
// every record it cannot take as a typed action in one of these (unknown codes, records cut short,
// bodies that would not write back the same), holding the whole record: code, Length and body.
class TSWFActionByteCode : public TSWFAction4 {
public:
  TSWFActionByteCode() : TSWFAction4(actByteCode) {}
  std::vector<uint8_t> Data;
  uint32_t DataSize() const { return static_cast<uint32_t>(Data.size()); }

  void Assign(const TBasedSWFObject& Source) override;
  // Writes Data as it is; ActionLength := its size (16 bits).
  void WriteActionBody(TBitsEngine& BE) override;
  int64_t BodySize() const override { return static_cast<int64_t>(Data.size()); }
  // The element text: two upper-case hex digits per byte.
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;
};

// A branch target (pseudo-code 0xFF). It stands in the list where a branch lands and writes no
// bytes; while a list is written it records or patches the branch's offset field.
class TSWFOffsetMarker : public TSWFAction {
public:
  TSWFOffsetMarker() : TSWFAction(actOffsetMarker) {}

  bool Placed = false;       // stands in an action list (then the list owns it)
  bool JumpBack = true;      // stands before its branch: written first, its offset computed backwards
  bool ComputeOffset = true; // false: records and patches nothing (markers made by binary reading)
  std::string Label;         // XML "Label"
  int64_t OffsetFieldPos = 0; // absolute stream position of the branch's offset field
  uint8_t OffsetSize = 2;     // width of the offset field: 2 or 4
  int64_t StorePos = 0;       // backward: where the marker was written; forward: the placeholder's position

  void Assign(const TBasedSWFObject& Source) override; // Placed, JumpBack, Label, OffsetSize, ComputeOffset
  // Called by the branch while it writes its offset field (OffsetFieldPos set): a backward marker
  // writes the distance now, a forward one writes a zero placeholder and patches it when it is
  // written itself. Signed: the field is SI16 (Jump, If); otherwise a negative distance is an error.
  void WriteOffset(TBitsEngine& BE, bool Signed = false);
  void WriteActionBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node) override;
  void WriteToXML(TXMLNode& Node) override;

protected:
  // Patches the pending placeholder; P is the current (marker) position of BE's stream.
  virtual void Patch(TBitsEngine& BE, int64_t P);
  void WriteValue(TBitsEngine& BE, int64_t Value) const;
  bool FPending = false; // a forward placeholder of the current write waits for this marker
  bool FSigned = false;
};

// The markers of a Try (try, catch and finally block ends). The sizes they patch are block lengths:
// TrySize from the end of the Try record, CatchSize from the try block's end, FinallySize from the
// end of the block before it. All three fields are recomputed whenever one of the markers is
// written, so the sizes come out right whatever order markers at one position stand in.
class TSWFTryOffsetMarker : public TSWFOffsetMarker {
public:
  TSWFTryOffsetMarker() { JumpBack = false; } // block ends always follow their Try
  // Field positions and marker positions of one Try while it is written (plain data, shared by
  // the Try's markers for one write).
  struct TPatch {
    int64_t RecordEnd = 0;
    int64_t FieldPos[3] = {0, 0, 0};
    bool Patched[3] = {false, false, false}; // field written as a placeholder for a marker
    int64_t Stored[3] = {0, 0, 0};           // the stored size of a present block without marker
    bool Present[3] = {false, false, false};
    bool Written[3] = {false, false, false};
    int64_t Pos[3] = {0, 0, 0};
    // Where block B starts and ends; a block whose marker is not written yet counts as empty.
    int64_t BlockStart(int Block) const;
    int64_t BlockEnd(int Block) const;
  };
  std::shared_ptr<TPatch> Group; // set by the Try while it writes
  int Block = 0;                 // 0 try, 1 catch, 2 finally

  // Called by the Try while it writes a zero placeholder at FieldPos for this marker's block.
  void Expect(std::shared_ptr<TPatch> G, int ABlock, int64_t FieldPos);

protected:
  void Patch(TBitsEngine& BE, int64_t P) override;
};

// A reference from a branch to its marker: the branch owns the marker until it is placed in a
// list (ReleaseMarker hands it over); from then on the list owns it and the branch only refers to
// it, so a placed marker must stay in the list as long as its branch is used.
class TSWFMarkerRef {
public:
  TSWFOffsetMarker* Get() const { return FPtr; }
  void Create(std::unique_ptr<TSWFOffsetMarker> M) {
    FOwned = std::move(M);
    FPtr = FOwned.get();
  }
  std::unique_ptr<TSWFOffsetMarker> Release() { return std::move(FOwned); }
  void Link(TSWFOffsetMarker* M) {
    FOwned.reset();
    FPtr = M;
  }
  bool Owned() const { return FOwned != nullptr; }

private:
  std::unique_ptr<TSWFOffsetMarker> FOwned;
  TSWFOffsetMarker* FPtr = nullptr;
};

// The branch part shared by Jump, If, With, DefineFunction, DefineFunction2 (one target) and Try
// (three targets: the ends of the try, catch and finally blocks).
class TSWFBranch {
public:
  virtual ~TSWFBranch() = default;
  // True: the stored numbers are written as they are and the markers are ignored. Set by every
  // number setter (binary reading, Assign of a static source).
  bool StaticOffset = false;
  // Stream position at which the record starts while it is being written.
  int64_t StartPosition = 0;
  // While the body is written: what to add to a position of the body's stream to get the list
  // stream's position (the body goes into a buffer of its own, or straight into the list's stream).
  int64_t BodyOrigin = 0;

  size_t TargetCount() const { return FCount; }
  // Whether target I exists (Try: the catch and finally blocks follow their flags).
  virtual bool HasTarget(size_t I) const { return I < FCount; }
  // The stored number of target I (BranchOffset, block size, code size, Try sizes).
  virtual int64_t TargetNumber(size_t I) const = 0;
  // Stores a number (StaticOffset := true).
  virtual void SetTargetNumber(size_t I, int64_t Value) = 0;
  // Distance of target I from the end of the record, from the stored numbers (cumulative for Try).
  virtual int64_t TargetOffset(size_t I) const { return TargetNumber(I); }
  // XML attribute of target I's marker label, and of its number when the labels cannot carry it.
  virtual const char* LabelAttribute(size_t I) const = 0;
  virtual const char* NumberAttribute(size_t I) const = 0;
  // Whether the numbers are signed (SI16 BranchOffset of Jump and If).
  virtual bool SignedNumbers() const { return false; }

  // The marker of target I, created on first use.
  TSWFOffsetMarker* GetMarker(size_t I = 0);
  TSWFOffsetMarker* Marker(size_t I = 0) const { return I < FCount ? FRefs[I].Get() : nullptr; }
  // Hands the marker over for placing in a list (the branch keeps referring to it).
  std::unique_ptr<TSWFOffsetMarker> ReleaseMarker(size_t I = 0);
  // Refers to a marker owned by a list.
  void LinkMarker(size_t I, TSWFOffsetMarker* M) { FRefs[I].Link(M); }
  bool OwnsMarker(size_t I) const { return FRefs[I].Owned(); }

  // The numbers as XML attributes (used when the markers cannot carry them), and reading them back:
  // when any is present, every number is set from them (0 when missing) and StaticOffset holds.
  void WriteNumbersToXML(TXMLNode& Node) const;
  bool ReadNumbersFromXML(const TXMLNode& Node);

protected:
  TSWFBranch(size_t Count, bool TryMarkers) : FCount(Count), FTryMarkers(TryMarkers) {}
  // Writes target I's offset field (body engine BE): through the marker when StaticOffset is false
  // and the marker computes offsets, else the stored number (16 bits; Signed for SI16).
  void WriteTargetField(TBitsEngine& BE, size_t I, bool Signed);

private:
  size_t FCount;
  bool FTryMarkers;
  TSWFMarkerRef FRefs[3];
};

// An owning list of actions in stream order; it may hold markers; the end code is never an item.
using TSWFActionList = std::vector<std::unique_ptr<TSWFAction>>;

// The action factory: a new object for every code of the action table (0xFE a raw action, 0xFF a
// marker); null for any other code.
std::unique_ptr<TSWFAction> CreateActionByCode(int Code);
// Size of the action's record in bytes: 1 below 0x80, else ActionLength + 3; a raw action counts
// its bytes and a marker 0.
uint32_t ActionSize(const TSWFAction& A);
// The XML element name of an action ("Offset" for a marker).
std::string ActionElementName(const TSWFAction& A);

// Reads action records from BE's position until the end code (0) or until MaxLength bytes have been
// consumed, appending them to List, then resolves branch targets into markers (labels "label N",
// "Try N", "Catch N", "Finally N", numbered per call). Records never run past MaxLength or the end of
// the stream: each record is read inside its own Length, and a record that is cut short, carries an
// unknown code, or whose body would not write back byte for byte is kept whole as a raw
// TSWFActionByteCode. A branch that lands inside a record or outside the list keeps its number and
// gets the label "Error Size offset: N". Returns true when the end code was read; the stream then
// stands just after it (otherwise at the end of the bytes read).
bool ReadActionList(TBitsEngine& BE, TSWFActionList& List, int64_t MaxLength);
// The stream position just after the next end code, found by walking the records from the current
// position; the current position when there is none. The position is restored.
int64_t FindActionListEnd(TBitsEngine& BE);
// Appends deep copies of Source's actions to Dest; the copies' branches refer to the copies' markers.
void CopyActionList(const TSWFActionList& Source, TSWFActionList& Dest);
// Writes every action (markers write nothing, raw actions their bytes); no end code.
void WriteActionList(TBitsEngine& BE, TSWFActionList& List);
// The largest MinVersion of the actions (3 for an empty list).
uint8_t ActionListMinVersion(const TSWFActionList& List);

// The XML form of a list: one child element per action; or, when Settings puts actions (kind 5)
// in data files, a file named by the "File" attribute holding either that XML ("FileType" "AC") or
// the binary records ("FileType" "bytecode"). Branches refer to "Offset" elements by label; a branch
// whose number its labels would not give back (a target inside a record or outside the list, an
// edited list) also carries the number itself ("BranchOffset", "Size", "CodeSize", "TrySize",
// "CatchSize", "FinallySize"), which the reader then takes as a static offset.
void WriteActionListToXML(TXMLNode& Node, TSWFActionList& List, TXMLReadWriteSettings& Settings);
// Reads a list written by WriteActionListToXML, appending to List; unknown element names are skipped.
// A label that names no "Offset" element, or one an earlier branch took already, leaves the branch
// unresolved (Jump/If: a static offset 0; others write 0).
void ReadActionListFromXML(const TXMLNode& Node, TSWFActionList& List, TXMLReadWriteSettings& Settings);
// The action code of an XML element name, ignoring case ("Offset" is a marker); -1 for none.
// The same mapping as GetActionCode, through a hash of the action-name table.
int ActionCodeOfElement(std::string_view Name);
// Adds one child element for Action to Parent and fills it.
TXMLNode WriteActionToXML(TSWFAction& Action, TXMLNode& Parent);

} // namespace quire
