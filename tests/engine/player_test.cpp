// The movie runtime: display lists per timeline, frame advance and looping, jumps with their
// rewind rules, labels, the action hook and buttons.
#include <gtest/gtest.h>

#include "engine/Movie.h"
#include "engine/Player.h"
#include "movie_builder.h"

namespace quire {
namespace {

using test::TMovieBuilder;

// Records what the runtime hands to an action interpreter; can stop a timeline on a given frame.
struct TRecordingHost : TTimelineHost {
  std::vector<std::string> Log;
  int StopRootAt = -1;
  void RunInitActions(TTimeline&, const TActionBlock& B) override { Log.push_back("init " + std::to_string(B.SpriteID)); }
  void RunFrameActions(TTimeline& T, int Frame, const std::vector<TActionBlock>& Blocks) override {
    Log.push_back((T.Owner ? "sprite " : "root ") + std::to_string(Frame) + " x" + std::to_string(Blocks.size()));
    if (!T.Owner && Frame == StopRootAt) T.Stop();
  }
  void RunButtonAction(TDisplayObject&, uint16_t Condition, const TActionBlock&) override {
    Log.push_back("button " + std::to_string(Condition));
  }
  void ObjectRemoved(TDisplayObject& O) override { Log.push_back("removed " + std::to_string(O.Depth)); }
};

std::unique_ptr<TMovie> Load(const TMovieBuilder& B) {
  auto M = std::make_unique<TMovie>();
  M->LoadFromBytes(B.Bytes());
  return M;
}

// Frame 0: shape 1 at depth 1 and 2; frame 1: move depth 1; frame 2: remove depth 2, label "End".
TMovieBuilder ThreeFrames() {
  TMovieBuilder B(100, 100);
  B.Rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255});
  B.Place(1, 1, 5, 5);
  B.Place(2, 1, 50, 50);
  B.ShowFrame();
  B.Place(1, 0, 20, 30, true);
  B.ShowFrame();
  B.Remove(2);
  B.Label("End");
  B.ShowFrame();
  return B;
}

TEST(EnginePlayer, FramesPlaceMoveRemoveAndLoop) {
  auto Movie = Load(ThreeFrames());
  ASSERT_EQ(Movie->Root.FrameCount(), 3u);
  TPlayer P(*Movie);
  TTimeline& R = P.Root();
  EXPECT_EQ(R.CurrentFrame, -1);
  P.Advance();
  ASSERT_EQ(R.DisplayList.size(), 2u);
  TDisplayObject* First = R.ObjectAt(1);
  EXPECT_DOUBLE_EQ(First->Matrix.TX, 100);
  P.Advance();
  EXPECT_EQ(R.ObjectAt(1), First); // moved, not replaced
  EXPECT_DOUBLE_EQ(First->Matrix.TX, 400);
  EXPECT_DOUBLE_EQ(First->Matrix.TY, 600);
  P.Advance();
  EXPECT_EQ(R.CurrentFrame, 2);
  EXPECT_EQ(R.ObjectAt(2), nullptr);
  // Past the last frame the timeline loops: frame 0's list comes back, the kept object reset.
  P.Advance();
  EXPECT_EQ(R.CurrentFrame, 0);
  EXPECT_EQ(R.ObjectAt(1), First);
  EXPECT_DOUBLE_EQ(First->Matrix.TX, 100);
  ASSERT_NE(R.ObjectAt(2), nullptr);
}

TEST(EnginePlayer, JumpsAndLabels) {
  auto Movie = Load(ThreeFrames());
  TRecordingHost Host;
  TPlayer P(*Movie, &Host);
  TTimeline& R = P.Root();
  P.Advance();
  EXPECT_TRUE(R.GotoLabel("end", false)); // labels ignore case
  EXPECT_EQ(R.CurrentFrame, 2);
  EXPECT_FALSE(R.Playing);
  EXPECT_DOUBLE_EQ(R.ObjectAt(1)->Matrix.TX, 400); // the skipped frame's move was applied
  EXPECT_EQ(R.ObjectAt(2), nullptr);
  EXPECT_FALSE(R.GotoLabel("nowhere", true));
  EXPECT_EQ(R.CurrentFrame, 2);
  R.GotoFrame(0, false);
  ASSERT_NE(R.ObjectAt(2), nullptr);
  EXPECT_DOUBLE_EQ(R.ObjectAt(1)->Matrix.TX, 100);
  R.GotoFrame(99, false); // clamped
  EXPECT_EQ(R.CurrentFrame, 2);
  R.PrevFrame();
  EXPECT_EQ(R.CurrentFrame, 1);
  // A stopped timeline does not advance.
  P.Advance();
  EXPECT_EQ(R.CurrentFrame, 1);
  R.Play();
  P.Advance();
  EXPECT_EQ(R.CurrentFrame, 2);
}

TEST(EnginePlayer, SpritesKeepTheirFrameThroughABackwardJump) {
  TMovieBuilder Inner(0, 0);
  for (int I = 0; I < 5; ++I) Inner.ShowFrame();
  TMovieBuilder B(100, 100);
  B.Sprite(5, Inner);
  B.Rectangle(1, 0, 0, 10, 10, {0, 0, 255, 255});
  B.Place(1, 5);
  B.ShowFrame();
  B.Place(2, 1);
  B.ShowFrame();
  B.ShowFrame();
  auto Movie = Load(B);
  TPlayer P(*Movie);
  P.Advance(); // root 0, sprite placed at its frame 0
  P.Advance(); // root 1, sprite 1
  P.Advance(); // root 2, sprite 2
  TDisplayObject* S = P.Root().ObjectAt(1);
  ASSERT_TRUE(S && S->Timeline);
  EXPECT_EQ(S->Timeline->CurrentFrame, 2);
  P.Root().GotoFrame(0, true);
  EXPECT_EQ(P.Root().ObjectAt(1), S); // the same instance
  EXPECT_EQ(S->Timeline->CurrentFrame, 2);
  EXPECT_EQ(P.Root().ObjectAt(2), nullptr); // placed after frame 0
  // Replacing the sprite's placement by another character makes a new object.
  P.Root().PlaceCharacter(1, 1, "box");
  EXPECT_NE(P.Root().ObjectAt(1), S);
  EXPECT_EQ(P.Root().FindByName("BOX"), P.Root().ObjectAt(1));
}

TEST(EnginePlayer, FrameActionsReachTheHostInOrder) {
  TMovieBuilder Inner(0, 0);
  Inner.Action({0x07, 0x00}); // stop, end: the bytes are not interpreted here
  Inner.ShowFrame();
  Inner.ShowFrame();
  TMovieBuilder B(100, 100);
  B.Sprite(5, Inner);
  B.Tag(59, {5, 0, 0}); // DoInitAction for sprite 5
  B.Place(1, 5);
  B.Action({0});
  B.Action({0});
  B.ShowFrame();
  B.Action({0});
  B.ShowFrame();
  B.ShowFrame();
  auto Movie = Load(B);
  TRecordingHost Host;
  Host.StopRootAt = 1;
  TPlayer P(*Movie, &Host);
  P.Advance();
  EXPECT_EQ(Host.Log, (std::vector<std::string>{"init 5", "root 0 x2", "sprite 0 x1"}));
  Host.Log.clear();
  P.Advance(); // the sprite's frame 1 has no actions; the host stops the root at frame 1
  EXPECT_EQ(Host.Log, (std::vector<std::string>{"root 1 x1"}));
  P.Advance();
  EXPECT_EQ(P.Root().CurrentFrame, 1);
  // Going back to frame 0 runs its actions again, but not the init actions.
  Host.Log.clear();
  P.Root().GotoFrame(0, false);
  P.Advance();
  EXPECT_EQ(Host.Log, (std::vector<std::string>{"root 0 x2"}));
}

TEST(EnginePlayer, ButtonsChangeStateAndCallTheHost) {
  TMovieBuilder B(100, 100);
  B.Rectangle(1, 0, 0, 20, 20, {0, 255, 0, 255});
  B.Rectangle(2, 0, 0, 20, 20, {255, 0, 0, 255});
  // DefineButton2: up state shape 1, over and down shape 2, hit area shape 1; one release action.
  TMemoryStream M;
  TBitsEngine BE(M);
  BE.WriteWord(3);
  BE.WriteByte(0);
  BE.WriteWord(0); // action offset, patched below
  auto Record = [&](uint8_t States, uint16_t ID) {
    BE.WriteByte(States);
    BE.WriteWord(ID);
    BE.WriteWord(1);
    BE.WriteMatrix(TSWFMatrixRec());
    BE.WriteColorTransform(TSWFColorTransformRec());
  };
  Record(0x01 | 0x08, 1);
  Record(0x02 | 0x04, 2);
  BE.WriteByte(0);
  auto Body = M.TakeBytes();
  uint16_t Offset = static_cast<uint16_t>(Body.size() - 3);
  Body[3] = static_cast<uint8_t>(Offset), Body[4] = static_cast<uint8_t>(Offset >> 8);
  Body.insert(Body.end(), {0, 0, static_cast<uint8_t>(bcOverDownToOverUp), 0, 0x07, 0});
  B.Tag(34, Body);
  B.Place(1, 3, 10, 10);
  B.ShowFrame();
  auto Movie = Load(B);
  TRecordingHost Host;
  TPlayer P(*Movie, &Host);
  P.Advance();
  TDisplayObject* Btn = P.Root().ObjectAt(1);
  ASSERT_TRUE(Btn && Btn->IsButton());
  ASSERT_EQ(Btn->Timeline->DisplayList.size(), 1u);
  EXPECT_EQ(Btn->Timeline->ObjectAt(1)->Character->ID, 1);
  P.MouseMove(5, 5); // outside
  EXPECT_EQ(Btn->ButtonState, 0);
  P.MouseMove(15, 15);
  EXPECT_EQ(Btn->ButtonState, 1);
  EXPECT_EQ(Btn->Timeline->ObjectAt(1)->Character->ID, 2);
  P.MouseDown();
  EXPECT_EQ(Btn->ButtonState, 2);
  Host.Log.clear();
  P.MouseUp();
  EXPECT_EQ(Btn->ButtonState, 1);
  EXPECT_EQ(Host.Log, (std::vector<std::string>{"removed 1", "button 8"})); // the down state's child gave way
  P.MouseMove(90, 90);
  EXPECT_EQ(Btn->ButtonState, 0);
}

TEST(EnginePlayer, DamagedMoviesLoadWhatTheyCan) {
  TMovieBuilder B(100, 100);
  B.Rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255});
  B.Place(1, 1);
  B.Tag(26, {0x06}); // PlaceObject2 cut short
  B.Tag(2, {1});     // a shape without its id's second byte
  B.ShowFrame();
  auto Bytes = B.Bytes();
  Bytes.resize(Bytes.size() - 5); // the movie ends inside the last tags
  TMovie M;
  M.LoadFromBytes(Bytes);
  TPlayer P(M);
  P.Advance();
  EXPECT_NE(P.Root().ObjectAt(1), nullptr);
  EXPECT_THROW(M.LoadFromBytes({'X', 'Y', 'Z', 1}), std::exception);
}

} // namespace
} // namespace quire
