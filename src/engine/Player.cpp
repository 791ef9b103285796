/*
 * Runs a loaded movie: each TTimeline keeps a display list keyed by depth and applies its
 * definition's frame commands to it, while TPlayer moves every timeline on by one frame per tick
 * and queues frame actions and clip events for the host. Advance increments Tick, steps the clips
 * newest first in TickTimeline, then drains the queue in RunQueue. Queued entries hold weak
 * references, so objects removed before their turn are skipped, except unload entries, which keep
 * a strong one. Backward jumps rebuild the display list by replaying commands from frame 0 in
 * Rewind. Buttons are timelines without a definition whose children are rebuilt from the records
 * of the current state, and mouse input hit-tests the hit-state records and fires the matching
 * condition actions.
 */
#include "engine/Player.h"

#include <algorithm>

namespace quire {

namespace {

// ASCII case-insensitive comparison; the cast to unsigned char keeps std::tolower defined for
// bytes above 127.
bool SameName(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I]))) return false;
  return true;
}

// What the timeline holds at a depth at some frame, replayed from frame 0 (backward jumps).
struct TPlaceState {
  TPlaceCommand P;
  // The frame that placed the instance, moved to the frame of a later character change; Rewind
  // compares it with PlacedFrame to tell whether an existing object is still the same instance.
  int Created = 0;
};

// Bound on the actions one tick hands to the host, so that scripts that keep jumping cannot hang
// the player.
constexpr size_t MaxActionsPerTick = 100000;

} // namespace

// Pre-multiplies each ancestor clip's matrix while walking up; the root timeline has no Owner, so
// it ends there. A child M inside clip P inside clip G gives G*P*M.
TMatrix2D TDisplayObject::WorldMatrix() const {
  TMatrix2D M = Matrix;
  for (TTimeline* P = Parent; P && P->Owner; P = P->Owner->Parent) M = P->Owner->Matrix * M;
  return M;
}

// ---- TTimeline ----

TTimeline::TTimeline(TPlayer& APlayer, const TTimelineDef* ADef, TDisplayObject* AOwner)
    : Player(APlayer), Def(ADef), Owner(AOwner) {}

TDisplayObject* TTimeline::ObjectAt(int Depth) const {
  auto It = DisplayList.find(Depth);
  return It == DisplayList.end() ? nullptr : It->second.get();
}

// Scans in ascending depth, so when names repeat the lowest depth wins.
TDisplayObject* TTimeline::FindByName(const std::string& Name) const {
  for (auto& [D, O] : DisplayList)
    if (SameName(O->Name, Name)) return O.get();
  return nullptr;
}

TDisplayObjectRef TTimeline::MakeObject(uint16_t CharacterID, int Depth) {
  return MakeObject(Player.Movie.Find(CharacterID), Depth);
}

// Returns null for an unknown character. The object is not yet in any display list, so the caller
// must insert it before Ref or QueueClipEvent can see it. Serial grows movie-wide and orders the
// clips in TickTimeline.
TDisplayObjectRef TTimeline::MakeObject(const TCharacter* C, int Depth) {
  if (!C) return nullptr;
  auto O = std::make_shared<TDisplayObject>();
  O->Character = C;
  O->Depth = Depth;
  O->Parent = this;
  O->BornTick = Player.Tick;
  O->Serial = ++Player.Serials;
  // A button gets a timeline with no Def; only SetButtonState fills it.
  if (C->Kind == TCharacterKind::Sprite) O->Timeline = std::make_unique<TTimeline>(Player, C->Timeline.get(), O.get());
  else if (C->Kind == TCharacterKind::Button) O->Timeline = std::make_unique<TTimeline>(Player, nullptr, O.get());
  return O;
}

void TTimeline::ApplyProperties(TDisplayObject& O, const TPlaceCommand& P) {
  // Once script has set the transform, the timeline no longer overwrites the matrix or the colour
  // transform.
  if (!O.ScriptTransformed) {
    if (P.HasMatrix) O.Matrix = P.Matrix;
    if (P.HasColorTransform) O.ColorTransform = P.ColorTransform;
  }
  if (P.HasRatio) O.Ratio = P.Ratio;
  if (P.HasName) O.Name = P.Name;
  if (P.HasClipDepth) O.ClipDepth = P.ClipDepth;
  if (P.HasBlendMode) O.BlendMode = P.BlendMode;
  if (P.HasFilters) O.Filters = P.Filters;
  if (P.HasVisible) O.Visible = P.Visible;
  if (P.HasCacheAsBitmap) O.CacheAsBitmap = P.CacheAsBitmap;
  if (P.HasBackground) O.HasBackground = true, O.Background = P.Background;
  // Clip actions are replaced only by a command that carries some, so a move without records keeps
  // the old ones.
  if (!P.ClipActions.empty()) O.ClipActions = P.ClipActions, O.ClipEvents = P.ClipEvents;
}

void TTimeline::Apply(const TPlaceCommand& P, bool Remove, int Frame) {
  int Depth = P.Depth;
  auto It = DisplayList.find(Depth);
  if (Remove) {
    if (It != DisplayList.end()) Destroy(It->second);
    return;
  }
  if (P.Move) {
    if (It == DisplayList.end()) return;
    TDisplayObject& Old = *It->second;
    // Changing the character of an existing placement.
    if (P.HasCharacter && Old.Character->ID != P.CharacterID) {
      // Replacing the character keeps the placement; a sprite gets a new instance, other
      // characters just change what they draw.
      const TCharacter* C = Player.Movie.Find(P.CharacterID);
      if (!C) return;
      // When either side has a timeline, a fresh object takes the depth with the old placement
      // copied over; otherwise only the Character pointer changes.
      if (C->Kind == TCharacterKind::Sprite || Old.IsSprite() || C->Kind == TCharacterKind::Button || Old.IsButton()) {
        TDisplayObjectRef N = MakeObject(P.CharacterID, Depth);
        N->Matrix = Old.Matrix, N->ColorTransform = Old.ColorTransform, N->Ratio = Old.Ratio;
        N->ClipDepth = Old.ClipDepth, N->Name = Old.Name, N->PlacedFrame = Old.PlacedFrame;
        Destroy(It->second);
        ApplyProperties(*N, P);
        DisplayList[Depth] = N;
        // Queued after the insertion because QueueClipEvent ignores objects that Ref cannot find
        // in their parent's list.
        Player.QueueClipEvent(*N, ceLoad);
        if (N->Timeline) {
          if (N->IsSprite()) N->Timeline->Enter(0);
          else Player.SetButtonState(*N, 0);
        }
        return;
      }
      Old.Character = C;
    }
    ApplyProperties(Old, P);
    return;
  }
  if (!P.HasCharacter) return;
  if (It != DisplayList.end()) {
    // A new placement on an occupied depth: a script-made object gives way; a timeline object stays.
    if (It->second->PlacedFrame >= 0) return;
    Destroy(It->second);
  }
  TDisplayObjectRef N = MakeObject(P.CharacterID, Depth);
  if (!N) return;
  N->PlacedFrame = Frame;
  ApplyProperties(*N, P);
  Player.NameInstance(*N);
  DisplayList[Depth] = N;
  // The insertion must come first here too, or Ref fails and the event is lost.
  Player.QueueClipEvent(*N, ceLoad); // the load event runs before the clip's first frame
  if (N->Timeline) {
    if (N->IsSprite()) N->Timeline->Enter(0);
    else Player.SetButtonState(*N, 0);
  }
  // The host hears only about sprites placed by the timeline.
  if (Player.Host && N->IsSprite()) Player.Host->ObjectPlaced(*N);
}

void TTimeline::Destroy(TDisplayObjectRef O) {
  if (!O) return;
  // Children go first, in depth order and recursively, so their unload events are queued before
  // this object's.
  if (O->Timeline)
    while (!O->Timeline->DisplayList.empty()) O->Timeline->Destroy(O->Timeline->DisplayList.begin()->second);
  // Queued while the object is still in the list, since Ref needs it there; the entry's strong
  // reference keeps it alive afterwards.
  Player.QueueClipEvent(*O, ceUnload);
  if (Player.Host) Player.Host->ObjectRemoved(*O);
  auto It = DisplayList.find(O->Depth);
  // Erased only if the slot still holds this object; O is a copy of the reference, so the object
  // outlives the erase.
  if (It != DisplayList.end() && It->second == O) DisplayList.erase(It);
  // A null Parent marks the object as removed for TickTimeline and RunQueue.
  O->Parent = nullptr;
}

void TTimeline::Enter(int Frame) {
  if (!Def) return;
  // Frame must be a valid index; there is no bounds check.
  const TFrameDef& F = Def->Frames[Frame];
  // The frame's own actions run before the first frames of the children it places.
  CurrentFrame = Frame;
  // Init actions run inside QueueFrame at once, before any command below.
  Player.QueueFrame(*this, Frame);
  for (const TFrameCommand& C : F.Commands) Apply(C.Place, C.Kind == TFrameCommand::fcRemove, Frame);
  if (F.Background && !Owner) Player.Background = *F.Background;
}

void TTimeline::Rewind(int Frame) {
  std::map<int, TPlaceState> Want;
  // Replays frames 0..Frame into the state each depth should hold.
  for (int F = 0; F <= Frame; ++F)
    for (const TFrameCommand& C : Def->Frames[F].Commands) {
      const TPlaceCommand& P = C.Place;
      auto It = Want.find(P.Depth);
      if (C.Kind == TFrameCommand::fcRemove) {
        if (It != Want.end()) Want.erase(It);
      } else if (P.Move) {
        if (It == Want.end()) continue;
        TPlaceCommand& S = It->second.P;
        if (P.HasCharacter && P.CharacterID != S.CharacterID) S.CharacterID = P.CharacterID, It->second.Created = F;
        if (P.HasMatrix) S.Matrix = P.Matrix, S.HasMatrix = true;
        if (P.HasColorTransform) S.ColorTransform = P.ColorTransform, S.HasColorTransform = true;
        if (P.HasRatio) S.Ratio = P.Ratio, S.HasRatio = true;
        if (P.HasName) S.Name = P.Name, S.HasName = true;
        if (P.HasClipDepth) S.ClipDepth = P.ClipDepth, S.HasClipDepth = true;
        if (P.HasBlendMode) S.BlendMode = P.BlendMode, S.HasBlendMode = true;
        if (P.HasFilters) S.Filters = P.Filters, S.HasFilters = true;
        if (P.HasVisible) S.Visible = P.Visible, S.HasVisible = true;
      } else if (P.HasCharacter && It == Want.end()) {
        TPlaceState S;
        S.P = P;
        // Forcing these flags makes the reapplied command reset the matrix, colour transform and
        // ratio to the placed values, or to defaults when the tag left them out.
        S.P.HasMatrix = S.P.HasColorTransform = S.P.HasRatio = true; // absent fields take their defaults
        S.Created = F;
        Want.emplace(P.Depth, std::move(S));
      }
    }
  // Objects that the timeline placed and that are not the same instance at Frame go.
  std::vector<TDisplayObjectRef> Gone;
  // Collected first because Destroy erases from DisplayList during the loop.
  for (auto& [D, O] : DisplayList) {
    // Script-made objects survive a rewind.
    if (O->PlacedFrame < 0) continue;
    auto It = Want.find(D);
    if (It == Want.end() || It->second.P.CharacterID != O->Character->ID || It->second.Created != O->PlacedFrame)
      Gone.push_back(O);
  }
  for (auto& O : Gone) Destroy(O);
  for (auto& [D, S] : Want) {
    auto It = DisplayList.find(D);
    if (It != DisplayList.end()) {
      if (It->second->PlacedFrame >= 0) {
        TPlaceCommand P = S.P;
        // Cleared so that ApplyProperties keeps the surviving object's own clip actions.
        P.ClipActions.clear();
        ApplyProperties(*It->second, P);
      }
      // A script-made object on a wanted depth keeps it and the timeline object is not recreated.
      continue;
    }
    TPlaceCommand P = S.P;
    P.Move = false;
    // Recreated with PlacedFrame = Created, so a later rewind recognises it as the same instance.
    Apply(P, false, S.Created);
  }
}

void TTimeline::GotoFrame(int Frame, bool AndPlay) {
  // Playing is set even when nothing moves.
  Playing = AndPlay;
  if (!Def) return;
  // Clamped into range: with 10 frames, a jump to 15 goes to frame 9.
  Frame = std::clamp(Frame, 0, FrameCount() - 1);
  // A jump to the current frame queues nothing.
  if (Frame == CurrentFrame) return;
  int From = CurrentFrame;
  if (Frame < From) {
    CurrentFrame = Frame;
    // Queued before Rewind, as Enter does, so the frame's actions run before those of the children
    // it recreates.
    Player.QueueFrame(*this, Frame);
    Rewind(Frame);
  } else {
    // Children placed by the frames passed over come first, then the target frame's actions, then
    // the children that frame places.
    for (int F = From + 1; F < Frame; ++F)
      for (const TFrameCommand& C : Def->Frames[F].Commands) Apply(C.Place, C.Kind == TFrameCommand::fcRemove, F);
    // Only the target frame's actions are queued; from 2 to 5, frames 3 and 4 only apply their
    // commands.
    CurrentFrame = Frame;
    Player.QueueFrame(*this, Frame);
    const TFrameDef& T = Def->Frames[Frame];
    for (const TFrameCommand& C : T.Commands) Apply(C.Place, C.Kind == TFrameCommand::fcRemove, Frame);
  }
  // The root takes the last SetBackgroundColor at or before Frame; with none, the colour stays.
  if (!Owner)
    for (int F = Frame; F >= 0; --F)
      if (Def->Frames[F].Background) {
        Player.Background = *Def->Frames[F].Background;
        break;
      }
}

// On a missing label nothing changes, not even Playing.
bool TTimeline::GotoLabel(const std::string& Label, bool AndPlay) {
  if (!Def) return false;
  int F = Def->FindLabel(Label);
  if (F < 0) return false;
  GotoFrame(F, AndPlay);
  return true;
}

TDisplayObject* TTimeline::PlaceCharacter(uint16_t CharacterID, int Depth, const std::string& Name) {
  return PlaceCharacter(Player.Movie.Find(CharacterID), Depth, Name);
}

// Script placement: it replaces whatever holds the depth, timeline objects included, but only once
// the character is known; no name is generated and no load event is queued.
TDisplayObject* TTimeline::PlaceCharacter(const TCharacter* Character, int Depth, const std::string& Name) {
  TDisplayObjectRef N = MakeObject(Character, Depth);
  if (!N) return nullptr;
  auto It = DisplayList.find(Depth);
  if (It != DisplayList.end()) Destroy(It->second);
  N->Name = Name;
  DisplayList[Depth] = N;
  if (N->Timeline) {
    if (N->IsSprite()) N->Timeline->Enter(0);
    else Player.SetButtonState(*N, 0);
  }
  return N.get();
}

void TTimeline::RemoveAt(int Depth) {
  auto It = DisplayList.find(Depth);
  if (It != DisplayList.end()) Destroy(It->second);
}

// Either depth may be empty, in which case the other object just moves there; the references are
// copied before the erases keep the objects alive.
void TTimeline::SwapDepths(int DepthA, int DepthB) {
  if (DepthA == DepthB) return;
  TDisplayObjectRef A = DisplayList.count(DepthA) ? DisplayList[DepthA] : nullptr;
  TDisplayObjectRef B = DisplayList.count(DepthB) ? DisplayList[DepthB] : nullptr;
  DisplayList.erase(DepthA);
  DisplayList.erase(DepthB);
  if (A) A->Depth = DepthB, DisplayList[DepthB] = A;
  if (B) B->Depth = DepthA, DisplayList[DepthA] = B;
}

// ---- TPlayer ----

void TPlayer::NameInstance(TDisplayObject& O) {
  // Unnamed clips, buttons and text fields get "instanceN", N counting such objects movie-wide.
  if (!O.Name.empty() || !O.Character) return;
  TCharacterKind K = O.Character->Kind;
  if (K != TCharacterKind::Sprite && K != TCharacterKind::Button && K != TCharacterKind::EditText) return;
  // One counter across all timelines, so the first unnamed clip becomes "instance1".
  O.Name = "instance" + std::to_string(++FInstances);
}

// The root timeline has no owner; the background starts as the movie's.
TPlayer::TPlayer(const TMovie& AMovie, TTimelineHost* AHost)
    : Movie(AMovie), Host(AHost), Background(AMovie.Background), FMovie(AMovie),
      FRoot(std::make_unique<TTimeline>(*this, &AMovie.Root, nullptr)) {}

// Recovers the owning pointer from the parent's list; null if the object was removed or its depth
// now holds another object.
TDisplayObjectRef TPlayer::Ref(TDisplayObject& O) {
  if (!O.Parent) return nullptr;
  auto It = O.Parent->DisplayList.find(O.Depth);
  if (It == O.Parent->DisplayList.end() || It->second.get() != &O) return nullptr;
  return It->second;
}

void TPlayer::QueueFrame(TTimeline& T, int Frame) {
  if (!T.Def) return;
  const TFrameDef& F = T.Def->Frames[Frame];
  std::weak_ptr<TDisplayObject> Obj;
  if (T.Owner) {
    TDisplayObjectRef R = Ref(*T.Owner);
    // A timeline whose owner is no longer listed queues nothing, not even init actions.
    if (!R) return;
    Obj = R;
  }
  // Init actions run at once, before the frame places anything (a class they register is in
  // force for the clips the frame places).
  if (!F.InitActions.empty() && FInitDone.insert({T.Def, Frame}).second && Host) {
    std::vector<TActionBlock> Init = F.InitActions;
    for (const TActionBlock& B : Init) Host->RunInitActions(*FRoot, B);
  }
  if (!F.Actions.empty()) {
    // Holds a weak reference; IsRoot marks the root timeline, which has no object.
    TQueued Q{TQueued::qkFrame, Obj, !T.Owner, Frame, 0, {}, nullptr};
    FQueue.push_back(Q);
  }
}

void TPlayer::QueueClipEvent(TDisplayObject& O, uint32_t Event) {
  TDisplayObjectRef R = Ref(O);
  if (!R) return;
  // Only unload entries carry a strong reference, because Destroy removes the object before the
  // queue runs.
  TDisplayObjectRef Keep = Event == ceUnload ? R : nullptr;
  for (const TActionBlock& B : O.ClipActions)
    if (B.Events & Event) {
      TQueued Q{TQueued::qkClip, R, false, 0, Event, B, Keep};
      FQueue.push_back(Q);
    }
  // Besides one entry per matching record, the host may ask for an entry with an empty block.
  if (Host && Host->WantsClipEvent(O, Event)) {
    TQueued Q{TQueued::qkClip, R, false, 0, Event, {}, Keep};
    FQueue.push_back(Q);
  }
}

void TPlayer::CollectClips(TTimeline& T, std::vector<TDisplayObjectRef>& Out) {
  for (auto& [D, O] : T.DisplayList) {
    // Objects born this tick are skipped with their subtrees; they already entered frame 0 on
    // placement.
    if (O->BornTick == Tick) continue;
    Out.push_back(O);
    if (O->Timeline) CollectClips(*O->Timeline, Out);
  }
}

void TPlayer::StepTimeline(TTimeline& T) {
  if (!T.Def || !T.Playing) return;
  int N = T.FrameCount();
  // A timeline that has never entered a frame enters frame 0; one-frame timelines stay put.
  if (T.CurrentFrame < 0) T.Enter(0);
  else if (N > 1) {
    // Looping rewinds: with 3 frames, frame 2 goes back to 0 through Rewind, with frame 0's
    // actions queued first.
    if (T.CurrentFrame + 1 >= N) {
      T.CurrentFrame = 0;
      QueueFrame(T, 0);
      T.Rewind(0);
    } else {
      int F = T.CurrentFrame + 1;
      T.CurrentFrame = F;
      QueueFrame(T, F);
      for (const TFrameCommand& C : T.Def->Frames[F].Commands) T.Apply(C.Place, C.Kind == TFrameCommand::fcRemove, F);
      if (!T.Owner && T.Def->Frames[F].Background) Background = *T.Def->Frames[F].Background;
    }
  }
}

void TPlayer::TickTimeline(TTimeline& T) {
  // Every clip steps in the reverse order of creation (the newest first, the root last), each
  // after its enterFrame event. Clips removed by an earlier step are skipped.
  std::vector<TDisplayObjectRef> Clips;
  CollectClips(T, Clips);
  // Descending Serial puts the newest clip first.
  std::stable_sort(Clips.begin(), Clips.end(),
                   [](const TDisplayObjectRef& A, const TDisplayObjectRef& B) { return A->Serial > B->Serial; });
  for (auto& O : Clips) {
    // Removed by an earlier clip's step in this loop.
    if (!O->Parent) continue;
    QueueClipEvent(*O, ceEnterFrame);
    if (O->Timeline) StepTimeline(*O->Timeline);
  }
  StepTimeline(T);
}

void TPlayer::RunQueue() {
  size_t Done = 0;
  // Each batch is swapped out, so actions queued by handlers run in a later batch of the same
  // call; Done counts every entry across batches.
  while (!FQueue.empty() && Done < MaxActionsPerTick) {
    std::vector<TQueued> Batch;
    Batch.swap(FQueue);
    for (TQueued& Q : Batch) {
      ++Done;
      TTimeline* T = nullptr;
      TDisplayObjectRef O;
      if (Q.IsRoot) T = FRoot.get();
      else {
        O = Q.Object.lock();
        if (!O) O = Q.Keep;
        // Unload entries still run though Parent is null.
        if (!O || (!O->Parent && Q.Event != ceUnload)) continue; // removed before its turn
        T = O->Timeline.get();
      }
      // Without a host, entries are consumed with no effect.
      if (!Host) continue;
      switch (Q.Kind) {
      case TQueued::qkInit: Host->RunInitActions(*FRoot, Q.Block); break;
      case TQueued::qkFrame:
        // A clip entry on an object without a timeline leaves T null and is skipped.
        if (T && T->Def) Host->RunFrameActions(*T, Q.Frame, T->Def->Frames[Q.Frame].Actions);
        break;
      case TQueued::qkClip: Host->RunClipEvent(*O, Q.Event, Q.Block); break;
      }
    }
  }
  // Entries left over when the cap is reached are dropped.
  FQueue.clear();
}

void TPlayer::Advance() {
  ++Tick;
  TickTimeline(*FRoot);
  RunQueue();
}

// ---- buttons ----

void TPlayer::SetButtonState(TDisplayObject& Button, uint8_t State) {
  if (!Button.IsButton() || !Button.Timeline) return;
  Button.ButtonState = State;
  TTimeline& T = *Button.Timeline;
  while (!T.DisplayList.empty()) T.Destroy(T.DisplayList.begin()->second);
  // States 0, 1 and 2 select bits 1, 2 and 4 (up, over, down); state 2 keeps the records whose bit
  // 2 is set.
  uint8_t Bit = static_cast<uint8_t>(1u << State);
  for (const TButtonRecord& R : Button.Character->Button->Records) {
    if (!(R.States & Bit)) continue;
    TPlaceCommand P;
    P.Depth = R.Depth;
    P.HasCharacter = true, P.CharacterID = R.CharacterID;
    P.HasMatrix = true, P.Matrix = R.Matrix;
    P.HasColorTransform = true, P.ColorTransform = R.ColorTransform;
    // A blend mode of 0 counts as absent.
    if (R.BlendMode) P.HasBlendMode = true, P.BlendMode = R.BlendMode;
    if (R.Filters) P.HasFilters = true, P.Filters = R.Filters;
    T.Apply(P, false, 0);
  }
}

void TPlayer::FireButton(TDisplayObject& Button, uint16_t Condition) {
  if (!Host) return;
  // The local strong reference keeps the button alive until the queue drains, even if its own
  // actions remove it.
  TDisplayObjectRef Keep = Ref(Button);
  for (const TActionBlock& B : Button.Character->Button->Actions)
    if (B.Events & Condition) Host->RunButtonAction(Button, Condition, B);
  RunQueue();
}

// Walks depths from the top down, so the topmost hit wins; invisible objects are skipped with
// their children.
TDisplayObject* TPlayer::HitButton(TTimeline& T, double X, double Y, const TMatrix2D& Parent) {
  for (auto It = T.DisplayList.rbegin(); It != T.DisplayList.rend(); ++It) {
    TDisplayObject& O = *It->second;
    if (!O.Visible) continue;
    TMatrix2D M = Parent * O.Matrix;
    if (O.IsSprite() && O.Timeline) {
      if (TDisplayObject* Hit = HitButton(*O.Timeline, X, Y, M)) return Hit;
    } else if (O.IsButton()) {
      TMatrix2D Inv;
      for (const TButtonRecord& R : O.Character->Button->Records) {
        // Only records with the hit bit (bit 3) are tested.
        if (!(R.States & 8)) continue;
        const TCharacter* C = Movie.Find(R.CharacterID);
        if (!C) continue;
        // Pixels become twips: (10, 5) becomes (200, 100), then the inverse of the full matrix
        // maps it into the character's space to compare with its Bounds.
        double LX = X * 20, LY = Y * 20;
        (M * R.Matrix).Inverted().Apply(LX, LY);
        if (LX >= C->Bounds.Xmin && LX <= C->Bounds.Xmax && LY >= C->Bounds.Ymin && LY <= C->Bounds.Ymax) return &O;
      }
    }
  }
  return nullptr;
}

void TPlayer::MouseMove(double X, double Y) {
  FMouseX = X, FMouseY = Y;
  TDisplayObject* Hit = HitButton(*FRoot, X, Y, TMatrix2D());
  TDisplayObjectRef Hover = FHover.lock();
  TDisplayObjectRef Pressed = FPressed.lock();
  if (Hover.get() == Hit) return;
  // While a button is held, only that button reacts; other buttons get no hover.
  if (FMouseDown && Pressed) {
    if (Hit == Pressed.get()) SetButtonState(*Pressed, 2), FHover = Pressed, FireButton(*Pressed, bcOutDownToOverDown);
    else if (Hover == Pressed) SetButtonState(*Pressed, 1), FHover.reset(), FireButton(*Pressed, bcOverDownToOutDown);
    return;
  }
  if (Hover) SetButtonState(*Hover, 0), FireButton(*Hover, bcOverUpToIdle);
  FHover.reset();
  if (Hit) {
    // Stored as a weak reference, so a removed button no longer counts as hovered.
    TDisplayObjectRef H = Ref(*Hit);
    FHover = H;
    SetButtonState(*Hit, 1);
    FireButton(*Hit, bcIdleToOverUp);
  }
}

void TPlayer::MouseDown() {
  FMouseDown = true;
  TDisplayObjectRef Hover = FHover.lock();
  // FMouseDown is set even when no button is hovered.
  if (!Hover) return;
  FPressed = Hover;
  SetButtonState(*Hover, 2);
  FireButton(*Hover, bcOverUpToOverDown);
}

void TPlayer::MouseUp() {
  FMouseDown = false;
  TDisplayObjectRef Pressed = FPressed.lock();
  FPressed.reset();
  if (!Pressed) return;
  // Released over the pressed button: OverDownToOverUp, the condition DefineButton's actions use;
  // released elsewhere: OutDownToIdle.
  if (FHover.lock() == Pressed) {
    SetButtonState(*Pressed, 1);
    FireButton(*Pressed, bcOverDownToOverUp);
  } else {
    SetButtonState(*Pressed, 0);
    FireButton(*Pressed, bcOutDownToIdle);
  }
}

} // namespace quire
