#include "swf/tags/Shapes.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <initializer_list>

#include "platform/Text.h"
#include "swf/core/ThreadScratch.h"
#include "swf/core/XmlHelpers.h"

namespace quire {

namespace {
// Width of a signed field holding every value of magnitude up to M: the bit length of M plus the
// sign bit (0 for M = 0), as GetSignedBitsCount, but right for magnitudes of 2^31 too.
uint32_t SignedBits(uint32_t M) { return M ? static_cast<uint32_t>(std::bit_width(M)) + 1 : 0; }

// The width of a group of signed fields by the usual rule; when that exceeds Max but the values
// fit exactly (a -2^k among them; exact width: the bit length of V, or of ~V when negative, plus
// the sign bit), Max. 0 when the group does not fit. The widest magnitude (and the widest exact
// value) has the bit length of the OR of them all.
[[gnu::always_inline]] inline uint32_t GroupBits(std::initializer_list<int32_t> Values, uint32_t Max) {
  uint32_t M = 0, E = 0;
  for (int32_t V : Values) {
    const uint32_t Sign = static_cast<uint32_t>(V >> 31); // all ones for a negative value
    M |= (static_cast<uint32_t>(V) ^ Sign) - Sign;          // |V|
    E |= static_cast<uint32_t>(V) ^ Sign;                   // V, or ~V when negative
  }
  uint32_t N = SignedBits(M);
  if (N <= Max) return N;
  return static_cast<uint32_t>(std::bit_width(E)) + 1 <= Max ? Max : 0;
}

// Edge records carry their width in 4 bits as width - 2.
constexpr uint32_t MaxEdgeBits = 17;

[[noreturn]] void EdgeTooWide(std::initializer_list<int32_t> Values, const char* What) {
  std::string D;
  for (int32_t V : Values) D += (D.empty() ? "" : ", ") + std::to_string(V);
  throw EFormatError(std::string(What) + " (" + D + ") needs more than 17 bits per delta, the most an edge record holds (split the edge)");
}

// Inlined into each record writer, where the loop over its fixed number of deltas unrolls.
[[gnu::always_inline]] inline uint32_t EdgeBits(std::initializer_list<int32_t> Values, const char* What) {
  uint32_t N = GroupBits(Values, MaxEdgeBits);
  if (N == 0 && std::any_of(Values.begin(), Values.end(), [](int32_t V) { return V != 0; })) EdgeTooWide(Values, What);
  return std::max<uint32_t>(N, 2);
}

// Fields of one record gathered most significant first and handed to the engine in as few writes
// as they fit (56 bits each).
struct TBitGroup {
  TBitsEngine& BE;
  uint64_t Value = 0;
  uint32_t Count = 0;
  // The low Bits bits of V (Bits up to 32).
  void Put(uint32_t V, uint32_t Bits) {
    if (Count + Bits > 56) Flush();
    Value = (Value << Bits) | (static_cast<uint64_t>(V) & ((1ull << Bits) - 1));
    Count += Bits;
  }
  void Flush() {
    if (Count > 0) BE.WriteBitsLong(Value, Count);
    Value = 0;
    Count = 0;
  }
};

[[noreturn]] void IndexTooWide(uint16_t Id, uint8_t Bits, const char* What) {
  throw EFormatError(std::string(What) + " index " + std::to_string(Id) + " does not fit the " + std::to_string(Bits) + "-bit index width");
}

// The state part of a style change (the non-edge flag, the five state flags, the move-to and the
// indices), handed field by field to Put(value, bits), each value holding no more than its bits:
// the record writer puts them into a bit group, the list writer into its run of edges.
template <class TPut> [[gnu::always_inline]] inline void PutStyleState(const TSWFStyleChangeRecord& S, TPut&& Put) {
  const bool Move = S.StateMoveTo || !(S.StateFillStyle0 || S.StateFillStyle1 || S.StateLineStyle || S.StateNewStyles);
  Put((S.StateNewStyles ? 16u : 0u) | (S.StateLineStyle ? 8u : 0u) | (S.StateFillStyle1 ? 4u : 0u) | (S.StateFillStyle0 ? 2u : 0u) |
          (Move ? 1u : 0u),
      6);
  if (Move) {
    const uint32_t N = GroupBits({S.X, S.Y}, 31);
    if (N == 0 && (S.X || S.Y))
      throw EFormatError("move-to (" + std::to_string(S.X) + ", " + std::to_string(S.Y) + ") needs more than 31 bits per delta");
    const uint64_t Mask = (1ull << N) - 1;
    Put(N, 5);
    Put(static_cast<uint64_t>(static_cast<uint32_t>(S.X)) & Mask, N);
    Put(static_cast<uint64_t>(static_cast<uint32_t>(S.Y)) & Mask, N);
  }
  auto Index = [&](uint16_t Id, uint8_t Bits, const char* What) {
    if (Bits < 16 && (Id >> Bits) != 0) IndexTooWide(Id, Bits, What);
    const uint32_t B = std::min<uint32_t>(Bits, 16);
    Put(static_cast<uint64_t>(Id) & ((1ull << B) - 1), B);
  };
  if (S.StateFillStyle0) Index(S.Fill0Id, S.FillBits, "fill style 0");
  if (S.StateFillStyle1) Index(S.Fill1Id, S.FillBits, "fill style 1");
  if (S.StateLineStyle) Index(S.LineId, S.LineBits, "line style");
}

void CheckIndexBits(uint8_t Bits, const char* What) {
  if (Bits > 15) throw EFormatError(std::string("32768 or more ") + What + " styles (or an index that high): the index width does not fit 4 bits");
}

// An XML coordinate in twips.
int32_t Coord(const TXMLNode& Node, const char* Name) {
  int64_t V = Node.GetInt(Name) * static_cast<int64_t>(XMLUnitFactor);
  if (V < INT32_MIN || V > INT32_MAX) throw EConvertError("attribute " + std::string(Name) + " of <" + Node.NodeName() + "> is out of range");
  return static_cast<int32_t>(V);
}

// The usual coordinate text, a plain decimal of up to 9 digits whose twips fit 32 bits, read here;
// false for anything else.
inline bool PlainCoord(const char* T, int32_t& Out) {
  int64_t U;
  if (!PlainDecimal(T, U, 9)) return false;
  const int64_t V = U * static_cast<int64_t>(XMLUnitFactor);
  if (V < INT32_MIN || V > INT32_MAX) return false;
  Out = static_cast<int32_t>(V);
  return true;
}

// The same for the attributes of an edge element (the handle's lookups read them in the order
// they were written at one comparison each).
int32_t FastCoord(const TXMLNode& Node, const char* Name) {
  int32_t V;
  if (const char* T = Node.AttributeText(Name); T && PlainCoord(T, V)) return V;
  return Coord(Node, Name); // anything else, and the errors, as the plain lookup has them
}

// An edge element as written: its first attributes exactly Names, in that order, each a plain
// coordinate. Read in one walk over the attributes; false (Out partly set) for anything else, which
// the lookups by name then read.
template <size_t N>
bool PlainEdge(const TXMLNode& E, const char* const (&Names)[N], int32_t* const (&Out)[N]) {
  int32_t V[N];
  if (!E.PlainInts(Names, V)) return false;
  for (size_t I = 0; I < N; ++I) {
    const int64_t T = static_cast<int64_t>(V[I]) * XMLUnitFactor;
    if (T < INT32_MIN || T > INT32_MAX) return false;
    *Out[I] = static_cast<int32_t>(T);
  }
  return true;
}

// A "MoveTo" element's attributes as written (each name once, plain numbers in range), read in one
// walk over them; false, changing nothing, for anything else, which the lookups by name then read.
bool PlainMoveTo(pugi::xml_node E, TSWFStyleChangeRecord& R) {
  enum { kLine, kFill0, kFill1, kX, kY };
  int32_t V[5];
  unsigned Seen = 0;
  for (pugi::xml_attribute A = E.first_attribute(); A; A = A.next_attribute()) {
    const char* N = A.name();
    const int K = NameIs(N, "X") ? kX : NameIs(N, "Y") ? kY : NameIs(N, "Fill0") ? kFill0 : NameIs(N, "Fill1") ? kFill1 : NameIs(N, "Line") ? kLine : -1;
    if (K < 0) continue;
    if (Seen & 1u << K) return false;
    Seen |= 1u << K;
    const char* T = A.value();
    if (K >= kX) {
      if (!PlainCoord(T, V[K])) return false;
      continue;
    }
    int64_t I;
    if (*T == '-' || !PlainDecimal(T, I, 5) || I > 0xFFFF) return false;
    V[K] = static_cast<int32_t>(I);
  }
  if (!(Seen & 1u << kX) != !(Seen & 1u << kY)) return false;
  if (Seen & 1u << kLine) R.SetLine(static_cast<uint16_t>(V[kLine]));
  if (Seen & 1u << kFill0) R.SetFill0(static_cast<uint16_t>(V[kFill0]));
  if (Seen & 1u << kFill1) R.SetFill1(static_cast<uint16_t>(V[kFill1]));
  if (Seen & 1u << kX) {
    R.X = V[kX];
    R.Y = V[kY];
    R.StateMoveTo = true;
  }
  return true;
}

uint16_t Index16(const TXMLNode& Node, const char* Name) {
  int64_t V = Node.GetInt(Name);
  if (V < 0 || V > 0xFFFF) throw EConvertError("attribute " + std::string(Name) + " of <" + Node.NodeName() + ">: " + std::to_string(V) + " is outside 0..65535");
  return static_cast<uint16_t>(V);
}

// Index widths for the records from Start up to and including the next record with new styles.
void IndexBitsFrom(const TSWFShapeRecordList& List, size_t Start, size_t FillCount, size_t LineCount, uint8_t& FillBits, uint8_t& LineBits) {
  size_t MaxF = FillCount, MaxL = LineCount;
  for (size_t I = Start; I < List.size(); ++I) {
    if (List[I]->RecordKind != srStyleChange) continue;
    auto* S = static_cast<const TSWFStyleChangeRecord*>(List[I].get());
    if (S->StateFillStyle0) MaxF = std::max<size_t>(MaxF, S->Fill0Id);
    if (S->StateFillStyle1) MaxF = std::max<size_t>(MaxF, S->Fill1Id);
    if (S->StateLineStyle) MaxL = std::max<size_t>(MaxL, S->LineId);
    if (S->StateNewStyles) break;
  }
  auto Bits = [](size_t V) { return static_cast<uint8_t>(std::bit_width(V)); };
  FillBits = Bits(MaxF);
  LineBits = Bits(MaxL);
}
} // namespace

// ---- records ----

void TSWFStraightEdgeRecord::Assign(const TSWFShapeRecord& Source) {
  if (auto* S = dynamic_cast<const TSWFStraightEdgeRecord*>(&Source)) X = S->X, Y = S->Y;
}

namespace {
// A straight edge's fields in order, as one value of the returned number of bits (at most 41):
// edge and straight flags (1, 1), N - 2 (4 bits), then the general-line flag and both deltas, or
// the vertical flag and the one delta.
[[gnu::always_inline]] inline uint32_t StraightEdgeBits(const TSWFStraightEdgeRecord& R, uint64_t& Value) {
  const int32_t X = R.X, Y = R.Y;
  const uint32_t N = EdgeBits({X, Y}, "straight edge");
  const uint64_t Mask = (1ull << N) - 1;
  const uint64_t Head = (3u << 4) | (N - 2);
  if (X != 0 && Y != 0) {
    Value = (((Head << 1) | 1) << (2 * N)) | ((static_cast<uint64_t>(static_cast<uint32_t>(X)) & Mask) << N) |
            (static_cast<uint64_t>(static_cast<uint32_t>(Y)) & Mask);
    return 7 + 2 * N;
  }
  const uint64_t Vertical = X == 0 ? 1 : 0;
  Value = (((Head << 2) | Vertical) << N) | (static_cast<uint64_t>(static_cast<uint32_t>(X == 0 ? Y : X)) & Mask);
  return 8 + N;
}

// A curved edge's fields in order (edge and curved flags (1, 0), N - 2 (4 bits), the control
// deltas, the anchor deltas) as two values: First of 6 + 2N bits, Second of 2N bits (N <= 17).
[[gnu::always_inline]] inline uint32_t CurvedEdgeBits(const TSWFCurvedEdgeRecord& R, uint64_t& First, uint64_t& Second) {
  const uint32_t N = EdgeBits({R.ControlX, R.ControlY, R.AnchorX, R.AnchorY}, "curved edge");
  const uint64_t Mask = (1ull << N) - 1;
  auto Field = [Mask](int32_t V) { return static_cast<uint64_t>(static_cast<uint32_t>(V)) & Mask; };
  const uint64_t Head = (2u << 4) | (N - 2);
  First = (Head << (2 * N)) | (Field(R.ControlX) << N) | Field(R.ControlY);
  Second = (Field(R.AnchorX) << N) | Field(R.AnchorY);
  return N;
}
} // namespace

void TSWFStraightEdgeRecord::WriteToStream(TBitsEngine& BE) {
  uint64_t V;
  const uint32_t Bits = StraightEdgeBits(*this, V);
  BE.WriteBitsLong(V, Bits);
}

TSWFFillStyleList& TSWFStyleChangeRecord::NewFillStyles() {
  if (!FNewFillStyles) FNewFillStyles = std::make_unique<TSWFFillStyleList>();
  StateNewStyles = true;
  return *FNewFillStyles;
}

TSWFLineStyleList& TSWFStyleChangeRecord::NewLineStyles() {
  if (!FNewLineStyles) FNewLineStyles = std::make_unique<TSWFLineStyleList>();
  StateNewStyles = true;
  return *FNewLineStyles;
}

void TSWFStyleChangeRecord::Assign(const TSWFShapeRecord& Source) {
  TSWFStraightEdgeRecord::Assign(Source);
  auto* S = dynamic_cast<const TSWFStyleChangeRecord*>(&Source);
  if (!S) return;
  FillBits = S->FillBits, LineBits = S->LineBits;
  Fill0Id = S->Fill0Id, Fill1Id = S->Fill1Id, LineId = S->LineId;
  StateFillStyle0 = S->StateFillStyle0, StateFillStyle1 = S->StateFillStyle1, StateLineStyle = S->StateLineStyle;
  StateMoveTo = S->StateMoveTo, StateNewStyles = S->StateNewStyles;
  HasAlpha = S->HasAlpha, LineStyles2 = S->LineStyles2;
  MinNewFillBits = S->MinNewFillBits, MinNewLineBits = S->MinNewLineBits;
  if (S->StateNewStyles) {
    if (S->FNewFillStyles)
      for (auto& F : *S->FNewFillStyles) NewFillStyles().push_back(CopyFillStyle(*F));
    if (S->FNewLineStyles)
      for (auto& L : *S->FNewLineStyles) NewLineStyles().push_back(CopyLineStyle(*L));
  }
}

void TSWFStyleChangeRecord::WriteToStream(TBitsEngine& BE) {
  TBitGroup G{BE};
  PutStyleState(*this, [&G](uint64_t V, uint32_t Bits) { G.Put(static_cast<uint32_t>(V), Bits); });
  G.Flush();
  if (StateNewStyles) {
    BE.FlushLastByte(true);
    TSWFFillStyleList NoFills;
    TSWFLineStyleList NoLines;
    WriteFillStyles(BE, FNewFillStyles ? *FNewFillStyles : NoFills, HasAlpha);
    WriteLineStyles(BE, FNewLineStyles ? *FNewLineStyles : NoLines, HasAlpha, LineStyles2);
    BE.FlushLastByte(true);
    FillBits = static_cast<uint8_t>(std::max<uint32_t>(GetBitsCount(static_cast<uint32_t>(NewFillCount())), MinNewFillBits));
    LineBits = static_cast<uint8_t>(std::max<uint32_t>(GetBitsCount(static_cast<uint32_t>(NewLineCount())), MinNewLineBits));
    CheckIndexBits(FillBits, "fill");
    CheckIndexBits(LineBits, "line");
    BE.WriteBits(static_cast<uint32_t>(FillBits), 4);
    BE.WriteBits(static_cast<uint32_t>(LineBits), 4);
  }
}

void TSWFCurvedEdgeRecord::Assign(const TSWFShapeRecord& Source) {
  if (auto* S = dynamic_cast<const TSWFCurvedEdgeRecord*>(&Source)) {
    AnchorX = S->AnchorX, AnchorY = S->AnchorY, ControlX = S->ControlX, ControlY = S->ControlY;
  }
}

void TSWFCurvedEdgeRecord::WriteToStream(TBitsEngine& BE) {
  uint64_t First, Second;
  const uint32_t N = CurvedEdgeBits(*this, First, Second);
  if (N <= 12) { // the usual widths: the whole record in one write (at most 54 bits)
    BE.WriteBitsLong((First << (2 * N)) | Second, 6 + 4 * N);
    return;
  }
  BE.WriteBitsLong(First, 6 + 2 * N);
  BE.WriteBitsLong(Second, 2 * N);
}

// ---- record lists ----

namespace {
// The records of the list being read, gathered here and moved to the list at once, so that its array
// is made once at its final size rather than grown record by record.
struct TRecordScratch {
  std::vector<std::unique_ptr<TSWFShapeRecord>> Items;
  void Reset() { Items.clear(); }
  void Trim() {
    Items.clear();
    TrimRoom(Items);
  }
};
} // namespace

void ReadShapeRecords(TBitsEngine& BE, TSWFShapeRecordList& Dest, uint8_t FillBits, uint8_t LineBits, const TSWFDefineShape* Owner) {
  TScratchUse<TRecordScratch> Use;
  auto& List = Use->Items;
  bool HasAlpha = Owner ? Owner->HasAlpha : true;
  bool Style2 = Owner && Owner->LineStyles2();
  // Fields are taken in as few reads as they fit: a pair of N-bit deltas is one read of 2N bits.
  auto Signed = [](uint32_t V, uint32_t N) { return static_cast<int32_t>(V << (32 - N)) >> (32 - N); };
  auto ReadPair = [&](int32_t& A, int32_t& B, uint32_t N) {
    if (N <= 16) {
      uint32_t V = BE.ReadBits(2 * N);
      A = Signed(V >> N, N);
      B = Signed(V & ((1u << N) - 1), N);
    } else {
      A = BE.ReadSBits(N);
      B = BE.ReadSBits(N);
    }
  };
  TMemoryStream* Mem = BE.Stream->AsMemoryStream();
  for (;;) {
    // Records read straight from the memory at a bit cursor, each from a window of the next 64 bits
    // (more than any straight edge, any style change without new styles of up to 64 bits, and a
    // curved edge of up to 14-bit deltas take). The engine is brought to the cursor when a record
    // needs it (new styles, the end record, wider curves) or the window would reach past the data.
    // The bits pending in the engine are those of the byte before its position.
    if (Mem && Mem->Remaining() >= 9 &&
        (BE.BitCount == 0 ||
         (Mem->Position() > 0 && BE.BitBuffer == (Mem->Memory()[Mem->Position() - 1] & ((1u << BE.BitCount) - 1))))) {
      const uint8_t* const Base = Mem->Memory();
      const uint64_t LastByte = static_cast<uint64_t>(Mem->Size()) - 9; // the last byte a window may start at
      uint64_t Bit = static_cast<uint64_t>(Mem->Position()) * 8 - BE.BitCount;
      while ((Bit >> 3) <= LastByte) {
        const uint8_t* Q = Base + (Bit >> 3);
        uint64_t W;
        std::memcpy(&W, Q, 8);
        const uint32_t Shift = static_cast<uint32_t>(Bit & 7);
        const uint64_t Win = (__builtin_bswap64(W) << Shift) | (static_cast<uint64_t>(Q[8]) >> (8 - Shift));
        uint32_t Used = 6;
        auto Take = [&](uint32_t Bits) -> uint32_t {
          if (Bits == 0) return 0;
          const uint32_t V = static_cast<uint32_t>((Win << Used) >> (64 - Bits));
          Used += Bits;
          return V;
        };
        if (Win >> 63) { // an edge
          const uint32_t N = static_cast<uint32_t>((Win >> 58) & 15) + 2;
          if ((Win >> 62) & 1) {
            auto R = std::make_unique<TSWFStraightEdgeRecord>();
            if (Take(1)) {
              R->X = Signed(Take(N), N);
              R->Y = Signed(Take(N), N);
            } else if (Take(1)) {
              R->Y = Signed(Take(N), N);
            } else {
              R->X = Signed(Take(N), N);
            }
            List.push_back(std::move(R));
          } else {
            if (N > 14) break;
            auto R = std::make_unique<TSWFCurvedEdgeRecord>();
            R->ControlX = Signed(Take(N), N);
            R->ControlY = Signed(Take(N), N);
            R->AnchorX = Signed(Take(N), N);
            R->AnchorY = Signed(Take(N), N);
            List.push_back(std::move(R));
          }
          Bit += Used;
          continue;
        }
        // A style change without new styles, when it lies inside the window.
        const uint32_t Flags = static_cast<uint32_t>(Win >> 58) & 31;
        if (Flags == 0 || (Flags & 16)) break;
        const uint32_t M = Flags & 1 ? static_cast<uint32_t>(Win >> 53) & 31 : 0;
        const uint32_t Need = 6 + (Flags & 1 ? 5 + 2 * M : 0) + (Flags & 2 ? FillBits : 0) + (Flags & 4 ? FillBits : 0) +
                              (Flags & 8 ? LineBits : 0);
        if (Need > 64) break;
        auto R = std::make_unique<TSWFStyleChangeRecord>();
        R->HasAlpha = HasAlpha;
        R->LineStyles2 = Style2;
        R->FillBits = FillBits;
        R->LineBits = LineBits;
        if (Flags & 1) {
          R->StateMoveTo = true;
          Used += 5;
          R->X = M ? Signed(Take(M), M) : 0;
          R->Y = M ? Signed(Take(M), M) : 0;
        }
        if (Flags & 2) R->SetFill0(static_cast<uint16_t>(Take(FillBits)));
        if (Flags & 4) R->SetFill1(static_cast<uint16_t>(Take(FillBits)));
        if (Flags & 8) R->SetLine(static_cast<uint16_t>(Take(LineBits)));
        List.push_back(std::move(R));
        Bit += Used;
      }
      // The engine at the cursor: whole bytes consumed, the rest of a started byte pending.
      const uint64_t Next = (Bit + 7) >> 3;
      const uint32_t Rest = static_cast<uint32_t>(Next * 8 - Bit);
      Mem->Seek(static_cast<int64_t>(Next), TSeekOrigin::soBeginning);
      BE.BitCount = static_cast<uint8_t>(Rest);
      BE.BitBuffer = Rest ? static_cast<uint8_t>(Base[Next - 1] & ((1u << Rest) - 1)) : 0;
    }
    // The first 6 bits: an edge flag, then either the straight flag and the width (N - 2, 4 bits)
    // or the five flags of a style change.
    uint32_t Head = BE.ReadBits(6);
    if (Head & 0x20) {
      uint32_t N = (Head & 15) + 2;
      if (Head & 0x10) {
        auto R = std::make_unique<TSWFStraightEdgeRecord>();
        if (BE.ReadBits(1)) {
          ReadPair(R->X, R->Y, N);
        } else if (BE.ReadBits(1)) {
          R->Y = BE.ReadSBits(N);
        } else {
          R->X = BE.ReadSBits(N);
        }
        List.push_back(std::move(R));
      } else {
        auto R = std::make_unique<TSWFCurvedEdgeRecord>();
        ReadPair(R->ControlX, R->ControlY, N);
        ReadPair(R->AnchorX, R->AnchorY, N);
        List.push_back(std::move(R));
      }
      continue;
    }
    uint32_t Flags = Head & 31;
    if (Flags == 0) {
      List.push_back(std::make_unique<TSWFEndShapeRecord>());
      break;
    }
    auto R = std::make_unique<TSWFStyleChangeRecord>();
    R->HasAlpha = HasAlpha;
    R->LineStyles2 = Style2;
    R->FillBits = FillBits; // the widths in force, for callers that look (the writers set them again)
    R->LineBits = LineBits;
    if (Flags & 1) {
      R->StateMoveTo = true;
      uint32_t N = BE.ReadBits(5);
      R->X = BE.ReadSBits(N);
      R->Y = BE.ReadSBits(N);
    }
    if (Flags & 2) R->SetFill0(static_cast<uint16_t>(BE.ReadBits(FillBits)));
    if (Flags & 4) R->SetFill1(static_cast<uint16_t>(BE.ReadBits(FillBits)));
    if (Flags & 8) R->SetLine(static_cast<uint16_t>(BE.ReadBits(LineBits)));
    if (Flags & 16) {
      BE.FlushLastByte(false);
      ReadFillStyles(BE, R->NewFillStyles(), HasAlpha);
      ReadLineStyles(BE, R->NewLineStyles(), HasAlpha, Style2);
      uint8_t B = BE.ReadByte();
      FillBits = B >> 4;
      LineBits = B & 15;
    }
    List.push_back(std::move(R));
  }
  BE.FlushLastByte(false);
  Dest.reserve(Dest.size() + List.size());
  Dest.insert(Dest.end(), std::make_move_iterator(List.begin()), std::make_move_iterator(List.end()));
}

void CopyShapeRecords(const TSWFShapeRecordList& Source, TSWFShapeRecordList& Dest) {
  if (Source.empty()) {
    Dest.clear();
    return;
  }
  for (auto& R : Source) {
    std::unique_ptr<TSWFShapeRecord> C;
    switch (R->RecordKind) {
    case srEnd: C = std::make_unique<TSWFEndShapeRecord>(); break;
    case srStyleChange: C = std::make_unique<TSWFStyleChangeRecord>(); break;
    case srStraightEdge: C = std::make_unique<TSWFStraightEdgeRecord>(); break;
    default: C = std::make_unique<TSWFCurvedEdgeRecord>(); break;
    }
    C->Assign(*R);
    Dest.push_back(std::move(C));
  }
}

void ShapeRecordIndexBits(const TSWFShapeRecordList& List, size_t FillCount, size_t LineCount, uint8_t& FillBits, uint8_t& LineBits) {
  IndexBitsFrom(List, 0, FillCount, LineCount, FillBits, LineBits);
}

namespace {
// The bits of a run of edge records, gathered in a register and stored a whole 64-bit word at a
// time: the engine's pending bits are taken over at the start and handed back by Finish.
struct TEdgeBits {
  TBitsEngine& BE;
  TMemoryStream* Mem;
  uint64_t Acc;   // the low Count bits are pending, most significant first
  uint32_t Count;
  explicit TEdgeBits(TBitsEngine& E) : BE(E), Mem(E.Stream->AsMemoryStream()), Acc(E.BitBuffer), Count(E.BitCount) {
    BE.BitBuffer = 0;
    BE.BitCount = 0;
  }
  // The low Bits bits of V (Bits up to 56, V holding no more).
  void Put(uint64_t V, uint32_t Bits) {
    if (Count + Bits > 64) Store();
    Acc = (Acc << Bits) | V;
    Count += Bits;
  }
  // Stores the whole bytes of the pending bits (fewer than 8 stay).
  void Store() {
    const uint32_t Bytes = Count / 8, Rest = Count % 8;
    if (Bytes == 0) return;
    const uint64_t Whole = Acc >> Rest;
    if (uint8_t* D = Mem ? Mem->AppendRoom(8) : nullptr) {
      const uint64_t Out = __builtin_bswap64(Whole << (64 - 8 * Bytes));
      std::memcpy(D, &Out, 8);
      Mem->CommitWrite(Bytes);
    } else if (Bytes == 8) {
      BE.WriteBitsLong(Whole >> 32, 32);
      BE.WriteBitsLong(Whole & 0xFFFFFFFFu, 32);
    } else {
      BE.WriteBitsLong(Whole, 8 * Bytes);
    }
    Acc &= (1ull << Rest) - 1;
    Count = Rest;
  }
  // Hands the pending bits back to the engine.
  void Finish() {
    Store();
    BE.BitBuffer = static_cast<uint8_t>(Acc);
    BE.BitCount = static_cast<uint8_t>(Count);
    Acc = 0;
    Count = 0;
  }
  void Resume() {
    Acc = BE.BitBuffer;
    Count = BE.BitCount;
    BE.BitBuffer = 0;
    BE.BitCount = 0;
  }
};
} // namespace

void WriteShapeRecords(TBitsEngine& BE, TSWFShapeRecordList& List, uint8_t FillBits, uint8_t LineBits, bool HasAlpha, bool LineStyles2) {
  // Edges, by far the most records, go through the gathered bits; any other record is written by
  // the engine, between the runs of edges.
  TEdgeBits Edges(BE);
  for (size_t I = 0; I < List.size(); ++I) {
    TSWFShapeRecord* R = List[I].get();
    if (R->RecordKind == srStraightEdge) {
      uint64_t V;
      const uint32_t Bits = StraightEdgeBits(*static_cast<TSWFStraightEdgeRecord*>(R), V);
      Edges.Put(V, Bits);
      continue;
    }
    if (R->RecordKind == srCurvedEdge) {
      uint64_t First, Second;
      const uint32_t N = CurvedEdgeBits(*static_cast<TSWFCurvedEdgeRecord*>(R), First, Second);
      if (N <= 12) {
        Edges.Put((First << (2 * N)) | Second, 6 + 4 * N);
      } else {
        Edges.Put(First, 6 + 2 * N);
        Edges.Put(Second, 2 * N);
      }
      continue;
    }
    if (R->RecordKind == srStyleChange && !static_cast<TSWFStyleChangeRecord*>(R)->StateNewStyles) {
      // Without new styles a style change is bits like an edge's: it joins the run.
      auto* S = static_cast<TSWFStyleChangeRecord*>(R);
      S->HasAlpha = HasAlpha;
      S->LineStyles2 = LineStyles2;
      S->FillBits = FillBits;
      S->LineBits = LineBits;
      PutStyleState(*S, [&Edges](uint64_t V, uint32_t Bits) { Edges.Put(V, Bits); });
      continue;
    }
    if (R->RecordKind == srEnd) { // six zero bits, and only as the last record
      if (I + 1 == List.size()) Edges.Put(0, 6);
      continue;
    }
    Edges.Finish();
    if (R->RecordKind != srStyleChange) {
      R->WriteToStream(BE);
    } else {
      auto* S = static_cast<TSWFStyleChangeRecord*>(R);
      S->HasAlpha = HasAlpha;
      S->LineStyles2 = LineStyles2;
      S->FillBits = FillBits;
      S->LineBits = LineBits;
      if (S->StateNewStyles) IndexBitsFrom(List, I + 1, 0, 0, S->MinNewFillBits, S->MinNewLineBits);
      S->WriteToStream(BE);
      if (S->StateNewStyles) FillBits = S->FillBits, LineBits = S->LineBits;
    }
    Edges.Resume();
  }
  if (List.empty() || List.back()->RecordKind != srEnd) Edges.Put(0, 6);
  Edges.Finish();
  BE.FlushLastByte(true);
}

namespace {
template <size_t N> void WholeMoveTo(TXMLWriter& W, uint32_t Parent, const TXMLWriter::TIntAttr* A) {
  TXMLWriter::TIntAttr B[N];
  std::copy(A, A + N, B);
  W.AddIntElement(Parent, "MoveTo", B);
}
// A style change record without new styles as one whole element with its N attributes.
void WholeMoveTo(TXMLWriter& W, uint32_t Parent, const TXMLWriter::TIntAttr* A, size_t N) {
  switch (N) {
  case 0: return W.AddEmptyChild(Parent, "MoveTo");
  case 1: return WholeMoveTo<1>(W, Parent, A);
  case 2: return WholeMoveTo<2>(W, Parent, A);
  case 3: return WholeMoveTo<3>(W, Parent, A);
  case 4: return WholeMoveTo<4>(W, Parent, A);
  default: return WholeMoveTo<5>(W, Parent, A);
  }
}
} // namespace

// Flattened: the writer's element primitives inline with the attribute names' lengths known.
[[gnu::flatten]] void WriteEdgesToXML(TXMLNode& Node, TSWFShapeRecordList& List, bool HasAlpha) {
  TXMLWriter* W = Node.Writer(); // a stream takes the edges as whole elements
  for (auto& R : List) {
    switch (R->RecordKind) {
    case srEnd:
      if (W) W->AddEmptyChild(Node.WriterId(), "End");
      else Node.AddChild("End");
      break;
    case srStraightEdge: {
      auto* E = static_cast<TSWFStraightEdgeRecord*>(R.get());
      if (W) {
        const TXMLWriter::TIntAttr A[] = {{"X", ToXMLUnit(E->X)}, {"Y", ToXMLUnit(E->Y)}};
        W->AddIntElement(Node.WriterId(), "Line", A);
        break;
      }
      TXMLNode C = Node.AddChild("Line");
      C.AddInt("X", ToXMLUnit(E->X));
      C.AddInt("Y", ToXMLUnit(E->Y));
      break;
    }
    case srCurvedEdge: {
      auto* E = static_cast<TSWFCurvedEdgeRecord*>(R.get());
      if (W) {
        const TXMLWriter::TIntAttr A[] = {
            {"ControlX", ToXMLUnit(E->ControlX)}, {"ControlY", ToXMLUnit(E->ControlY)}, {"AnchorX", ToXMLUnit(E->AnchorX)}, {"AnchorY", ToXMLUnit(E->AnchorY)}};
        W->AddIntElement(Node.WriterId(), "Curve", A);
        break;
      }
      TXMLNode C = Node.AddChild("Curve");
      C.AddInt("ControlX", ToXMLUnit(E->ControlX));
      C.AddInt("ControlY", ToXMLUnit(E->ControlY));
      C.AddInt("AnchorX", ToXMLUnit(E->AnchorX));
      C.AddInt("AnchorY", ToXMLUnit(E->AnchorY));
      break;
    }
    default: {
      auto* S = static_cast<TSWFStyleChangeRecord*>(R.get());
      if (W && !S->StateNewStyles) { // without new styles: an empty element, written whole
        TXMLWriter::TIntAttr A[5];
        size_t N = 0;
        if (S->StateLineStyle) A[N++] = {"Line", S->LineId};
        if (S->StateFillStyle0) A[N++] = {"Fill0", S->Fill0Id};
        if (S->StateFillStyle1) A[N++] = {"Fill1", S->Fill1Id};
        if (S->StateMoveTo) A[N++] = {"X", ToXMLUnit(S->X)}, A[N++] = {"Y", ToXMLUnit(S->Y)};
        WholeMoveTo(*W, Node.WriterId(), A, N);
        break;
      }
      TXMLNode C = Node.AddChild("MoveTo"); // a new element: each attribute is new
      if (S->StateLineStyle) C.AddInt("Line", S->LineId);
      if (S->StateFillStyle0) C.AddInt("Fill0", S->Fill0Id);
      if (S->StateFillStyle1) C.AddInt("Fill1", S->Fill1Id);
      if (S->StateMoveTo) {
        C.AddInt("X", ToXMLUnit(S->X));
        C.AddInt("Y", ToXMLUnit(S->Y));
      }
      if (S->StateNewStyles) {
        if (S->NewLineCount()) {
          TXMLNode L = C.AddChild("NewLineStyles");
          WriteLineStylesToXML(L, *S->FindNewLineStyles());
        }
        // Empty new style lists still reset the styles: an empty element keeps that.
        if (S->NewFillCount() || !S->NewLineCount()) {
          TXMLNode F = C.AddChild("NewFillStyles");
          if (S->NewFillCount()) WriteFillStylesToXML(F, *S->FindNewFillStyles(), HasAlpha);
        }
      }
      break;
    }
    }
  }
}

void ReadEdgesFromXML(const TXMLNode& Node, TSWFShapeRecordList& List, bool HasAlpha) {
  bool LastEnd = false;
  enum { kOther, kLine, kCurve, kEnd, kMoveTo };
  for (const TXMLNode& C : Node.Elements()) {
    const char* const Name = C.Raw().name();
    LastEnd = false;
    // The names as written compared exactly first (the edges are most of the records), then in any case.
    int Kind = NameIs(Name, "Line") ? kLine : NameIs(Name, "Curve") ? kCurve : NameIs(Name, "MoveTo") ? kMoveTo : NameIs(Name, "End") ? kEnd : kOther;
    if (Kind == kOther) {
      const std::string_view N = Name;
      Kind = SameText(N, "Line") ? kLine : SameText(N, "Curve") ? kCurve : SameText(N, "End") ? kEnd : SameText(N, "MoveTo") ? kMoveTo : kOther;
    }
    if (Kind == kLine) {
      static constexpr const char* Names[] = {"X", "Y"};
      auto R = std::make_unique<TSWFStraightEdgeRecord>();
      if (!PlainEdge(C, Names, {&R->X, &R->Y})) {
        R->X = FastCoord(C, "X");
        R->Y = FastCoord(C, "Y");
      }
      List.push_back(std::move(R));
    } else if (Kind == kCurve) {
      static constexpr const char* Names[] = {"ControlX", "ControlY", "AnchorX", "AnchorY"};
      auto R = std::make_unique<TSWFCurvedEdgeRecord>();
      if (!PlainEdge(C, Names, {&R->ControlX, &R->ControlY, &R->AnchorX, &R->AnchorY})) {
        R->ControlX = FastCoord(C, "ControlX");
        R->ControlY = FastCoord(C, "ControlY");
        R->AnchorX = FastCoord(C, "AnchorX");
        R->AnchorY = FastCoord(C, "AnchorY");
      }
      List.push_back(std::move(R));
    } else if (Kind == kEnd) {
      List.push_back(std::make_unique<TSWFEndShapeRecord>());
      LastEnd = true;
    } else if (Kind == kMoveTo) {
      auto R = std::make_unique<TSWFStyleChangeRecord>();
      R->HasAlpha = HasAlpha;
      if (!PlainMoveTo(C.Raw(), *R)) {
        if (C.HasAttribute("Line")) R->SetLine(Index16(C, "Line"));
        if (C.HasAttribute("Fill0")) R->SetFill0(Index16(C, "Fill0"));
        if (C.HasAttribute("Fill1")) R->SetFill1(Index16(C, "Fill1"));
        if (C.HasAttribute("X")) {
          R->X = Coord(C, "X");
          R->Y = Coord(C, "Y");
          R->StateMoveTo = true;
        }
      }
      if (TXMLNode L = C.FindChild("NewLineStyles")) ReadLineStylesFromXML(L, R->NewLineStyles(), HasAlpha);
      if (TXMLNode F = C.FindChild("NewFillStyles")) ReadFillStylesFromXML(F, R->NewFillStyles(), HasAlpha);
      List.push_back(std::move(R));
    } else {
      throw EConvertError("<" + std::string(Name) + "> in <" + Node.NodeName() + "> is not a shape record (End, MoveTo, Line or Curve)");
    }
  }
  if (!LastEnd) List.push_back(std::make_unique<TSWFEndShapeRecord>());
}

// ---- shape tags ----

void RethrowInTag(const std::exception& E, const TSWFObject& Tag, uint16_t Id) {
  throw EFormatError(GetTagName(Tag.TagID) + " " + std::to_string(Id) + ": " + E.what());
}

void TSWFDefineShape::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  auto* S = dynamic_cast<const TSWFDefineShape*>(&Source);
  if (!S) return;
  // HasAlpha stays as the constructor set it: it follows the tag code, and a DefineShape3 written
  // with RGB colours could not be read back.
  ShapeId = S->ShapeId;
  ShapeBounds.Assign(S->ShapeBounds);
  CopyShapeRecords(S->Edges, Edges);
  for (auto& L : S->LineStyles) LineStyles.push_back(CopyLineStyle(*L));
  for (auto& F : S->FillStyles) FillStyles.push_back(CopyFillStyle(*F));
  TrailingData = S->TrailingData;
}

void TSWFDefineShape::ReadFromStream(TBitsEngine& BE) {
  int64_t Start = BE.Stream->Position();
  try {
    ShapeId = BE.ReadWord();
    ShapeBounds.SetRect(BE.ReadRect());
    ReadAfterBounds(BE);
    ReadFillStyles(BE, FillStyles, HasAlpha);
    ReadLineStyles(BE, LineStyles, HasAlpha, LineStyles2());
    uint8_t B = BE.ReadByte();
    ReadShapeRecords(BE, Edges, B >> 4, B & 15, this);
  } catch (const EFormatError& E) {
    RethrowInTag(E, *this, ShapeId);
  }
  int64_t End = Start + BodySize, Here = BE.Stream->Position();
  if (Here < End) {
    TrailingData.resize(static_cast<size_t>(End - Here));
    BE.ReadBytes(TrailingData.data(), TrailingData.size());
  }
  BE.Stream->SetPosition(End);
}

void TSWFDefineShape::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(ShapeId);
  BE.WriteRect(ShapeBounds.GetRectRec());
  WriteAfterBounds(BE);
  WriteFillStyles(BE, FillStyles, HasAlpha);
  WriteLineStyles(BE, LineStyles, HasAlpha, LineStyles2());
  uint8_t FillBits, LineBits;
  ShapeRecordIndexBits(Edges, FillStyles.size(), LineStyles.size(), FillBits, LineBits);
  CheckIndexBits(FillBits, "fill");
  CheckIndexBits(LineBits, "line");
  BE.WriteBits(static_cast<uint32_t>(FillBits), 4);
  BE.WriteBits(static_cast<uint32_t>(LineBits), 4);
  WriteShapeRecords(BE, Edges, FillBits, LineBits, HasAlpha, LineStyles2());
  if (!TrailingData.empty()) BE.WriteBytes(TrailingData.data(), TrailingData.size());
}

void TSWFDefineShape::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  ShapeId = Index16(Node, "ID");
  ShapeBounds.SetRect(ReadRectAttributes(Node));
  if (TXMLNode F = Node.FindChild("FillStyles")) ReadFillStylesFromXML(F, FillStyles, HasAlpha);
  if (TXMLNode L = Node.FindChild("LineStyles")) ReadLineStylesFromXML(L, LineStyles, HasAlpha);
  if (TXMLNode E = Node.FindChild("Edges")) ReadEdgesFromXML(E, Edges, HasAlpha);
  if (Node.HasAttribute("TrailingData")) TrailingData = HexTextToBin(Node.GetString("TrailingData"));
}

void TSWFDefineShape::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  Node.SetInt("ID", ShapeId);
  WriteRectAttributes(Node, ShapeBounds.GetRect());
  if (!TrailingData.empty()) Node.SetString("TrailingData", BinToHexText(TrailingData));
  WriteXMLAfterBounds(Node);
  if (!FillStyles.empty()) {
    TXMLNode F = Node.AddChild("FillStyles");
    WriteFillStylesToXML(F, FillStyles, HasAlpha);
  }
  if (!LineStyles.empty()) {
    TXMLNode L = Node.AddChild("LineStyles");
    WriteLineStylesToXML(L, LineStyles);
  }
  if (!Edges.empty()) {
    TXMLNode E = Node.AddChild("Edges");
    WriteEdgesToXML(E, Edges, HasAlpha);
  }
}

void TSWFDefineShape4::Assign(const TBasedSWFObject& Source) {
  TSWFDefineShape::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFDefineShape4*>(&Source)) {
    EdgeBounds.Assign(S->EdgeBounds);
    UsesNonScalingStrokes = S->UsesNonScalingStrokes;
    UsesScalingStrokes = S->UsesScalingStrokes;
    ReservedFlags = S->ReservedFlags;
  }
}

void TSWFDefineShape4::ReadAfterBounds(TBitsEngine& BE) {
  EdgeBounds.SetRect(BE.ReadRect());
  uint8_t B = BE.ReadByte();
  UsesNonScalingStrokes = B & 2;
  UsesScalingStrokes = B & 1;
  ReservedFlags = B & 0xFC;
}

void TSWFDefineShape4::WriteAfterBounds(TBitsEngine& BE) {
  BE.WriteRect(EdgeBounds.GetRectRec());
  UsesNonScalingStrokes = UsesScalingStrokes = false;
  for (auto& L : LineStyles) {
    auto* L2 = dynamic_cast<TSWFLineStyle2*>(L.get());
    if (L2 && (L2->NoHScaleFlag || L2->NoVScaleFlag)) UsesNonScalingStrokes = true;
    else UsesScalingStrokes = true;
  }
  BE.WriteByte(static_cast<uint8_t>((ReservedFlags & 0xFC) | (UsesNonScalingStrokes ? 2 : 0) | (UsesScalingStrokes ? 1 : 0)));
}

void TSWFDefineShape4::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  TSWFDefineShape::ReadFromXML(Node, Settings);
  UsesNonScalingStrokes = Node.GetBool("UsesNonScalingStrokes");
  UsesScalingStrokes = Node.GetBool("UsesScalingStrokes");
  if (Node.HasAttribute("EdgeXMax")) EdgeBounds.SetRect(ReadRectAttributes(Node, "Edge"));
  ReservedFlags = static_cast<uint8_t>(Node.GetInt("ReservedFlags", 0) & 0xFC);
}

void TSWFDefineShape4::WriteXMLAfterBounds(TXMLNode& Node) {
  Node.SetBool("UsesNonScalingStrokes", UsesNonScalingStrokes);
  Node.SetBool("UsesScalingStrokes", UsesScalingStrokes);
  WriteRectAttributes(Node, EdgeBounds.GetRect(), "Edge");
  if (ReservedFlags) Node.SetInt("ReservedFlags", ReservedFlags);
}

} // namespace quire
