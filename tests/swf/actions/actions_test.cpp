// The action table and the actions with operands: record layouts and XML forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/Text.h"
#include "swf/actions/ActionTable.h"
#include "swf/core/XmlHelpers.h"
#include "test_support.h"

using namespace quire;
using test::Bytes;

namespace {

// Reads one record (the end code is added) and returns the action made of it.
std::unique_ptr<TSWFAction> ReadOne(const Bytes& Record) {
  // The end code 0 is appended so that the list ends after the one record. The read must succeed
  // and give exactly one action.
  Bytes Data = Record;
  Data.push_back(0);
  TMemoryStream M;
  M.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
  TBitsEngine BE(M);
  TSWFActionList L;
  EXPECT_TRUE(ReadActionList(BE, L, static_cast<int64_t>(Data.size())));
  EXPECT_EQ(L.size(), 1u);
  return L.empty() ? nullptr : std::move(L[0]);
}

// Writes the whole record: the code byte and, for codes 0x80 and up, the length and operands.
Bytes Write(TSWFAction& A) {
  return test::Written([&](TBitsEngine& BE) { A.WriteToStream(BE); });
}

// A fresh action of the same code read from A's XML element (written out as text and parsed).
std::unique_ptr<TSWFAction> ThroughXML(TSWFAction& A, std::string* Text = nullptr) {
  // WriteActionToXML adds the action as a child element, so a throwaway root "L" holds it. It is
  // read back from that first child.
  TXMLDocument Doc;
  TXMLNode Root = Doc.AddRoot("L");
  WriteActionToXML(A, Root);
  std::string S = Doc.SaveToString(true);
  if (Text) *Text = S;
  TXMLDocument D2;
  D2.LoadFromString(S);
  std::unique_ptr<TSWFAction> R = CreateActionByCode(A.ActionCode);
  R->ReadFromXML(D2.DocumentElement().FirstChildElement());
  return R;
}

// The element's name chooses the action code, and the element then fills the action's fields.
std::unique_ptr<TSWFAction> FromXML(const std::string& Element) {
  TXMLDocument Doc;
  Doc.LoadFromString(Element);
  TXMLNode N = Doc.DocumentElement();
  std::unique_ptr<TSWFAction> A = CreateActionByCode(GetActionCode(N.NodeName()));
  A->ReadFromXML(N);
  return A;
}

// ---- the table ----

TEST(ActionTable, FactoryFollowsTheNameTable) {
  // For each byte value, the factory makes an action only when ActionNames lists that code, and
  // IsKnownActionCode agrees. The element name maps back to the same code.
  int Rows = 0;
  for (int Code = 0; Code < 256; ++Code) {
    bool InNames = false;
    for (size_t I = 0; I < ActionNameCount; ++I) InNames = InNames || ActionNames[I].Code == Code;
    std::unique_ptr<TSWFAction> A = CreateActionByCode(Code);
    ASSERT_EQ(A != nullptr, InNames) << Code;
    EXPECT_EQ(IsKnownActionCode(Code), InNames) << Code;
    if (!A) continue;
    ++Rows;
    EXPECT_EQ(A->ActionCode, Code);
    EXPECT_EQ(GetActionCode(ActionElementName(*A)), Code);
    // Actions without operands: the code alone below 0x80.
    if (Code < 0x80) {
      // Codes below 0x80 carry no length field, so such an action writes as its code byte alone.
      EXPECT_EQ(Write(*A), Bytes{static_cast<uint8_t>(Code)}) << Code;
    }
  }
  // The name table holds 102 codes, all of which the factory builds.
  EXPECT_EQ(Rows, 102);
  // The XML reader's name lookup agrees with the name table, ignoring case.
  for (size_t I = 0; I < ActionNameCount; ++I) {
    // ActionCodeOfElement matches the table's names regardless of case, so the upper-cased name
    // gives the same code.
    std::string N = ActionNames[I].Name;
    EXPECT_EQ(ActionCodeOfElement(N), GetActionCode(N)) << N;
    EXPECT_EQ(ActionCodeOfElement(UpperCase(N)), ActionNames[I].Code) << N;
  }
  // Lower-case names are found, but a prefixed name and the empty string give -1. 0x89 is not in
  // the table, and 300 is outside the byte range, so neither yields an action. Call (0x9E) is at
  // or above 0x80, so it writes a length field, here 0.
  EXPECT_EQ(ActionCodeOfElement("getmember"), 0x4E);
  EXPECT_EQ(ActionCodeOfElement("OFFSET"), 0xFF);
  EXPECT_EQ(ActionCodeOfElement("ActionGetMember"), -1);
  EXPECT_EQ(ActionCodeOfElement(""), -1);
  EXPECT_EQ(CreateActionByCode(0x89), nullptr);
  EXPECT_EQ(CreateActionByCode(300), nullptr);
  EXPECT_EQ(Write(*CreateActionByCode(0x9E)), (Bytes{0x9E, 0, 0})); // Call: Length 0
}

TEST(ActionTable, MinVersionByFamily) {
  // Pairs of action code and the lowest version it needs. Push (0x96) with no values needs 4.
  std::pair<int, int> Cases[] = {{0x04, 3}, {0x81, 3}, {0x8C, 3}, {0x0A, 4}, {0x9E, 4}, {0x8D, 4}, {0x9F, 4}, {0xFE, 4},
                                 {0x3A, 5}, {0x87, 5}, {0x94, 5}, {0x9B, 5}, {0x54, 6}, {0x68, 6}, {0x2A, 7}, {0x69, 7},
                                 {0x8E, 7}, {0x8F, 7}, {0xFF, 3}, {0x96, 4}};
  for (auto [Code, Version] : Cases) EXPECT_EQ(CreateActionByCode(Code)->MinVersion(), Version) << Code;
  // The family is a class: If is a Jump.
  EXPECT_NE(dynamic_cast<TSWFActionJump*>(CreateActionByCode(0x9D).get()), nullptr);
  EXPECT_NE(dynamic_cast<TSWFActionGetMember*>(CreateActionByCode(0x4E).get()), nullptr);
}

// ---- binary layouts ----

TEST(ActionLayouts, ReadFieldsAndWriteBack) {
  // Each record is the code byte, a two-byte little-endian length and the operands. Check looks at
  // the fields read from them.
  struct Case {
    const char* Name;
    Bytes Record;
    std::function<void(TSWFAction&)> Check;
  } Cases[] = {
      {"GotoFrame", {0x81, 2, 0, 5, 1}, [](TSWFAction& A) { EXPECT_EQ(static_cast<TSWFActionGotoFrame&>(A).Frame, 0x105); }},
      {"GetURL", {0x83, 4, 0, 'u', 0, 't', 0},
       [](TSWFAction& A) {
         auto& G = static_cast<TSWFActionGetUrl&>(A);
         EXPECT_EQ(G.URL, "u");
         EXPECT_EQ(G.Target, "t");
       }},
      {"WaitForFrame", {0x8A, 3, 0, 10, 0, 2},
       [](TSWFAction& A) {
         auto& W = static_cast<TSWFActionWaitForFrame&>(A);
         EXPECT_EQ(W.Frame, 10);
         EXPECT_EQ(W.SkipCount, 2);
       }},
      {"SetTarget", {0x8B, 2, 0, 'x', 0}, [](TSWFAction& A) { EXPECT_EQ(static_cast<TSWFActionSetTarget&>(A).TargetName, "x"); }},
      {"GoToLabel", {0x8C, 2, 0, 'f', 0}, [](TSWFAction& A) { EXPECT_EQ(static_cast<TSWFActionGoToLabel&>(A).Label, "f"); }},
      {"StoreRegister", {0x87, 1, 0, 3}, [](TSWFAction& A) { EXPECT_EQ(static_cast<TSWFActionStoreRegister&>(A).RegisterNumber, 3); }},
      {"WaitForFrame2 keeps its skip count", {0x8D, 1, 0, 4},
       [](TSWFAction& A) { EXPECT_EQ(static_cast<TSWFActionWaitForFrame2&>(A).SkipCount, 4); }},
      {"GetURL2", {0x9A, 1, 0, 0xC2},
       [](TSWFAction& A) {
         auto& G = static_cast<TSWFActionGetURL2&>(A);
         EXPECT_TRUE(G.LoadVariablesFlag);
         EXPECT_TRUE(G.LoadTargetFlag);
         EXPECT_EQ(G.SendVarsMethod, 2);
       }},
      {"GotoFrame2 without scene bias", {0x9F, 1, 0, 1},
       [](TSWFAction& A) {
         auto& G = static_cast<TSWFActionGotoFrame2&>(A);
         EXPECT_TRUE(G.PlayFlag);
         EXPECT_FALSE(G.SceneBiasFlag);
       }},
      {"GotoFrame2 with scene bias", {0x9F, 3, 0, 2, 5, 0}, [](TSWFAction& A) { EXPECT_EQ(static_cast<TSWFActionGotoFrame2&>(A).SceneBias, 5); }},
      {"DefineFunction", {0x9B, 10, 0, 'f', 0, 2, 0, 'a', 0, 'b', 0, 0, 0},
       [](TSWFAction& A) {
         auto& F = static_cast<TSWFActionDefineFunction&>(A);
         EXPECT_EQ(F.FunctionName, "f");
         EXPECT_EQ(F.Params, (std::vector<std::string>{"a", "b"}));
       }},
      {"DefineFunction2 with all nine flags", {0x8E, 11, 0, 0, 1, 0, 3, 0xFF, 0x01, 1, 'a', 0, 0, 0},
       [](TSWFAction& A) {
         auto& F = static_cast<TSWFActionDefineFunction2&>(A);
         EXPECT_TRUE(F.PreloadParent && F.PreloadRoot && F.SuppressSuper && F.PreloadSuper && F.SuppressArguments &&
                     F.PreloadArguments && F.SuppressThis && F.PreloadThis && F.PreloadGlobal);
         EXPECT_EQ(F.RegisterCount, 3);
         EXPECT_EQ(F.Parameters, (std::vector<TSWFFunctionParameter>{{"a", 1}}));
       }},
      {"Try catching into register 3", {0x8F, 8, 0, 0x05, 0, 0, 0, 0, 0, 0, 3},
       [](TSWFAction& A) {
         auto& T = static_cast<TSWFActionTry&>(A);
         EXPECT_TRUE(T.CatchInRegisterFlag && T.CatchBlockFlag && !T.FinallyBlockFlag);
         EXPECT_EQ(T.CatchRegister, 3);
       }},
      {"ConstantPool", {0x88, 6, 0, 2, 0, 'a', 0, 'b', 0},
       [](TSWFAction& A) { EXPECT_EQ(static_cast<TSWFActionConstantPool&>(A).ConstantPool, (std::vector<std::string>{"a", "b"})); }},
      {"Push string, integer, null", {0x96, 9, 0, 0, 'a', 0, 7, 1, 0, 0, 0, 2},
       [](TSWFAction& A) {
         auto& P = static_cast<TSWFActionPush&>(A);
         ASSERT_EQ(P.ValueCount(), 3u);
         EXPECT_EQ(P.Value(0), TPushVariant(std::string("a")));
         EXPECT_EQ(P.Value(1), TPushVariant(int64_t(1)));
         EXPECT_EQ(P.ValueInfo(1).ValueType, pvInteger);
         EXPECT_EQ(P.ValueInfo(2).ValueType, pvNull);
         EXPECT_EQ(P.MinVersion(), 5);
       }},
      {"Push double 1.0, high half first", {0x96, 9, 0, 6, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0},
       [](TSWFAction& A) { EXPECT_EQ(static_cast<TSWFActionPush&>(A).Value(0), TPushVariant(1.0)); }},
      {"Push strings and singles only", {0x96, 7, 0, 0, 0, 1, 0, 0, 0xC0, 0x3F},
       [](TSWFAction& A) {
         EXPECT_EQ(static_cast<TSWFActionPush&>(A).Value(1), TPushVariant(1.5f));
         EXPECT_EQ(A.MinVersion(), 4);
       }},
      {"Push with no values", {0x96, 0, 0}, [](TSWFAction& A) { EXPECT_EQ(A.MinVersion(), 4); }},
      {"Push register, bool, const8, const16, undefined", {0x96, 10, 0, 4, 1, 5, 1, 8, 7, 9, 0x34, 0x12, 3},
       [](TSWFAction& A) {
         auto& P = static_cast<TSWFActionPush&>(A);
         EXPECT_EQ(P.Value(3), TPushVariant(int64_t(0x1234)));
         EXPECT_EQ(P.Value(4), TPushVariant(std::string("undefined")));
       }},
  };
  // Each record must read back to the same code, length and fields, and must write out unchanged.
  // A copy made by Assign and a trip through XML must give the same bytes.
  for (auto& C : Cases) {
    std::unique_ptr<TSWFAction> A = ReadOne(C.Record);
    ASSERT_TRUE(A) << C.Name;
    ASSERT_EQ(A->ActionCode, C.Record[0]) << C.Name << " came back as " << ActionElementName(*A);
    EXPECT_EQ(A->ActionLength, C.Record[1]) << C.Name;
    C.Check(*A);
    EXPECT_EQ(Write(*A), C.Record) << C.Name;
    // Copies and XML give the same record.
    std::unique_ptr<TSWFAction> Copy = CreateActionByCode(A->ActionCode);
    Copy->Assign(*A);
    EXPECT_EQ(Write(*Copy), C.Record) << C.Name << " (copy)";
    EXPECT_EQ(Write(*ThroughXML(*A)), C.Record) << C.Name << " (XML)";
  }
}

// AddValue returns the index of the new value, which SetValueType then retypes. The string
// "FlashVar_undefined" becomes an undefined value. The record is 3, 2, 5 1, 8 7, then 6 and the
// double 2.5 stored high half first, 15 bytes in all.
TEST(ActionLayouts, PushValuesFromCode) {
  TSWFActionPush P;
  P.AddValue(std::string("FlashVar_undefined"));
  P.AddValue(TPushNull{});
  P.AddValue(true);
  P.SetValueType(P.Values[P.AddValue(int64_t(7))], pvConstant8);
  P.SetValueType(P.Values[P.AddValue(2.5)], pvDefault); // keeps the inferred double
  EXPECT_EQ(P.ValueInfo(0).ValueType, pvUndefined);
  EXPECT_EQ(P.Value(0), TPushVariant(std::string("undefined")));
  EXPECT_EQ(P.ValueInfo(1).ValueType, pvNull);
  EXPECT_EQ(Write(P), (Bytes{0x96, 15, 0, 3, 2, 5, 1, 8, 7, 6, 0, 0, 0x04, 0x40, 0, 0, 0, 0}));
}

// Push records stored in place: strings of every length around the room a record is first given
// (9 bytes a value and a little more), before and after other values, into a stream with room to
// spare and into one whose room ends exactly where that first guess does.
TEST(ActionLayouts, PushStringsAroundTheRoomGuess) {
  // String lengths around the room first given to the record. The record's two-byte length also
  // holds 400.
  for (size_t Len : {0u, 6u, 7u, 8u, 30u, 38u, 39u, 40u, 41u, 48u, 100u, 400u}) {
    for (int Shape = 0; Shape < 3; ++Shape) {
      TSWFActionPush P;
      Bytes Body;
      auto AddInt = [&](int64_t V) {
        P.AddValue(V);
        Body.insert(Body.end(), {pvInteger, static_cast<uint8_t>(V), 0, 0, 0});
      };
      auto AddString = [&](char C) {
        const std::string S(Len, C);
        P.AddValue(S);
        Body.push_back(pvString);
        Body.insert(Body.end(), S.begin(), S.end());
        Body.push_back(0);
      };
      if (Shape == 0) { // many values, then the string and one more
        for (int I = 0; I < 30; ++I) AddInt(I);
        AddString('a');
        AddInt(99);
      } else if (Shape == 1) { // strings first, then numbers
        AddString('b');
        AddString('c');
        for (int I = 0; I < 28; ++I) AddInt(I);
      } else { // a string alone
        AddString('d');
      }
      // The expected header is 0x96 and the body length in two little-endian bytes.
      Bytes Expected = {0x96, static_cast<uint8_t>(Body.size()), static_cast<uint8_t>(Body.size() >> 8)};
      Expected.insert(Expected.end(), Body.begin(), Body.end());
      EXPECT_EQ(Write(P), Expected) << Len << " " << Shape;
      TMemoryStream Tight;
      // The Tight stream reserves 3 + 9 bytes per value + 32. For a single string of 40 characters
      // the record needs 3 + 1 + 41 = 45 bytes, so writing goes beyond the reserve.
      Tight.Reserve(3 + 9 * static_cast<int64_t>(P.ValueCount()) + 32);
      TBitsEngine BE(Tight);
      P.WriteToStream(BE);
      EXPECT_EQ(Bytes(Tight.Memory(), Tight.Memory() + Tight.Size()), Expected) << Len << " " << Shape << " (tight)";
      // Writing sets ActionLength to the body size.
      EXPECT_EQ(P.ActionLength, Body.size());
    }
  }
}

// ---- XML forms ----

TEST(ActionXML, PushTypesFromText) {
  // Untyped text is typed from its form: "12" an integer, "1.5" a double, "TRUE" a boolean, other
  // text a string and "FlashVar_null" a null. Any element name works when Type is given.
  auto P = FromXML("<Push><Variable>12</Variable><Variable>1.5</Variable><Variable>TRUE</Variable>"
                   "<Variable>abc</Variable><Variable>FlashVar_null</Variable><X Type='CONST16'>513</X></Push>");
  auto& Push = static_cast<TSWFActionPush&>(*P);
  uint8_t Types[] = {pvInteger, pvDouble, pvBoolean, pvString, pvNull, pvConstant16};
  ASSERT_EQ(Push.ValueCount(), 6u);
  for (size_t I = 0; I < 6; ++I) EXPECT_EQ(Push.ValueInfo(I).ValueType, Types[I]) << I;
  EXPECT_EQ(Push.Value(0), TPushVariant(int64_t(12)));
  EXPECT_EQ(Push.Value(1), TPushVariant(1.5));
  EXPECT_EQ(Push.Value(3), TPushVariant(std::string("abc")));
  // 513 is 0x0201, so the last byte written is 2.
  EXPECT_EQ(Write(Push).back(), 2); // const16 513, little-endian

  // The read throws on an unknown type name, on a register above a byte and on integer text that
  // is not a number.
  EXPECT_THROW(FromXML("<Push><Variable Type='pointer'>1</Variable></Push>"), EConvertError);
  EXPECT_THROW(FromXML("<Push><Variable Type='reg'>300</Variable></Push>"), EConvertError);
  EXPECT_THROW(FromXML("<Push><Variable Type='int'>x</Variable></Push>"), EConvertError);
}

// Integer values in other forms than the writer's: the type name spelled otherwise or not first, the
// text padded, signed, in CDATA or split, and the range errors.
TEST(ActionXML, PushIntegerForms) {
  // Each case is a single Variable element with the type and value it must read as.
  struct TCase {
    const char* Element;
    uint8_t Type;
    int64_t Value;
  } Cases[] = {
      {"<Variable Type='const8'>255</Variable>", pvConstant8, 255},
      {"<Variable Type='reg'>-0</Variable>", pvRegister, 0},
      {"<Variable Type='reg'> 7 </Variable>", pvRegister, 7},
      {"<Variable Type='int'>+12</Variable>", pvInteger, 12},
      {"<Variable Type='int'>-2147483648</Variable>", pvInteger, INT32_MIN},
      {"<Variable Type='int'>$FF</Variable>", pvInteger, 255},
      {"<Variable Type='INT'>5</Variable>", pvInteger, 5},
      {"<Variable sp='false' Type='const16'>65535</Variable>", pvConstant16, 65535},
      {"<Variable Type='const16'><![CDATA[513]]></Variable>", pvConstant16, 513},
      {"<Variable Type='const16'>5<![CDATA[13]]></Variable>", pvConstant16, 513},
      {"<Variable Type='int'>000000000000000000042</Variable>", pvInteger, 42},
  };
  // Each element is wrapped in a Push element and must read as exactly one value.
  for (const TCase& C : Cases) {
    auto P = FromXML(std::string("<Push>") + C.Element + "</Push>");
    auto& Push = static_cast<TSWFActionPush&>(*P);
    ASSERT_EQ(Push.ValueCount(), 1u) << C.Element;
    EXPECT_EQ(Push.ValueInfo(0).ValueType, C.Type) << C.Element;
    EXPECT_EQ(Push.Value(0), TPushVariant(C.Value)) << C.Element;
  }
  // Rejected values: const8 256, a negative register, 2147483648 above the 32-bit maximum, const16
  // 65536, empty text, a sign after the digits and a sign alone.
  for (const char* Bad : {"<Variable Type='const8'>256</Variable>", "<Variable Type='reg'>-1</Variable>",
                          "<Variable Type='int'>2147483648</Variable>", "<Variable Type='const16'>65536</Variable>",
                          "<Variable Type='int'/>", "<Variable Type='int'>1-</Variable>",
                          "<Variable Type='int'>-</Variable>"})
    EXPECT_THROW(FromXML(std::string("<Push>") + Bad + "</Push>"), EConvertError) << Bad;
}

TEST(ActionXML, PushNullAndOddValuesRoundTrip) {
  std::string Text;
  // The null record writes as a Variable element typed null whose text is "null".
  auto Null = ReadOne({0x96, 1, 0, 2});
  ThroughXML(*Null, &Text);
  EXPECT_NE(Text.find("<Variable Type=\"null\">null</Variable>"), std::string::npos) << Text;
  // Booleans other than 0/1, -0.0, NaN and infinity as doubles, strings XML would alter.
  Bytes Rec{0x96, 0, 0, 5, 2, 5, 0, 6, 0, 0, 0, 0x80, 0, 0, 0, 0, 6, 0, 0, 0xF8, 0x7F, 0, 0, 0, 0, 6, 0, 0, 0xF0, 0xFF, 0, 0, 0, 0};
  for (const char* S : {" ", "  two  ", "a\r\nb\rc\n", "tab\there", "\x01\x1F", "\xFF\xFE not UTF-8", "x#$Ay\n", "]]>&<"}) {
    Rec.push_back(0);
    Rec.insert(Rec.end(), S, S + std::strlen(S));
    Rec.push_back(0);
  }
  // Only the low length byte is set, so the record must stay under 256 bytes after its 3-byte
  // header.
  Rec[1] = static_cast<uint8_t>(Rec.size() - 3);
  auto P = ReadOne(Rec);
  ASSERT_EQ(P->ActionCode, 0x96);
  // Every value must come back through XML as the same bytes.
  EXPECT_EQ(Write(*ThroughXML(*P, &Text)), Rec) << Text;
}

TEST(ActionXML, ConstantPoolLineBreaks) {
  TSWFActionConstantPool C;
  // Strings with line breaks are written with sp="true" and their breaks escaped as #$D and #$A. A
  // string holding "#$A" text but no break is written plain, without sp.
  C.ConstantPool = {"a\r\nb", "x\ny\nz", "#$A\n", "#$A plain", ""};
  std::string Text;
  auto Back = ThroughXML(C, &Text);
  EXPECT_NE(Text.find("<Variable sp=\"true\">a#$D#$Ab</Variable>"), std::string::npos) << Text;
  EXPECT_NE(Text.find("<Variable sp=\"true\">x#$Ay#$Az</Variable>"), std::string::npos) << Text;
  EXPECT_NE(Text.find("<Variable>#$A plain</Variable>"), std::string::npos) << Text;
  EXPECT_EQ(static_cast<TSWFActionConstantPool&>(*Back).ConstantPool, C.ConstantPool);
  // Files that escape only the first occurrence read as they were meant.
  auto Old = FromXML("<ConstantPool><Variable sp='1'>a#$D#$Ab\nc</Variable></ConstantPool>");
  EXPECT_EQ(static_cast<TSWFActionConstantPool&>(*Old).ConstantPool[0], "a\r\nb\nc");
}

TEST(ActionXML, TryCatchTarget) {
  // A numeric Catch names a register. With no CatchLabel, the catch-block flag stays off.
  auto R = FromXML("<Try Catch='3' TryLabel=''/>");
  auto& T = static_cast<TSWFActionTry&>(*R);
  EXPECT_TRUE(T.CatchInRegisterFlag);
  EXPECT_EQ(T.CatchRegister, 3);
  EXPECT_FALSE(T.CatchBlockFlag);
  // A non-numeric Catch is a variable name, and a CatchLabel sets the catch-block flag.
  auto N = FromXML("<Try Catch='e' TryLabel='' CatchLabel='c'/>");
  EXPECT_FALSE(static_cast<TSWFActionTry&>(*N).CatchInRegisterFlag);
  EXPECT_EQ(static_cast<TSWFActionTry&>(*N).CatchName, "e");
  EXPECT_TRUE(static_cast<TSWFActionTry&>(*N).CatchBlockFlag);
  // A catch variable named "7" stays a name.
  Bytes Rec{0x8F, 9, 0, 0x01, 0, 0, 0, 0, 0, 0, '7', 0};
  auto B = ReadOne(Rec);
  EXPECT_EQ(Write(*ThroughXML(*B)), Rec);
}

TEST(ActionXML, OperandAttributes) {
  // With no SceneBias attribute, the flag stays off and only the flags byte is written.
  // SceneBias='2' gives flags 2 and a bias of 2.
  auto G = FromXML("<GotoFrame2 PlayFlag='true'/>");
  EXPECT_FALSE(static_cast<TSWFActionGotoFrame2&>(*G).SceneBiasFlag);
  EXPECT_EQ(Write(*G), (Bytes{0x9F, 1, 0, 1}));
  EXPECT_EQ(Write(*FromXML("<GotoFrame2 PlayFlag='false' SceneBias='2'/>")), (Bytes{0x9F, 3, 0, 2, 2, 0}));

  // Method 'get' gives method 1 and LoadVariablesFlag the top bit, so the byte is 0x81. A method
  // value of 3 read from bytes also survives XML, but an unknown name like 'PUT' throws.
  EXPECT_EQ(Write(*FromXML("<GetURL2 Method='get' LoadTargetFlag='false' LoadVariablesFlag='true'/>")), (Bytes{0x9A, 1, 0, 0x81}));
  auto M3 = ReadOne({0x9A, 1, 0, 3});
  EXPECT_EQ(Write(*ThroughXML(*M3)), (Bytes{0x9A, 1, 0, 3}));
  EXPECT_THROW(FromXML("<GetURL2 Method='PUT' LoadTargetFlag='false' LoadVariablesFlag='false'/>"), EConvertError);

  TSWFActionByteCode Raw;
  // Raw bytes are written as upper-case hex and read in either case. An empty element gives no
  // bytes, and a non-hex digit throws.
  Raw.Data = {0x0A, 0xFF};
  std::string Text;
  ThroughXML(Raw, &Text);
  EXPECT_NE(Text.find("<ByteCode>0AFF</ByteCode>"), std::string::npos);
  EXPECT_EQ(static_cast<TSWFActionByteCode&>(*FromXML("<ByteCode>0aFF</ByteCode>")).Data, (Bytes{0x0A, 0xFF}));
  EXPECT_TRUE(static_cast<TSWFActionByteCode&>(*FromXML("<ByteCode/>")).Data.empty());
  EXPECT_THROW(FromXML("<ByteCode>0G</ByteCode>"), EConvertError);

  // Attribute strings keep line breaks and control characters.
  TSWFActionGetUrl U;
  // Line breaks, a tab, a control character and surrounding spaces must all survive as attribute
  // text.
  U.URL = "a\r\nb\tc\x01";
  U.Target = " t ";
  auto UB = ThroughXML(U);
  EXPECT_EQ(static_cast<TSWFActionGetUrl&>(*UB).URL, U.URL);
  EXPECT_EQ(static_cast<TSWFActionGetUrl&>(*UB).Target, U.Target);

  // The read throws on a non-numeric frame, a missing one, one above 65535 and a negative
  // register.
  EXPECT_THROW(FromXML("<GotoFrame Frame='x'/>"), EConvertError);
  EXPECT_THROW(FromXML("<GotoFrame/>"), EConvertError);
  EXPECT_THROW(FromXML("<GotoFrame Frame='70000'/>"), EConvertError);
  EXPECT_THROW(FromXML("<StoreRegister RegisterNumber='-1'/>"), EConvertError);
}

TEST(ActionXML, DefineFunction2Attributes) {
  // Only true flags are written, as "true". A parameter name with a line break and its register
  // come back unchanged, and so do the written bytes.
  TSWFActionDefineFunction2 F;
  F.FunctionName = "f";
  F.RegisterCount = 4;
  F.PreloadThis = F.PreloadGlobal = true;
  F.Parameters = {{"a", 1}, {"b\nc", 0}};
  std::string Text;
  auto B = ThroughXML(F, &Text);
  EXPECT_NE(Text.find("PreloadThis=\"true\""), std::string::npos);
  EXPECT_EQ(Text.find("PreloadRoot"), std::string::npos); // false flags are not written
  auto& R = static_cast<TSWFActionDefineFunction2&>(*B);
  EXPECT_EQ(R.Parameters, F.Parameters);
  EXPECT_TRUE(R.PreloadThis && R.PreloadGlobal && !R.PreloadRoot);
  EXPECT_EQ(Write(R), Write(F));

  // Flags in other forms than the writer's read as the lookups by name read them.
  struct TCase {
    const char* Attributes;
    std::vector<bool> Flags; // PreloadParent, PreloadRoot, SuppressSuper, PreloadThis, PreloadGlobal
  } Cases[] = {
      {"PreloadGlobal='true' Other='x' PreloadParent='false'", {false, false, false, false, true}},
      {"PreloadRoot='TRUE' SuppressSuper='1' PreloadThis='yes'", {false, true, true, true, false}},
      {"PreloadParent=' true ' PreloadGlobal='0'", {true, false, false, false, false}},
      {"", {false, false, false, false, false}},
  };
  // Unknown attributes are ignored. 'TRUE', '1', 'yes' and ' true ' read as true, and '0' or an
  // absent flag reads as false.
  for (const TCase& C : Cases) {
    auto A = FromXML(std::string("<DefineFunction2 Name='g' RegisterCount='1' ") + C.Attributes + "/>");
    auto& D = static_cast<TSWFActionDefineFunction2&>(*A);
    EXPECT_EQ(std::vector<bool>({D.PreloadParent, D.PreloadRoot, D.SuppressSuper, D.PreloadThis, D.PreloadGlobal}), C.Flags) << C.Attributes;
  }
  // A flag value that is neither true nor false throws.
  EXPECT_THROW(FromXML("<DefineFunction2 Name='g' RegisterCount='1' PreloadRoot='maybe'/>"), EConvertError);
}

} // namespace
