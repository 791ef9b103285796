// A movie as header plus body, its tag index, and the operations on that index.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Streams.h"
#include "platform/Xml.h"
#include "swf/core/BitsEngine.h"
#include "swf/core/Records.h"
#include "swf/tags/SWFObject.h"

namespace quire {

// Progress of long operations: sender, percentage, stage (1 rebuilding the body, 4 loading from
// XML; 2 scanning a body and 3 writing XML are this toolkit's own).
class TBasedSWFStream;
using TProgressEvent = std::function<void(TBasedSWFStream& Sender, int Percent, int Stage)>;

// Where a failing XML element is reported (a message box in the player, standard error in the
// command line). Receives the formatted message.
using TErrorSink = std::function<void(const std::string& Message)>;

class TBasedSWFStream {
public:
  TBasedSWFStream();
  TBasedSWFStream(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, float Rate, bool AUsePixels);
  virtual ~TBasedSWFStream();
  TBasedSWFStream(const TBasedSWFStream&) = delete;
  TBasedSWFStream& operator=(const TBasedSWFStream&) = delete;

  virtual void Changed() {}
  virtual int FrameIndex(uint16_t Frame) = 0;
  virtual void RebuildBody() = 0;
  virtual void MoveDefinitions(int32_t ToFrame, int32_t FromFrame, int32_t LastFrame) = 0;
  virtual bool LoadFromXML(const TXMLNode& ParentNode, bool ReadHeader) = 0;

  TMemoryStream& GetBody();
  // Installs Stream as the body without taking ownership.
  void SetBody(TMemoryStream* Stream);
  // Installs Stream as the body, owned.
  void SetOwnedBody(std::unique_ptr<TMemoryStream> Stream);
  bool HasBody() const { return FBody != nullptr; }
  bool OwnsBody() const { return FOwnsBody; }

  TRect GetFrameRect() const;
  void SetUsePixels(bool Value);
  void SetCompressed(bool Value);
  void SetVersion(uint8_t Value);
  void SetFrameRate(float Rate);

  bool Compressed() const { return FCompressed; }
  uint8_t UnitFactor() const { return FUnitFactor; }
  bool UsePixels() const { return FUsePixels; }
  uint8_t Version() const { return FVersion; }

  TProgressEvent OnProgressNotify;
  TXMLReadWriteSettings XMLSettings;
  char Signature[3] = {0, 0, 0};
  uint32_t FileLength = 0;
  TRect FrameRect;       // twips
  uint16_t FrameRate = 0; // 8.8
  uint16_t FrameCount = 0;
  // Deflate level (0-9) a compressed movie is written with. Over the corpus, 5 writes files
  // 0.1% larger than 6 in four fifths of its time, and smaller than zlib's own level 9 wrote.
  int CompressionLevel = 5;

protected:
  TMemoryStream* FBody = nullptr;
  bool FOwnsBody = false;
  bool FCompressed = false;
  uint8_t FUnitFactor = 1;
  bool FUsePixels = false;
  uint8_t FVersion = 5;
};

// One entry of the tag index: a tag object, or a raw tag in the body (Position, BodyLength,
// LongHeader). Sprite entries (code 39) list their nested tags in SubTags.
class TSWFTagInfo {
public:
  TSWFTagInfo(uint16_t ATagID, bool CreateObject);
  ~TSWFTagInfo();
  TSWFTagInfo(const TSWFTagInfo&) = delete;
  TSWFTagInfo& operator=(const TSWFTagInfo&) = delete;

  int32_t BodyLength = 0;
  bool LongHeader = false;
  int32_t Position = 0;
  std::unique_ptr<std::vector<std::unique_ptr<TSWFTagInfo>>> SubTags;
  bool OwnsObject = true;
  TSWFObject* TagObject = nullptr;
  uint16_t TagID = 0;

  int32_t FullLength() const { return BodyLength + 2 + (LongHeader ? 4 : 0); }
  // Takes ownership of Obj as the entry's tag object.
  void SetObject(std::unique_ptr<TSWFObject> Obj);
};

using TSWFTagInfoList = std::vector<std::unique_ptr<TSWFTagInfo>>;

// Options of the binary body scanner.
struct TScanOptions {
  bool CreateObjects = false; // read each tag into its object through the factory
  bool ParseActions = false;  // passed to tags that carry actions
  // A tag header or length that runs past the end of the body: raise EFormatError (true), or
  // stop there and keep the rest of the body as trailing bytes with a warning (false).
  bool Strict = true;
  // When an object fails to read: keep the entry raw (true), or raise (false).
  bool KeepRawOnError = true;
  // Receives each tag that failed to read (entry index, code, message) when KeepRawOnError.
  std::function<void(size_t Index, uint16_t Code, const std::string& Message)> OnTagError;
};

class TSWFStreamReader : public TBasedSWFStream {
public:
  explicit TSWFStreamReader(const std::string& FileName = "");
  // A new movie of the given frame (in the caller's unit) and rate.
  TSWFStreamReader(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, float Rate, bool AUsePixels)
      : TBasedSWFStream(Left, Top, Right, Bottom, Rate, AUsePixels) {}
  ~TSWFStreamReader() override;

  bool HeaderValid = false;
  TSWFTagInfoList Tags;

  // Largest inflated size a compressed movie may claim before the load refuses it; a setting
  // that callers raise for huge movies. The body grows as data arrives, never up front.
  static constexpr uint64_t DefaultMaxInflatedSize = 512ull << 20;
  uint64_t MaxInflatedSize = DefaultMaxInflatedSize;

  bool CheckSignature(TStream& Stream);
  int ReadMovieHeader(TStream& Stream, int Mode);
  void LoadFromFile(const std::string& FileName);
  void LoadFromStream(TStream& Stream);
  TSWFTagInfo& GetTagInfo(uint16_t Index);

  int FrameIndex(uint16_t Frame) override;
  void RebuildBody() override;
  void MoveDefinitions(int32_t ToFrame, int32_t FromFrame, int32_t LastFrame) override;
  bool LoadFromXML(const TXMLNode& ParentNode, bool ReadHeader) override;

  // Fills the tag index from the body: one raw entry per tag (code, Position, BodyLength,
  // LongHeader; SubTags for sprites), and with CreateObjects each tag read into its object.
  // Each tag is read inside the window of its own body; the next starts at that body's end.
  // The scan stops after the top-level End tag; what follows it is kept in Trailing. A sprite
  // whose nested tags do not parse keeps the ones that do (its own bytes are untouched).
  void ScanBody(const TScanOptions& Options = {});

  // Writes the whole movie: the 8-byte header (FileLength recomputed), frame rectangle, rate,
  // count and body, deflated when Compressed.
  void SaveToStream(TStream& Stream);
  void SaveToFile(const std::string& FileName);
  // Writes the movie as XML: the "SWF" element with the header and one child per tag. ParentNode
  // may be a DOM node or a streamed one (TXMLWriter); on a stream, a tag whose XML code does not
  // write in document order is written through a DOM of its own instead, unless the writer is
  // Strict (then EXMLOrderError passes on).
  void SaveToXML(TXMLNode& ParentNode);
  // The movie as XML text or file, streamed (no document is built): the same text as SaveToXML
  // into a TXMLDocument saved with the same Indent.
  std::string SaveToXMLText(bool Indent = true);
  void SaveToXMLFile(const std::string& FileName, bool Indent = true);

  // Bytes after the top-level End tag (or after a damaged tag, in a lenient scan), kept so that
  // rebuilding the body loses nothing. Filled by ScanBody, appended by RebuildBody.
  std::vector<uint8_t> Trailing;
  // Why a lenient scan stopped early; empty when it read the whole body.
  std::string ScanWarning;

  // Where LoadFromXML reports a failing element; standard error when unset.
  TErrorSink OnError;

private:
  // A frame header is at most 21 bytes: a rectangle of up to 17, then rate and count.
  static constexpr int64_t FrameHeaderMax = 21;
  int64_t ReadFrameHeader(const uint8_t* Data, int64_t Size);
  bool InflateWhole(TStream& Stream, uint64_t Want);
};

// Whether a tag code is a media definition that MoveDefinitions gathers.
bool IsMediaDefinition(uint16_t Code);

} // namespace quire
