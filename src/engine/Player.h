// The movie runtime: display lists, one per timeline (the root and every sprite instance, each with
// its own frame counter), frame advance, the timeline control calls that ActionScript makes, and the
// hook through which an action interpreter runs frame actions, clip events and button actions.
//
// Frame indices are 0-based throughout (frame 1 of the authoring tool is index 0).
//
// One tick (TPlayer::Advance): every playing timeline moves to its next frame, the most recently
// made clip first and the root last, each clip's enterFrame event just before its own step; a timeline past its last frame loops to frame 0, which is a backward jump. A frame's
// actions are queued before the first frames (and load events) of the children it places. All display-list changes of the tick are made first; the
// actions they call for (DoInitAction, DoAction, clip events) are queued and handed to the host in
// order afterwards. Whatever the host does while running them (Stop, GotoFrame, ...) takes effect at
// once and may queue more actions, which run in the same tick.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Drawing.h"
#include "engine/Movie.h"

namespace quire {

class TPlayer;
class TTimeline;

// Clip event bits (the clip-action event set of PlaceObject2/3).
enum : uint32_t {
  ceKeyUp = 0x1, ceKeyDown = 0x2, ceMouseUp = 0x4, ceMouseDown = 0x8, ceMouseMove = 0x10, ceUnload = 0x20,
  ceEnterFrame = 0x40, ceLoad = 0x80, ceDragOver = 0x100, ceRollOut = 0x200, ceRollOver = 0x400,
  ceReleaseOutside = 0x800, ceRelease = 0x1000, cePress = 0x2000, ceInitialize = 0x4000, ceData = 0x8000,
  ceConstruct = 0x10000, ceKeyPress = 0x20000, ceDragOut = 0x40000,
};

// An object on a display list: an instance of a character at a depth.
class TDisplayObject {
public:
  int Depth = 0;
  const TCharacter* Character = nullptr; // never null for objects on a list
  TMatrix2D Matrix;                      // twips, relative to the parent
  TColorXf ColorTransform;
  uint16_t Ratio = 0;    // morph shapes: 0 start .. 65535 end
  uint16_t ClipDepth = 0; // non-zero: a mask over the depths above it up to ClipDepth
  std::string Name;
  bool Visible = true;
  uint8_t BlendMode = 0; // 0 and 1 normal
  bool CacheAsBitmap = false;
  bool HasBackground = false;
  TSWFRGBARec Background; // the opaque background that fills the object's bounds when it has one
  std::shared_ptr<const TSWFFilterList> Filters;
  // Set by scripts (scrollRect): the part of the object shown, in twips of its own space; that
  // part's top left is drawn at the object's origin and the rest is cut away.
  bool HasScrollRect = false;
  double ScrollX = 0, ScrollY = 0, ScrollW = 0, ScrollH = 0;
  // Set by scripts (setMask): the object whose shape limits this one. An object that masks
  // another is not drawn itself.
  std::weak_ptr<TDisplayObject> MaskObject;
  bool IsMask = false;
  std::vector<TActionBlock> ClipActions;
  uint32_t ClipEvents = 0;

  // Frame of the parent timeline that placed it; -1 for objects made by script, which the
  // timeline's rewinds leave alone.
  int PlacedFrame = -1;
  // Set by the action interpreter when a script changes the matrix or colour: later timeline
  // moves no longer apply to it.
  bool ScriptTransformed = false;
  TTimeline* Parent = nullptr; // the timeline whose list holds it
  // Sprites: the instance's own timeline. Buttons: the children of the current state.
  std::unique_ptr<TTimeline> Timeline;
  // Buttons: 0 up, 1 over, 2 down.
  uint8_t ButtonState = 0;
  // The tick in which it was made: a new sprite does not advance in the tick that placed it.
  uint64_t BornTick = 0;
  // Creation order: clips step newest first.
  uint64_t Serial = 0;

  bool IsSprite() const { return Character && Character->Kind == TCharacterKind::Sprite; }
  bool IsButton() const { return Character && Character->Kind == TCharacterKind::Button; }
  // The matrix from this object's space to the stage (twips).
  TMatrix2D WorldMatrix() const;
};

using TDisplayObjectRef = std::shared_ptr<TDisplayObject>;

// A timeline with its display list: the root movie, a sprite instance, or (with no definition)
// the children of a button state.
class TTimeline {
public:
  TTimeline(TPlayer& APlayer, const TTimelineDef* ADef, TDisplayObject* AOwner);
  TTimeline(const TTimeline&) = delete;
  TTimeline& operator=(const TTimeline&) = delete;

  TPlayer& Player;
  const TTimelineDef* Def;    // null for button children
  TDisplayObject* Owner;      // null for the root
  std::map<int, TDisplayObjectRef> DisplayList; // by depth, drawn from the lowest
  int CurrentFrame = -1;      // -1 before the first frame was entered
  bool Playing = true;
  // What scripts drew on the clip (the drawing API); drawn below the display list. Null when none.
  std::shared_ptr<TDrawing> Drawing;

  // ---- timeline control: what the action interpreter calls ----
  int FrameCount() const { return Def ? static_cast<int>(Def->FrameCount()) : 1; }
  void Play() { Playing = true; }
  void Stop() { Playing = false; }
  // Jumps to Frame (clamped to the timeline's frames) and plays or stops. A backward jump rebuilds
  // the display list of that frame: objects placed by the timeline that are not there at Frame go,
  // those that are stay with their state (a sprite keeps its own frame), missing ones are placed.
  // A forward jump applies the display-list changes of every frame in between. Only the target
  // frame's actions are queued.
  void GotoFrame(int Frame, bool AndPlay);
  // GotoFrame to the labelled frame; false (and no change) for an unknown label.
  bool GotoLabel(const std::string& Label, bool AndPlay);
  void NextFrame() { GotoFrame(CurrentFrame + 1, false); }
  void PrevFrame() { GotoFrame(CurrentFrame - 1, false); }

  // ---- display list by script ----
  TDisplayObject* ObjectAt(int Depth) const;
  TDisplayObject* FindByName(const std::string& Name) const; // ASCII case ignored, as AVM1 does
  // Places a new instance of CharacterID at Depth (replacing what is there); null for an unknown id.
  TDisplayObject* PlaceCharacter(uint16_t CharacterID, int Depth, const std::string& Name);
  // The same for a character the caller owns (an empty clip made by script); it must outlive the object.
  TDisplayObject* PlaceCharacter(const TCharacter* Character, int Depth, const std::string& Name);
  void RemoveAt(int Depth);
  void SwapDepths(int DepthA, int DepthB);

  // Applies one display-list command as the timeline does (exposed for tests).
  void Apply(const TPlaceCommand& P, bool Remove, int Frame);

private:
  friend class TPlayer;
  TDisplayObjectRef MakeObject(uint16_t CharacterID, int Depth);
  TDisplayObjectRef MakeObject(const TCharacter* C, int Depth);
  void ApplyProperties(TDisplayObject& O, const TPlaceCommand& P);
  void Enter(int Frame); // sets CurrentFrame and queues the frame's actions
  void Rewind(int Frame);
  void Destroy(TDisplayObjectRef O);
};

// What an action interpreter (and later a button/mouse layer) implements. Every call happens on
// the thread that calls TPlayer::Advance or the mouse calls. The default implementations do
// nothing: a movie without an interpreter plays its timelines and ignores its scripts.
class TTimelineHost {
public:
  virtual ~TTimelineHost() = default;
  // DoInitAction of a sprite, once per movie, when the frame that carries it is entered (before
  // the frame's display-list changes and its queued actions).
  virtual void RunInitActions(TTimeline& Root, const TActionBlock& Block) { (void)Root, (void)Block; }
  // The DoAction blocks of a frame that Timeline has entered, in tag order.
  virtual void RunFrameActions(TTimeline& Timeline, int Frame, const std::vector<TActionBlock>& Blocks) {
    (void)Timeline, (void)Frame, (void)Blocks;
  }
  // A clip event (ce* bit) of a placed sprite, with the clip-action record that asked for it; or,
  // when WantsClipEvent said yes, once more with an empty Block (Data null) for the script's own
  // handler (onEnterFrame, onLoad, ...).
  virtual void RunClipEvent(TDisplayObject& Object, uint32_t Event, const TActionBlock& Block) {
    (void)Object, (void)Event, (void)Block;
  }
  // A button changed state; Condition is the bc* transition, Block an action block of the button
  // whose conditions include it.
  virtual void RunButtonAction(TDisplayObject& Button, uint16_t Condition, const TActionBlock& Block) {
    (void)Button, (void)Condition, (void)Block;
  }
  // An object is about to leave its display list (after its Unload clip event was queued).
  virtual void ObjectRemoved(TDisplayObject& Object) { (void)Object; }
  // A sprite placed by the timeline has made its first frame (its children are there).
  virtual void ObjectPlaced(TDisplayObject& Object) { (void)Object; }
  // Whether the host handles Event of Object beyond its clip-action records (a script handler).
  virtual bool WantsClipEvent(TDisplayObject& Object, uint32_t Event) {
    (void)Object, (void)Event;
    return false;
  }
};

class TPlayer {
public:
  // Movie must outlive the player.
  explicit TPlayer(const TMovie& AMovie, TTimelineHost* AHost = nullptr);
  TPlayer(const TPlayer&) = delete;
  TPlayer& operator=(const TPlayer&) = delete;

  const TMovie& Movie;
  TTimelineHost* Host; // may be null
  TTimeline& Root() { return *FRoot; }
  const TTimeline& Root() const { return *FRoot; }
  // The background colour in force (SetBackgroundColor tags as their frames are reached).
  TSWFRGBRec Background;
  uint64_t Tick = 0; // ticks run so far
  uint64_t Serials = 0; // display objects made so far

  // One frame of the movie: advance every playing timeline, then run the queued actions.
  void Advance();

  // Mouse input in stage pixels: drives button states and their actions.
  void MouseMove(double X, double Y);
  void MouseDown();
  void MouseUp();

  // Queues a clip event of an object on a display list (the host's own placements use it for their
  // load events); it runs after what is queued already.
  void QueueClipEvent(TDisplayObject& O, uint32_t Event);

  // Actions waiting to be handed to the host; the host calls nothing here (Advance runs them).
  size_t QueuedActions() const { return FQueue.size(); }

private:
  friend class TTimeline;
  struct TQueued {
    enum TKind : uint8_t { qkInit, qkFrame, qkClip } Kind;
    std::weak_ptr<TDisplayObject> Object; // the sprite (Frame on a sprite, Clip); empty for the root
    bool IsRoot = false;
    int Frame = 0;
    uint32_t Event = 0;
    TActionBlock Block;
    TDisplayObjectRef Keep; // unload events: the object, which has left its list when they run
  };
  void TickTimeline(TTimeline& T);
  void NameInstance(TDisplayObject& O);
  void StepTimeline(TTimeline& T);
  void CollectClips(TTimeline& T, std::vector<TDisplayObjectRef>& Out);
  void QueueFrame(TTimeline& T, int Frame);
  void RunQueue();
  TDisplayObjectRef Ref(TDisplayObject& O);
  void SetButtonState(TDisplayObject& Button, uint8_t State);
  void FireButton(TDisplayObject& Button, uint16_t Condition);
  TDisplayObject* HitButton(TTimeline& T, double X, double Y, const TMatrix2D& Parent);

  const TMovie& FMovie;
  std::unique_ptr<TTimeline> FRoot;
  std::vector<TQueued> FQueue;
  std::set<std::pair<const TTimelineDef*, int>> FInitDone;
  double FMouseX = -1e9, FMouseY = -1e9;
  bool FMouseDown = false;
  std::weak_ptr<TDisplayObject> FHover, FPressed;
  uint64_t FInstances = 0;
};

} // namespace quire
