// Small movies built tag by tag for the engine and renderer tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Streams.h"
#include "swf/core/BitsEngine.h"
#include "swf/tags/Shapes.h"

namespace quire::test {

// Tags are appended to FTags as they are added, and ShowFrame counts frames. Bytes puts the header
// in front only when called, so the frame count is always up to date.
class TMovieBuilder {
public:
  // A stage of W x H pixels.
  TMovieBuilder(int W, int H, uint8_t Version = 8) : FW(W), FH(H), FVersion(Version) {}

  void Tag(uint16_t Code, const std::vector<uint8_t>& Body) {
    TMemoryStream M;
    // The short header form has only six bits for the length, and 63 there means a long length
    // follows. Bodies of 63 bytes or more therefore take the long form.
    WriteTagHeader(M, Code, static_cast<uint32_t>(Body.size()), Body.size() >= 63);
    auto B = M.TakeBytes();
    FTags.insert(FTags.end(), B.begin(), B.end());
    FTags.insert(FTags.end(), Body.begin(), Body.end());
  }
  void Tag(TSWFObject& T) {
    TMemoryStream M;
    TBitsEngine BE(M);
    T.WriteToStream(BE);
    auto B = M.TakeBytes();
    FTags.insert(FTags.end(), B.begin(), B.end());
  }
  // Only ShowFrame increments FFrames. A frame tag added through Tag(1, ...) directly would not be
  // counted in the header.
  void ShowFrame() { Tag(1, {}), ++FFrames; }
  void Background(uint8_t R, uint8_t G, uint8_t B) { Tag(9, {R, G, B}); }

  // A DefineShape3 rectangle (pixels) filled with one RGBA colour.
  void Rectangle(uint16_t ID, int X0, int Y0, int X1, int Y1, TSWFRGBARec Color) {
    TSWFDefineShape3 S;
    S.ShapeId = ID;
    // The rectangle fields go in the order x min, x max, y min, y max, each converted from pixels
    // to twips by multiplying by 20.
    S.ShapeBounds.SetRect(TSWFRectRec{X0 * 20, X1 * 20, Y0 * 20, Y1 * 20});
    auto F = std::make_unique<TSWFColorFill>();
    F->Color.SetRGBA(Color);
    S.FillStyles.push_back(std::move(F));
    // Fill style 1 is the single colour fill just added.
    AddBox(S.Edges, X0, Y0, X1, Y1, 1);
    Tag(S);
  }
  // Edges of a closed box (pixels), filled on the inside with fill style Fill.
  static void AddBox(TSWFShapeRecordList& Edges, int X0, int Y0, int X1, int Y1, uint16_t Fill) {
    auto M = std::make_unique<TSWFStyleChangeRecord>();
    M->StateMoveTo = true, M->X = X0 * 20, M->Y = Y0 * 20;
    M->SetFill1(Fill);
    Edges.push_back(std::move(M));
    auto Line = [&](int DX, int DY) {
      auto E = std::make_unique<TSWFStraightEdgeRecord>();
      E->X = DX * 20, E->Y = DY * 20;
      Edges.push_back(std::move(E));
    };
    // The edges are relative steps that return to the start point. For the box (0,0)-(10,5) they
    // are +200,0; 0,+100; -200,0; 0,-100 twips.
    Line(X1 - X0, 0), Line(0, Y1 - Y0), Line(X0 - X1, 0), Line(0, Y0 - Y1);
    Edges.push_back(std::make_unique<TSWFEndShapeRecord>());
  }

  // PlaceObject2. Translate in pixels; Move modifies the object at Depth.
  void Place(uint16_t Depth, uint16_t ID, double TX = 0, double TY = 0, bool Move = false, uint16_t ClipDepth = 0,
             const std::string& Name = "", int Ratio = -1) {
    TMemoryStream M;
    TBitsEngine BE(M);
    // Each flag bit is set only when its field is written below. The fields must follow in the
    // order depth, id, matrix, ratio, name, clip depth, and a Ratio of -1 means no ratio.
    uint8_t Flags = 0x04 | (ID ? 0x02 : 0) | (Move ? 0x01 : 0) | (ClipDepth ? 0x40 : 0) | (Name.empty() ? 0 : 0x20) |
                    (Ratio >= 0 ? 0x10 : 0);
    BE.WriteByte(Flags);
    BE.WriteWord(Depth);
    if (ID) BE.WriteWord(ID);
    TSWFMatrixRec Mx;
    // Pixels become twips, truncated toward zero.
    Mx.TranslateX = static_cast<int32_t>(TX * 20), Mx.TranslateY = static_cast<int32_t>(TY * 20);
    BE.WriteMatrix(Mx);
    if (Ratio >= 0) BE.WriteWord(static_cast<uint16_t>(Ratio));
    if (!Name.empty()) BE.WriteString(Name);
    if (ClipDepth) BE.WriteWord(ClipDepth);
    // The matrix is bit-packed, so its last partial byte must be flushed before the bytes are
    // taken.
    BE.FlushLastByte();
    Tag(26, M.TakeBytes());
  }
  void Remove(uint16_t Depth) { Tag(28, {static_cast<uint8_t>(Depth), static_cast<uint8_t>(Depth >> 8)}); }
  void Label(const std::string& Name) {
    std::vector<uint8_t> B(Name.begin(), Name.end());
    // The label is written with a terminating zero byte.
    B.push_back(0);
    Tag(43, B);
  }
  // A DoAction whose body is Bytes (the engine hands it over without looking inside).
  void Action(const std::vector<uint8_t>& Bytes) { Tag(12, Bytes); }
  // A sprite whose timeline is the tags of Inner (frames included).
  void Sprite(uint16_t ID, const TMovieBuilder& Inner) {
    // The sprite body is its id, the frame count of Inner and the tags of Inner, then a two-byte
    // end tag. Inner must have used ShowFrame, or its frame count is 0.
    std::vector<uint8_t> B{static_cast<uint8_t>(ID), static_cast<uint8_t>(ID >> 8), static_cast<uint8_t>(Inner.FFrames),
                           static_cast<uint8_t>(Inner.FFrames >> 8)};
    B.insert(B.end(), Inner.FTags.begin(), Inner.FTags.end());
    B.push_back(0), B.push_back(0);
    Tag(39, B);
  }

  std::vector<uint8_t> Bytes() const {
    TMemoryStream M;
    TBitsEngine BE(M);
    BE.WriteRect(TSWFRectRec{0, FW * 20, 0, FH * 20});
    // The frame rate is an 8.8 fixed-point value, so 12 << 8 means 12 frames per second.
    BE.WriteWord(static_cast<uint16_t>(12 << 8));
    BE.WriteWord(static_cast<uint16_t>(FFrames));
    auto Head = M.TakeBytes();
    std::vector<uint8_t> Out{'F', 'W', 'S', FVersion, 0, 0, 0, 0};
    Out.insert(Out.end(), Head.begin(), Head.end());
    Out.insert(Out.end(), FTags.begin(), FTags.end());
    Out.push_back(0), Out.push_back(0);
    uint32_t L = static_cast<uint32_t>(Out.size());
    // The length is written low byte first and counts the whole file: the 8 header bytes, the tags
    // and the end tag.
    for (int I = 0; I < 4; ++I) Out[4 + I] = static_cast<uint8_t>(L >> (8 * I));
    return Out;
  }

private:
  int FW, FH;
  uint8_t FVersion;
  int FFrames = 0;
  std::vector<uint8_t> FTags;
};

} // namespace quire::test
