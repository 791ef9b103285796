// Streaming XML output: elements go straight into text, in document order, with no document tree
// in between. TXMLNode handles over a TXMLWriter take the same calls as DOM handles (AddChild,
// Set*, SetText, AddCDATA) and the text is byte for byte what the DOM would have saved, indented
// or not. The order is what a stream needs: an element's attributes before its first child, text
// or end; a child, text or CDATA only for an element that has not ended. Anything else raises
// EXMLOrderError (the writer never writes wrong XML).
#pragma once
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Xml.h"

namespace quire {

namespace xmlout {
constexpr std::array<char, 200> DigitPairs = [] {
  std::array<char, 200> T{};
  for (int I = 0; I < 100; ++I) T[2 * I] = static_cast<char>('0' + I / 10), T[2 * I + 1] = static_cast<char>('0' + I % 10);
  return T;
}();

// Writes V in decimal (as std::to_chars does) at P (room for 20 bytes); returns the end. Numbers
// below 10000 (most coordinates and indexes) by digit pairs, without a length loop.
inline char* PutInt(char* P, int64_t V) {
  uint64_t U = static_cast<uint64_t>(V);
  if (V < 0) *P++ = '-', U = 0 - U;
  if (U < 100) {
    if (U < 10) {
      *P = static_cast<char>('0' + U);
      return P + 1;
    }
    std::memcpy(P, &DigitPairs[2 * U], 2);
    return P + 2;
  }
  if (U < 10000) {
    const uint64_t Hi = U / 100, Lo = U % 100;
    if (Hi < 10) *P++ = static_cast<char>('0' + Hi);
    else std::memcpy(P, &DigitPairs[2 * Hi], 2), P += 2;
    std::memcpy(P, &DigitPairs[2 * Lo], 2);
    return P + 2;
  }
  return std::to_chars(P, P + 20, U).ptr;
}

// Copies N bytes without a library call for the short lengths of names.
[[gnu::always_inline]] inline void CopyShort(char* D, const char* S, size_t N) {
  if (N >= 8) {
    if (N > 16) {
      std::memcpy(D, S, N);
      return;
    }
    uint64_t A, B;
    std::memcpy(&A, S, 8), std::memcpy(&B, S + N - 8, 8);
    std::memcpy(D, &A, 8), std::memcpy(D + N - 8, &B, 8);
  } else if (N >= 4) {
    uint32_t A, B;
    std::memcpy(&A, S, 4), std::memcpy(&B, S + N - 4, 4);
    std::memcpy(D, &A, 4), std::memcpy(D + N - 4, &B, 4);
  } else if (N > 0) {
    D[0] = S[0], D[N / 2] = S[N / 2], D[N - 1] = S[N - 1];
  }
}
} // namespace xmlout

// An element written out of document order, or a DOM-only operation on a streamed element.
class EXMLOrderError : public EXMLError {
public:
  using EXMLError::EXMLError;
};

class TXMLWriter {
public:
  // Indent: line breaks and two spaces per level, as TXMLDocument::SaveToString(true) writes;
  // Declaration: start with the XML declaration, as documents are saved.
  explicit TXMLWriter(bool Indent = true, bool Declaration = true);
  ~TXMLWriter();
  TXMLWriter(const TXMLWriter&) = delete;
  TXMLWriter& operator=(const TXMLWriter&) = delete;

  // The document: its first child is the root element.
  TXMLNode DocumentNode() { return TXMLNode(this, DocumentId); }
  // Ends every open element and returns the whole text (the writer is done after this).
  std::string Finish();
  // Ends every open element and writes the text to FileName (EFCreateError when it cannot).
  void FinishToFile(const std::string& FileName);

  // Callers that can write an element again another way (through a DOM) take a mark before it
  // and roll back to it on EXMLOrderError; Strict tells them to pass the error on instead.
  bool Strict = false;
  void SetMark();
  void RollbackToMark();
  // Writes a copy of DOM element E (attributes, elements, text, CDATA) as the last child of Parent.
  void CopyElement(uint32_t Parent, pugi::xml_node E);

  // The element operations behind TXMLNode. Names come with their lengths (TXMLNode's inline
  // setters measure literal names at compile time).
  std::string_view NodeName(uint32_t Id) const;
  uint32_t AddChild(uint32_t Parent, std::string_view Name);
  void SetAttribute(uint32_t Id, std::string_view Name, std::string_view Value, bool Escape) { Attribute(Id, Name, Value, Escape, false); }
  // A new attribute (the caller knows the element does not have it yet).
  void AddAttribute(uint32_t Id, std::string_view Name, std::string_view Value, bool Escape) { Attribute(Id, Name, Value, Escape, true); }
  void SetInt(uint32_t Id, std::string_view Name, int64_t V, bool New);
  // SetInt of a new attribute, inline for the usual case (the element's start tag is open).
  void AddInt(uint32_t Id, std::string_view Name, int64_t V) {
    if (!TakesAttributes(Id) || FMirror) [[unlikely]]
      return SetInt(Id, Name, V, true);
    const size_t N = Name.size();
    char* P = Room(N + 26);
    TAttr& A = FAttrs.emplace_back();
    A.NameOff = FLen + 1;
    A.NameLen = static_cast<uint32_t>(N);
    A.ValueOff = FLen + N + 3;
    P = PutIntAttr(P, Name, V);
    A.ValueEnd = static_cast<size_t>(P - FData.get()) - 1; // before the closing quote
    FLen = static_cast<size_t>(P - FData.get());
  }
  // An attribute written as the element's start tag closes: after every attribute set until then.
  void SetAttributeLast(uint32_t Id, const char* Name, const std::string& Value);
  void SetText(uint32_t Id, std::string_view S);
  void SetHexText(uint32_t Id, const uint8_t* Data, size_t Size);
  void AddCDATA(uint32_t Id, const std::string& Text);
  // A whole child element of Parent with attribute Attr (unless empty) and text Text (unless its
  // data is null; an empty text counts): what AddChild, SetAttribute and SetText write, without
  // keeping the element open.
  // PlainValue, PlainText: the caller knows that the value or text holds nothing to escape.
  void AddTextChild(uint32_t Parent, std::string_view Name, std::string_view Attr, std::string_view Value, std::string_view Text,
                    bool PlainValue = false, bool PlainText = false);
  // The same with C strings, each null for none.
  void AddTextChild(uint32_t Parent, const char* Name, const char* Attr, const char* Value, const char* Text) {
    AddTextChild(Parent, std::string_view(Name), Attr ? std::string_view(Attr) : std::string_view(), Value ? std::string_view(Value) : std::string_view(),
                 Text ? std::string_view(Text) : std::string_view());
  }
  // A whole empty child element of Parent with integer attributes, in this order (each name once):
  // what AddChild and AddInt write.
  struct TIntAttr {
    std::string_view Name;
    int64_t Value;
  };
  void AddIntElement(uint32_t Parent, std::string_view Name, std::initializer_list<TIntAttr> Attrs);
  // The same inline, for names known at compile time (the hot callers: shape edges).
  template <size_t N> void AddIntElement(uint32_t Parent, std::string_view Name, const TIntAttr (&Attrs)[N]) {
    size_t Need = 3;
    for (const TIntAttr& A : Attrs) Need += A.Name.size() + 24;
    char* P = BeginWhole(Parent, Name, Need);
    if (!P) [[unlikely]] {
      const uint32_t Id = AddChild(Parent, Name);
      for (const TIntAttr& A : Attrs) SetInt(Id, A.Name, A.Value, true);
      return;
    }
    for (const TIntAttr& A : Attrs) P = PutIntAttr(P, A.Name, A.Value);
    EndWholeEmpty(P);
  }
  // A whole empty child element of Parent without attributes.
  void AddEmptyChild(uint32_t Parent, std::string_view Name) {
    if (char* P = BeginWhole(Parent, Name, 3)) EndWholeEmpty(P);
    else AddChild(Parent, Name);
  }
  // A whole child element of Parent with attribute Attr (its value holding nothing to escape)
  // and the number Text as its text: what AddChild, SetString and SetText write.
  void AddIntTextChild(uint32_t Parent, std::string_view Name, std::string_view Attr, std::string_view Value, int64_t Text) {
    char* P = BeginWhole(Parent, Name, Attr.size() + Value.size() + Name.size() + 32);
    if (!P) {
      char Buf[24];
      return AddTextChild(Parent, Name, Attr, Value, std::string_view(Buf, static_cast<size_t>(std::to_chars(Buf, Buf + sizeof Buf, Text).ptr - Buf)), true, true);
    }
    *P++ = ' ';
    xmlout::CopyShort(P, Attr.data(), Attr.size());
    P += Attr.size();
    *P++ = '=', *P++ = '"';
    xmlout::CopyShort(P, Value.data(), Value.size());
    P += Value.size();
    *P++ = '"', *P++ = '>';
    P = xmlout::PutInt(P, Text);
    EndWholeText(P, Name);
  }
  // Writes, with Add, the content of element Id (which must be open and still take attributes)
  // into a text of its own, as TXMLNode::XML() would give the element; the element itself gets
  // no children. Attributes Add sets on the element go to both.
  std::string Detached(uint32_t Id, const std::function<void(TXMLNode&)>& Add);

private:
  static constexpr uint32_t DocumentId = 1;
  // The indentation state before the next element: a line break and/or indentation is due.
  static constexpr uint8_t DueLine = 1, DueIndent = 2;
  struct TEntry {
    uint32_t Id;
    uint32_t NameLen;
    size_t NameOff; // the element name in the text
    bool StartOpen; // the start tag takes attributes still
    bool HasText;   // a text or CDATA child was written
    bool Deferred;  // an attribute waits for the start tag to close
  };
  struct TAttr {
    size_t NameOff, ValueOff, ValueEnd;
    uint32_t NameLen;
  };
  struct TLast {
    uint32_t Id;
    std::string Name, Value;
  };

  // The text: FLen bytes of FCap used. The buffer is kept for the thread's next writer (fresh
  // memory for every movie costs more in page faults than the writing itself).
  std::unique_ptr<char[]> FData;
  size_t FCap = 0, FLen = 0;
  std::vector<TEntry> FStack;
  std::vector<TAttr> FAttrs; // the attributes of the open start tag
  std::vector<TLast> FLast;
  uint32_t FNextId = DocumentId + 1;
  uint8_t FFlags; // the indentation state: a line break and/or indentation is due before an element
  bool FIndent;
  bool FLocked = false; // content is going to a detached text
  TXMLWriter* FMirror = nullptr; // detached: the writer and element that also get root attributes
  uint32_t FMirrorId = 0;
  // The mark.
  size_t FMarkLen = 0;
  std::vector<TEntry> FMarkStack;
  std::vector<TAttr> FMarkAttrs;
  size_t FMarkLast = 0;
  uint8_t FMarkFlags = 0;

  char* Room(size_t N) {
    if (FLen + N > FCap) [[unlikely]] Grow(N);
    return FData.get() + FLen;
  }
  // Whole elements written straight into the text: BeginWhole starts child Name of Parent (line
  // break, indentation, '<' and the name) and returns where its attributes go, with room for Extra
  // more bytes; EndWholeEmpty or EndWholeText ends it. Null when the element would be the root of
  // a detached text (whose attributes are mirrored): the caller then goes the long way.
  [[gnu::always_inline]] char* BeginWhole(uint32_t Parent, std::string_view Name, size_t Extra) {
    TEntry& E = FStack.back();
    // Usually the parent's content has begun already (a sibling was written before), or its
    // start tag is still open and ends now.
    if (E.Id != Parent || FLocked || FStack.size() == 1) [[unlikely]] {
      if (!BeginWholeSlow(Parent)) return nullptr;
    } else if (E.StartOpen) {
      if (E.Deferred) {
        if (!BeginWholeSlow(Parent)) return nullptr;
      } else {
        E.StartOpen = false;
        Put('>');
        FAttrs.clear();
      }
    }
    const size_t Depth = FStack.size() - 1;
    char* P = Room(2 * Depth + 2 + Name.size() + Extra);
    if (FIndent) {
      if (FFlags & DueLine) *P++ = '\n';
      if (FFlags & DueIndent) std::memset(P, ' ', 2 * Depth), P += 2 * Depth;
    }
    *P++ = '<';
    xmlout::CopyShort(P, Name.data(), Name.size());
    return P + Name.size();
  }
  bool BeginWholeSlow(uint32_t Parent);
  static char* PutIntAttr(char* P, std::string_view Name, int64_t V) {
    *P++ = ' ';
    xmlout::CopyShort(P, Name.data(), Name.size());
    P += Name.size();
    *P++ = '=', *P++ = '"';
    P = xmlout::PutInt(P, V);
    *P++ = '"';
    return P;
  }
  void EndWholeEmpty(char* P) {
    if (FIndent) *P++ = ' ';
    *P++ = '/', *P++ = '>';
    EndWhole(P);
  }
  // After the text: the end tag (room for it counted in Extra).
  void EndWholeText(char* P, std::string_view Name) {
    *P++ = '<', *P++ = '/';
    xmlout::CopyShort(P, Name.data(), Name.size());
    P += Name.size();
    *P++ = '>';
    EndWhole(P);
  }
  void EndWhole(char* P) {
    FLen = static_cast<size_t>(P - FData.get());
    ++FNextId; // as if the element had been opened
    FFlags = DueLine | DueIndent;
  }
  void Grow(size_t N);
  void Put(const char* S, size_t N);
  void Put(char C) { *Room(1) = C, ++FLen; }
  [[noreturn]] void OrderError(const char* What) const;
  size_t Find(uint32_t Id) const; // the stack index of open element Id
  TEntry& OpenTag(uint32_t Id, std::string_view Name);
  void CloseStartTag(TEntry& E);
  void EndTop();
  // Ends the elements inside element Id and closes its start tag: ready for content.
  TEntry& ContentOf(uint32_t Id);
  void EndInside(uint32_t Id); // ends the elements inside element Id
  void LineAndIndent(size_t Depth);
  // Starts a child element of the innermost element: indentation, '<' and the name; returns the
  // name's offset.
  size_t StartElement(std::string_view Name);
  void WriteAttrValue(std::string_view V, bool Escape);
  // The element Id is the innermost one and its start tag takes attributes (no detached text).
  bool TakesAttributes(uint32_t Id) const {
    const TEntry& E = FStack.back();
    return E.Id == Id && E.StartOpen && !FLocked;
  }
  // The index of the open start tag's attribute Name, or -1.
  std::ptrdiff_t FindAttr(std::string_view Name) const;
  // Writes ' Name="' for a new attribute of the open start tag (room for Extra more bytes).
  void BeginAttr(std::string_view Name, size_t Extra);
  void EndAttr();
  void ReplaceValue(size_t I, std::string_view Value, bool Escape);
  void Attribute(uint32_t Id, std::string_view Name, std::string_view Value, bool Escape, bool New);
  void Mirror(std::string_view Name, std::string_view Value, bool Escape, bool New);
  void WriteText(const char* S, size_t N);
  void WriteCDATA(const char* S);
  void PutText(const char* S);
};

// TXMLNode's setters (declared in Xml.h, which includes this file after TXMLNode).
[[gnu::always_inline]] inline void TXMLNode::SetText(const char* S) {
  if (FWriter) return FWriter->SetText(FId, S);
  DomSetText(S);
}
[[gnu::always_inline]] inline void TXMLNode::SetString(const char* Name, const char* V) {
  if (FWriter) return FWriter->SetAttribute(FId, Name, V, true);
  DomSetString(Name, V);
}
[[gnu::always_inline]] inline void TXMLNode::SetInt(const char* Name, int64_t V) {
  if (FWriter) return FWriter->SetInt(FId, Name, V, false);
  DomSetInt(Name, V, false);
}
[[gnu::always_inline]] inline void TXMLNode::AddInt(const char* Name, int64_t V) {
  if (FWriter) return FWriter->AddInt(FId, Name, V);
  DomSetInt(Name, V, true);
}
inline void TXMLNode::SetFloat(const char* Name, double V) {
  char Buf[32];
  const std::string_view T(Buf, static_cast<size_t>(std::to_chars(Buf, Buf + sizeof Buf, V).ptr - Buf));
  if (FWriter) return FWriter->SetAttribute(FId, Name, T, false);
  DomSetNumber(Name, T);
}
inline void TXMLNode::SetSingle(const char* Name, float V) {
  char Buf[32];
  const std::string_view T(Buf, static_cast<size_t>(std::to_chars(Buf, Buf + sizeof Buf, V).ptr - Buf));
  if (FWriter) return FWriter->SetAttribute(FId, Name, T, false);
  DomSetNumber(Name, T);
}
[[gnu::always_inline]] inline void TXMLNode::SetBool(const char* Name, bool V) {
  const std::string_view T = V ? std::string_view("true") : std::string_view("false");
  if (FWriter) return FWriter->SetAttribute(FId, Name, T, false);
  DomSetNumber(Name, T);
}
[[gnu::always_inline]] inline TXMLNode TXMLNode::AddChild(const char* Name) {
  if (FWriter) return TXMLNode(FWriter, FWriter->AddChild(FId, Name));
  return DomAddChild(Name);
}
[[gnu::always_inline]] inline TXMLNode TXMLNode::AddChild(std::string_view Name) {
  if (FWriter) return TXMLNode(FWriter, FWriter->AddChild(FId, Name));
  return DomAddChild(std::string(Name).c_str());
}

} // namespace quire
