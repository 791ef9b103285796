/*
 * Turns font, static-text and edit-text tag bodies into lists of TTextRun, each a glyph outline
 * with a matrix and colour or a field's box. TTextCache::Font parses a font tag once per ID and
 * keeps the result, including a null one. Layout caches the runs of static text and of unchanged
 * edit fields per character ID, but lays out again on every call an edit field that a script has
 * changed. LayoutStatic follows the glyph records' pen moves. LayoutEdit decodes the field's text,
 * picks an embedded or device font, breaks lines and aligns them.
 */
#include "render/Text.h"

#include <algorithm>

#include "platform/Errors.h"
#include "platform/Streams.h"
#include "render/DeviceFont.h"

namespace quire {

namespace {

// BE is built on Stream, so Stream must stay declared before it: members are constructed in
// declaration order.
struct TView {
  TMemoryStream Stream;
  TBitsEngine BE;
  TView(const uint8_t* Data, size_t Size) : BE(Stream) { Stream.SetPointer(Data, static_cast<int64_t>(Size)); }
};

// A glyph's first byte holds the fill-index bit count in its high nibble and the line-index bit
// count in its low one, so 0x10 gives 1 and 0. An empty buffer gives an empty geometry.
std::shared_ptr<TShapeGeometry> GlyphAt(const uint8_t* Data, size_t Size) {
  TView V(Data, Size);
  if (V.BE.BytesLeft() < 1) return std::make_shared<TShapeGeometry>();
  uint8_t Bits = V.BE.ReadByte();
  TSWFShapeRecordList Records;
  ReadShapeRecords(V.BE, Records, Bits >> 4, Bits & 15, nullptr);
  return BuildGlyphGeometry(Records);
}

// The text of an HTML edit field without its markup, with paragraph and line breaks as newlines
// and the common entities decoded.
std::string StripHTML(const std::string& S) {
  std::string Out;
  for (size_t I = 0; I < S.size();) {
    if (S[I] == '<') {
      size_t E = S.find('>', I);
      // An unclosed '<' drops everything after it.
      if (E == std::string::npos) break;
      std::string Tag = S.substr(I + 1, E - I - 1);
      for (char& C : Tag) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
      // Only these exact tag texts give a newline; any other tag, including one with attributes,
      // disappears.
      if (Tag == "br" || Tag == "br/" || Tag == "/p" || Tag == "/li") Out += '\n';
      I = E + 1;
    } else if (S[I] == '&') {
      size_t E = S.find(';', I);
      std::string Ent = E == std::string::npos ? "" : S.substr(I + 1, E - I - 1);
      // An unknown or unterminated entity keeps its '&' and goes on at the next character, so
      // "&copy;" stays as text.
      const char* Rep = Ent == "lt" ? "<" : Ent == "gt" ? ">" : Ent == "amp" ? "&" : Ent == "quot" ? "\"" : Ent == "apos" ? "'" : Ent == "nbsp" ? " " : nullptr;
      if (Rep) Out += Rep, I = E + 1;
      else Out += S[I++];
    } else {
      Out += S[I++];
    }
  }
  while (!Out.empty() && Out.back() == '\n') Out.pop_back();
  return Out;
}

// UTF-8 (movies of version 6 on) or single-byte text into code points.
std::vector<uint32_t> Decode(const std::string& S, bool UTF8) {
  std::vector<uint32_t> Out;
  for (size_t I = 0; I < S.size();) {
    unsigned char C = static_cast<unsigned char>(S[I]);
    if (!UTF8 || C < 0x80) {
      Out.push_back(C), ++I;
      continue;
    }
    // N counts continuation bytes, and the mask keeps the lead byte's payload: for C3 A9, N is 1,
    // V starts at 3 and ends as (3 << 6) | 0x29 = 0xE9.
    int N = C >= 0xF0 ? 3 : C >= 0xE0 ? 2 : C >= 0xC0 ? 1 : 0;
    uint32_t V = C & (0x3F >> N);
    ++I;
    for (int K = 0; K < N && I < S.size(); ++K, ++I) V = (V << 6) | (static_cast<unsigned char>(S[I]) & 0x3F);
    Out.push_back(V);
  }
  return Out;
}

} // namespace

// Linear search: the first glyph with the code wins, and -1 means absent.
int TFontDef::GlyphIndex(uint16_t Code) const {
  for (size_t I = 0; I < Codes.size(); ++I)
    if (Codes[I] == Code) return static_cast<int>(I);
  return -1;
}

std::unique_ptr<TFontDef> ReadFontTag(uint16_t Code, const uint8_t* Body, size_t Size) {
  auto F = std::make_unique<TFontDef>();
  if (Size < 2) throw EFormatError("font: body too short");
  F->ID = static_cast<uint16_t>(Body[0] | (Body[1] << 8));
  // DefineFont: the offset table comes right after the ID, so half the first offset is the glyph
  // count (first offset 8 gives 4 glyphs), clamped to what the body holds.
  if (Code == 10) {
    const uint8_t* T = Body + 2;
    size_t N = Size - 2;
    if (N < 2) return F;
    size_t Count = (T[0] | (T[1] << 8)) / 2;
    if (Count * 2 > N) Count = N / 2;
    for (size_t I = 0; I < Count; ++I) {
      size_t Off = T[I * 2] | (T[I * 2 + 1] << 8);
      // The last glyph runs to the end of the body.
      size_t End = I + 1 < Count ? (T[I * 2 + 2] | (T[I * 2 + 3] << 8)) : N;
      // A bad range gives an empty glyph, so list positions still match glyph numbers.
      if (Off > N || End > N || End < Off) {
        F->Glyphs.push_back(std::make_shared<TShapeGeometry>());
        continue;
      }
      F->Glyphs.push_back(GlyphAt(T + Off, End - Off));
    }
    return F;
  }
  // DefineFont3 outlines are in a 20480-unit em; DefineFont2 uses 1024.
  F->EmSquare = Code == 75 ? 20480 : 1024;
  TView V(Body, Size);
  TBitsEngine& BE = V.BE;
  // The font ID was already taken from the first two bytes.
  BE.ReadWord();
  uint8_t Flags = BE.ReadByte();
  BE.ReadByte(); // language
  uint8_t NameLen = BE.ReadByte();
  F->Name = BE.ReadLengthString(NameLen);
  F->Bold = Flags & 1, F->Italic = Flags & 2;
  bool WideOffsets = Flags & 0x08, WideCodes = Flags & 0x04;
  F->HasLayout = Flags & 0x80;
  size_t Count = BE.ReadWord();
  // Offsets count from the start of the offset table, just after the glyph count.
  size_t TableStart = static_cast<size_t>(V.Stream.Position());
  size_t OffSize = WideOffsets ? 4 : 2;
  // The count is clamped so the offset table fits in the bytes left.
  if (Count * OffSize > static_cast<size_t>(BE.BytesLeft())) Count = static_cast<size_t>(BE.BytesLeft()) / OffSize;
  std::vector<size_t> Offsets(Count + 1);
  for (size_t I = 0; I <= Count; ++I) Offsets[I] = WideOffsets ? BE.ReadDWord() : BE.ReadWord(); // the last is the code table offset
  for (size_t I = 0; I < Count; ++I) {
    size_t A = TableStart + Offsets[I], B = TableStart + Offsets[I + 1];
    if (A > Size || B > Size || B < A) {
      F->Glyphs.push_back(std::make_shared<TShapeGeometry>());
      continue;
    }
    F->Glyphs.push_back(GlyphAt(Body + A, B - A));
  }
  // With the code table outside the body, the font keeps its glyphs but has no codes, so
  // GlyphIndex finds nothing in it.
  size_t CodePos = TableStart + Offsets[Count];
  if (CodePos > Size) return F;
  V.Stream.SetPosition(static_cast<int64_t>(CodePos));
  // One code per glyph, 16-bit or 8-bit as the flag says.
  for (size_t I = 0; I < Count; ++I) F->Codes.push_back(WideCodes ? BE.ReadWord() : BE.ReadByte());
  // Ascent, descent, leading and one advance per glyph; the rest of the tag is not read.
  if (F->HasLayout) {
    F->Ascent = static_cast<int16_t>(BE.ReadWord());
    F->Descent = static_cast<int16_t>(BE.ReadWord());
    F->Leading = static_cast<int16_t>(BE.ReadWord());
    for (size_t I = 0; I < Count; ++I) F->Advances.push_back(static_cast<int16_t>(BE.ReadWord()));
  }
  return F;
}

// Font tags are parsed lazily. A failed parse, a missing ID or a character of another kind is
// stored as null too, so each ID is looked up only once.
const TFontDef* TTextCache::Font(uint16_t ID) {
  auto It = Fonts.find(ID);
  if (It != Fonts.end()) return It->second.get();
  const TCharacter* C = Movie.Find(ID);
  std::unique_ptr<TFontDef> F;
  if (C && C->Kind == TCharacterKind::Font) {
    try {
      F = ReadFontTag(C->TagCode, C->Body, C->BodySize);
    } catch (const std::exception&) {
    }
  }
  const TFontDef* R = F.get();
  Fonts[ID] = std::move(F);
  return R;
}

// O is unused. Static text and plain edit fields share the Static cache by character ID. An
// exception keeps whatever runs were made before it. Other character kinds leave Runs as they
// were.
void TTextCache::Layout(const TCharacter& C, const TDisplayObject& O, std::vector<TTextRun>& Runs, const TTextFieldLook* Look) {
  (void)O;
  // A changed field depends on Look, so it is laid out on each call and never cached.
  if (Look && C.Kind == TCharacterKind::EditText) {
    Runs.clear();
    try {
      LayoutEdit(C, Runs, Look);
    } catch (const std::exception&) {
    }
    return;
  }
  if (C.Kind == TCharacterKind::Text) {
    auto It = Static.find(C.ID);
    if (It == Static.end()) {
      std::vector<TTextRun> R;
      try {
        LayoutStatic(C, R);
      } catch (const std::exception&) {
      }
      It = Static.emplace(C.ID, std::move(R)).first;
    }
    Runs = It->second;
  } else if (C.Kind == TCharacterKind::EditText) {
    auto It = Static.find(C.ID);
    if (It == Static.end()) {
      std::vector<TTextRun> R;
      try {
        LayoutEdit(C, R, nullptr);
      } catch (const std::exception&) {
      }
      It = Static.emplace(C.ID, std::move(R)).first;
    }
    Runs = It->second;
  }
}

// Skips the ID and bounds and takes the text matrix and the bit widths of glyph indices and
// advances. Font, colour, position and height carry over from record to record, and a zero flag
// byte ends the list.
void TTextCache::LayoutStatic(const TCharacter& C, std::vector<TTextRun>& Runs) {
  TView V(C.Body, C.BodySize);
  TBitsEngine& BE = V.BE;
  BE.ReadWord();
  BE.ReadRect();
  TMatrix2D TextMatrix = TMatrix2D::FromRec(BE.ReadMatrix());
  uint8_t GlyphBits = BE.ReadByte(), AdvanceBits = BE.ReadByte();
  const TFontDef* Font = nullptr;
  TSWFRGBARec Color{0, 0, 0, 255};
  double X = 0, Y = 0, Height = 0;
  while (BE.BytesLeft() > 0) {
    uint8_t Flags = BE.ReadByte();
    if (Flags == 0) break;
    if (Flags & 0x08) Font = this->Font(BE.ReadWord());
    if (Flags & 0x04) {
      // DefineText2 (tag 33) stores RGBA; DefineText stores RGB and gets full alpha.
      if (C.TagCode == 33) Color = BE.ReadRGBA();
      else {
        TSWFRGBRec R = BE.ReadRGB();
        Color = {R.R, R.G, R.B, 255};
      }
    }
    if (Flags & 0x01) X = static_cast<int16_t>(BE.ReadWord());
    if (Flags & 0x02) Y = static_cast<int16_t>(BE.ReadWord());
    if (Flags & 0x08) Height = BE.ReadWord();
    uint8_t Count = BE.ReadByte();
    for (int I = 0; I < Count; ++I) {
      uint32_t Index = BE.ReadBits(GlyphBits);
      int32_t Advance = BE.ReadSBits(AdvanceBits);
      if (Font && Index < Font->Glyphs.size() && !Font->Glyphs[Index]->Paths.empty()) {
        TTextRun R;
        R.Geometry = Font->Glyphs[Index];
        // Height is in twips per em, so 240 with a 1024-unit em gives a scale of 0.234375.
        double S = Height / Font->EmSquare;
        R.Matrix = TextMatrix * TMatrix2D{S, 0, 0, S, X, Y};
        R.Color = Color;
        Runs.push_back(R);
      }
      // The pen moves even when a glyph is skipped, so later glyphs keep their places.
      X += Advance;
    }
    // Each record starts on a byte boundary after its bit-packed glyph entries.
    BE.FlushLastByte(false);
  }
}

// Reads the DefineEditText fields in tag order, keeping only those used for drawing. The font
// height is 240 twips when the tag gives no font.
void TTextCache::LayoutEdit(const TCharacter& C, std::vector<TTextRun>& Runs, const TTextFieldLook* Look) {
  TView V(C.Body, C.BodySize);
  TBitsEngine& BE = V.BE;
  BE.ReadWord();
  TRect B = BE.ReadRect();
  TSWFRectRec Bounds{B.Left, B.Right, B.Top, B.Bottom};
  uint8_t F1 = BE.ReadByte(), F2 = BE.ReadByte();
  bool HasText = F1 & 0x80, WordWrap = F1 & 0x40, Multiline = F1 & 0x20, Password = F1 & 0x10;
  bool HasColor = F1 & 0x04, HasMaxLength = F1 & 0x02, HasFont = F1 & 0x01;
  bool HasFontClass = F2 & 0x80, HasLayout = F2 & 0x20, Border = F2 & 0x08, HTML = F2 & 0x02, UseOutlines = F2 & 0x01;
  uint16_t FontID = 0, FontHeight = 240;
  if (HasFont) FontID = BE.ReadWord();
  if (HasFontClass) BE.ReadString();
  if (HasFont || HasFontClass) FontHeight = BE.ReadWord();
  TSWFRGBARec Color{0, 0, 0, 255};
  if (HasColor) Color = BE.ReadRGBA();
  if (HasMaxLength) BE.ReadWord();
  uint8_t Align = 0;
  double LeftMargin = 0, RightMargin = 0, Indent = 0, Leading = 0;
  if (HasLayout) {
    Align = BE.ReadByte();
    LeftMargin = BE.ReadWord(), RightMargin = BE.ReadWord(), Indent = BE.ReadWord();
    Leading = static_cast<int16_t>(BE.ReadWord());
  }
  BE.ReadString(); // variable name
  std::string Text = HasText ? BE.ReadString() : std::string();
  if (Look) {
    // A script's view of the field: its text (plain), colours and box.
    Text = Look->Text, HTML = false;
    // Look sets only red, green and blue; alpha stays as the tag gave it.
    Color.R = static_cast<uint8_t>(Look->TextColor >> 16), Color.G = static_cast<uint8_t>(Look->TextColor >> 8);
    Color.B = static_cast<uint8_t>(Look->TextColor);
    // The box run comes first in Runs, before any glyph.
    bool Background = Look->Background.value_or(Border);
    if (Look->Border || Background) {
      TTextRun Box;
      Box.Box = true, Box.Border = Look->Border, Box.Background = Background;
      Box.Bounds = Bounds;
      auto RGB = [](uint32_t V) { return TSWFRGBARec{static_cast<uint8_t>(V >> 16), static_cast<uint8_t>(V >> 8), static_cast<uint8_t>(V), 255}; };
      Box.BorderColor = RGB(Look->BorderColor), Box.BackgroundColor = RGB(Look->BackgroundColor);
      Runs.push_back(Box);
    }
  } else if (Border) {
    // The border flag gives a white background and a black border.
    TTextRun Box;
    Box.Box = Box.Background = Box.Border = true;
    Box.Bounds = Bounds;
    Runs.push_back(Box);
  }
  if (HTML) Text = StripHTML(Text);
  if (Text.empty()) return;
  // Movies of version 6 or later store UTF-8.
  std::vector<uint32_t> Chars = Decode(Text, Movie.Version >= 6);
  if (Password)
    for (uint32_t& Ch : Chars)
      if (Ch != '\n' && Ch != '\r') Ch = '*';
  const TFontDef* Font = HasFont ? this->Font(FontID) : nullptr;
  // Embedded outlines need the font, the outline flag and at least one glyph; otherwise a device
  // font with the font's bold and italic is used. With neither, only the box is drawn.
  bool Embedded = Font && UseOutlines && !Font->Glyphs.empty();
  const TDeviceFont* Device = Embedded ? nullptr : DefaultDeviceFont(Font && Font->Bold, Font && Font->Italic);
  if (!Embedded && !Device) return;
  double Em = Embedded ? Font->EmSquare : Device->EmSquare;
  double Scale = FontHeight / Em;
  // Without layout data the ascent is 0.8 em and the descent 0.2 em.
  double Ascent = Embedded ? (Font->HasLayout ? Font->Ascent : Em * 0.8) : Device->Ascent;
  double Descent = Embedded ? (Font->HasLayout ? Font->Descent : Em * 0.2) : Device->Descent;
  // With a 1024 em at height 240: (819.2 + 204.8) * 0.234375 = 240 twips, plus Leading.
  double LineHeight = (Ascent + Descent) * Scale + Leading;
  // A 40-twip gutter is kept inside each side of the bounds.
  double Left = Bounds.Xmin + 40 + LeftMargin, Right = Bounds.Xmax - 40 - RightMargin;
  double Y = Bounds.Ymin + 40 + Ascent * Scale;
  // Lines: split at newlines, and with word wrap where the next word would pass the right edge.
  struct TGlyph {
    std::shared_ptr<TShapeGeometry> G;
    double Advance;
    uint32_t Ch;
  };
  auto GlyphOf = [&](uint32_t Ch) -> TGlyph {
    if (Embedded) {
      int I = Font->GlyphIndex(static_cast<uint16_t>(Ch));
      if (I < 0) return {nullptr, 0, Ch};
      // A glyph with no advance entry takes 0.6 em.
      double Adv = I < static_cast<int>(Font->Advances.size()) ? Font->Advances[I] : Em * 0.6;
      return {Font->Glyphs[I], Adv * Scale, Ch};
    }
    double Adv = 0;
    auto G = Device->Glyph(Ch, Adv);
    // Device text advances by whole pixels.
    return {G, std::round(Adv * Scale / 20) * 20, Ch};
  };
  std::vector<std::vector<TGlyph>> Lines(1);
  double LineWidth = 0;
  // Wrapping applies only to multiline fields.
  if (!Multiline) WordWrap = false;
  for (size_t I = 0; I < Chars.size(); ++I) {
    uint32_t Ch = Chars[I];
    // "\r\n" counts as one break, and each break starts a new line.
    if (Ch == '\r' || Ch == '\n') {
      if (Ch == '\r' && I + 1 < Chars.size() && Chars[I + 1] == '\n') ++I;
      if (Multiline || true) Lines.emplace_back(), LineWidth = 0;
      continue;
    }
    TGlyph G = GlyphOf(Ch);
    // Only a non-space glyph that would pass the width left after Indent starts a break, and never
    // the first glyph of a line. Without a space, Sp ends at 0 and Rest is empty, so the word
    // breaks at this glyph.
    if (WordWrap && LineWidth + G.Advance > Right - Left - Indent && Ch != ' ' && !Lines.back().empty()) {
      // Break at the last space of the line.
      auto& L = Lines.back();
      size_t Sp = L.size();
      while (Sp > 0 && L[Sp - 1].Ch != ' ') --Sp;
      std::vector<TGlyph> Rest;
      if (Sp > 0) Rest.assign(L.begin() + static_cast<long>(Sp), L.end()), L.resize(Sp);
      Lines.push_back(std::move(Rest));
      LineWidth = 0;
      for (auto& R : Lines.back()) LineWidth += R.Advance;
    }
    Lines.back().push_back(G);
    LineWidth += G.Advance;
  }
  for (auto& L : Lines) {
    double W = 0;
    for (auto& G : L) W += G.Advance;
    double X = Left + Indent;
    // Align 1 is right and 2 is centre; any other code starts at Left + Indent. Indent applies
    // only there.
    if (Align == 1) X = Right - W;
    else if (Align == 2) X = Left + (Right - Left - W) / 2;
    for (auto& G : L) {
      if (G.G && !G.G->Paths.empty()) {
        TTextRun R;
        R.Geometry = G.G;
        R.Matrix = TMatrix2D{Scale, 0, 0, Scale, X, Y};
        R.Color = Color;
        // NonZero is set only for device-font glyphs.
        R.NonZero = !Embedded;
        Runs.push_back(R);
      }
      X += G.Advance;
    }
    // Empty lines still move the baseline down.
    Y += LineHeight;
  }
}

} // namespace quire
