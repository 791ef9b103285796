// XMLNode and XML: a document tree that script builds, walks, parses from text and writes back.
//
// A node keeps its state in its native slots (type, name, value, parent, attributes object,
// childNodes array, then the children); the childNodes array script sees is refreshed from the
// children on every change, so writing to that array does not change the tree.
#include <cmath>
#include <cstring>

#include "avm1/AVM1.h"

namespace quire::avm1 {

namespace {

// Indexes into a node's Slots. Each slot from sFirstChild on holds one child, in order, so the
// child count is the slot count minus sFirstChild, and inserting or erasing a child shifts every
// later child.
enum { sType, sName, sValue, sParent, sAttrs, sChildArray, sFirstChild };

// Bounds on what a parsed document may hold, so hostile text cannot exhaust memory or the stack.
constexpr size_t MaxDepth = 4096;

// A missing argument reads as undefined, so callers never index past the end of A.
TValue Arg(const TArgs& A, size_t I) { return I < A.size() ? A[I] : TValue(); }

// The size check guarantees the six fixed slots exist, so every Slots access below stays in range
// for anything that passes.
bool IsNode(const TValue& V) {
  return V.IsObject() && V.Obj->Kind == TObjectKind::XMLNode && V.Obj->Slots.size() >= sFirstChild;
}
TObject* NodeOf(const TValue& V) { return IsNode(V) ? V.Obj : nullptr; }

// Precondition: N is a node. A node with only the fixed slots gives 0.
size_t ChildCount(TObject* N) { return N->Slots.size() - sFirstChild; }
// Assumes the slot holds an object; the tree code only ever stores object values from sFirstChild
// on.
TObject* Child(TObject* N, size_t I) { return N->Slots[sFirstChild + I].Obj; }
// A detached node or a document keeps null here, and that gives nullptr.
TObject* ParentOf(TObject* N) { return N->Slots[sParent].IsObject() ? N->Slots[sParent].Obj : nullptr; }

// Sets the script-visible array to length 0 and pushes every child again. Anything script wrote
// into childNodes is lost on the next change, and each edit of the child slots must be followed by
// this call.
void RefreshChildArray(TAVM1& VM, TObject* N) {
  TObject* A = N->Slots[sChildArray].Obj;
  VM.SetArrayLength(A, 0);
  for (size_t I = 0; I < ChildCount(N); ++I) VM.ArrayPush(A, TValue(Child(N, I)));
}

// Makes O a node (the constructors run on an object `new` made).
void InitNode(TAVM1& VM, TObject* O, int Type, const TValue& Name, const TValue& Value) {
  // The kind is set before the slots so that IsNode accepts the object as soon as the six slots
  // exist.
  O->Kind = TObjectKind::XMLNode;
  // assign replaces the whole slot list, so the node starts with no children.
  O->Slots.assign(sFirstChild, TValue());
  O->Slots[sType] = TValue(Type);
  O->Slots[sName] = Name;
  O->Slots[sValue] = Value;
  O->Slots[sParent] = TValue::Null();
  // Each node gets its own fresh attributes object and childNodes array; none are shared between
  // nodes.
  O->Slots[sAttrs] = TValue(VM.NewObject());
  O->Slots[sChildArray] = TValue(VM.NewArray());
}

// Type 1 keeps Text as its name with a null value; every other type keeps it as its value with a
// null name. For example, type 3 with "hi" gives a name of null and a value of "hi".
TObject* NewNode(TAVM1& VM, TObject* Proto, int Type, const std::string& Text) {
  TObject* O = VM.NewObject(Proto);
  if (Type == 1) InitNode(VM, O, 1, TValue(Text), TValue::Null());
  else InitNode(VM, O, Type, TValue::Null(), TValue(Text));
  return O;
}

// Removes the first slot that holds N, clears N's parent link and refreshes the parent's array. A
// node without a parent is left as it is.
void Detach(TAVM1& VM, TObject* N) {
  TObject* P = ParentOf(N);
  if (!P) return;
  for (size_t I = 0; I < ChildCount(P); ++I)
    if (Child(P, I) == N) {
      // The erase shifts every later sibling down by one index.
      P->Slots.erase(P->Slots.begin() + static_cast<std::ptrdiff_t>(sFirstChild + I));
      break;
    }
  N->Slots[sParent] = TValue::Null();
  RefreshChildArray(VM, P);
}

// The parent links never form a cycle (InsertChild refuses one), so the walk ends.
bool IsAncestorOrSelf(TObject* A, TObject* N) {
  // Climbs from N to the root, so this is true when A is N itself or any of its ancestors.
  for (; N; N = ParentOf(N))
    if (N == A) return true;
  return false;
}

// Inserts C into P before index At (the end for ChildCount).
void InsertChild(TAVM1& VM, TObject* P, TObject* C, size_t At) {
  // a node cannot hold itself; one already a child of P stays where it is
  if (IsAncestorOrSelf(C, P) || ParentOf(C) == P) return;
  // Detaching first keeps each node under at most one parent. C's old parent is never P here, so
  // P's child count does not change before the clamp.
  Detach(VM, C);
  // An index past the end appends. For example, At of 10 with 3 children inserts at index 3.
  At = std::min(At, ChildCount(P));
  P->Slots.insert(P->Slots.begin() + static_cast<std::ptrdiff_t>(sFirstChild + At), TValue(C));
  // The parent link is set only after the slot is inserted, which keeps the link and the slot list
  // in step.
  C->Slots[sParent] = TValue(P);
  RefreshChildArray(VM, P);
}

// Replaces each of the five markup characters with its entity, so `a<b` becomes `a&lt;b`. Text
// values and attribute values are both written through this.
std::string Escape(const std::string& S) {
  std::string R;
  R.reserve(S.size());
  for (char C : S) switch (C) {
    case '&': R += "&amp;"; break;
    case '<': R += "&lt;"; break;
    case '>': R += "&gt;"; break;
    case '"': R += "&quot;"; break;
    case '\'': R += "&apos;"; break;
    default: R += C;
    }
  return R;
}

// Picks 1 to 4 bytes by range. For example, 0xE9 is below 0x800 and gives 0xC3 (0xC0|3) followed
// by 0xA9 (0x80|0x29).
void AppendUTF8(std::string& R, uint32_t C) {
  if (C < 0x80) R += static_cast<char>(C);
  else if (C < 0x800) R += static_cast<char>(0xC0 | (C >> 6)), R += static_cast<char>(0x80 | (C & 63));
  else if (C < 0x10000)
    R += static_cast<char>(0xE0 | (C >> 12)), R += static_cast<char>(0x80 | ((C >> 6) & 63)),
        R += static_cast<char>(0x80 | (C & 63));
  else
    R += static_cast<char>(0xF0 | (C >> 18)), R += static_cast<char>(0x80 | ((C >> 12) & 63)),
        R += static_cast<char>(0x80 | ((C >> 6) & 63)), R += static_cast<char>(0x80 | (C & 63));
}

// The five named entities and character references; other references stay as they stand.
std::string Unescape(const std::string& S, bool UTF8) {
  // The named entities match only by an exact, case-sensitive comparison at the ampersand.
  static const std::pair<const char*, char> Names[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'},
                                                       {"&quot;", '"'}, {"&apos;", '\''}};
  std::string R;
  R.reserve(S.size());
  for (size_t I = 0; I < S.size();) {
    bool Done = false;
    // The first entity name that matches consumes its whole length.
    if (S[I] == '&')
      for (auto& [N, C] : Names) {
        size_t L = std::strlen(N);
        if (S.compare(I, L, N) == 0) {
          R += C, I += L, Done = true;
          break;
        }
      }
    // I + 2 < size guarantees that S[I + 2] can be read to test for the hex marker.
    if (!Done && S[I] == '&' && I + 2 < S.size() && S[I + 1] == '#') {
      bool Hex = S[I + 2] == 'x' || S[I + 2] == 'X';
      // P starts just after "&#" or "&#x", and D marks where the digits begin.
      size_t P = I + (Hex ? 3 : 2), D = P;
      uint32_t C = 0;
      // At most 8 digits are read, so C cannot overflow 32 bits. In decimal mode isdigit stops at
      // a–f. For example, "&#65;" and "&#x41;" both give 65.
      while (P < S.size() && P - D < 8 && std::isxdigit(static_cast<unsigned char>(S[P])) &&
             (Hex || std::isdigit(static_cast<unsigned char>(S[P]))))
        C = C * (Hex ? 16 : 10) + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(S[P])) ? S[P] - '0' : (S[P] | 32) - 'a' + 10), ++P;
      // Needs at least one digit, a closing ';' and a code point from 1 to 0x10FFFF. Otherwise
      // nothing is consumed here, and "&#0;" is copied as it stands.
      if (P > D && P < S.size() && S[P] == ';' && C > 0 && C < 0x110000) {
        // Without UTF-8 only the low byte is kept, so &#x141; becomes 0x41.
        if (UTF8) AppendUTF8(R, C);
        else R += static_cast<char>(C & 0xFF);
        I = P + 1, Done = true;
      }
    }
    // An unmatched byte is copied and the scan resumes at the next byte, so a bad reference is
    // passed through one character at a time.
    if (!Done) R += S[I++];
  }
  return R;
}

// Own enumerable names of an attributes object, in the order they were set.
std::vector<std::string> AttrNames(TObject* A) {
  std::vector<std::string> Out;
  // Attributes that carry pfDontEnum are skipped, so only names script can enumerate are written
  // or cloned.
  A->Props.ForEach([&](const TProperty& P) {
    if (!(P.Flags & pfDontEnum)) Out.push_back(P.Name);
  });
  return Out;
}

// Appends N's markup to Out. Any subtree deeper than MaxDepth is silently left out, which bounds
// the recursion.
void Write(TAVM1& VM, TObject* N, std::string& Out, int Depth) {
  if (Depth > static_cast<int>(MaxDepth)) return;
  int Type = static_cast<int>(N->Slots[sType].Num);
  // A node that is not an element writes only its escaped value, and writes nothing when that
  // value is null. CDATA text from the parser is therefore written back escaped, not as CDATA.
  if (Type != 1) {
    if (N->Slots[sValue].IsNullish()) return;
    Out += Escape(VM.ToString(N->Slots[sValue]));
    return;
  }
  // An element without a name, such as an XML document, writes only its children, with no tags of
  // its own.
  bool Named = !N->Slots[sName].IsNullish();
  if (Named) {
    Out += '<';
    Out += VM.ToString(N->Slots[sName]);
    TObject* A = N->Slots[sAttrs].IsObject() ? N->Slots[sAttrs].Obj : nullptr;
    if (A) {
      std::vector<std::string> Names = AttrNames(A);
      // Parse sets attributes from last to first, so walking the set order backwards restores
      // document order. For example, Found [a, b] is set b then a, and reversing that gives a then
      // b.
      for (auto It = Names.rbegin(); It != Names.rend(); ++It) {
        const std::string& K = *It;
        Out += ' ';
        Out += K;
        Out += "=\"";
        Out += Escape(VM.ToString(VM.Get(A, K)));
        Out += '"';
      }
    }
    // A childless element is closed in place, as in `<br />`.
    if (ChildCount(N) == 0) {
      Out += " />";
      return;
    }
    Out += '>';
  }
  // Children are written in slot order, one level deeper.
  for (size_t I = 0; I < ChildCount(N); ++I) Write(VM, Child(N, I), Out, Depth + 1);
  if (Named) {
    Out += "</";
    Out += VM.ToString(N->Slots[sName]);
    Out += '>';
  }
}

// Only these four characters count as white space, for both text and tag parsing.
bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// The parser: builds the children of Doc from Text; gives the status code the player reports
// (0 well formed, -2 unterminated CDATA, -3 declaration, -4 DOCTYPE, -5 comment, -6 malformed
// element, -8 unterminated attribute value, -9 element left open, -10 end tag without start).
int Parse(TAVM1& VM, TObject* Doc, TObject* NodeProto, const std::string& Text, bool IgnoreWhite,
          std::string& XmlDecl, bool& HasXmlDecl, std::string& DocType, bool& HasDocType, TObject* IdMap) {
  // The stack of open elements. Its bottom entry is Doc and is never popped, and new nodes go
  // under the top entry. An early error return keeps every node already inserted.
  std::vector<TObject*> Open{Doc};
  size_t I = 0, N = Text.size();
  int Status = 0;
  // With IgnoreWhite set, text that is only white space is dropped, but CDATA text is always kept.
  // Empty text never makes a node. Entity decoding produces UTF-8 from version 6 on.
  auto AddText = [&](const std::string& T, bool Raw) {
    if (!Raw && IgnoreWhite) {
      bool White = true;
      for (char C : T) White = White && IsSpace(C);
      if (White) return;
    }
    if (T.empty()) return;
    TObject* Node = NewNode(VM, NodeProto, 3, Raw ? T : Unescape(T, VM.Version >= 6));
    InsertChild(VM, Open.back(), Node, ChildCount(Open.back()));
  };
  // Each pass handles one construct starting at I: a text run, a comment, CDATA, a declaration, a
  // DOCTYPE, an end tag or a start tag.
  while (I < N) {
    // A text run extends to the next '<', or to the end of the input.
    if (Text[I] != '<') {
      size_t E = Text.find('<', I);
      if (E == std::string::npos) E = N;
      AddText(Text.substr(I, E - I), false);
      I = E;
      continue;
    }
    // The comment and CDATA checks must come before the generic "<!" branch, or that branch would
    // take them as a DOCTYPE.
    if (Text.compare(I, 4, "<!--") == 0) {
      size_t E = Text.find("-->", I + 4);
      if (E == std::string::npos) return -5;
      I = E + 3;
      continue;
    }
    if (Text.compare(I, 9, "<![CDATA[") == 0) {
      size_t E = Text.find("]]>", I + 9);
      if (E == std::string::npos) return -2;
      AddText(Text.substr(I + 9, E - I - 9), true);
      I = E + 3;
      continue;
    }
    // Every "<?...?>" is appended, so several declarations are concatenated in the order they
    // appear.
    if (Text.compare(I, 2, "<?") == 0) {
      size_t E = Text.find("?>", I + 2);
      if (E == std::string::npos) return -3;
      XmlDecl += Text.substr(I, E + 2 - I);
      HasXmlDecl = true;
      I = E + 2;
      continue;
    }
    // Each later "<!...>" replaces the previous one, so only the last is kept.
    if (Text.compare(I, 2, "<!") == 0) {
      size_t E = Text.find('>', I + 2);
      if (E == std::string::npos) return -4;
      DocType = Text.substr(I, E + 1 - I);
      HasDocType = true;
      I = E + 1;
      continue;
    }
    // Trailing white space in an end tag's name is trimmed, but leading white space is kept.
    if (Text.compare(I, 2, "</") == 0) {
      size_t E = Text.find('>', I + 2);
      if (E == std::string::npos) return -6;
      std::string Name = Text.substr(I + 2, E - I - 2);
      while (!Name.empty() && IsSpace(Name.back())) Name.pop_back();
      I = E + 1;
      // With only Doc open, no element is left to close.
      if (Open.size() <= 1) return -10;
      if (VM.ToString(Open.back()->Slots[sName]) != Name) {
        // an end tag of an element further out closes the ones between; one of none is an error
        bool Found = false;
        // Searches from the top down to index 1 so that Doc is never matched. The size_t loop
        // stops when K drops to 0, without wrapping.
        for (size_t K = Open.size() - 1; K >= 1 && !Found; --K) Found = VM.ToString(Open[K]->Slots[sName]) == Name;
        if (!Found) return -10;
        while (VM.ToString(Open.back()->Slots[sName]) != Name) Open.pop_back();
        // For example, with a, b and c open, `</a>` pops c and b here, and then a below. The -9 is
        // remembered while parsing continues, and any later error return replaces it.
        Status = -9;
      }
      // Pops the element that the end tag matched.
      Open.pop_back();
      continue;
    }
    // A start tag.
    size_t P = I + 1;
    while (P < N && !IsSpace(Text[P]) && Text[P] != '>' && Text[P] != '/') ++P;
    // A tag name ends at white space, '>' or '/'.
    std::string Name = Text.substr(I + 1, P - I - 1);
    if (Name.empty()) return -6;
    // The element is created before its attributes are read, and it is inserted only once the
    // whole tag has parsed.
    TObject* El = NewNode(VM, NodeProto, 1, Name);
    TObject* Attrs = El->Slots[sAttrs].Obj;
    bool Empty = false;
    std::vector<std::pair<std::string, std::string>> Found;
    for (;;) {
      while (P < N && IsSpace(Text[P])) ++P;
      // Running out of text inside a tag is malformed, not unterminated.
      if (P >= N) return -6;
      if (Text[P] == '>') {
        ++P;
        break;
      }
      // A '/' inside a tag must be immediately followed by '>'.
      if (Text[P] == '/') {
        if (P + 1 < N && Text[P + 1] == '>') {
          Empty = true, P += 2;
          break;
        }
        return -6;
      }
      size_t A = P;
      while (P < N && !IsSpace(Text[P]) && Text[P] != '=' && Text[P] != '>' && Text[P] != '/') ++P;
      std::string AName = Text.substr(A, P - A);
      while (P < N && IsSpace(Text[P])) ++P;
      // Every attribute needs a name, '=' and a quoted value, so a bare `checked` gives -6.
      if (AName.empty() || P >= N || Text[P] != '=') return -6;
      ++P;
      while (P < N && IsSpace(Text[P])) ++P;
      if (P >= N || (Text[P] != '"' && Text[P] != '\'')) return -6;
      // Either quote character may be used. The value runs to the next quote of the same kind, so
      // the other kind can appear inside it, and with no closing quote the result is -8.
      char Q = Text[P++];
      size_t E = Text.find(Q, P);
      if (E == std::string::npos) return -8;
      // Attribute values are entity-decoded in the same way as text.
      Found.emplace_back(AName, Unescape(Text.substr(P, E - P), VM.Version >= 6));
      P = E + 1;
    }
    // set last to first: enumeration (and so writing back) then gives them in document order
    for (auto It = Found.rbegin(); It != Found.rend(); ++It) {
      // Setting from last to first means that for a duplicate name the first occurrence is set
      // last and wins. For example, x="1" x="2" leaves x equal to "1".
      VM.Set(Attrs, It->first, TValue(It->second));
      // idMap maps each id value to its element. Elements are handled in document order, so a
      // later element with the same id replaces an earlier one.
      if (IdMap && It->first == "id") VM.Set(IdMap, It->second, TValue(El));
    }
    // An element is attached to the current open element even when it is about to be refused for
    // depth.
    InsertChild(VM, Open.back(), El, ChildCount(Open.back()));
    I = P;
    if (!Empty) {
      // Nesting is capped at MaxDepth, which also bounds the recursion of Write and cloneNode on a
      // parsed tree.
      if (Open.size() >= MaxDepth) return -6;
      Open.push_back(El);
    }
  }
  // Any element still open at the end of input gives -9, whatever Status held.
  if (Open.size() > 1) return -9;
  return Status;
}

// Finds the nearest node, from N upward, that has its own xmlns or xmlns:Prefix attribute, and
// returns that value as a string. With none found it gives "", and the walk is capped at 2^20
// steps.
std::string NamespaceFor(TAVM1& VM, TObject* N, const std::string& Prefix) {
  std::string Attr = Prefix.empty() ? "xmlns" : "xmlns:" + Prefix;
  for (int D = 0; N && D < 1 << 20; N = ParentOf(N), ++D) {
    TObject* A = N->Slots[sAttrs].IsObject() ? N->Slots[sAttrs].Obj : nullptr;
    if (A && VM.HasOwnProperty(A, Attr)) return VM.ToString(VM.Get(A, Attr));
  }
  return "";
}

} // namespace

// Builds XMLNode first, then XML, whose prototype inherits from XMLNode's.
void TAVM1::InstallXML() {
  TObject* NodeProto = NewObject();
  TFunction* NodeCtor = NewNative("XMLNode", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // With fewer than two arguments the object never becomes a node, so every getter and method
    // treats it as a non-node.
    if (!This.IsObject() || A.size() < 2) return TValue();
    int Type = VM.ToInt32(A[0]);
    std::string S = VM.ToString(A[1]);
    if (Type == 1) InitNode(VM, This.Obj, 1, TValue(S), TValue::Null());
    else InitNode(VM, This.Obj, Type, TValue::Null(), TValue(S));
    return TValue();
  }, NodeProto);
  Define(Global, "XMLNode", TValue(NodeCtor));

  // Every property reads through NodeOf, so it gives undefined on non-nodes. Properties given no
  // setter silently ignore assignment.
  auto Getter = [&](const char* Name, std::function<TValue(TAVM1&, TObject*)> Fn, TNativeFn Set = nullptr) {
    DefineGetter(NodeProto, Name, [Fn](TAVM1& VM, TValue This, TArgs&) -> TValue {
      TObject* N = NodeOf(This);
      return N ? Fn(VM, N) : TValue();
    }, Set ? Set : [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); }, pfDontEnum | pfDontDelete);
  };
  Getter("nodeType", [](TAVM1&, TObject* N) { return N->Slots[sType]; });
  Getter("nodeName", [](TAVM1&, TObject* N) { return N->Slots[sName]; }, [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    // Assigning undefined is ignored and null stores null; anything else is stored as a string, so
    // nodeName = 5 stores "5".
    if (TObject* N = NodeOf(This); N && !Arg(A, 0).IsUndefined()) N->Slots[sName] = Arg(A, 0).IsNull() ? TValue::Null() : TValue(VM.ToString(Arg(A, 0)));
    return TValue();
  });
  Getter("nodeValue", [](TAVM1&, TObject* N) { return N->Slots[sValue]; }, [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (TObject* N = NodeOf(This); N && !Arg(A, 0).IsUndefined()) N->Slots[sValue] = Arg(A, 0).IsNull() ? TValue::Null() : TValue(VM.ToString(Arg(A, 0)));
    return TValue();
  });
  Getter("attributes", [](TAVM1&, TObject* N) { return N->Slots[sAttrs]; }, [](TAVM1&, TValue This, TArgs& A) -> TValue {
    // Only an object replaces the attributes; any other value is ignored.
    if (TObject* N = NodeOf(This)) if (Arg(A, 0).IsObject()) N->Slots[sAttrs] = A[0];
    return TValue();
  });
  // Always the same array object, which RefreshChildArray rewrites in place.
  Getter("childNodes", [](TAVM1&, TObject* N) { return N->Slots[sChildArray]; });
  Getter("parentNode", [](TAVM1&, TObject* N) { return TValue(ParentOf(N)); });
  Getter("firstChild", [](TAVM1&, TObject* N) { return ChildCount(N) ? TValue(Child(N, 0)) : TValue::Null(); });
  Getter("lastChild", [](TAVM1&, TObject* N) { return ChildCount(N) ? TValue(Child(N, ChildCount(N) - 1)) : TValue::Null(); });
  // Finds N's index in its parent and steps from it. It gives null with no parent or past either
  // end.
  auto Sibling = [](TObject* N, int Step) -> TValue {
    TObject* P = ParentOf(N);
    if (!P) return TValue::Null();
    for (size_t I = 0; I < ChildCount(P); ++I)
      if (Child(P, I) == N) {
        int64_t J = static_cast<int64_t>(I) + Step;
        if (J < 0 || J >= static_cast<int64_t>(ChildCount(P))) return TValue::Null();
        return TValue(Child(P, static_cast<size_t>(J)));
      }
    return TValue::Null();
  };
  Getter("nextSibling", [Sibling](TAVM1&, TObject* N) { return Sibling(N, 1); });
  Getter("previousSibling", [Sibling](TAVM1&, TObject* N) { return Sibling(N, -1); });
  // Splits the name at its first colon: "soap:Body" gives prefix "soap" and local name "Body".
  // With no colon the prefix is "" and the local name is the whole name; a null name gives null.
  auto Split = [](TAVM1& VM, TObject* N, bool WantPrefix) -> TValue {
    if (N->Slots[sName].IsNullish()) return TValue::Null();
    std::string S = VM.ToString(N->Slots[sName]);
    size_t C = S.find(':');
    if (WantPrefix) return TValue(C == std::string::npos ? std::string() : S.substr(0, C));
    return TValue(C == std::string::npos ? S : S.substr(C + 1));
  };
  Getter("localName", [Split](TAVM1& VM, TObject* N) { return Split(VM, N, false); });
  Getter("prefix", [Split](TAVM1& VM, TObject* N) { return Split(VM, N, true); });
  // An empty prefix looks up the default "xmlns" attribute.
  Getter("namespaceURI", [Split](TAVM1& VM, TObject* N) -> TValue {
    TValue P = Split(VM, N, true);
    if (P.IsNull()) return P;
    return TValue(NamespaceFor(VM, N, P.Str));
  });

  // Moves the child from any previous parent. Non-node arguments, cycles and a node that is
  // already a child are ignored.
  Method(NodeProto, "appendChild", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TObject* P = NodeOf(This);
    TObject* C = NodeOf(Arg(A, 0));
    if (P && C) InsertChild(VM, P, C, ChildCount(P));
    return TValue();
  });
  // Does nothing unless B is a child of P. If C is already a child of P, InsertChild leaves it in
  // place, so this never reorders existing children.
  Method(NodeProto, "insertBefore", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TObject* P = NodeOf(This);
    TObject* C = NodeOf(Arg(A, 0));
    TObject* B = NodeOf(Arg(A, 1));
    if (!P || !C || !B || C == B) return TValue();
    for (size_t I = 0; I < ChildCount(P); ++I)
      if (Child(P, I) == B) {
        InsertChild(VM, P, C, I);
        break;
      }
    return TValue();
  });
  Method(NodeProto, "removeNode", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    if (TObject* N = NodeOf(This)) Detach(VM, N);
    return TValue();
  });
  Method(NodeProto, "hasChildNodes", [](TAVM1&, TValue This, TArgs&) -> TValue {
    TObject* N = NodeOf(This);
    return N ? TValue(ChildCount(N) > 0) : TValue();
  });
  // Copies a node, and with a true argument its whole subtree.
  Method(NodeProto, "cloneNode", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TObject* N = NodeOf(This);
    if (!N) return TValue();
    bool Deep = VM.ToBoolean(Arg(A, 0));
    struct TCloner {
      TAVM1& VM;
      TObject* Copy(TObject* Src, bool Deep, int Depth) {
        // The copy keeps the source's prototype, so a copy of an XML stays an XML.
        TObject* O = VM.NewObject(Src->Proto());
        InitNode(VM, O, static_cast<int>(Src->Slots[sType].Num), Src->Slots[sName], Src->Slots[sValue]);
        if (Src->Slots[sAttrs].IsObject()) {
          TObject* From = Src->Slots[sAttrs].Obj;
          TObject* To = O->Slots[sAttrs].Obj;
          // Only enumerable attributes are copied, into the copy's own fresh attributes object.
          for (const std::string& K : AttrNames(From)) VM.Set(To, K, VM.Get(From, K));
        }
        // In a deep copy, levels past MaxDepth are copied without their children.
        if (Deep && Depth < static_cast<int>(MaxDepth))
          for (size_t I = 0; I < ChildCount(Src); ++I) {
            TObject* C = Copy(Child(Src, I), true, Depth + 1);
            // Children are attached directly, without InsertChild: a new copy cannot form a cycle,
            // and the array is refreshed once after the loop.
            O->Slots.push_back(TValue(C));
            C->Slots[sParent] = TValue(O);
          }
        RefreshChildArray(VM, O);
        return O;
      }
    } Cloner{VM};
    return TValue(Cloner.Copy(N, Deep, 0));
  });
  Method(NodeProto, "toString", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TObject* N = NodeOf(This);
    if (!N) return TValue("[object Object]");
    std::string Out;
    // An unnamed element is treated as a document, and the declarations that parseXML stored are
    // written before its children.
    if (N->Slots.size() > sFirstChild - 1 && N->Slots[sName].IsNullish() && N->Slots[sType].Num == 1) {
      // a document: its declarations first
      TValue D = VM.Get(N, "xmlDecl");
      if (!D.IsNullish()) Out += VM.ToString(D);
      TValue T = VM.Get(N, "docTypeDecl");
      if (!T.IsNullish()) Out += VM.ToString(T);
    }
    Write(VM, N, Out, 0);
    return TValue(Out);
  });
  // Unlike namespaceURI, this returns the stored attribute value itself and gives null when none
  // is found.
  Method(NodeProto, "getNamespaceForPrefix", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TObject* N = NodeOf(This);
    if (!N) return TValue();
    std::string Prefix = VM.ToString(Arg(A, 0));
    std::string Attr = Prefix.empty() ? "xmlns" : "xmlns:" + Prefix;
    for (TObject* P = N; P; P = ParentOf(P)) {
      TObject* At = P->Slots[sAttrs].IsObject() ? P->Slots[sAttrs].Obj : nullptr;
      if (At && VM.HasOwnProperty(At, Attr)) return VM.Get(At, Attr);
    }
    return TValue::Null();
  });
  // Nearer nodes are searched first, and within a node the attributes are checked in the order
  // they were set. "xmlns" gives "" and "xmlns:p" gives "p". Other names that begin with xmlns,
  // such as "xmlnsx", are skipped.
  Method(NodeProto, "getPrefixForNamespace", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TObject* N = NodeOf(This);
    if (!N) return TValue();
    std::string URI = VM.ToString(Arg(A, 0));
    for (TObject* P = N; P; P = ParentOf(P)) {
      TObject* At = P->Slots[sAttrs].IsObject() ? P->Slots[sAttrs].Obj : nullptr;
      if (!At) continue;
      for (const std::string& K : AttrNames(At)) {
        if (K.rfind("xmlns", 0) != 0 || VM.ToString(VM.Get(At, K)) != URI) continue;
        if (K == "xmlns") return TValue("");
        if (K.size() > 5 && K[5] == ':') return TValue(K.substr(6));
      }
    }
    return TValue::Null();
  });

  // XML: a node of type 1 without a name, with the parser and the loading methods.
  // nodes made by the parser and the create methods take XMLNode.prototype as it is then
  auto NodeProtoNow = [NodeCtor](TAVM1& VM) -> TObject* {
    // The prototype is read at each call, so script that replaces XMLNode.prototype changes the
    // nodes made after that point.
    TValue P = VM.Get(NodeCtor, "prototype");
    return P.IsObject() ? P.Obj : nullptr;
  };
  // XML instances inherit every node property and method through this chain.
  TObject* Proto = NewObject(NodeProto);
  TFunction* Ctor = NewNative("XML", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue();
    // An XML is an unnamed element, which Write and toString treat as a document.
    InitNode(VM, This.Obj, 1, TValue::Null(), TValue::Null());
    if (VM.Version >= 8) VM.Define(This.Obj, "idMap", TValue(VM.NewObject()));
    if (!A.empty() && !A[0].IsNullish()) {
      TArgs P{A[0]};
      // The call goes through method lookup, so a parseXML that script has overridden is used.
      VM.CallMethod(This, "parseXML", P);
    }
    return TValue();
  }, Proto);
  Define(Global, "XML", TValue(Ctor));
  // These defaults sit on the prototype; parseXML and load write instance properties that shadow
  // them.
  Define(Proto, "contentType", TValue("application/x-www-form-urlencoded"));
  Define(Proto, "ignoreWhite", TValue(false));
  Define(Proto, "loaded", TValue());
  Define(Proto, "status", TValue(0));
  Define(Proto, "xmlDecl", TValue());
  Define(Proto, "docTypeDecl", TValue());
  // This is not used, so the new node belongs to no document until it is appended.
  Method(Proto, "createElement", [NodeProtoNow](TAVM1& VM, TValue, TArgs& A) -> TValue {
    return TValue(NewNode(VM, NodeProtoNow(VM), 1, VM.ToString(Arg(A, 0))));
  });
  Method(Proto, "createTextNode", [NodeProtoNow](TAVM1& VM, TValue, TArgs& A) -> TValue {
    return TValue(NewNode(VM, NodeProtoNow(VM), 3, VM.ToString(Arg(A, 0))));
  });
  Method(Proto, "parseXML", [NodeProtoNow](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TObject* N = NodeOf(This);
    if (!N) return TValue();
    std::string Text = VM.ToString(Arg(A, 0));
    while (ChildCount(N)) Detach(VM, Child(N, ChildCount(N) - 1));
    std::string Decl, DocType;
    bool HasDecl = false, HasDocType = false;
    // idMap is never cleared here, so ids from earlier parses stay in it.
    TValue IdMap = VM.Version >= 8 ? VM.Get(N, "idMap") : TValue();
    int Status = Parse(VM, N, NodeProtoNow(VM), Text, VM.ToBoolean(VM.Get(N, "ignoreWhite")), Decl, HasDecl, DocType,
                       HasDocType, IdMap.IsObject() ? IdMap.Obj : nullptr);
    // A declaration that was never seen becomes undefined, not an empty string.
    VM.Set(N, "xmlDecl", HasDecl ? TValue(Decl) : TValue());
    VM.Set(N, "docTypeDecl", HasDocType ? TValue(DocType) : TValue());
    // The status is stored even when parsing stopped early and left a partial tree.
    VM.Set(N, "status", TValue(Status));
    return TValue();
  });
  // Reads the counters that load resets.
  Method(Proto, "getBytesLoaded", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    return This.IsObject() ? VM.Get(This.Obj, "_bytesLoaded") : TValue();
  });
  Method(Proto, "getBytesTotal", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    return This.IsObject() ? VM.Get(This.Obj, "_bytesTotal") : TValue();
  });
  Method(Proto, "addRequestHeader", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); });
  Method(Proto, "send", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(false); });
  Method(Proto, "sendAndLoad", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); });
  // Fails without a target object or a URL. Otherwise it resets loaded and the byte counts, then
  // queues the request.
  Method(Proto, "load", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject() || A.empty()) return TValue(false);
    VM.Set(This.Obj, "loaded", TValue(false));
    VM.Set(This.Obj, "_bytesLoaded", TValue(0));
    VM.Set(This.Obj, "_bytesTotal", TValue());
    VM.QueueLoad(This, VM.ToString(A[0]), 1);
    return TValue(true);
  });
  Method(Proto, "onLoad", [](TAVM1&, TValue, TArgs&) -> TValue { return TValue(); });
  // An undefined source means the load failed, so loaded becomes false and onLoad(false) is
  // called. Otherwise the text is parsed and onLoad(true) is called whatever status the parse
  // gave.
  Method(Proto, "onData", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    if (!This.IsObject()) return TValue();
    TValue Src = Arg(A, 0);
    if (Src.IsUndefined()) {
      VM.Set(This.Obj, "loaded", TValue(false));
      TArgs L{TValue(false)};
      VM.CallMethod(This, "onLoad", L);
      return TValue();
    }
    TArgs P{Src};
    VM.CallMethod(This, "parseXML", P);
    VM.Set(This.Obj, "loaded", TValue(true));
    TArgs L{TValue(true)};
    VM.CallMethod(This, "onLoad", L);
    return TValue();
  });
}

} // namespace quire::avm1
