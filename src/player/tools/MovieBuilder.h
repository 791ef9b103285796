// Writes small movies tag by tag, from raw bytes or from tag objects: the player's tests use it to
// make movies with labels, frame actions, shapes, sprites and buttons.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Streams.h"
#include "swf/core/BitsEngine.h"
#include "swf/reader/StreamReader.h"
#include "swf/tags/SWFObject.h"
#include "swf/tags/Shapes.h"

namespace quire {

// The bytes of an action list.
class TActionBytes {
public:
  std::vector<uint8_t> Bytes;

  TActionBytes& Simple(uint8_t Code) {
    Bytes.push_back(Code);
    return *this;
  }
  TActionBytes& Stop() { return Simple(0x07); }
  TActionBytes& Play() { return Simple(0x06); }
  TActionBytes& NextFrame() { return Simple(0x04); }
  TActionBytes& PreviousFrame() { return Simple(0x05); }
  TActionBytes& End() { return Simple(0x00); }
  TActionBytes& GotoFrame(uint16_t Frame) { return Op(0x81, Word(Frame)); }
  TActionBytes& GoToLabel(const std::string& Label) { return Op(0x8C, Str(Label)); }
  TActionBytes& GetURL(const std::string& Url, const std::string& Target) {
    std::vector<uint8_t> B = Str(Url);
    std::vector<uint8_t> T = Str(Target);
    B.insert(B.end(), T.begin(), T.end());
    return Op(0x83, B);
  }
  // fscommand(Command, Args) as the authoring tool compiles it with literal arguments.
  TActionBytes& FSCommand(const std::string& Command, const std::string& Args) { return GetURL("FSCommand:" + Command, Args); }
  TActionBytes& GetURL2(uint8_t Flags = 0) { return Op(0x9A, {Flags}); }
  TActionBytes& GotoFrame2(bool Play, int SceneBias = -1) {
    std::vector<uint8_t> B{static_cast<uint8_t>((Play ? 1 : 0) | (SceneBias >= 0 ? 2 : 0))};
    if (SceneBias >= 0) {
      auto W = Word(static_cast<uint16_t>(SceneBias));
      B.insert(B.end(), W.begin(), W.end());
    }
    return Op(0x9F, B);
  }
  TActionBytes& ConstantPool(const std::vector<std::string>& Pool) {
    std::vector<uint8_t> B = Word(static_cast<uint16_t>(Pool.size()));
    for (const auto& S : Pool) {
      auto P = Str(S);
      B.insert(B.end(), P.begin(), P.end());
    }
    return Op(0x88, B);
  }
  TActionBytes& PushString(const std::string& S) {
    std::vector<uint8_t> B{0};
    auto P = Str(S);
    B.insert(B.end(), P.begin(), P.end());
    return Op(0x96, B);
  }
  TActionBytes& PushInt(int32_t V) {
    std::vector<uint8_t> B{7};
    for (int I = 0; I < 4; ++I) B.push_back(static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * I)));
    return Op(0x96, B);
  }
  TActionBytes& PushConstant(uint16_t Index) {
    if (Index < 256) return Op(0x96, {8, static_cast<uint8_t>(Index)});
    auto W = Word(Index);
    return Op(0x96, {9, W[0], W[1]});
  }

  TActionBytes& Op(uint8_t Code, const std::vector<uint8_t>& Operands) {
    Bytes.push_back(Code);
    auto L = Word(static_cast<uint16_t>(Operands.size()));
    Bytes.insert(Bytes.end(), L.begin(), L.end());
    Bytes.insert(Bytes.end(), Operands.begin(), Operands.end());
    return *this;
  }
  static std::vector<uint8_t> Word(uint16_t W) { return {static_cast<uint8_t>(W), static_cast<uint8_t>(W >> 8)}; }
  static std::vector<uint8_t> Str(const std::string& S) {
    std::vector<uint8_t> B(S.begin(), S.end());
    B.push_back(0);
    return B;
  }
};

// A movie's main timeline, tag by tag.
class TMovieBuilder {
public:
  TMovieBuilder(uint8_t Version, int32_t WidthTwips, int32_t HeightTwips, float FramesPerSecond)
      : FVersion(Version), FWidth(WidthTwips), FHeight(HeightTwips), FRate(FramesPerSecond) {}

  TMovieBuilder& Tag(uint16_t Code, const std::vector<uint8_t>& Body) {
    // Bodies of 63 bytes and more need the long header (and the codes written long keep it).
    WriteTagHeader(FBody, Code, static_cast<uint32_t>(Body.size()), Body.size() >= 63);
    FBody.WriteBuffer(Body.data(), static_cast<int64_t>(Body.size()));
    if (Code == 1) ++FFrames;
    return *this;
  }
  // A tag object, as it writes itself.
  TMovieBuilder& Tag(TSWFObject& T) {
    TMemoryStream M;
    TBitsEngine BE(M);
    T.WriteToStream(BE);
    FBody.WriteBuffer(M.Memory(), M.Size());
    if (T.TagID == 1) ++FFrames;
    return *this;
  }
  TMovieBuilder& Background(uint8_t R, uint8_t G, uint8_t B) { return Tag(9, {R, G, B}); }
  // PlaceObject2 of character ID at Depth, moved by TX, TY pixels; Move changes the object there.
  TMovieBuilder& Place(uint16_t Depth, uint16_t ID, double TX = 0, double TY = 0, bool Move = false) {
    TMemoryStream M;
    TBitsEngine BE(M);
    BE.WriteByte(static_cast<uint8_t>(0x04 | (ID ? 0x02 : 0) | (Move ? 0x01 : 0)));
    BE.WriteWord(Depth);
    if (ID) BE.WriteWord(ID);
    TSWFMatrixRec Mx;
    Mx.TranslateX = static_cast<int32_t>(TX * 20), Mx.TranslateY = static_cast<int32_t>(TY * 20);
    BE.WriteMatrix(Mx);
    BE.FlushLastByte();
    return Tag(26, M.TakeBytes());
  }
  // DefineShape3 ID: a W × H pixel box at the origin in one opaque colour.
  TMovieBuilder& Box(uint16_t ID, int W, int H, uint8_t R, uint8_t G, uint8_t B) {
    TSWFDefineShape3 S;
    S.ShapeId = ID;
    S.ShapeBounds.SetRect(TSWFRectRec{0, W * 20, 0, H * 20});
    auto F = std::make_unique<TSWFColorFill>();
    F->Color.SetRGBA(TSWFRGBARec{R, G, B, 255});
    S.FillStyles.push_back(std::move(F));
    auto Move = std::make_unique<TSWFStyleChangeRecord>();
    Move->StateMoveTo = true;
    Move->SetFill1(1);
    S.Edges.push_back(std::move(Move));
    for (auto [DX, DY] : {std::pair{W, 0}, {0, H}, {-W, 0}, {0, -H}}) {
      auto E = std::make_unique<TSWFStraightEdgeRecord>();
      E->X = DX * 20, E->Y = DY * 20;
      S.Edges.push_back(std::move(E));
    }
    S.Edges.push_back(std::make_unique<TSWFEndShapeRecord>());
    return Tag(S);
  }
  TMovieBuilder& Remove(uint16_t Depth) { return Tag(28, TActionBytes::Word(Depth)); }
  // DefineSprite ID whose timeline is Inner's tags (its header and rate are not used).
  TMovieBuilder& Sprite(uint16_t ID, const TMovieBuilder& Inner) {
    std::vector<uint8_t> B = TActionBytes::Word(ID);
    auto N = TActionBytes::Word(Inner.FFrames);
    B.insert(B.end(), N.begin(), N.end());
    const uint8_t* P = static_cast<const uint8_t*>(Inner.FBody.Memory());
    B.insert(B.end(), P, P + Inner.FBody.Size());
    B.push_back(0), B.push_back(0);
    return Tag(39, B);
  }
  TMovieBuilder& Label(const std::string& Name) { return Tag(43, TActionBytes::Str(Name)); }
  TMovieBuilder& Actions(TActionBytes A) {
    A.End();
    return Tag(12, A.Bytes);
  }
  TMovieBuilder& ShowFrame() { return Tag(1, {}); }

  // The movie: header, frame rectangle, rate, count, the tags and an End tag.
  std::vector<uint8_t> Bytes(bool Compressed = false) const {
    TSWFStreamReader R;
    R.SetVersion(FVersion);
    R.SetCompressed(Compressed);
    R.FrameRect = TRect{0, 0, FWidth, FHeight};
    R.SetFrameRate(FRate);
    R.FrameCount = FFrames;
    auto Body = std::make_unique<TMemoryStream>();
    Body->WriteBuffer(FBody.Memory(), FBody.Size());
    WriteTagHeader(*Body, 0, 0, false);
    R.SetOwnedBody(std::move(Body));
    TMemoryStream Out;
    R.SaveToStream(Out);
    return Out.TakeBytes();
  }

private:
  uint8_t FVersion;
  int32_t FWidth, FHeight;
  float FRate;
  uint16_t FFrames = 0;
  mutable TMemoryStream FBody; // Size() is not const
};

} // namespace quire
