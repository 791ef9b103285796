// The movie as the runtime sees it: the character dictionary built from the definition tags and
// the timelines (the root and every sprite) as frames of display-list commands, actions and labels.
// A TMovie is immutable once loaded; TPlayer (Player.h) runs it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "swf/tags/Filters.h"
#include "swf/tags/SWFObject.h"

namespace quire {

// A block of action byte code inside the movie (a DoAction or DoInitAction body, a clip-action
// record's actions, a button condition's actions). Data points into the movie's body, which the
// TMovie keeps alive.
struct TActionBlock {
  uint16_t TagCode = 0;     // 12 DoAction, 59 DoInitAction, 26/70 clip actions, 7/34 button actions
  uint16_t SpriteID = 0;    // DoInitAction: the sprite it initialises
  uint32_t Events = 0;      // clip actions: the record's event flags; button actions: the conditions
  uint8_t KeyCode = 0;      // clip actions with KeyPress, button conditions with a key
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};

// What a PlaceObject, PlaceObject2 or PlaceObject3 asks for.
struct TPlaceCommand {
  uint16_t Depth = 0;
  bool Move = false; // modify the object at Depth (PlaceObject2/3); otherwise place a new one
  bool HasCharacter = false, HasMatrix = false, HasColorTransform = false, HasRatio = false, HasName = false,
       HasClipDepth = false, HasBlendMode = false, HasFilters = false, HasVisible = false, HasCacheAsBitmap = false;
  uint16_t CharacterID = 0;
  TMatrix2D Matrix;
  TColorXf ColorTransform;
  uint16_t Ratio = 0;
  std::string Name;
  uint16_t ClipDepth = 0;
  uint8_t BlendMode = 0;
  bool Visible = true;
  bool CacheAsBitmap = false;
  bool HasBackground = false;
  TSWFRGBARec Background; // PlaceObject3's opaque background
  std::shared_ptr<const TSWFFilterList> Filters;
  std::vector<TActionBlock> ClipActions; // one per clip-action record
  uint32_t ClipEvents = 0;               // the union of the records' events
};

struct TFrameCommand {
  enum TKind : uint8_t { fcPlace, fcRemove } Kind = fcPlace;
  TPlaceCommand Place; // Remove uses Place.Depth only
};

struct TFrameDef {
  std::vector<TFrameCommand> Commands;  // display-list changes, in tag order
  std::vector<TActionBlock> Actions;    // DoAction tags, in tag order
  std::vector<TActionBlock> InitActions; // DoInitAction tags (run once, before the frame's actions)
  std::vector<std::string> Labels;
  std::optional<TSWFRGBRec> Background; // SetBackgroundColor
};

struct TTimelineDef {
  uint16_t ID = 0; // 0 for the root
  std::vector<TFrameDef> Frames;
  size_t FrameCount() const { return Frames.size(); }
  // The index of the frame labelled Label (labels compare ignoring ASCII case, as AVM1 does), or -1.
  int FindLabel(const std::string& Label) const;
};

// One state record of a button.
struct TButtonRecord {
  uint8_t States = 0; // bit 0 up, 1 over, 2 down, 3 hit
  uint16_t CharacterID = 0;
  uint16_t Depth = 0;
  TMatrix2D Matrix;
  TColorXf ColorTransform;
  uint8_t BlendMode = 0;
  std::shared_ptr<const TSWFFilterList> Filters;
};

// Button condition bits (BUTTONCONDACTION, low byte first: IdleToOverUp is 0x1 ... OverDownToIdle 0x100).
enum : uint16_t {
  bcIdleToOverUp = 0x1, bcOverUpToIdle = 0x2, bcOverUpToOverDown = 0x4, bcOverDownToOverUp = 0x8,
  bcOverDownToOutDown = 0x10, bcOutDownToOverDown = 0x20, bcOutDownToIdle = 0x40, bcIdleToOverDown = 0x80,
  bcOverDownToIdle = 0x100,
};

struct TButtonDef {
  bool TrackAsMenu = false;
  std::vector<TButtonRecord> Records;
  std::vector<TActionBlock> Actions; // Events holds the condition bits; DefineButton's list has bcOverDownToOverUp
};

enum class TCharacterKind : uint8_t { Shape, Morph, Bitmap, Sprite, Button, Font, Text, EditText, Video, Other };

// An embedded video stream (DefineVideoStream) and its frames (VideoFrame tags, wherever they are).
struct TVideoDef {
  uint16_t Width = 0, Height = 0; // pixels
  uint8_t Codec = 0;              // 2 Sorenson H.263, 3 screen video, 4 VP6, 5 VP6 with alpha, ...
  uint8_t Deblocking = 0;
  bool Smoothing = false;
  std::map<uint16_t, std::pair<const uint8_t*, size_t>> Frames; // frame number -> its data
};

struct TCharacter {
  uint16_t ID = 0;
  uint16_t TagCode = 0;
  TCharacterKind Kind = TCharacterKind::Other;
  // The body of the definition tag, inside the movie's body.
  const uint8_t* Body = nullptr;
  size_t BodySize = 0;
  // Shapes and morph shapes: the tag read into its object (TSWFDefineShape, TSWFDefineMorphShape).
  std::unique_ptr<TSWFObject> Tag;
  std::unique_ptr<TTimelineDef> Timeline; // sprites
  std::unique_ptr<TButtonDef> Button;     // buttons
  std::unique_ptr<TVideoDef> Video;       // video streams
  // Shapes, morph shapes (start), texts and edit texts: the bounds (twips) from the tag.
  TSWFRectRec Bounds;
};

class TMovie {
public:
  TMovie() = default;
  TMovie(const TMovie&) = delete;
  TMovie& operator=(const TMovie&) = delete;

  // Loads an FWS/CWS movie. Raises EFormatError/EReadError for a file that is not a movie; damage
  // inside tags is tolerated where possible (a tag that does not read is left out and counted).
  void LoadFromFile(const std::string& FileName);
  void LoadFromBytes(std::vector<uint8_t> File);

  uint8_t Version = 0;
  TSWFRectRec FrameRect; // twips
  float FrameRate = 12;
  TSWFRGBRec Background{255, 255, 255}; // the first SetBackgroundColor, white without one
  bool HasAS3 = false;                  // DoABC tags (72, 82): ActionScript 3, which this runtime does not run
  TTimelineDef Root;
  std::vector<uint8_t> JPEGTables; // the JPEGTables tag's body
  std::map<std::string, uint16_t> Exports; // ExportAssets: name -> character id
  // DefineSound bodies by sound id (sounds are not display characters; script attaches them by export name).
  std::map<uint16_t, std::pair<const uint8_t*, size_t>> Sounds;
  uint16_t MaxRecursionDepth = 256;        // ScriptLimits
  // Tags that could not be read (code and message), for diagnostics.
  std::vector<std::pair<uint16_t, std::string>> TagErrors;

  const TCharacter* Find(uint16_t ID) const;
  size_t CharacterCount() const { return FDictionary.size(); }
  int StageWidth() const { return (FrameRect.Xmax - FrameRect.Xmin) / 20; }
  int StageHeight() const { return (FrameRect.Ymax - FrameRect.Ymin) / 20; }

private:
  void ReadTimeline(const uint8_t* Data, size_t Size, TTimelineDef& Timeline, int Level);
  void Define(uint16_t Code, const uint8_t* Body, size_t Size, int Level);
  void AddVideoFrame(const uint8_t* Body, size_t Size);
  std::vector<uint8_t> FBody; // the inflated body: every pointer above points into it
  std::map<uint16_t, TCharacter> FDictionary;
};

// Readers of single display-list tags from their bodies (exposed for tests).
TPlaceCommand ReadPlaceObject(uint16_t Code, const uint8_t* Body, size_t Size, uint8_t Version);
std::unique_ptr<TButtonDef> ReadButton(uint16_t Code, const uint8_t* Body, size_t Size);

} // namespace quire
