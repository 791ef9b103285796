// The streaming XML writer: the same calls give the same text as the DOM saves, and calls out of
// document order are refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/XmlWriter.h"

using namespace quire;

namespace {

using TScript = std::function<void(TXMLNode&)>;

// Runs the script on a TXMLDocument's document node and returns the saved text as the reference.
std::string ViaDOM(const TScript& Script, bool Indent) {
  TXMLDocument D;
  TXMLNode Doc = D.DocumentNode();
  Script(Doc);
  return D.SaveToString(Indent);
}

// Runs the same script on a TXMLWriter's document node; Finish returns the written text.
std::string ViaStream(const TScript& Script, bool Indent) {
  TXMLWriter W(Indent);
  TXMLNode Doc = W.DocumentNode();
  Script(Doc);
  return W.Finish();
}

void ExpectSameText(const TScript& Script) {
  for (bool Indent : {true, false}) {
    SCOPED_TRACE(Indent ? "indented" : "not indented");
    // Each script runs twice per indent setting, once per path, so a script with side effects sees
    // four runs.
    EXPECT_EQ(ViaStream(Script, Indent), ViaDOM(Script, Indent));
  }
}

// A whole element at once on a stream; through the separate calls on a document.
void AddTextChild(TXMLNode& Node, const char* Name, const char* Attr, const char* Value, const char* Text) {
  // A non-null Writer marks a streamed node, and AddTextChild then writes the whole element under
  // the open element whose id WriterId gives.
  if (TXMLWriter* W = Node.Writer()) return W->AddTextChild(Node.WriterId(), Name, Attr, Value, Text);
  TXMLNode C = Node.AddChild(Name);
  if (Attr) C.SetString(Attr, Value);
  if (Text) C.SetText(Text);
}

std::string AllBytes() {
  std::string S;
  // Bytes 1 to 255; 0 is left out because C strings end there.
  for (int C = 1; C < 256; ++C) S += static_cast<char>(C);
  return S;
}

TEST(XMLWriter, SameTextAsTheDocument) {
  ExpectSameText([](TXMLNode& Doc) {
    TXMLNode Root = Doc.AddChild("Root");
    Root.SetString("S", AllBytes());
    Root.SetInt("I", -42);
    Root.SetFloat("F", 0.1);
    Root.SetSingle("G", 1.5f);
    Root.SetBool("B", false);
    Root.SetString("I", "set again: keeps its place");
    Root.SetString("Cut", std::string("before\0after", 12)); // C strings end at the first NUL
    Root.AddChild("Empty");
    TXMLNode T = Root.AddChild("Text");
    T.SetString("k", "v");
    T.SetText(AllBytes());
    const uint8_t Bin[] = {0x00, 0x7F, 0xA5, 0xFF};
    Root.AddChild("Hex").SetHexText(Bin, sizeof Bin);
    // An empty hex text, and below an empty CDATA and empty text, must save as the document saves
    // them.
    Root.AddChild("NoHex").SetHexText(nullptr, 0);
    // The content holds ]]> twice and ends in ]], and the writer must put it out exactly as the
    // document does.
    Root.AddChild("CData").AddCDATA("a]]>b]]>>c]]");
    Root.AddChild("NoCData").AddCDATA("");
    Root.AddChild("EmptyText").SetText("");
    // Mixed content under one element: element, text, nested element, CDATA, in that order.
    TXMLNode M = Root.AddChild("Mixed");
    M.AddChild("x");
    M.SetText("t<");
    M.AddChild("y").AddChild("z").AddInt("n", 5);
    M.AddCDATA("c");
    TXMLNode N = Root.AddChild("Nested");
    TXMLNode A = N.AddChild("a");
    A.AddChild("b").AddChild("c").SetInt("d", 1);
    A.AddChild("e");
    N.AddChild("f").SetText("g");
    // Whole elements at once: with and without attribute and text, an empty text, escaping, the
    // element's siblings and parent going on after it.
    TXMLNode W = Root.AddChild("Whole");
    AddTextChild(W, "v", "Type", "str", "a<b&c");
    AddTextChild(W, "v", "Type", "q\"<&", nullptr);
    AddTextChild(W, "v", nullptr, nullptr, "");
    AddTextChild(W, "v", nullptr, nullptr, nullptr);
    // The AllBytes temporaries live to the end of the full expression, so both pointers stay valid
    // during the call.
    AddTextChild(W, "v", "Type", AllBytes().c_str(), AllBytes().c_str());
    W.AddChild("after").SetInt("n", 1);
    AddTextChild(W, "last", "k", "", "t");
    TXMLNode Open = Root.AddChild("Open");
    Open.SetInt("n", 2);
    AddTextChild(Open, "only", nullptr, nullptr, "x");
    Doc.AddChild("Second").SetBool("last", true);
  });
}

TEST(XMLWriter, DetachedContent) {
  std::string Detached[2];
  // Run alternates the two slots; after the unindented pass they hold the stream's and the
  // document's detached text, in whichever order EXPECT_EQ evaluated its arguments.
  int Run = 0;
  ExpectSameText([&](TXMLNode& Doc) {
    TXMLNode Root = Doc.AddChild("Root");
    TXMLNode E = Root.AddChild("Actions");
    E.SetInt("Before", 1);
    // The returned text is E with its attributes so far plus what the callback adds.
    Detached[Run++ % 2] = E.DetachedXML([](TXMLNode& N) {
      N.SetString("Inside", "both");
      N.AddChild("Push").SetText("x&y");
      AddTextChild(N, "Push", "Type", "str", "z");
      N.AddChild("Pop");
    });
    // An attribute set after the detached content is still accepted, and it does not appear in the
    // detached text checked below.
    E.SetString("File", "actions0.dat");
    Root.AddChild("Next");
  });
  EXPECT_EQ(Detached[0], R"(<Actions Before="1" Inside="both"><Push>x&amp;y</Push><Push Type="str">z</Push><Pop/></Actions>)");
  EXPECT_EQ(Detached[1], Detached[0]);
}

TEST(XMLWriter, AttributeAtTheStartTagsEnd) {
  for (bool Empty : {true, false}) {
    TXMLWriter W(false, false);
    TXMLNode Doc = W.DocumentNode();
    TXMLNode T = Doc.AddChild("T");
    // Registered before A, Long is still written last in the start tag, both when T stays empty
    // and when it gets a child.
    W.SetAttributeLast(T.WriterId(), "Long", "true");
    T.SetInt("A", 1);
    if (!Empty) T.AddChild("C");
    EXPECT_EQ(W.Finish(), Empty ? R"(<T A="1" Long="true"/>)" : R"(<T A="1" Long="true"><C/></T>)");
  }
}

TEST(XMLWriter, RefusesWhatAStreamCannotTake) {
  // Each case must throw EXMLOrderError. They cover an attribute after a child, a child of an
  // element a sibling has closed, an attribute or second text after text, and use of a closed
  // element. The rest are main-text writes from inside a detached callback, reads such as Text,
  // XML, HasAttribute and ChildCount, and ClearChildren.
  const std::function<void(TXMLNode&)> Cases[] = {
      [](TXMLNode& Doc) {
        TXMLNode E = Doc.AddChild("E");
        E.AddChild("C");
        E.SetInt("Late", 1);
      },
      [](TXMLNode& Doc) {
        TXMLNode E = Doc.AddChild("E");
        TXMLNode C = E.AddChild("C");
        E.AddChild("D");
        C.AddChild("Ended");
      },
      [](TXMLNode& Doc) {
        TXMLNode E = Doc.AddChild("E");
        E.SetText("a");
        E.SetInt("Late", 1);
      },
      [](TXMLNode& Doc) {
        TXMLNode E = Doc.AddChild("E");
        E.SetText("a");
        E.SetText("b");
      },
      [](TXMLNode& Doc) {
        TXMLNode E = Doc.AddChild("E");
        Doc.AddChild("F");
        (void)E.NodeName();
      },
      [](TXMLNode& Doc) {
        TXMLNode E = Doc.AddChild("E");
        E.DetachedXML([&](TXMLNode&) { E.AddChild("ToTheMainText"); });
      },
      [](TXMLNode& Doc) { (void)Doc.AddChild("E").Text(); },
      [](TXMLNode& Doc) { (void)Doc.AddChild("E").XML(); },
      [](TXMLNode& Doc) { (void)Doc.AddChild("E").HasAttribute("A"); },
      [](TXMLNode& Doc) { (void)Doc.AddChild("E").ChildCount(); },
      [](TXMLNode& Doc) { Doc.AddChild("E").ClearChildren(); },
  };
  int I = 0;
  for (auto& Case : Cases) {
    SCOPED_TRACE(I++);
    TXMLWriter W;
    TXMLNode Doc = W.DocumentNode();
    EXPECT_THROW(Case(Doc), EXMLOrderError);
  }
}

// Numbers formatted straight into the text (digit pairs below 10000) and whole elements of integer
// attributes; text and values escaped in 8-byte blocks, with the character to escape at every
// place of a block and next to bytes above 127.
TEST(XMLWriter, NumbersAndBlockEscapingAsTheDocument) {
  // Values on each side of every digit-count change, and the 64-bit limits.
  const int64_t Numbers[] = {0, 7, -7, 9, 10, 99, 100, -100, 999, 1000, 9999, -9999, 10000, 65535, -32768, INT64_MIN, INT64_MAX};
  std::vector<std::string> Texts;
  for (size_t Len = 1; Len <= 20; ++Len)
    for (size_t At = 0; At < Len; ++At)
      for (char C : {'&', '<', '>', '"', '\n', '\t', '\x01', '\x1F'}) {
        std::string S(Len, 'a');
        // Byte E9 stands just before the character to escape when there is room.
        if (At > 0) S[At - 1] = '\xE9';
        S[At] = C;
        Texts.push_back(S);
      }
  // Forty FF bytes fill five 8-byte blocks with nothing to escape.
  Texts.push_back(std::string(40, '\xFF'));
  ExpectSameText([&](TXMLNode& Doc) {
    TXMLNode Root = Doc.AddChild("Root");
    for (int64_t V : Numbers) {
      Root.AddChild("N").SetInt("V", V);
      if (TXMLWriter* W = Root.Writer()) {
        // Both attributes of a Line are written in one call; the document builds the same element
        // one attribute at a time.
        W->AddIntElement(Root.WriterId(), "Line", {{"X", V}, {"LongerName", -(V / 3)}});
      } else {
        TXMLNode E = Root.AddChild("Line");
        E.AddInt("X", V);
        E.AddInt("LongerName", -(V / 3));
      }
    }
    // An empty list gives an element without attributes.
    if (TXMLWriter* W = Root.Writer()) W->AddIntElement(Root.WriterId(), "End", {});
    else Root.AddChild("End");
    for (const std::string& S : Texts) {
      TXMLNode T = Root.AddChild("T");
      T.SetString("A", S);
      T.SetText(S);
      // The same string goes through SetString, SetText and the one-call AddTextChild.
      AddTextChild(Root, "W", "A", S.c_str(), S.c_str());
    }
  });
}

// Values the caller knows to need no escaping are copied as they are: the same text.
TEST(XMLWriter, PlainValuesAsEscapedOnes) {
  for (bool Indent : {true, false}) {
    std::string Text[2];
    for (int Plain = 0; Plain < 2; ++Plain) {
      TXMLWriter W(Indent);
      TXMLNode Root = W.DocumentNode().AddChild("Root");
      // The last two arguments mark the value and text as needing no escaping; with these values
      // both runs must give the same text.
      W.AddTextChild(Root.WriterId(), "Variable", "Type", "const16", "65535", Plain, Plain);
      W.AddTextChild(Root.WriterId(), "Variable", "Type", "float", "-1.5e+20", Plain, Plain);
      W.AddTextChild(Root.WriterId(), "Variable", "Type", "bool", "", Plain, Plain);
      Text[Plain] = W.Finish();
    }
    EXPECT_EQ(Text[1], Text[0]);
    EXPECT_NE(Text[0].find(R"(<Variable Type="float">-1.5e+20</Variable>)"), std::string::npos);
  }
}

TEST(XMLWriter, RollbackAndDocumentCopy) {
  auto Whole = [](TXMLNode& Doc) {
    TXMLNode R = Doc.AddChild("R");
    R.SetInt("A", 1);
    TXMLNode X = R.AddChild("X");
    X.AddChild("Y").SetText("t&");
    X.AddCDATA("c");
    X.SetInt("Late", 2);
    R.AddChild("Z");
  };
  for (bool Indent : {true, false}) {
    TXMLWriter W(Indent);
    TXMLNode Doc = W.DocumentNode();
    TXMLNode R = Doc.AddChild("R");
    R.SetInt("A", 1);
    // The mark is set after R's attribute, so the rollback keeps R and A.
    W.SetMark();
    TXMLNode X = R.AddChild("X");
    X.AddChild("Y").SetText("t&");
    // The stream refuses Late once X already has a child.
    EXPECT_THROW(X.SetInt("Late", 2), EXMLOrderError);
    // RollbackToMark removes X and its child from the text.
    W.RollbackToMark();
    TXMLDocument D;
    // The document accepts the late attribute, so X is built there in full.
    TXMLNode DX = D.DocumentNode().AddChild("X");
    DX.AddChild("Y").SetText("t&");
    DX.AddCDATA("c");
    DX.SetInt("Late", 2);
    // CopyElement writes the DOM element as a child of R, giving the text the whole script would
    // have saved.
    W.CopyElement(R.WriterId(), DX.Raw());
    R.AddChild("Z");
    EXPECT_EQ(W.Finish(), ViaDOM(Whole, Indent));
  }
}

} // namespace
