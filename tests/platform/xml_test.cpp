/*
 * Checks TXMLDocument and TXMLNode. Typed attribute values are written, saved with SaveToString
 * and read back after LoadFromString. The tests also cover the text-to-number rules and the errors
 * they throw, child, text and CDATA access, and attribute lookups in mixed orders. Nodes are
 * handles taken from a document through AddRoot, DocumentElement, AddChild or FindChild, and a
 * default-constructed handle acts as no node. The last tests load the same text as a copied
 * string, a moved string and a byte vector, and expect identical trees and identical error
 * messages.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/Xml.h"

using namespace quire;

namespace {

TEST(XMLNode, TypedRoundTrips) {
  TXMLDocument D;
  TXMLNode N = D.AddRoot("N");
  // A value beyond 32 bits must survive the text round trip.
  N.SetInt("I", -123456789012LL);
  N.SetFloat("F1", 0.1);
  N.SetFloat("F2", 1e-7);
  N.SetSingle("S", 0.1f);
  N.SetBool("B", true);
  N.SetString("T", "a<b&\"c\"");
  TXMLDocument Back;
  Back.LoadFromString(D.SaveToString());
  TXMLNode R = Back.DocumentElement();
  EXPECT_EQ(R.GetInt("I"), -123456789012LL);
  // Exact equality: the saved text carries enough digits to give back the same double.
  EXPECT_EQ(R.GetFloat("F1"), 0.1);
  EXPECT_EQ(R.GetFloat("F2"), 1e-7);
  EXPECT_EQ(static_cast<float>(R.GetFloat("S")), 0.1f);
  EXPECT_EQ(R.GetString("S"), "0.1"); // shortest text for the single value
  EXPECT_EQ(R.GetString("B"), "true");
  EXPECT_TRUE(R.GetBool("B"));
  // Quotes, < and & are escaped on save and restored on load.
  EXPECT_EQ(R.GetString("T"), "a<b&\"c\"");
}

TEST(XMLNode, FloatsIgnoreTheLocale) {
  const char* Old = std::setlocale(LC_NUMERIC, nullptr);
  std::string Saved = Old ? Old : "C";
  // A German locale writes decimals with a comma; where it is not installed the test runs under C
  // and proves less.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) std::setlocale(LC_NUMERIC, "C");
  TXMLDocument D;
  TXMLNode N = D.AddRoot("N");
  N.SetFloat("F", 1.5);
  EXPECT_EQ(N.GetString("F"), "1.5");
  EXPECT_EQ(N.GetFloat("F"), 1.5);
  std::setlocale(LC_NUMERIC, Saved.c_str());
}

TEST(XMLNode, ConversionsAndErrors) {
  TXMLDocument D;
  D.LoadFromString(R"(<N a="TRUE" b="0" c="$1F" d="0x10" e="abc" f="1.2.3" g=" 42 "/>)");
  TXMLNode N = D.DocumentElement();
  EXPECT_TRUE(N.GetBool("a"));
  EXPECT_FALSE(N.GetBool("b"));
  // A $ prefix and, two lines below, a 0x prefix both read as hexadecimal: 1F is 31 and 10 is 16.
  EXPECT_EQ(N.GetInt("c"), 31);
  EXPECT_EQ(N.GetInt("d"), 16);
  // Spaces around the digits are accepted.
  EXPECT_EQ(N.GetInt("g"), 42);
  EXPECT_EQ(N.GetInt("missing", 7), 7);
  EXPECT_THROW(N.GetInt("e"), EConvertError);
  EXPECT_THROW(N.GetFloat("f"), EConvertError);
  EXPECT_THROW(N.GetBool("e"), EConvertError);
  try {
    N.GetInt("Width");
    FAIL() << "no error for a missing attribute";
  } catch (const EConvertError& E) {
    // The message names the attribute that was missing.
    EXPECT_NE(std::string(E.what()).find("Width"), std::string::npos);
  }
  // A closing tag that does not match its open element fails the load.
  EXPECT_THROW(D.LoadFromString("<a><b></a>"), EXMLError);
}

TEST(XMLNode, ChildrenTextAndCDATA) {
  TXMLDocument D;
  TXMLNode N = D.AddRoot("N");
  N.AddChild("A").SetText("hello");
  N.AddChild("B");
  TXMLNode C = N.AddChild("C");
  // CDATA content holding ]]> must still come back whole after saving and loading.
  C.AddCDATA("x]]>y<z");
  EXPECT_EQ(N.ChildCount(), 3u);
  EXPECT_EQ(N.Child(1).NodeName(), "B");
  // IsTextElement is true for A, which holds only text, and false for B, which has no content, and
  // for N, which has element children.
  EXPECT_TRUE(N.FindChild("A").IsTextElement());
  EXPECT_FALSE(N.FindChild("B").IsTextElement());
  EXPECT_FALSE(N.IsTextElement());
  // Indexes run from 0 to ChildCount - 1, so 3 is out of range.
  EXPECT_THROW(N.Child(3), EListError);
  TXMLDocument Back;
  Back.LoadFromString(D.SaveToString());
  TXMLNode R = Back.DocumentElement();
  EXPECT_EQ(R.FindChild("A").Text(), "hello");
  EXPECT_EQ(R.FindChild("C").Text(), "x]]>y<z");
  // A lone CDATA child also makes a text element.
  EXPECT_TRUE(R.FindChild("C").IsTextElement());
  EXPECT_EQ(R.ChildElements().size(), 3u);
}

} // namespace

namespace {

TEST(XMLNode, AttributeLookupsInAnyOrder) {
  TXMLDocument D;
  D.LoadFromString(R"(<N a="1" b="2" c="3" d="x"><!--c-->t<E/>u<F/><![CDATA[v]]></N>)");
  TXMLNode N = D.DocumentElement();
  // In order, repeated, backwards, missing in between: each finds its own attribute.
  const char* Order[] = {"a", "b", "b", "c", "a", "zz", "c", "b", "d"};
  const char* Want[] = {"1", "2", "2", "3", "1", nullptr, "3", "2", "x"};
  for (size_t I = 0; I < std::size(Order); ++I) {
    const char* V = N.AttributeText(Order[I]);
    if (!Want[I]) EXPECT_EQ(V, nullptr) << Order[I];
    else ASSERT_NE(V, nullptr) << Order[I];
    if (Want[I]) EXPECT_STREQ(V, Want[I]) << Order[I];
  }
  EXPECT_EQ(N.GetInt("c"), 3);
  EXPECT_FALSE(N.HasAttribute("A")); // names are case-sensitive
  // d exists, but x is not an integer, so the conversion throws.
  EXPECT_THROW(N.GetInt("d"), EConvertError);
  N.RemoveAttribute("c");
  EXPECT_FALSE(N.HasAttribute("c"));
  EXPECT_EQ(N.GetString("d"), "x");
  // Element children only, in order; text of several text nodes joined.
  std::string Names;
  // The comment, text and CDATA nodes are skipped, leaving E and F.
  for (const TXMLNode& C : N.Elements()) Names += C.NodeName();
  EXPECT_EQ(Names, "EF");
  std::string Scratch;
  // The text nodes t and u and the CDATA v are joined in document order.
  EXPECT_EQ(N.TextView(Scratch), "tuv");
  EXPECT_EQ(N.FindChild("E").TextView(Scratch), "");
  // A default handle gives empty text, no attribute and no elements.
  EXPECT_TRUE(TXMLNode().TextView(Scratch).empty());
  EXPECT_EQ(TXMLNode().AttributeText("a"), nullptr);
  int Count = 0;
  for (const TXMLNode& C : TXMLNode().Elements()) Count += C ? 1 : 1;
  EXPECT_EQ(Count, 0);
}

} // namespace

namespace {

// A document text of more than a few hundred bytes (taken over in place), with escapes, CR LF line
// ends, tabs in attribute values and a CDATA section.
std::string LongDocument() {
  std::string T = "<?xml version=\"1.0\"?>\r\n<R a=\"x&amp;y\tz\r\nw\">\r\n";
  // Forty E children, each with an escaped < in its text.
  for (int I = 0; I < 40; ++I) T += "  <E n=\"" + std::to_string(I) + "\">t&lt;" + std::to_string(I) + "</E>\r\n";
  return T + "  <C><![CDATA[a\r\nb]]></C> <S> </S>\r\n</R>\r\n";
}

TEST(XMLDocument, TakenOverTextsParseAsCopiedOnes) {
  for (const std::string& Text : {LongDocument(), std::string("<R a=\"1\"> <S> </S></R>")}) {
    TXMLDocument Copied, Moved, FromBytes;
    Copied.LoadFromString(Text);
    // A temporary string and a byte vector feed the same text as the copy; the unindented save of
    // the copied load is the reference.
    Moved.LoadFromString(std::string(Text));
    FromBytes.LoadFromBuffer(std::vector<uint8_t>(Text.begin(), Text.end()));
    const std::string Want = Copied.SaveToString(false);
    EXPECT_EQ(Moved.SaveToString(false), Want);
    EXPECT_EQ(FromBytes.SaveToString(false), Want);
    // Attribute a holds an escape, a tab and CR LF, so its value tests the same decoding on each
    // path.
    EXPECT_EQ(Moved.DocumentElement().GetString("a"), Copied.DocumentElement().GetString("a"));
  }
  // A document loaded again lets go of the text it was built on; the new one reads on its own.
  TXMLDocument D;
  D.LoadFromString(LongDocument());
  D.LoadFromString(LongDocument() + "<!-- again -->");
  // The first E reads t<0, its escape decoded, from the second load.
  EXPECT_EQ(D.DocumentElement().FindChild("E").Text(), "t<0");
  D.LoadFromString(std::string("<Q b=\"2\"/>"));
  EXPECT_EQ(D.DocumentElement().GetInt("b"), 2);
}

TEST(XMLDocument, TakenOverTextsFailAsCopiedOnes) {
  std::string Bad = LongDocument();
  Bad.replace(Bad.rfind("</R>"), 4, "</X>"); // the root closed by another name, far into the text
  std::string Want, Got;
  try {
    TXMLDocument D;
    D.LoadFromString(Bad);
  } catch (const EXMLError& E) {
    Want = E.what();
  }
  try {
    TXMLDocument D;
    D.LoadFromString(std::string(Bad));
  } catch (const EXMLError& E) {
    Got = E.what();
  }
  // The message gives the offset two past the start of </X>, where the wrong name begins.
  EXPECT_NE(Want.find("at byte " + std::to_string(Bad.rfind("</X>") + 2)), std::string::npos) << Want;
  // A moved text must fail with the very same message.
  EXPECT_EQ(Got, Want);
}

TEST(XMLNode, AttributeNamesSharingTheirStart) {
  TXMLDocument D;
  D.LoadFromString(R"(<N X="1" XMax="2" Co="3" Control="4" ControlX="5" b=""/>)");
  // Names that are prefixes or extensions of others must miss unless present exactly; the empty
  // name misses, while b, with an empty value, gives an empty string rather than null.
  const char* Order[] = {"X", "XMax", "Co", "Control", "ControlX", "ControlY", "C", "XM", "Contro", "X", "b", "ControlX", ""};
  const char* Want[] = {"1", "2", "3", "4", "5", nullptr, nullptr, nullptr, nullptr, "1", "", "5", nullptr};
  TXMLNode N = D.DocumentElement();
  for (size_t I = 0; I < std::size(Order); ++I) {
    const char* V = N.AttributeText(Order[I]);
    if (!Want[I]) EXPECT_EQ(V, nullptr) << Order[I];
    else if (!V) ADD_FAILURE() << Order[I] << " not found";
    else EXPECT_STREQ(V, Want[I]) << Order[I];
  }
  // A fresh handle for each lookup: the first attribute and the others alike.
  for (size_t I = 0; I < std::size(Order); ++I) EXPECT_EQ(TXMLNode(N.Raw()).HasAttribute(Order[I]), Want[I] != nullptr) << Order[I];
  TXMLDocument E;
  E.LoadFromString("<N/>");
  // An element without attributes finds none.
  EXPECT_FALSE(E.DocumentElement().HasAttribute("X"));
}

TEST(XMLNode, LookupsAfterTheFirstAttribute) {
  TXMLDocument D;
  D.LoadFromString(R"(<R><One Type="str"/><Two Type="str" sp="true"/><Three a="1" b="2" c="3"/></R>)");
  TXMLNode R = D.DocumentElement();
  // The only attribute found first: the others miss, itself is found again.
  TXMLNode One = R.FindChild("One");
  EXPECT_STREQ(One.AttributeText("Type"), "str");
  EXPECT_EQ(One.AttributeText("Hex"), nullptr);
  // A missing attribute yields the given default.
  EXPECT_FALSE(One.GetBool("sp", false));
  EXPECT_EQ(One.GetString("Type"), "str");
  // An attribute added through the same handle after a miss is found.
  One.SetString("Hex", "41");
  EXPECT_STREQ(One.AttributeText("Hex"), "41");
  EXPECT_STREQ(TXMLNode(One.Raw()).AttributeText("Hex"), "41");
  // The first of several attributes found first: the ones after it are still found.
  TXMLNode Two = R.FindChild("Two");
  EXPECT_STREQ(Two.AttributeText("Type"), "str");
  EXPECT_EQ(Two.AttributeText("Hex"), nullptr);
  EXPECT_TRUE(Two.GetBool("sp", false));
  TXMLNode Three = R.FindChild("Three");
  EXPECT_EQ(Three.GetInt("a"), 1);
  EXPECT_EQ(Three.GetInt("c"), 3);
  EXPECT_EQ(Three.AttributeText("z"), nullptr);
  EXPECT_EQ(Three.GetInt("b"), 2);
  // zz is missing and no default is given, so GetInt throws.
  EXPECT_THROW(Three.GetInt("zz"), EConvertError);
}

} // namespace
