// The drawing API and the display properties scripts set for the renderer: what the calls leave
// on the clips' timelines and display objects.
#include <gtest/gtest.h>

#include "../engine/movie_builder.h"
#include "avm1/AVM1.h"
#include "engine/Player.h"

namespace quire::avm1 {
namespace {

// Members are destroyed in reverse order, so Player, which holds a pointer to VM, goes first. The
// constructor plays one step so that the root clip exists before any method is called.
struct TStage {
  TMovie Movie;
  std::unique_ptr<TAVM1> VM;
  std::unique_ptr<TPlayer> Player;
  TStage() {
    test::TMovieBuilder B(100, 100);
    B.ShowFrame();
    Movie.LoadFromBytes(B.Bytes());
    VM = std::make_unique<TAVM1>(Movie);
    Player = std::make_unique<TPlayer>(Movie, VM.get());
    VM->Attach(*Player);
    VM->Advance();
  }
  TValue Call(const TValue& On, const char* Method, TArgs A) { return VM->CallMethod(On, Method, A); }
  TValue Root() { return TValue(VM->RootClip()); }
};

TEST(AVM1Drawing, CallsAreRecordedWithTheirStyles) {
  TStage S;
  TAVM1& VM = *S.VM;
  // Width 2 pixels becomes 40 twips, colour 0xFF8000 becomes 255,128,0, alpha 50 becomes 128, and
  // "none" turns off both horizontal and vertical scaling.
  S.Call(S.Root(), "lineStyle", {TValue(2.0), TValue(double(0xFF8000)), TValue(50.0), TValue(false), TValue("none"), TValue("square"),
                                 TValue("miter"), TValue(4.0)});
  // NaN counts as 0, and y = 5 becomes 100 twips.
  S.Call(S.Root(), "moveTo", {TValue(NAN), TValue(5.0)});
  // A call with too few arguments records no op, so the op list below has one lineTo.
  S.Call(S.Root(), "lineTo", {TValue(10.0)}); // too few arguments: ignored
  S.Call(S.Root(), "lineTo", {TValue(10.0), TValue(5.0)});
  TObject* Box = VM.NewObject();
  // The box puts the gradient centre at ((10 + 100 / 2) * 20, (20 + 50 / 2) * 20) twips, which is
  // (1200, 900).
  VM.Set(Box, "matrixType", TValue("box"));
  VM.Set(Box, "x", TValue(10.0)), VM.Set(Box, "y", TValue(20.0)), VM.Set(Box, "w", TValue(100.0)), VM.Set(Box, "h", TValue(50.0));
  VM.Set(Box, "r", TValue(0.0));
  // The alphas 100 and 0 become 255 and 0 on the stops. "reflect", "linearRGB" and the focal value
  // 0.5 set Spread, Interpolation and the radial type checked below.
  S.Call(S.Root(), "beginGradientFill",
         {TValue("radial"), TValue(VM.NewArray({TValue(double(0xFF0000)), TValue(0.0)})), TValue(VM.NewArray({TValue(100.0), TValue(0.0)})),
          TValue(VM.NewArray({TValue(0.0), TValue(255.0)})), TValue(Box), TValue("reflect"), TValue("linearRGB"), TValue(0.5)});
  // Pixels become twips: control x 20 gives 400, and end x 30 gives 600.
  S.Call(S.Root(), "curveTo", {TValue(20.0), TValue(0.0), TValue(30.0), TValue(5.0)});
  S.Call(S.Root(), "endFill", {});
  S.Call(S.Root(), "beginFill", {TValue(double(0x00FF00))});
  // lineStyle with no arguments records dkNoLine and adds no entry to Lines, so Lines keeps one
  // entry.
  S.Call(S.Root(), "lineStyle", {});

  const TDrawing* D = S.Player->Root().Drawing.get();
  ASSERT_NE(D, nullptr);
  using Op = TDrawingOp;
  std::vector<Op::TKind> Kinds;
  for (const Op& O : D->Ops) Kinds.push_back(O.Kind);
  EXPECT_EQ(Kinds, (std::vector<Op::TKind>{Op::dkLineStyle, Op::dkMoveTo, Op::dkLineTo, Op::dkFill, Op::dkCurveTo, Op::dkEndFill, Op::dkFill,
                                           Op::dkNoLine}));
  EXPECT_EQ(D->Ops[1].X, 0) << "a coordinate that is not a number counts as 0";
  EXPECT_EQ(D->Ops[1].Y, 100);
  EXPECT_EQ(D->Ops[4].CX, 400);
  EXPECT_EQ(D->Ops[4].X, 600);
  ASSERT_EQ(D->Lines.size(), 1u);
  const TDrawingLine& L = D->Lines[0];
  EXPECT_EQ(L.Width, 40);
  EXPECT_EQ(L.Color, (TSWFRGBARec{255, 128, 0, 128}));
  EXPECT_TRUE(L.NoHScale && L.NoVScale);
  EXPECT_EQ(L.Cap, 2);
  EXPECT_EQ(L.Join, 2);
  EXPECT_EQ(L.MiterLimit, 4);
  ASSERT_EQ(D->Fills.size(), 2u);
  const TDrawingFill& G = D->Fills[0];
  EXPECT_EQ(G.Type, 0x13) << "a radial gradient with a focal point";
  EXPECT_EQ(G.Focal, 0.5f);
  EXPECT_EQ(G.Spread, 1);
  EXPECT_EQ(G.Interpolation, 1);
  ASSERT_EQ(G.Stops.size(), 2u);
  EXPECT_EQ(G.Stops[0].Color, (TSWFRGBARec{255, 0, 0, 255}));
  EXPECT_EQ(G.Stops[1].Ratio, 255);
  EXPECT_EQ(G.Stops[1].Color.A, 0);
  EXPECT_NEAR(G.Matrix.A, 100 / 1638.4, 1e-12);
  EXPECT_NEAR(G.Matrix.D, 50 / 1638.4, 1e-12);
  EXPECT_NEAR(G.Matrix.TX, 1200, 1e-9) << "the box's centre, in twips";
  EXPECT_NEAR(G.Matrix.TY, 900, 1e-9);
  EXPECT_EQ(D->Fills[1].Type, 0);
  EXPECT_EQ(D->Fills[1].Color, (TSWFRGBARec{0, 255, 0, 255}));

  // The extent kept for _width still follows the pen.
  EXPECT_GT(VM.ToNumber(VM.Get(VM.RootClip(), "_width")), 0);
  // clear drops the whole drawing, not just its ops.
  S.Call(S.Root(), "clear", {});
  EXPECT_EQ(S.Player->Root().Drawing, nullptr);
}

TEST(AVM1Drawing, DisplayPropertiesReachTheDisplayObjects) {
  TStage S;
  TAVM1& VM = *S.VM;
  TValue A = S.Call(S.Root(), "createEmptyMovieClip", {TValue("a"), TValue(1.0)});
  TValue B = S.Call(S.Root(), "createEmptyMovieClip", {TValue("b"), TValue(2.0)});
  ASSERT_TRUE(A.IsObject() && B.IsObject());
  TDisplayObject* DA = VM.DisplayOf(static_cast<TClipObject*>(A.Obj));
  TDisplayObject* DB = VM.DisplayOf(static_cast<TClipObject*>(B.Obj));

  // The number is split into its red, green and blue bytes with alpha 255. Reading the property
  // back returns the same number, and null clears it.
  VM.Set(A.Obj, "opaqueBackground", TValue(double(0x123456)));
  EXPECT_TRUE(DA->HasBackground);
  EXPECT_EQ(DA->Background, (TSWFRGBARec{0x12, 0x34, 0x56, 255}));
  EXPECT_EQ(VM.ToNumber(VM.Get(A.Obj, "opaqueBackground")), double(0x123456));
  VM.Set(A.Obj, "opaqueBackground", TValue::Null());
  EXPECT_FALSE(DA->HasBackground);

  TArgs RectArgs{TValue(1.0), TValue(2.0), TValue(30.0), TValue(40.0)};
  TValue Rect = VM.Construct(VM.Get(VM.Get(VM.Get(VM.Global, "flash").Obj, "geom").Obj, "Rectangle"), RectArgs);
  // Rectangle(1, 2, 30, 40) sets ScrollX to 1 * 20 = 20 twips and ScrollH to 40 * 20 = 800.
  VM.Set(B.Obj, "scrollRect", Rect);
  EXPECT_TRUE(DB->HasScrollRect);
  EXPECT_EQ(DB->ScrollX, 20);
  EXPECT_EQ(DB->ScrollH, 800);
  TValue Back = VM.Get(B.Obj, "scrollRect");
  ASSERT_TRUE(Back.IsObject());
  EXPECT_EQ(VM.ToNumber(VM.Get(Back.Obj, "width")), 30);
  // Setting undefined removes the scroll rectangle, just as null removes the background above.
  VM.Set(B.Obj, "scrollRect", TValue());
  EXPECT_FALSE(DB->HasScrollRect);

  // The mask link is held on both sides: a weak pointer on the masked clip and IsMask on the mask.
  // Passing null clears both.
  S.Call(B, "setMask", {A});
  EXPECT_EQ(DB->MaskObject.lock().get(), DA);
  EXPECT_TRUE(DA->IsMask);
  S.Call(B, "setMask", {TValue::Null()});
  EXPECT_EQ(DB->MaskObject.lock(), nullptr);
  EXPECT_FALSE(DA->IsMask);
}

} // namespace
} // namespace quire::avm1
