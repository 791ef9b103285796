// Shape records (end, style change, straight edge, curved edge), the record-list helpers shared by
// shapes, morph shapes and glyph outlines, and the shape tags DefineShape, DefineShape2,
// DefineShape3 and DefineShape4.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "swf/core/SmallPool.h"
#include "swf/tags/SWFObject.h"
#include "swf/tags/Styles.h"

namespace quire {

enum : uint8_t { srEnd = 0, srStyleChange = 1, srStraightEdge = 2, srCurvedEdge = 3 };

// Base of the shape records. There is no per-record reader: ReadShapeRecords reads them.
class TSWFShapeRecord {
public:
  explicit TSWFShapeRecord(uint8_t AKind) : RecordKind(AKind) {}
  virtual ~TSWFShapeRecord() = default;
  // Shapes and glyphs hold records by the hundred thousand: they live in pooled blocks.
  static void* operator new(size_t Size) { return PoolAllocate(Size); }
  static void operator delete(void* P, size_t Size) noexcept { PoolRelease(P, Size); }
  uint8_t RecordKind;

  virtual void Assign(const TSWFShapeRecord& Source) { (void)Source; }
  virtual void WriteToStream(TBitsEngine& BE) = 0;
};

// Lists of a few dozen records (glyph outlines) are the common case: their arrays come from the pool too.
using TSWFShapeRecordList = std::vector<std::unique_ptr<TSWFShapeRecord>, TPoolAllocator<std::unique_ptr<TSWFShapeRecord>>>;

// ENDSHAPERECORD: six zero bits.
class TSWFEndShapeRecord : public TSWFShapeRecord {
public:
  TSWFEndShapeRecord() : TSWFShapeRecord(srEnd) {}
  void WriteToStream(TBitsEngine& BE) override { BE.WriteBits(0u, 6); }
};

// STRAIGHTEDGERECORD: deltas in twips, written with the smallest width (at most 17 bits; a delta
// that needs more raises EFormatError). A zero-length edge is written too (as a vertical edge of
// width 2): it draws a dot with round caps and must not vanish on a round trip.
class TSWFStraightEdgeRecord : public TSWFShapeRecord {
public:
  TSWFStraightEdgeRecord() : TSWFShapeRecord(srStraightEdge) {}
  int32_t X = 0, Y = 0;

  void Assign(const TSWFShapeRecord& Source) override;
  void WriteToStream(TBitsEngine& BE) override;

protected:
  explicit TSWFStraightEdgeRecord(uint8_t AKind) : TSWFShapeRecord(AKind) {}
};

// STYLECHANGERECORD. X, Y are the move-to deltas. FillBits/LineBits are the index widths in force
// for this record; the list writers set them (and HasAlpha, LineStyles2) before writing. Writing a
// record with new styles stores the widths that follow it back into FillBits/LineBits.
class TSWFStyleChangeRecord : public TSWFStraightEdgeRecord {
public:
  TSWFStyleChangeRecord() : TSWFStraightEdgeRecord(srStyleChange) {}

  uint8_t FillBits = 0, LineBits = 0;
  uint16_t Fill0Id = 0, Fill1Id = 0, LineId = 0;
  bool StateFillStyle0 = false, StateFillStyle1 = false, StateLineStyle = false, StateMoveTo = false, StateNewStyles = false;
  bool HasAlpha = false;     // new styles are written with RGBA colours
  bool LineStyles2 = false;  // new line styles are written as LINESTYLE2 (DefineShape4)
  // Lower bounds for the widths written after the new styles, so that the indices the following
  // records select fit (the list writer sets them; 0 means the style counts decide alone).
  uint8_t MinNewFillBits = 0, MinNewLineBits = 0;

  // Store the index and set the state flag.
  void SetFill0(uint16_t Id) { Fill0Id = Id, StateFillStyle0 = true; }
  void SetFill1(uint16_t Id) { Fill1Id = Id, StateFillStyle1 = true; }
  void SetLine(uint16_t Id) { LineId = Id, StateLineStyle = true; }
  // The new style lists, created on first use; asking for one sets StateNewStyles.
  TSWFFillStyleList& NewFillStyles();
  TSWFLineStyleList& NewLineStyles();
  // The lists when they exist (null otherwise); they do not change the state flags.
  TSWFFillStyleList* FindNewFillStyles() const { return FNewFillStyles.get(); }
  TSWFLineStyleList* FindNewLineStyles() const { return FNewLineStyles.get(); }
  size_t NewFillCount() const { return FNewFillStyles ? FNewFillStyles->size() : 0; }
  size_t NewLineCount() const { return FNewLineStyles ? FNewLineStyles->size() : 0; }

  void Assign(const TSWFShapeRecord& Source) override;
  // The move-to flag is written when StateMoveTo is set and also when the record has no other
  // flag, since six zero bits would end the shape. An index that does not fit its width raises
  // EFormatError.
  void WriteToStream(TBitsEngine& BE) override;

private:
  std::unique_ptr<TSWFFillStyleList> FNewFillStyles;
  std::unique_ptr<TSWFLineStyleList> FNewLineStyles;
};

// CURVEDEDGERECORD: control and anchor deltas, at most 17 bits each like straight edges.
class TSWFCurvedEdgeRecord : public TSWFShapeRecord {
public:
  TSWFCurvedEdgeRecord() : TSWFShapeRecord(srCurvedEdge) {}
  int32_t AnchorX = 0, AnchorY = 0, ControlX = 0, ControlY = 0;

  void Assign(const TSWFShapeRecord& Source) override;
  void WriteToStream(TBitsEngine& BE) override;
};

class TSWFDefineShape;

// ---- record-list helpers (shapes, morph shapes and glyph outlines) ----

// Reads shape records into List up to and including the end record, then flushes to a byte.
// FillBits/LineBits are the index widths at the start. Owner is the shape being read, or null
// (morph shapes, glyph outlines): it gives the alpha flag and the line-style layout of new styles;
// without one new fills get RGBA colours and new line styles are LINESTYLE with an RGBA colour.
// Reading stops at the end of the data (reads past it give zero bits, which end the list).
void ReadShapeRecords(TBitsEngine& BE, TSWFShapeRecordList& List, uint8_t FillBits, uint8_t LineBits, const TSWFDefineShape* Owner);
// Appends to Dest a copy of every record of Source; an empty Source clears Dest.
void CopyShapeRecords(const TSWFShapeRecordList& Source, TSWFShapeRecordList& Dest);
// The index widths List needs at its start, given the style counts in force: wide enough for the
// counts and for every index selected up to and including the first record with new styles (so
// that indices beyond the lists, which real movies may hold, write back unchanged).
void ShapeRecordIndexBits(const TSWFShapeRecordList& List, size_t FillCount, size_t LineCount, uint8_t& FillBits, uint8_t& LineBits);
// Writes List after its index widths (FillBits/LineBits, which the caller has written): style
// change records get HasAlpha, LineStyles2 and the widths in force; end records inside the list are
// left out (they would end it early); an end record follows the last record when it is not one;
// the engine is flushed at the end.
void WriteShapeRecords(TBitsEngine& BE, TSWFShapeRecordList& List, uint8_t FillBits, uint8_t LineBits, bool HasAlpha, bool LineStyles2);
// The edges XML form: one child of Node per record ("End", "MoveTo", "Line", "Curve").
// Reading matches the names ignoring case, raises EConvertError for any other element name, and
// appends an end record unless the last child is "End".
void ReadEdgesFromXML(const TXMLNode& Node, TSWFShapeRecordList& List, bool HasAlpha);
void WriteEdgesToXML(TXMLNode& Node, TSWFShapeRecordList& List, bool HasAlpha);

// ---- shape tags ----

// DefineShape (2); DefineShape2 (22), DefineShape3 (32) and DefineShape4 (83) derive from it.
class TSWFDefineShape : public TSWFObject {
public:
  TSWFDefineShape() : TSWFObject(2) {}

  TSWFShapeRecordList Edges;
  TSWFFillStyleList FillStyles;
  bool HasAlpha = false;
  TSWFLineStyleList LineStyles;
  TSWFRect ShapeBounds;
  uint16_t ShapeId = 0;
  // Bytes that follow the end-of-shape record inside the tag body; kept so that the tag writes
  // back whole (XML attribute "TrailingData", hexadecimal).
  std::vector<uint8_t> TrailingData;

  // Whether the line styles of this tag are LINESTYLE2.
  bool LineStyles2() const { return TagID == 83; }

  void Assign(const TBasedSWFObject& Source) override;
  uint8_t MinVersion() const override { return 1; }
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

  virtual void ReadAfterBounds(TBitsEngine& BE) { (void)BE; }
  virtual void WriteAfterBounds(TBitsEngine& BE) { (void)BE; }
  // DefineShape4's attributes, after the shape's own and before its child elements.
  virtual void WriteXMLAfterBounds(TXMLNode& Node) { (void)Node; }

protected:
  TSWFDefineShape(uint16_t ATagID, bool AHasAlpha) : TSWFObject(ATagID), HasAlpha(AHasAlpha) {}
};

class TSWFDefineShape2 : public TSWFDefineShape {
public:
  TSWFDefineShape2() : TSWFDefineShape(22, false) {}
  uint8_t MinVersion() const override { return 2; }
};

class TSWFDefineShape3 : public TSWFDefineShape {
public:
  TSWFDefineShape3() : TSWFDefineShape(32, true) {}
  uint8_t MinVersion() const override { return 3; }
};

// DefineShape4: edge bounds and stroke flags after the shape bounds. The flags are recomputed from
// the line styles on every write. EdgeBounds and the reserved flag bits are carried in XML too
// ("EdgeXMin".."EdgeYMax", "ReservedFlags", both optional on reading).
class TSWFDefineShape4 : public TSWFDefineShape {
public:
  TSWFDefineShape4() : TSWFDefineShape(83, true) {}
  TSWFRect EdgeBounds;
  bool UsesNonScalingStrokes = false;
  bool UsesScalingStrokes = false;
  // Bits 7..2 of the flags byte as read (bit 2 is the fill winding rule of later players); kept so
  // that the tag writes back whole.
  uint8_t ReservedFlags = 0;

  uint8_t MinVersion() const override { return 8; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadAfterBounds(TBitsEngine& BE) override;
  void WriteAfterBounds(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteXMLAfterBounds(TXMLNode& Node) override;
};

// Prefixes an EFormatError raised while reading a tag body with the tag's name and id.
[[noreturn]] void RethrowInTag(const std::exception& E, const TSWFObject& Tag, uint16_t Id);

} // namespace quire
