// The ActionScript interpreter: value conversions by SWF version, and small movies built from the
// action model whose trace output and FSCommands are checked.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <sstream>

#include "avm1/AVM1.h"
#include "platform/Streams.h"
#include "swf/actions/ActionTable.h"
#include "test_support.h"

namespace quire::avm1 {
namespace {

// ---- building movies ----

using TList = TSWFActionList;

// Default-constructs a T, then calls each Setup on it in the order given, and returns it as the
// base action type; with no Setup, as in Act<TSWFActionStoreRegister>(), the action keeps its
// default fields.
template <class T, class... F> std::unique_ptr<TSWFAction> Act(F&&... Setup) {
  auto A = std::make_unique<T>();
  (Setup(*A), ...);
  return A;
}

// Puts all Values into a single push record in the order given, so at run time the last value ends
// up on top of the stack.
std::unique_ptr<TSWFAction> Push(std::initializer_list<TPushVariant> Values) {
  auto P = std::make_unique<TSWFActionPush>();
  for (auto& V : Values) P->AddValue(V);
  return P;
}

// Builds an action from its code alone. It is used only for codes that carry no data of their own.
std::unique_ptr<TSWFAction> Simple(uint8_t Code) { return CreateActionByCode(Code); }

// The bytes of an action list with its end code.
std::vector<uint8_t> Bytes(TList& L) {
  TMemoryStream S;
  TBitsEngine BE(S);
  WriteActionList(BE, L);
  // The zero byte is the end-of-actions code. Callers that need only the size of a block, as in
  // Bytes(Body).size() - 1, subtract this one byte.
  BE.WriteByte(0);
  BE.FlushLastByte();
  std::vector<uint8_t> R(static_cast<size_t>(S.Size()));
  // Writing left the stream at its end, so it must be rewound before the read, or the read would
  // return nothing.
  S.Seek(0, TSeekOrigin::soBeginning);
  S.Read(R.data(), static_cast<int64_t>(R.size()));
  return R;
}

void Tag(std::vector<uint8_t>& Out, uint16_t Code, const std::vector<uint8_t>& Body) {
  // Always writes the long header form: the code goes in the upper ten bits and 0x3F in the length
  // field, and a four-byte length follows. For Code 12 the header word is 12 << 6 | 63 = 0x033F,
  // written low byte first as 0x3F, 0x03.
  uint16_t H = static_cast<uint16_t>((Code << 6) | 0x3F);
  Out.push_back(H & 0xFF), Out.push_back(H >> 8);
  uint32_t N = static_cast<uint32_t>(Body.size());
  for (int I = 0; I < 4; ++I) Out.push_back(static_cast<uint8_t>(N >> (8 * I)));
  Out.insert(Out.end(), Body.begin(), Body.end());
}

// A movie whose frames each run one action list (empty bodies: no DoAction).
std::vector<uint8_t> MovieBytes(uint8_t Version, const std::vector<std::vector<uint8_t>>& Frames) {
  // The frame count is written only in the low byte, with a zero high byte, so these movies keep
  // to at most 255 frames.
  std::vector<uint8_t> Body = {0x00, 0x00, 12, static_cast<uint8_t>(Frames.size()), 0}; // empty rect, 12 fps
  for (auto& F : Frames) {
    // Every frame gets a ShowFrame, but only a frame with a non-empty body gets a DoAction. An
    // empty vector is therefore a frame with no script.
    if (!F.empty()) Tag(Body, 12, F);
    Tag(Body, 1, {});
  }
  Tag(Body, 0, {});
  // The four length bytes start at zero and are filled in below, once the total size is known.
  // That size counts these eight header bytes too.
  std::vector<uint8_t> File = {'F', 'W', 'S', Version, 0, 0, 0, 0};
  File.insert(File.end(), Body.begin(), Body.end());
  uint32_t N = static_cast<uint32_t>(File.size());
  for (int I = 0; I < 4; ++I) File[4 + I] = static_cast<uint8_t>(N >> (8 * I));
  return File;
}

// Collects what the callbacks report. Commands holds (command, argument) pairs and URLs holds
// (url, target) pairs.
struct TRun {
  std::vector<std::string> Trace;
  std::vector<std::pair<std::string, std::string>> Commands, URLs;
};

TRun Play(uint8_t Version, const std::vector<std::vector<uint8_t>>& Frames, int Ticks, uint64_t Limit = 0) {
  TMovie M;
  M.LoadFromBytes(MovieBytes(Version, Frames));
  TAVM1 VM(M);
  // A Limit of 0 leaves the VM's own action limit in place.
  if (Limit) VM.ActionLimit = Limit;
  TRun R;
  VM.OnTrace = [&](const std::string& S) { R.Trace.push_back(S); };
  VM.OnFSCommand = [&](const std::string& C, const std::string& A) { R.Commands.push_back({C, A}); };
  VM.OnGetURL = [&](const std::string& U, const std::string& T) { R.URLs.push_back({U, T}); };
  TPlayer P(M, &VM);
  // The player is created with the VM and then attached to it, both before the first Advance. Each
  // of the Ticks calls to Advance plays one step of the movie.
  VM.Attach(P);
  for (int I = 0; I < Ticks; ++I) VM.Advance();
  return R;
}

// Takes the actions by value and moves them into the list, so the caller's actions are used up.
std::vector<uint8_t> Frame(std::vector<std::unique_ptr<TSWFAction>> Actions) {
  TList L;
  for (auto& A : Actions) L.push_back(std::move(A));
  return Bytes(L);
}

// Collects move-only actions into a vector. An initializer list cannot be used here, because its
// elements are const and a unique_ptr cannot be moved out of them.
template <class... A> std::vector<std::unique_ptr<TSWFAction>> Seq(A&&... Items) {
  std::vector<std::unique_ptr<TSWFAction>> V;
  (V.push_back(std::forward<A>(Items)), ...);
  return V;
}

std::unique_ptr<TSWFAction> Trace() { return Simple(0x26); }

// ---- conversions ----

TEST(AVM1Values, NumberToStringFollowsThePlayer) {
  // The cases show at most 15 significant digits (1/3 becomes fifteen 3s), exponent form from 1e15
  // but not for 123456789012345, plain decimals down to 0.0001 but an exponent at 1e-7, and
  // negative zero printed as "0".
  const std::pair<double, const char*> Cases[] = {
      {0.1 + 0.2, "0.3"},           {1.0 / 3, "0.333333333333333"}, {1e15, "1e+15"},
      {123456789012345, "123456789012345"}, {-2.5, "-2.5"},        {-0.0, "0"},
      {1e-7, "1e-7"},               {0.0001, "0.0001"},             {8.64e15, "8.64e+15"},
      {NAN, "NaN"},                 {-INFINITY, "-Infinity"},       {4294967296, "4294967296"},
      {5e-324, "4.94065645841247e-324"},
  };
  for (auto& [D, S] : Cases) EXPECT_EQ(TAVM1::NumberToString(D), S) << D;
  // The second argument is the radix, and a negative value keeps its minus sign in that radix.
  EXPECT_EQ(TAVM1::NumberToString(255, 16), "ff");
  EXPECT_EQ(TAVM1::NumberToString(-10, 2), "-1010");
}

TEST(AVM1Values, StringToNumberDependsOnVersion) {
  struct TCase {
    uint8_t Version;
    const char* Text;
    double Expected;
  } Cases[] = {
      {6, "0x1F", 31},  {5, "0x1F", NAN}, {6, "010", 8},   {5, "010", 10},  {4, "12abc", 12},
      {5, "12abc", NAN}, {4, "abc", 0},   {7, "", NAN},    {7, " 5", 5},    {7, "1e3", 1000},
      {7, "-.5", -0.5},  {7, "5 ", NAN},  {6, "-0x10", -16},
  };
  // Each case gets its own movie with only Version set, because StringToNumber reads the movie's
  // version.
  for (auto& C : Cases) {
    TMovie M;
    M.Version = C.Version;
    TAVM1 VM(M);
    double R = VM.StringToNumber(C.Text);
    if (std::isnan(C.Expected)) EXPECT_TRUE(std::isnan(R)) << int(C.Version) << " '" << C.Text << "'";
    else EXPECT_EQ(R, C.Expected) << int(C.Version) << " '" << C.Text << "'";
  }
}

TEST(AVM1Values, UndefinedAndBooleansConvertByVersion) {
  // Version 5 is not in the loop, so the V >= 5 branch for booleans is checked only at versions 6
  // and 7.
  for (uint8_t V : {4, 6, 7}) {
    TMovie M;
    M.Version = V;
    TAVM1 VM(M);
    EXPECT_EQ(VM.ToString(TValue()), V >= 7 ? "undefined" : "") << int(V);
    EXPECT_EQ(VM.ToString(TValue(true)), V >= 5 ? "true" : "1") << int(V);
    double N = VM.ToNumber(TValue());
    if (V >= 7) EXPECT_TRUE(std::isnan(N));
    else EXPECT_EQ(N, 0);
    // A non-empty string is true from SWF 7 on; before, it is true when it reads as a non-zero number.
    EXPECT_EQ(VM.ToBoolean(TValue("abc")), V >= 7) << int(V);
    // "2" is true in every version tested, because it reads as a non-zero number.
    EXPECT_TRUE(VM.ToBoolean(TValue("2")));
  }
}

// ---- scripts ----

TEST(AVM1Run, ArithmeticStringsAndTraceOfUndefined) {
  // Each Trace pops one value, so the four traces give the four expected lines in order. Pushing
  // std::monostate gives undefined, which traces as "undefined" at version 6 even though ToString
  // of undefined is empty before version 7.
  auto R = Play(6, {Frame(Seq(Push({std::string("a"), 2.0, std::string("3")}), Simple(0x47), Simple(0x47), Trace(),
                              Push({7.0, 2.0}), Simple(0x3F), Trace(), Push({std::monostate{}}), Trace(),
                              Push({1.0, 0.0}), Simple(0x0D), Trace()))},
                1);
  std::vector<std::string> Want = {"a23", "1", "undefined", "Infinity"};
  EXPECT_EQ(R.Trace, Want);
}

TEST(AVM1Run, FunctionsObjectsAndPrototypes) {
  // function F(x) { this.v = x; }  F.prototype.get = function() { return this.v * 2; }
  // o = new F(21); trace(o.get()); trace(o instanceof F); for (k in {a:1, b:2}) trace(k);
  TList L;
  auto F = std::make_unique<TSWFActionDefineFunction>();
  F->FunctionName = "F";
  F->Params = {"x"};
  TList Body;
  Body.push_back(Push({std::string("this")}));
  Body.push_back(Simple(0x1C));
  Body.push_back(Push({std::string("v"), std::string("x")}));
  Body.push_back(Simple(0x1C));
  Body.push_back(Simple(0x4F));
  // The code size of a function is the byte size of its body without the trailing end code. The
  // body actions come right after the definition in the same list, and this size tells the
  // interpreter where the body stops.
  F->SetOffset(static_cast<uint16_t>(Bytes(Body).size() - 1));
  L.push_back(std::move(F));
  // Moving the actions leaves Body holding null pointers; it is not used again.
  for (auto& A : Body) L.push_back(std::move(A));
  // F.prototype.get = function () { return this.v * 2 }
  L.push_back(Push({std::string("F")}));
  L.push_back(Simple(0x1C));
  L.push_back(Push({std::string("prototype")}));
  L.push_back(Simple(0x4E));
  L.push_back(Push({std::string("get")}));
  auto G = std::make_unique<TSWFActionDefineFunction>();
  TList GB;
  GB.push_back(Push({std::string("this")}));
  GB.push_back(Simple(0x1C));
  GB.push_back(Push({std::string("v")}));
  GB.push_back(Simple(0x4E));
  GB.push_back(Push({2.0}));
  GB.push_back(Simple(0x0C));
  GB.push_back(Simple(0x3E));
  G->SetOffset(static_cast<uint16_t>(Bytes(GB).size() - 1));
  L.push_back(std::move(G));
  for (auto& A : GB) L.push_back(std::move(A));
  L.push_back(Simple(0x4F));
  // o = new F(21)
  L.push_back(Push({std::string("o"), 21.0, 1.0, std::string("F")}));
  L.push_back(Simple(0x40));
  L.push_back(Simple(0x1D));
  // trace(o.get())
  L.push_back(Push({0.0, std::string("o")}));
  L.push_back(Simple(0x1C));
  L.push_back(Push({std::string("get")}));
  L.push_back(Simple(0x52));
  L.push_back(Trace());
  // trace(o instanceof F)
  L.push_back(Push({std::string("o")}));
  L.push_back(Simple(0x1C));
  L.push_back(Push({std::string("F")}));
  L.push_back(Simple(0x1C));
  L.push_back(Simple(0x54));
  L.push_back(Trace());
  auto R = Play(7, {Bytes(L)}, 1);
  std::vector<std::string> Want = {"42", "true"};
  EXPECT_EQ(R.Trace, Want);
}

TEST(AVM1Run, EnumerationOrderIsTheLatestPropertyFirst) {
  // for (k in {a:1, b:2, c:3}) trace(k): InitObject defines the pairs from the top of the stack.
  TList L;
  // The last 3.0 is the number of pairs. InitObject takes the pairs from the top of the stack, so
  // "c" is defined first and "a" last. Enumerating the latest property first then gives a, b, c.
  L.push_back(Push({std::string("a"), 1.0, std::string("b"), 2.0, std::string("c"), 3.0, 3.0}));
  L.push_back(Simple(0x43));
  L.push_back(Simple(0x55));
  // loop: StoreRegister 0; Push null; Equals2; If end; Push r0; Trace; Jump loop; end:
  // (branch targets are markers in the list; writing the list turns them into offsets)
  auto Jump = std::make_unique<TSWFActionJump>();
  // The marker is created here but placed in the list ahead of the loop body, so the Jump at the
  // end of the loop branches backwards to it.
  Jump->GetMarker(); // a backward target: the marker stands before its branch
  L.push_back(Jump->ReleaseMarker());
  L.push_back(Act<TSWFActionStoreRegister>());
  L.push_back(Push({TPushNull{}}));
  L.push_back(Simple(0x49));
  auto If = std::make_unique<TSWFActionIf>();
  TSWFOffsetMarker* EndMarker = If->GetMarker();
  // The If's target comes after it in the list, so this marker is marked as a forward target.
  EndMarker->JumpBack = false;
  // The list takes ownership of the marker at the end of the loop, after the Jump, so the If
  // leaves the loop once the stored value equals null.
  std::unique_ptr<TSWFOffsetMarker> EndOwned = If->ReleaseMarker();
  L.push_back(std::move(If));
  auto PR = std::make_unique<TSWFActionPush>();
  PR->AddValue(int64_t(0));
  // Turns the pushed 0 into a register reference, so the push places the contents of register 0 on
  // the stack, not the number 0.
  TSWFActionPush::SetValueType(PR->Values[0], pvRegister);
  L.push_back(std::move(PR));
  L.push_back(Trace());
  L.push_back(std::move(Jump));
  L.push_back(std::move(EndOwned));
  auto R = Play(6, {Bytes(L)}, 1);
  std::vector<std::string> Want = {"a", "b", "c"};
  EXPECT_EQ(R.Trace, Want);
}

TEST(AVM1Run, TryCatchFinallyAndThrowAcrossFunctions) {
  // try { throw "boom"; trace("no"); } catch (e) { trace(e); } finally { trace("fin"); }
  TList L;
  auto T = std::make_unique<TSWFActionTry>();
  // Both blocks are present, so the try action is followed by three blocks. Their sizes below tell
  // the interpreter where each block ends.
  T->CatchBlockFlag = T->FinallyBlockFlag = true;
  T->CatchName = "e";
  TList Try, Catch, Fin;
  Try.push_back(Push({std::string("boom")}));
  Try.push_back(Simple(0x2A));
  Try.push_back(Push({std::string("no")}));
  Try.push_back(Trace());
  Catch.push_back(Push({std::string("e")}));
  Catch.push_back(Simple(0x1C));
  Catch.push_back(Trace());
  Fin.push_back(Push({std::string("fin")}));
  Fin.push_back(Trace());
  // Each size leaves out the end code that Bytes appends.
  T->SetTrySize(static_cast<uint16_t>(Bytes(Try).size() - 1));
  T->SetCatchSize(static_cast<uint16_t>(Bytes(Catch).size() - 1));
  T->SetFinallySize(static_cast<uint16_t>(Bytes(Fin).size() - 1));
  L.push_back(std::move(T));
  // The blocks must follow the try action in this order: try, catch, finally. Their sizes only
  // mark boundaries within this one list.
  for (TList* B : {&Try, &Catch, &Fin})
    for (auto& A : *B) L.push_back(std::move(A));
  L.push_back(Push({std::string("after")}));
  L.push_back(Trace());
  // An uncaught throw ends only its own action list, with the player's warning: the next frame
  // still runs.
  auto R = Play(7, {Bytes(L), Frame(Seq(Push({std::string("x")}), Simple(0x2A))),
                    Frame(Seq(Push({std::string("frame 3")}), Trace()))},
                3);
  // "no" never appears, because the throw leaves the try block. The second frame's uncaught throw
  // becomes a warning line, and frame 3 still traces.
  std::vector<std::string> Want = {"boom", "fin", "after", "Warning: Uncaught exception, x", "frame 3"};
  EXPECT_EQ(R.Trace, Want);
}

TEST(AVM1Run, TimelineControlRunsFrameScriptsInOrder) {
  // Frame 1: trace, gotoAndStop(3). Frame 2 is skipped; frame 3 traces; the movie stays there.
  auto Goto = [](uint16_t F) {
    auto G = std::make_unique<TSWFActionGotoFrame>();
    // The frame index counts from zero, so 2 is the third frame, the one the gotoAndStop(3) in the
    // comment above names.
    G->Frame = F;
    return G;
  };
  auto R = Play(6,
                {Frame(Seq(Push({std::string("one")}), Trace(), Goto(2), Simple(0x07))),
                 Frame(Seq(Push({std::string("two")}), Trace())), Frame(Seq(Push({std::string("three")}), Trace()))},
                4);
  // Four ticks pass, but the movie stays stopped on frame 3, so its script runs only once.
  std::vector<std::string> Want = {"one", "three"};
  EXPECT_EQ(R.Trace, Want);
}

TEST(AVM1Run, FSCommandURLsRaiseTheEventAndNothingElse) {
  auto URL = [](const char* U, const char* T) {
    auto G = std::make_unique<TSWFActionGetUrl>();
    G->URL = U;
    G->Target = T;
    return G;
  };
  // The prefix matches whatever its case, and it is removed from the command name. For GetUrl the
  // target becomes the argument. For GetURL2 both values come from the stack, with "x" on top as
  // the target.
  auto R = Play(6,
                {Frame(Seq(URL("FSCommand:fullscreen", "true"), URL("fscommand:quit", ""),
                           URL("http://example.invalid/", "_blank"), Push({std::string("FSCOMMAND:Show"), std::string("x")}),
                           Act<TSWFActionGetURL2>()))},
                1);
  std::vector<std::pair<std::string, std::string>> Want = {{"fullscreen", "true"}, {"quit", ""}, {"Show", "x"}};
  EXPECT_EQ(R.Commands, Want);
  ASSERT_EQ(R.URLs.size(), 1u);
  EXPECT_EQ(R.URLs[0].first, "http://example.invalid/");
}

TEST(AVM1Run, RunawayScriptsAreStopped) {
  // Endless recursion stops at the player's depth limit; an endless loop at the action limit.
  // Neither stops the movie: the next frame runs.
  auto F = std::make_unique<TSWFActionDefineFunction>();
  F->FunctionName = "f";
  TList Body;
  Body.push_back(Push({0.0, std::string("f")}));
  Body.push_back(Simple(0x3D));
  F->SetOffset(static_cast<uint16_t>(Bytes(Body).size() - 1));
  TList L;
  L.push_back(std::move(F));
  for (auto& A : Body) L.push_back(std::move(A));
  L.push_back(Push({0.0, std::string("f")}));
  L.push_back(Simple(0x3D));
  auto Loop = std::make_unique<TSWFActionJump>();
  // A jump record takes five bytes (code, two length bytes, two offset bytes), so an offset of -5
  // lands back on the jump itself and loops forever.
  Loop->SetOffset(-5);
  // The action limit of 100000 keeps the endless loop in the second frame short; the third frame
  // must still trace.
  auto R = Play(6, {Bytes(L), Frame(Seq(std::move(Loop))), Frame(Seq(Push({std::string("alive")}), Trace()))}, 3, 100000);
  std::vector<std::string> Want = {"alive"};
  EXPECT_EQ(R.Trace, Want);
}

TEST(AVM1Run, DamagedActionBytesDoNotStopThePlayer) {
  // A record cut short, an unknown code, a jump far outside the list, a push of a bad type.
  std::vector<std::vector<uint8_t>> Bad = {
      {0x96, 0x10, 0x00, 0x00, 'a'},
      {0x7F, 0x99, 0x02, 0x00, 0x00, 0x70, 0x00},
      {0x96, 0x02, 0x00, 0x42, 0x00, 0x26, 0x00},
      {0x9B, 0x05, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x26, 0x00},
  };
  for (auto& B : Bad) {
    // Each damaged body is followed by a good frame. Two ticks play both frames, and the last
    // trace must come from the good one.
    auto R = Play(7, {B, Frame(Seq(Push({std::string("ok")}), Trace()))}, 2);
    ASSERT_FALSE(R.Trace.empty());
    EXPECT_EQ(R.Trace.back(), "ok");
  }
}

TEST(AVM1Run, XMLParsesWritesBackAndBoundsHostileText) {
  // trace(new XML(text)); trace(<that>.status) for each text.
  const std::string Deep = [] {
    std::string S;
    // 20000 copies of "<a>" make 60000 bytes, which still fits the 16-bit length of a single push
    // record.
    for (int I = 0; I < 20000; ++I) S += "<a>"; // within one push record
    return S;
  }();
  struct TCase {
    std::string Text, Written, Status;
  } Cases[] = {
      {"<?xml v?><a x='1' y=\"&lt;\">t&amp;&#65;<b/><!-- c --><![CDATA[<c>]]></a>",
       "<?xml v?><a x=\"1\" y=\"&lt;\">t&amp;A<b />&lt;c&gt;</a>", "0"},
      {"<a><b></a>", "<a><b /></a>", "-9"},
      {"<a></b>", "<a />", "-10"},
      {"<a><!-- open", "<a />", "-5"},
      {"<a x='1></a>", "", "-8"},
  };
  for (auto& C : Cases) {
    // After the XML object is built, the first trace shows the document written back and the
    // second shows its status. The table shows that broken text still writes back what was parsed
    // before the error, and that an unfinished attribute leaves the output empty.
    auto R = Play(8, {Frame(Seq(Push({C.Text, 1.0, std::string("XML")}), Simple(0x40), Simple(0x4C), Trace(),
                                Push({std::string("status")}), Simple(0x4E), Trace()))},
                  1);
    std::vector<std::string> Want = {C.Written, C.Status};
    EXPECT_EQ(R.Trace, Want) << C.Text;
  }
  // Nesting far deeper than any document stops at a bound: the script and the player go on.
  auto R = Play(8, {Frame(Seq(Push({Deep, 1.0, std::string("XML")}), Simple(0x40), Push({std::string("status")}),
                              Simple(0x4E), Trace(), Push({std::string("ok")}), Trace()))},
                1);
  // Exactly two lines: a status other than 0, and "ok", which shows the script went on after the
  // deep parse.
  ASSERT_EQ(R.Trace.size(), 2u);
  EXPECT_NE(R.Trace[0], "0");
  EXPECT_EQ(R.Trace[1], "ok");
}

TEST(AVM1Run, MoviesReadOnlyFilesInTheirOwnFolder) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps parallel runs from using the same folder.
  fs::path Root = fs::temp_directory_path() / ("quire_avm1_load_" + std::to_string(::getpid()));
  fs::create_directories(Root / "movie" / "sub");
  std::ofstream(Root / "movie" / "vars.txt") << "a=1&b=two%20words";
  std::ofstream(Root / "movie" / "sub" / "in.txt") << "inner";
  std::ofstream(Root / "secret.txt") << "outside";
  TMovie M;
  M.LoadFromBytes(MovieBytes(8, {{}}));
  TAVM1 VM(M);
  std::string Text;
  EXPECT_FALSE(VM.ReadLocal("vars.txt", Text)) << "no folder: nothing loads";
  VM.BaseDir = (Root / "movie").string();
  // Everything from the '?' on is ignored, so the query string does not change which file is read.
  EXPECT_TRUE(VM.ReadLocal("vars.txt?x=1", Text));
  EXPECT_EQ(Text, "a=1&b=two%20words");
  EXPECT_TRUE(VM.ReadLocal("sub/in.txt", Text));
  EXPECT_EQ(Text, "inner");
  // Parent steps (written plainly or encoded), absolute paths, file and http URLs, a folder and a
  // missing file are all refused, even though secret.txt exists one level above the base folder.
  for (const std::string& Bad : std::vector<std::string>{"../secret.txt", "sub/../../secret.txt", "%2E%2E/secret.txt", (Root / "secret.txt").string(),
                          "file://" + (Root / "secret.txt").string(), "http://example.com/vars.txt", "sub", "missing.txt"})
    EXPECT_FALSE(VM.ReadLocal(Bad, Text)) << Bad;
  // The EXPECT checks above do not return early, so the temporary folder is always removed here.
  fs::remove_all(Root);
}

// ---- the corpus ----

// The conformance tests of the corpus that passed when this list was made must keep passing
// (bench/conformance-avm1 --write-passing tests/avm1/passing.txt). Under AddressSanitizer every
// second one runs, to keep the run short.
TEST(AVM1Corpus, PassingListStillPasses) {
  std::string Dir = test::CorpusDir() + "/movies/avm1";
  std::ifstream List(std::string(QUIRE_SOURCE_DIR) + "/tests/avm1/passing.txt");
  ASSERT_TRUE(List.good()) << "tests/avm1/passing.txt is missing";
  // One known test stands in for the whole corpus. If it cannot be opened, the test is skipped
  // rather than failed.
  std::ifstream Probe(Dir + "/add/test.swf");
  if (!Probe.good()) GTEST_SKIP() << "corpus not found at " << Dir;
  std::string Name;
  int Run = 0, Index = 0;
#if defined(__SANITIZE_ADDRESS__)
  const int Step = 2;
#else
  const int Step = 1;
#endif
  while (std::getline(List, Name)) {
    // Blank lines return before Index is incremented, so they do not change which entries are
    // skipped when Step is 2.
    if (Name.empty() || Index++ % Step != 0) continue;
    std::string Folder = Dir + "/" + Name;
    std::ifstream Toml(Folder + "/test.toml");
    std::string Line;
    int Frames = 1;
    // The first num_frames or num_ticks line gives the number of frames to play. If the toml has
    // neither, or is missing, the movie plays one frame.
    while (std::getline(Toml, Line))
      if (Line.rfind("num_frames", 0) == 0 || Line.rfind("num_ticks", 0) == 0) {
        Frames = std::atoi(Line.substr(Line.find('=') + 1).c_str());
        break;
      }
    std::ifstream Out(Folder + "/output.txt", std::ios::binary);
    std::stringstream SS;
    SS << Out.rdbuf();
    std::string Expected;
    // Carriage returns are removed and trailing newlines are trimmed on both sides, so CRLF files
    // and a final newline do not cause a mismatch.
    for (char C : SS.str())
      if (C != '\r') Expected += C;
    while (!Expected.empty() && Expected.back() == '\n') Expected.pop_back();
    std::string Got;
    TPlayOptions O;
    O.OnTrace = [&](const std::string& S) { Got += S + "\n"; };
    PlayMovie(Folder + "/test.swf", Frames, O);
    while (!Got.empty() && Got.back() == '\n') Got.pop_back();
    EXPECT_EQ(Got, Expected) << Name;
    ++Run;
  }
  // Makes sure at least one listed test actually ran.
  EXPECT_GT(Run, 0);
}

} // namespace
} // namespace quire::avm1
