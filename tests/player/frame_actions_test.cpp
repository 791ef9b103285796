// Frame actions of the stand-in Flash engine: parsing a DoAction body and running it.
#include <gtest/gtest.h>

#include "player/FrameActions.h"
#include "player/tools/MovieBuilder.h"

namespace quire::test {
namespace {

// Records each navigation call as one line of text, so a test can compare the whole sequence at
// once; Current is the frame the host reports, and only names in Labels count as existing labels.
class TRecordingHost : public TFrameActionHost {
public:
  std::vector<std::string> Log;
  int Current = 3;
  std::vector<std::string> Labels = {"intro"};
  int CurrentFrame() const override { return Current; }
  void Stop() override { Log.push_back("stop"); }
  void Play() override { Log.push_back("play"); }
  void GotoFrame(int Frame) override { Log.push_back("goto " + std::to_string(Frame)); }
  // A label outside Labels returns false and logs nothing, which is how a missing label leaves no
  // trace in the log.
  bool GotoLabel(const std::string& L) override {
    for (const auto& K : Labels)
      if (K == L) {
        Log.push_back("label " + L);
        return true;
      }
    return false;
  }
  void GetURL(const std::string& Url, const std::string& Target) override { Log.push_back("url " + Url + "|" + Target); }
};

// Parses the raw bytes, then runs the resulting list against a fresh host that starts at Current,
// and returns only what that host recorded.
std::vector<std::string> RunActions(const TActionBytes& A, int Current = 3) {
  TRecordingHost H;
  H.Current = Current;
  ExecuteFrameActions(ParseFrameActions(A.Bytes.data(), A.Bytes.size()), H);
  return H.Log;
}

using Log = std::vector<std::string>;

TEST(FrameActions, ParsesOperandsOfTheActionsItRuns) {
  TActionBytes A;
  // Thirteen actions lead up to and include End, and a Stop follows it that the parser must never
  // reach; the last two before End are built from raw opcodes rather than named helpers.
  A.Stop().Play().GotoFrame(513).GoToLabel("intro").GetURL("FSCommand:quit", "").ConstantPool({"a", "b"}).PushConstant(1)
      .PushInt(-7).GotoFrame2(true, 300).GetURL2().Simple(0x0A).Op(0x8B, {'x', 0}).End().Stop();
  auto L = ParseFrameActions(A.Bytes.data(), A.Bytes.size());
  ASSERT_EQ(L.size(), 13u); // nothing after End
  EXPECT_EQ(L[0].Kind, TFrameActionKind::Stop);
  EXPECT_EQ(L[1].Kind, TFrameActionKind::Play);
  EXPECT_EQ(L[2].Kind, TFrameActionKind::GotoFrame);
  EXPECT_EQ(L[2].Frame, 513);
  EXPECT_EQ(L[3].Text, "intro");
  EXPECT_EQ(L[4].Text, "FSCommand:quit");
  EXPECT_EQ(L[4].Target, "");
  EXPECT_EQ(L[5].Pool, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(L[6].Values.at(0).Constant, 1);
  EXPECT_EQ(L[7].Values.at(0).Value.Num, -7);
  EXPECT_TRUE(L[8].Play);
  EXPECT_EQ(L[8].SceneBias, 300);
  EXPECT_EQ(L[9].Kind, TFrameActionKind::GetURL2);
  EXPECT_EQ(L[10].Kind, TFrameActionKind::Unsupported); // Add: a simple action not run here
  EXPECT_EQ(L[11].Kind, TFrameActionKind::Unsupported); // SetTarget: skipped by its length
  EXPECT_EQ(L[12].Kind, TFrameActionKind::End);
}

TEST(FrameActions, TruncatedDataEndsTheList) {
  TActionBytes A;
  A.Stop().GetURL("FSCommand:quit", "");
  // Every cut keeps the leading Stop whole but ends inside the GetURL, so that action is dropped
  // instead of being read from past the end of the data.
  for (size_t Cut : {A.Bytes.size() - 1, size_t{2}, size_t{3}}) {
    auto L = ParseFrameActions(A.Bytes.data(), Cut);
    ASSERT_EQ(L.size(), 1u) << Cut;
    EXPECT_EQ(L[0].Kind, TFrameActionKind::Stop);
  }
  // Operands shorter than their kind reads as zeros and empty strings, within the action.
  TActionBytes B;
  // Here the data is complete, but each action declares fewer operand bytes than its kind reads,
  // so the action is kept and what is missing is filled in: the first gives frame 5, the second a
  // pushed number 1.
  B.Op(0x81, {5}).Op(0x96, {7, 1});
  auto L = ParseFrameActions(B.Bytes.data(), B.Bytes.size());
  ASSERT_EQ(L.size(), 2u);
  EXPECT_EQ(L[0].Frame, 5);
  EXPECT_EQ(L[1].Values.at(0).Value.Num, 1);
}

TEST(FrameActions, RunsNavigationAndURLRequests) {
  struct Case {
    const char* What;
    TActionBytes Actions;
    int Current;
    Log Expected;
  };
  // Worked examples: NextFrame at 3 goes to 4, and PreviousFrame at 0 has nowhere to go, so it
  // only stops. GotoFrame2 numbers frames from 1, so 5 becomes 4; a scene bias of 10 then gives
  // 14, and "_root:3" drops the path and goes to 2. GetURL2 pops the target first, so the URL must
  // be pushed first.
  const std::vector<Case> Cases = {
      {"stop and play", TActionBytes().Stop().Play(), 3, {"stop", "play"}},
      {"next frame stops there", TActionBytes().NextFrame(), 3, {"goto 4", "stop"}},
      {"previous frame", TActionBytes().PreviousFrame(), 3, {"goto 2", "stop"}},
      {"previous frame at the first", TActionBytes().PreviousFrame(), 0, {"stop"}},
      {"goto frame keeps the play state", TActionBytes().GotoFrame(9), 3, {"goto 9"}},
      {"goto label", TActionBytes().GoToLabel("intro").GoToLabel("missing"), 3, {"label intro"}},
      {"GetURL", TActionBytes().GetURL("FSCommand:fullscreen", "true"), 3, {"url FSCommand:fullscreen|true"}},
      {"GetURL2 pops the target, then the URL",
       TActionBytes().ConstantPool({"FSCommand:fullscreen", "false"}).PushConstant(0).PushConstant(1).GetURL2(), 3,
       {"url FSCommand:fullscreen|false"}},
      {"numbers become text", TActionBytes().PushString("FSCommand:page").PushInt(42).GetURL2(), 3, {"url FSCommand:page|42"}},
      {"an empty stack gives empty strings", TActionBytes().GetURL2(), 3, {"url |"}},
      {"a constant outside the pool is undefined",
       TActionBytes().ConstantPool({"FSCommand:quit"}).PushConstant(0).PushConstant(5).GetURL2(), 3, {"url FSCommand:quit|"}},
      {"GotoFrame2: a 1-based number, and play", TActionBytes().PushInt(5).GotoFrame2(true), 3, {"goto 4", "play"}},
      {"GotoFrame2: the scene bias is added", TActionBytes().PushInt(5).GotoFrame2(false, 10), 3, {"goto 14", "stop"}},
      {"GotoFrame2: a label", TActionBytes().PushString("intro").GotoFrame2(false), 3, {"label intro", "stop"}},
      {"GotoFrame2: a frame number in text, with a target path", TActionBytes().PushString("_root:3").GotoFrame2(true), 3,
       {"goto 2", "play"}},
      {"GotoFrame2: nowhere to go changes nothing", TActionBytes().PushString("missing").GotoFrame2(true), 3, {}},
      {"End ends the list", TActionBytes().End().Stop(), 3, {}},
  };
  // Each case builds its own host, so no log or frame carries over from one case to the next.
  for (const Case& C : Cases) EXPECT_EQ(RunActions(C.Actions, C.Current), C.Expected) << C.What;
}

TEST(FrameActions, FSCommandURLs) {
  std::string C;
  // On a match, the text after the colon is written into C.
  EXPECT_TRUE(IsFSCommandURL("FSCommand:fullscreen", C));
  EXPECT_EQ(C, "fullscreen");
  EXPECT_TRUE(IsFSCommandURL("fscommand:Quit", C)); // the prefix in any case; the command as written
  EXPECT_EQ(C, "Quit");
  EXPECT_TRUE(IsFSCommandURL("FSCommand:", C));
  EXPECT_EQ(C, "");
  // Without the colon the prefix does not match, even though the name is otherwise right.
  EXPECT_FALSE(IsFSCommandURL("FSCommand", C));
  EXPECT_FALSE(IsFSCommandURL("http://example.com/", C));
}

} // namespace
} // namespace quire::test
