/*
 * Holds a movie as its fixed header fields plus a body memory stream that starts at the first tag,
 * and moves that body between the binary file, a list of tag entries and XML. LoadFromStream
 * checks the signature, reads the header and fills the body, inflating a compressed one in a
 * single pass or chunk by chunk. ScanBody then splits the body into entries: raw positions, or
 * parsed objects, with sprite sub-entries. RebuildBody writes the entries back into a new body,
 * which SaveToStream writes out as it stands, so edited entries reach the file only after
 * RebuildBody. The XML load and save map each entry to an element and set the process-wide
 * XMLUnitFactor from this stream's unit.
 */
#include "swf/reader/StreamReader.h"

#include <cmath>
#include <cstring>
#include <iostream>

#include "platform/Text.h"
#include "platform/XmlWriter.h"
#include "swf/core/XmlHelpers.h"
#include "swf/tags/ByteCodeTag.h"

namespace quire {

// ---- TBasedSWFStream ----

TBasedSWFStream::TBasedSWFStream() { SetUsePixels(false); }

// SetUsePixels runs first because the edges are scaled by FUnitFactor. FrameRect is always kept in
// twips, so Right = 550 in pixels is stored as 11000.
TBasedSWFStream::TBasedSWFStream(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, float Rate, bool AUsePixels) {
  SetUsePixels(AUsePixels);
  FrameRect = {Left * FUnitFactor, Top * FUnitFactor, Right * FUnitFactor, Bottom * FUnitFactor};
  SetFrameRate(Rate);
}

TBasedSWFStream::~TBasedSWFStream() {
  if (FOwnsBody) delete FBody;
}

// The body is created lazily as an empty stream that this object owns.
TMemoryStream& TBasedSWFStream::GetBody() {
  if (!FBody) {
    FBody = new TMemoryStream();
    FOwnsBody = true;
  }
  return *FBody;
}

// The stream is only borrowed: the caller keeps ownership. A previously owned body is deleted
// unless it is the same pointer being set again.
void TBasedSWFStream::SetBody(TMemoryStream* Stream) {
  if (FOwnsBody && FBody != Stream) delete FBody;
  FBody = Stream;
  FOwnsBody = false;
}

// SetBody always clears FOwnsBody, so ownership is restored after the call. A null stream leaves
// nothing owned.
void TBasedSWFStream::SetOwnedBody(std::unique_ptr<TMemoryStream> Stream) {
  SetBody(Stream.release());
  FOwnsBody = FBody != nullptr;
}

// Converts back to the current unit with truncating division, so 11010 twips in pixel mode gives
// 550.
TRect TBasedSWFStream::GetFrameRect() const {
  int32_t F = FUnitFactor;
  return {FrameRect.Left / F, FrameRect.Top / F, FrameRect.Right / F, FrameRect.Bottom / F};
}

// Only the factor changes. FrameRect stays in twips, so switching units never alters the stored
// rectangle.
void TBasedSWFStream::SetUsePixels(bool Value) {
  FUnitFactor = Value ? 20 : 1;
  FUsePixels = Value;
}

// A compressed movie keeps its version at 6 or more. Turning compression off leaves the version as
// it is.
void TBasedSWFStream::SetCompressed(bool Value) {
  FCompressed = Value;
  if (Value && FVersion < 6) FVersion = 6;
  Changed();
}

// The same floor applies here: version 5 on a compressed movie becomes 6.
void TBasedSWFStream::SetVersion(uint8_t Value) {
  FVersion = (FCompressed && Value < 6) ? 6 : Value;
  Changed();
}

// The rate is stored as the value SingleToFixed8 gives; SaveToXML turns it back with
// Fixed8ToSingle.
void TBasedSWFStream::SetFrameRate(float Rate) {
  FrameRate = SingleToFixed8(Rate);
  Changed();
}

// ---- TSWFTagInfo ----

TSWFTagInfo::TSWFTagInfo(uint16_t ATagID, bool CreateObject) : TagID(ATagID) {
  // Code 39, the sprite, always gets a sub-entry list, which Scan and LoadFromXML fill.
  if (CreateObject) TagObject = CreateSWFObject(ATagID).release();
  if (ATagID == 39) SubTags = std::make_unique<std::vector<std::unique_ptr<TSWFTagInfo>>>();
}

// Sprite sub-entries made by LoadFromXML share the sprite's object with OwnsObject false, so only
// the sprite entry deletes it.
TSWFTagInfo::~TSWFTagInfo() {
  if (OwnsObject) delete TagObject;
}

// Replaces any owned object and takes ownership of the new one.
void TSWFTagInfo::SetObject(std::unique_ptr<TSWFObject> Obj) {
  if (OwnsObject) delete TagObject;
  TagObject = Obj.release();
  OwnsObject = true;
}

// The tag codes that MoveDefinitions lifts out of later frames.
bool IsMediaDefinition(uint16_t Code) {
  switch (Code) {
  case 6: case 8: case 10: case 14: case 20: case 21: case 35: case 36: case 48: case 75: return true;
  default: return false;
  }
}

// ---- TSWFStreamReader ----

TSWFStreamReader::TSWFStreamReader(const std::string& FileName) {
  if (!FileName.empty()) LoadFromFile(FileName);
}

TSWFStreamReader::~TSWFStreamReader() { Tags.clear(); }

// Four bytes are required even though only three are compared. For 'C' this also sets FCompressed.
// A failed check leaves HeaderValid false, and LoadFromStream then returns without reading
// anything.
bool TSWFStreamReader::CheckSignature(TStream& Stream) {
  bool R = false;
  if (Stream.Size() >= 4) {
    Stream.SetPosition(0);
    char S[3] = {0, 0, 0};
    Stream.Read(S, 3);
    R = (S[0] == 'F' || S[0] == 'C') && S[1] == 'W' && S[2] == 'S';
    if (R) FCompressed = S[0] == 'C';
  }
  HeaderValid = R;
  return R;
}

// Mode 0 reads everything, mode 1 the fixed 8-byte part, mode 2 only the frame rectangle, rate and
// count. The return value is the number of bytes consumed.
int TSWFStreamReader::ReadMovieHeader(TStream& Stream, int Mode) {
  int64_t Start = Stream.Position();
  if (Mode == 0 || Mode == 1) {
    uint8_t H[8] = {};
    Stream.Read(H, 8);
    std::memcpy(Signature, H, 3);
    FVersion = H[3];
    // The length is little-endian; the top byte is widened to uint32_t so that shifting it by 24
    // cannot overflow int.
    FileLength = H[4] | (H[5] << 8) | (H[6] << 16) | (static_cast<uint32_t>(H[7]) << 24);
  }
  if (Mode == 0 || Mode == 2) {
    TBitsEngine BE(Stream);
    FrameRect = BE.ReadRect();
    FrameRate = BE.ReadWord();
    FrameCount = BE.ReadWord();
  }
  return static_cast<int>(Stream.Position() - Start);
}

void TSWFStreamReader::LoadFromFile(const std::string& FileName) {
  // The whole file in one read; a compressed body is then inflated from those bytes in place.
  TMemoryStream F;
  F.LoadFromFile(FileName);
  LoadFromStream(F);
}

// The frame rectangle, rate and count at the front of an inflated body of Size bytes; returns the
// bytes they take.
int64_t TSWFStreamReader::ReadFrameHeader(const uint8_t* Data, int64_t Size) {
  TMemoryStream H;
  H.SetPointer(Data, Size);
  ReadMovieHeader(H, 2);
  return std::min(H.Position(), Size); // a header cut short takes what there is
}

// The usual case of a compressed body: all its bytes in memory, the header's length believable
// for them. One whole-buffer inflate straight into the body, then the frame header taken off its
// front. False, with nothing kept, for everything else (the streaming inflater then takes over and
// keeps what inflates before a fault).
bool TSWFStreamReader::InflateWhole(TStream& Stream, uint64_t Want) {
  // Beyond this ratio a length is more likely forged than real: no allocation up front for it.
  constexpr uint64_t MaxWholeRatio = 64;
  // Needs a memory stream with input left and a length at most 64 times the compressed bytes
  // remaining. For example, 1000 compressed bytes allow up to 64000 inflated; 100000 falls through
  // to the streaming path.
  TMemoryStream* M = Stream.AsMemoryStream();
  if (!M || M->Remaining() <= 0 || Want == 0 || Want > static_cast<uint64_t>(M->Remaining()) * MaxWholeRatio) return false;
  TMemoryStream& B = GetBody();
  uint8_t* Out = B.ReserveWrite(static_cast<int64_t>(Want));
  size_t Used = 0;
  if (!ZDecompressExact(M->Memory() + M->Position(), static_cast<size_t>(M->Remaining()), Out, Want, Used)) return false;
  // The frame header is parsed from at most FrameHeaderMax bytes of the inflated output.
  const int64_t HeadLen = ReadFrameHeader(Out, static_cast<int64_t>(std::min<uint64_t>(Want, FrameHeaderMax)));
  // Shifts the tags to the front so the body begins at the first tag. With Want 1000 and HeadLen
  // 21, 979 bytes are committed.
  std::memmove(Out, Out + HeadLen, Want - static_cast<uint64_t>(HeadLen));
  B.CommitWrite(static_cast<int64_t>(Want) - HeadLen);
  // Advances the input past exactly the compressed bytes the inflate used.
  M->Seek(static_cast<int64_t>(Used), TSeekOrigin::soCurrent);
  return true;
}

void TSWFStreamReader::LoadFromStream(TStream& Stream) {
  if (!CheckSignature(Stream)) return;
  Stream.SetPosition(0);
  if (FCompressed) {
    ReadMovieHeader(Stream, 1);
    // FileLength counts the 8-byte plain header, so Want is the inflated size of everything after
    // it, frame header included.
    if (FileLength < 8) throw EFormatError("Compressed movie: file length " + std::to_string(FileLength) + " is below the 8-byte header");
    uint64_t Want = static_cast<uint64_t>(FileLength) - 8;
    if (Want > MaxInflatedSize)
      throw EFormatError("Compressed movie claims " + std::to_string(FileLength) + " bytes uncompressed, more than the limit of " +
                         std::to_string(MaxInflatedSize) + " bytes");
    if (InflateWhole(Stream, Want)) return;
    TZDecompressionStream Z(Stream);
    // The frame header first (a RECT is at most 17 bytes, then rate and count), then the rest
    // straight into the body, growing with the data that actually arrives: a forged length never
    // allocates up front.
    uint8_t Head[FrameHeaderMax] = {};
    // Reads no more than Want, so a tiny movie is not over-read; a negative read count is treated
    // as nothing read.
    int64_t HeadLen = Z.Read(Head, static_cast<int64_t>(std::min<uint64_t>(sizeof Head, Want)));
    if (HeadLen < 0) HeadLen = 0;
    const int64_t Used = ReadFrameHeader(Head, HeadLen);
    TMemoryStream& B = GetBody();
    // Bytes read past the frame header are already the start of the tag data.
    if (HeadLen > Used) B.WriteBuffer(Head + Used, HeadLen - Used);
    uint64_t Got = static_cast<uint64_t>(HeadLen);
    while (Got < Want) {
      // Chunks are at least 64 KiB or the body's current size, capped at what is still owed. A
      // 200000-byte body with 1000000 owed reads 200000 next, so growth roughly doubles.
      int64_t Chunk = static_cast<int64_t>(std::min<uint64_t>(Want - Got, std::max<int64_t>(1 << 16, B.Size())));
      int64_t N = Z.Read(B.ReserveWrite(Chunk), Chunk);
      if (N <= 0) break;
      B.CommitWrite(N);
      Got += static_cast<uint64_t>(N);
    }
    // Whatever inflated before the shortfall stays in the body when this throws.
    if (Got < Want)
      throw EReadError("Compressed movie: inflated " + std::to_string(Got + 8) + " bytes, but the header says " + std::to_string(FileLength));
  } else {
    ReadMovieHeader(Stream, 0);
    int64_t Rest = Stream.Size() - Stream.Position();
    if (Rest > 0) {
      TMemoryStream& B = GetBody();
      // Commits only the count actually read, so a short read leaves no unwritten space in the
      // body.
      B.CommitWrite(Stream.Read(B.ReserveWrite(Rest), Rest));
    }
  }
}

TSWFTagInfo& TSWFStreamReader::GetTagInfo(uint16_t Index) {
  if (Index >= Tags.size()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return *Tags[Index];
}

// Code 1 entries are counted as frame markers, and the index of the Frame-th one is returned. With
// codes [9,1,26,1,0], Frame 2 gives 3. Frame 0 gives 0, and a frame past the last marker gives the
// last index.
int TSWFStreamReader::FrameIndex(uint16_t Frame) {
  if (Frame == 0 || Tags.empty()) return 0;
  int Seen = 0;
  for (size_t I = 0; I < Tags.size(); ++I)
    if (Tags[I]->TagID == 1 && ++Seen == Frame) return static_cast<int>(I);
  return static_cast<int>(Tags.size()) - 1;
}

// Uses I + 1 so the last item reports 100. For example, I = 0 of 3 gives 33.
static int RoundPercent(size_t I, size_t Count) {
  return static_cast<int>(std::nearbyint(static_cast<double>(I + 1) / static_cast<double>(Count) * 100.0));
}

// Parsed entries are re-serialised by their objects, and raw entries are copied from the old body
// at their recorded positions. The trailing bytes go last.
void TSWFStreamReader::RebuildBody() {
  auto NewBody = std::make_unique<TMemoryStream>();
  TBitsEngine BE(*NewBody);
  // The old body is read until SetOwnedBody replaces it, which deletes it only if it was owned.
  TMemoryStream& Old = GetBody();
  NewBody->Reserve(Old.Size() + 64); // tags written back usually take what they took
  for (size_t I = 0; I < Tags.size(); ++I) {
    if (OnProgressNotify) OnProgressNotify(*this, RoundPercent(I, Tags.size()), 1);
    TSWFTagInfo& E = *Tags[I];
    if (E.TagObject) {
      E.TagObject->WriteToStream(BE);
    } else {
      int64_t Len = E.FullLength();
      if (E.Position < 0 || E.Position + Len > Old.Size())
        throw EFormatError("Tag " + std::to_string(I) + " (code " + std::to_string(E.TagID) + ") lies outside the body");
      NewBody->WriteBuffer(Old.Memory() + E.Position, Len);
    }
  }
  if (!Trailing.empty()) NewBody->WriteBuffer(Trailing.data(), static_cast<int64_t>(Trailing.size()));
  SetOwnedBody(std::move(NewBody));
}

// Clamps ToFrame to at most FromFrame. A LastFrame of -1 means through FrameCount, and 0 or a
// value below FromFrame means FromFrame alone.
void TSWFStreamReader::MoveDefinitions(int32_t ToFrame, int32_t FromFrame, int32_t LastFrame) {
  if (FromFrame < ToFrame) ToFrame = FromFrame;
  if (LastFrame == -1) LastFrame = FrameCount;
  else if (LastFrame == 0 || LastFrame < FromFrame) LastFrame = FromFrame;
  if (Tags.empty()) return;
  int Target = FrameIndex(static_cast<uint16_t>(ToFrame));
  // Target is the first entry after ToFrame's marker. If the entry found is not a marker, as with
  // ToFrame 0 and a leading definition, Target stays on it.
  if (Tags[static_cast<size_t>(Target)]->TagID == 1) ++Target;
  int First = FromFrame == ToFrame ? Target + 1 : FrameIndex(static_cast<uint16_t>(FromFrame)) + 1;
  int Last = FrameIndex(static_cast<uint16_t>(LastFrame + 1));
  // Last stops before the marker that closes LastFrame.
  if (Tags[static_cast<size_t>(Last)]->TagID == 1) --Last;
  if (Last <= First) return;
  int Moved = 0;
  for (int I = First; I <= Last && I < static_cast<int>(Tags.size()); ++I) {
    if (!IsMediaDefinition(Tags[static_cast<size_t>(I)]->TagID)) continue;
    std::unique_ptr<TSWFTagInfo> E = std::move(Tags[static_cast<size_t>(I)]);
    // Each insert lands at or before I, so the erase and the insert together leave the next
    // unvisited entry at I + 1. The moved definitions keep their order.
    Tags.erase(Tags.begin() + I);
    Tags.insert(Tags.begin() + Target + Moved, std::move(E));
    ++Moved;
  }
}

namespace {
// Carries the body base pointer, the scan options, the movie version and the reader used for
// progress callbacks.
struct TScanner {
  const uint8_t* Base; // the whole body
  const TScanOptions& Opt;
  uint8_t Version;
  TSWFStreamReader& Reader;

  // Before reading, the object gets the header form, the movie version and the action-parsing
  // option; it then parses exactly Len bytes through a stream set over the body at BodyPos.
  std::unique_ptr<TSWFObject> ReadObject(uint16_t Code, int64_t BodyPos, uint32_t Len, bool Long) {
    std::unique_ptr<TSWFObject> T = CreateSWFObject(Code);
    T->SetStoredHeader(Long);
    T->SetSWFVersion(Version);
    T->SetParseActions(Opt.ParseActions);
    TMemoryStream View;
    View.SetPointer(Base + BodyPos, Len);
    TBitsEngine BE(View);
    T->BodySize = Len;
    T->ReadFromStream(BE);
    return T;
  }

  // Scans the tag sequence in [Start, End); entries go to List; stops after an End tag.
  // Returns where it stopped.
  int64_t Scan(int64_t Start, int64_t End, TSWFTagInfoList& List, bool Nested) {
    int64_t Pos = Start;
    size_t Total = static_cast<size_t>(End - Start);
    int LastPercent = -1;
    while (Pos < End) {
      if (End - Pos < 2) throw EFormatError("Truncated tag header at body offset " + std::to_string(Pos));
      // The little-endian header word keeps the code in its upper 10 bits and the length in its
      // low 6, where 0x3F means a 32-bit length follows. W = 0x0040 gives code 1 with length 0.
      uint16_t W = static_cast<uint16_t>(Base[Pos] | (Base[Pos + 1] << 8));
      uint16_t Code = W >> 6;
      uint32_t Len = W & 0x3F;
      bool Long = Len == 0x3F;
      int64_t BodyPos = Pos + 2;
      if (Long) {
        if (End - BodyPos < 4) throw EFormatError("Truncated long tag header (code " + std::to_string(Code) + ") at body offset " + std::to_string(Pos));
        Len = Base[BodyPos] | (Base[BodyPos + 1] << 8) | (Base[BodyPos + 2] << 16) | (static_cast<uint32_t>(Base[BodyPos + 3]) << 24);
        BodyPos += 4;
      }
      // The length is checked in 64 bits before any byte of the body is used.
      if (static_cast<uint64_t>(Len) > static_cast<uint64_t>(End - BodyPos))
        throw EFormatError("Tag " + GetTagName(Code) + " (code " + std::to_string(Code) + ") at body offset " + std::to_string(Pos) +
                           " claims " + std::to_string(Len) + " bytes, but only " + std::to_string(End - BodyPos) + " remain");
      auto E = std::make_unique<TSWFTagInfo>(Code, false);
      // Position marks the start of the tag header, not of its body.
      E->Position = static_cast<int32_t>(Pos);
      E->BodyLength = static_cast<int32_t>(Len);
      E->LongHeader = Long;
      // Nested tags start after the sprite's first four bytes. The nested scan builds no objects
      // and reports no progress. Only EFormatError is absorbed here; any other exception leaves
      // Scan.
      if (Code == 39 && Len >= 4) {
        try {
          Scan(BodyPos + 4, BodyPos + Len, *E->SubTags, true);
        } catch (const EFormatError&) {
          // Nested tags that do not parse: the sprite keeps the entries read so far.
        }
      }
      // Objects are built only for top-level entries. When KeepRawOnError lets a failure pass,
      // this call sets no object on the entry.
      if (Opt.CreateObjects && !Nested) {
        try {
          E->SetObject(ReadObject(Code, BodyPos, Len, Long));
        } catch (const std::exception& X) {
          if (!Opt.KeepRawOnError) {
            // Wrapping the failure as EFormatError lets a non-strict ScanBody turn it into a
            // warning instead of an exception.
            throw EFormatError("Tag " + std::to_string(List.size()) + " (" + GetTagName(Code) + ", code " + std::to_string(Code) +
                               ") at body offset " + std::to_string(Pos) + ": " + X.what());
          }
          if (Opt.OnTagError) Opt.OnTagError(List.size(), Code, X.what());
        }
      }
      List.push_back(std::move(E));
      Pos = BodyPos + Len;
      // Progress is measured in bytes scanned and reported only when the whole percentage changes.
      if (!Nested && Reader.OnProgressNotify && Total > 0) {
        int P = static_cast<int>(static_cast<uint64_t>(Pos - Start) * 100 / Total);
        if (P != LastPercent) Reader.OnProgressNotify(Reader, P, 2), LastPercent = P;
      }
      // Code 0 ends the scan; ScanBody keeps whatever follows it as Trailing.
      if (Code == 0) break;
    }
    return Pos;
  }
};
} // namespace

// In non-strict mode a format error keeps the entries read so far; the failing tag is not among
// them. The scan then stops at the end of the last complete entry.
void TSWFStreamReader::ScanBody(const TScanOptions& Options) {
  Tags.clear();
  Trailing.clear();
  ScanWarning.clear();
  TMemoryStream& B = GetBody();
  TScanner S{B.Memory(), Options, FVersion, *this};
  int64_t Stop = 0;
  try {
    Stop = S.Scan(0, B.Size(), Tags, false);
  } catch (const EFormatError& E) {
    if (Options.Strict) throw;
    ScanWarning = E.what();
    Stop = Tags.empty() ? 0 : Tags.back()->Position + Tags.back()->FullLength();
  }
  // The bytes from Stop to the end of the body are kept, so RebuildBody and SaveToXML can write
  // them back.
  if (Stop < B.Size()) Trailing.assign(B.Memory() + Stop, B.Memory() + B.Size());
}

void TSWFStreamReader::SaveToStream(TStream& Stream) {
  TMemoryStream Rest;
  TBitsEngine BE(Rest);
  BE.WriteRect(FrameRect);
  BE.WriteWord(FrameRate);
  BE.WriteWord(FrameCount);
  TMemoryStream& Body = GetBody();
  // For a compressed movie this is the inflated length, which matches the Want = FileLength - 8
  // used when loading.
  uint64_t Len = 8 + static_cast<uint64_t>(Rest.Size()) + static_cast<uint64_t>(Body.Size());
  if (Len > 0xFFFFFFFFull) throw EFormatError("Movie too large for the 32-bit file length");
  FileLength = static_cast<uint32_t>(Len);
  uint8_t H[8] = {static_cast<uint8_t>(FCompressed ? 'C' : 'F'), 'W', 'S', FVersion, static_cast<uint8_t>(FileLength),
                  static_cast<uint8_t>(FileLength >> 8), static_cast<uint8_t>(FileLength >> 16), static_cast<uint8_t>(FileLength >> 24)};
  std::memcpy(Signature, H, 3);
  Stream.WriteBuffer(H, 8);
  if (FCompressed) {
    // The frame header and the body are compressed as one stream after the 8-byte plain header.
    ZCompress({{Rest.Memory(), static_cast<size_t>(Rest.Size())}, {Body.Memory(), static_cast<size_t>(Body.Size())}}, Stream,
              CompressionLevel);
  } else {
    Stream.WriteBuffer(Rest.Memory(), Rest.Size());
    Stream.WriteBuffer(Body.Memory(), Body.Size());
  }
}

void TSWFStreamReader::SaveToFile(const std::string& FileName) {
  // The file is written only after SaveToStream succeeds, so a failure leaves any existing file
  // untouched.
  TMemoryStream M;
  SaveToStream(M);
  M.SaveToFile(FileName);
}

// The element that carries bytes found after the End tag, so that the XML form loses nothing.
static const char* const TrailingElement = "TrailingData";
// Index 0 means twips and index 1 means pixels, matching the unit factor of 1 or 20.
static const std::vector<std::string> CoordNames = {"Twips", "Pix"};

// Returns false when there is no SWF child, or when any element failed; failed elements are
// reported and skipped.
bool TSWFStreamReader::LoadFromXML(const TXMLNode& ParentNode, bool ReadHeader) {
  TXMLNode Movie = ParentNode.FindChild("SWF");
  if (!Movie) return false;
  bool Result = true;
  int Coord = NameToIndex(Movie.GetString("SystemCoord", ""), CoordNames);
  SetUsePixels(Coord != 0);
  // Sets the process-wide factor before any element is read, so every coordinate read below uses
  // this movie's unit.
  XMLUnitFactor = FUnitFactor;
  if (ReadHeader) {
    FrameRect = ReadRectAttributes(Movie);
    SetFrameRate(static_cast<float>(Movie.GetFloat("FPS")));
    // SetVersion runs before SetCompressed, which may raise the version to 6; KeepVersion then
    // restores the stored value.
    SetVersion(static_cast<uint8_t>(Movie.GetInt("Version")));
    SetCompressed(Movie.GetBool("Compressed", false));
    // A compressed movie stored with a version below 6 says so, so that its version survives.
    if (Movie.GetBool("KeepVersion", false)) FVersion = static_cast<uint8_t>(Movie.GetInt("Version"));
    // A header load restarts the list and the frame count. Without one, elements are appended and
    // frames are added to the existing count.
    FrameCount = 0;
    Tags.clear();
  }
  // A failing element: the message names its index and XML (and why); the load goes on.
  auto Report = [&](size_t I, const TXMLNode& Child, const char* Why) {
    Result = false;
    std::string Msg = "Error reading node: " + std::to_string(I) + "\r " + Child.XML() + "\n  (" + Why + ")";
    if (OnError) OnError(Msg);
    else std::cerr << Msg << "\n";
  };
  std::vector<TXMLNode> Children = Movie.ChildElements();
  for (size_t I = 0; I < Children.size(); ++I) {
    const TXMLNode& Child = Children[I];
    if (OnProgressNotify) OnProgressNotify(*this, RoundPercent(I, Children.size()), 4);
    const char* Name = Child.Raw().name();
    if (std::strcmp(Name, TrailingElement) == 0) {
      // Bytes that followed the End tag of the binary movie.
      try {
        std::string Scratch;
        Trailing = HexTextToBin(Child.TextView(Scratch));
      } catch (const std::exception& X) {
        Report(I, Child, X.what());
      }
      continue;
    }
    int Code = GetTagID(Name);
    // Elements whose names match no tag are skipped without a report.
    if (Code < 0) continue;
    try {
      auto E = std::make_unique<TSWFTagInfo>(static_cast<uint16_t>(Code), false);
      // The frame is counted before its object is read, so it is still counted if reading the
      // object fails.
      if (Code == 1) ++FrameCount;
      E->SetObject(ReadTagElement(Child, XMLSettings, FVersion));
      if (Code == 39) {
        // Sub-entries name the nested tags' codes and refer to the sprite's object without owning it.
        TXMLNode Nested = Child;
        for (const TXMLNode& N : Nested.Elements()) {
          int C = GetTagID(N.Raw().name());
          if (C < 0) continue;
          auto Sub = std::make_unique<TSWFTagInfo>(static_cast<uint16_t>(C), false);
          Sub->TagObject = E->TagObject;
          Sub->OwnsObject = false;
          E->SubTags->push_back(std::move(Sub));
        }
      }
      Tags.push_back(std::move(E));
    } catch (const std::exception& X) {
      Report(I, Child, X.what());
    }
  }
  return Result;
}

void TSWFStreamReader::SaveToXML(TXMLNode& ParentNode) {
  // Set before any element is written, so every coordinate goes out in this movie's unit.
  XMLUnitFactor = FUnitFactor;
  TXMLNode Movie = ParentNode.AddChild("SWF");
  Movie.SetString("SystemCoord", CoordNames[FUsePixels ? 1 : 0]);
  WriteRectAttributes(Movie, FrameRect);
  Movie.SetSingle("FPS", Fixed8ToSingle(FrameRate));
  Movie.SetInt("Version", FVersion);
  Movie.SetBool("Compressed", FCompressed);
  if (FCompressed && FVersion < 6) Movie.SetBool("KeepVersion", true);
  TMemoryStream& Body = GetBody();
  for (size_t I = 0; I < Tags.size(); ++I) {
    if (OnProgressNotify) OnProgressNotify(*this, RoundPercent(I, Tags.size()), 3);
    TSWFTagInfo& E = *Tags[I];
    std::unique_ptr<TSWFObject> Temp;
    TSWFObject* T = E.TagObject;
    if (!T) {
      // A raw entry goes out as a raw tag: its bytes, unchanged.
      auto Raw = std::make_unique<TSWFByteCodeTag>();
      Raw->RawTagID = E.TagID;
      Raw->SetStoredHeader(E.LongHeader);
      // The body begins after a 2- or 6-byte header: Position 100 with a long header gives 106. If
      // the range runs past the body, Data stays empty.
      int64_t BodyPos = E.Position + (E.LongHeader ? 6 : 2);
      if (BodyPos + E.BodyLength <= Body.Size()) Raw->Data.assign(Body.Memory() + BodyPos, Body.Memory() + BodyPos + E.BodyLength);
      Temp = std::move(Raw);
      T = Temp.get();
    }
    TXMLWriter* W = Movie.Writer();
    // Without a streaming writer, or with a strict one, the element is written directly and errors
    // propagate.
    if (!W || W->Strict) {
      WriteTagElement(Movie, *T, XMLSettings);
      continue;
    }
    // The mark and the saved FileCounter let a failed element be undone and rewritten, with the
    // same data-file names.
    W->SetMark();
    const uint16_t Counter = XMLSettings.FileCounter;
    try {
      WriteTagElement(Movie, *T, XMLSettings);
    } catch (const EXMLOrderError&) {
      // Written again through a DOM (data files get the same names) and copied into the stream.
      W->RollbackToMark();
      XMLSettings.FileCounter = Counter;
      TXMLDocument Doc;
      TXMLNode Root = Doc.DocumentNode();
      W->CopyElement(Movie.WriterId(), WriteTagElement(Root, *T, XMLSettings).Raw());
    }
  }
  // Written last, after every tag, so that LoadFromXML restores Trailing.
  if (!Trailing.empty()) Movie.AddChild(TrailingElement).SetHexText(Trailing.data(), Trailing.size());
}

// Uses a streaming writer, so SaveToXML can take its rollback path for elements written out of
// order.
std::string TSWFStreamReader::SaveToXMLText(bool Indent) {
  TXMLWriter W(Indent);
  TXMLNode Doc = W.DocumentNode();
  SaveToXML(Doc);
  return W.Finish();
}

void TSWFStreamReader::SaveToXMLFile(const std::string& FileName, bool Indent) {
  TXMLWriter W(Indent);
  TXMLNode Doc = W.DocumentNode();
  SaveToXML(Doc);
  W.FinishToFile(FileName);
}

} // namespace quire
