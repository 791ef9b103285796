// Each drawing call both keeps the extent of what is drawn on the clip's script object (for
// _width, getBounds and hit tests) and records the call on the clip's timeline for the renderer.
// The display properties set here (opaqueBackground, scrollRect, setMask) go to the clip's display
// object, where the renderer reads them.
#include "avm1/Drawing.h"

#include <cmath>
#include <numbers>

#include "avm1/AVM1.h"

namespace quire::avm1 {
namespace {

TValue Arg(const TArgs& A, size_t I) { return I < A.size() ? A[I] : TValue(); }

TClipObject* ThisClip(TAVM1& VM, const TValue& This) {
  if (!This.IsObject() || !This.Obj->IsClip()) return nullptr;
  return VM.ResolveClip(static_cast<TClipObject*>(This.Obj));
}

TDrawing* DrawingOf(TAVM1& VM, TClipObject* C) {
  TTimeline* T = C ? VM.TimelineOf(C) : nullptr;
  if (!T) return nullptr;
  if (!T->Drawing) T->Drawing = std::make_shared<TDrawing>();
  return T->Drawing.get();
}

// A coordinate in pixels as twips: what is not a number counts as 0, and far values are held
// where the rasteriser still takes them.
double Twips(TAVM1& VM, const TValue& V) {
  double N = VM.ToNumber(V);
  return std::isnan(N) ? 0 : std::clamp(N * 20, -1e9, 1e9);
}

uint8_t Alpha(TAVM1& VM, const TValue& V) {
  if (V.IsUndefined()) return 255;
  double N = VM.ToNumber(V);
  if (std::isnan(N)) return 0;
  return static_cast<uint8_t>(std::lround(std::clamp(N, 0.0, 100.0) * 255 / 100));
}

TSWFRGBARec Colour(TAVM1& VM, const TValue& RGB, uint8_t A) {
  uint32_t C = static_cast<uint32_t>(VM.ToInt32(RGB));
  return {static_cast<uint8_t>(C >> 16), static_cast<uint8_t>(C >> 8), static_cast<uint8_t>(C), A};
}

double Num(TAVM1& VM, TObject* O, const char* Name, double Default = 0) {
  TValue V = VM.Get(O, Name);
  if (V.IsUndefined()) return Default;
  double N = VM.ToNumber(V);
  return std::isfinite(N) ? N : Default;
}

// The matrix of a gradient box: the gradient square (819.2 pixels each way from its centre)
// scaled to Width x Height, turned by R and moved to (X, Y); in pixels.
TMatrix2D GradientBox(double Width, double Height, double R, double X, double Y) {
  double Cos = std::cos(R), Sin = std::sin(R);
  return {Cos * Width / 1638.4, Sin * Height / 1638.4, -Sin * Width / 1638.4, Cos * Height / 1638.4, X + Width / 2, Y + Height / 2};
}

// A gradient's matrix as scripts give it, in pixels: {matrixType: "box", x, y, w, h, r}, a Matrix
// {a, b, c, d, tx, ty}, or the older 3x3 form {a, b, d, e, g, h} whose scale entries are the
// gradient's half extent in pixels. The result maps the gradient square to twips.
TMatrix2D GradientMatrix(TAVM1& VM, const TValue& V) {
  TMatrix2D M = GradientBox(100, 100, 0, 0, 0);
  if (V.IsObject()) {
    TObject* O = V.Obj;
    if (VM.ToString(VM.Get(O, "matrixType")) == "box")
      M = GradientBox(Num(VM, O, "w"), Num(VM, O, "h"), Num(VM, O, "r"), Num(VM, O, "x"), Num(VM, O, "y"));
    else if (!VM.Get(O, "tx").IsUndefined() || VM.Get(O, "g").IsUndefined())
      M = {Num(VM, O, "a", 1), Num(VM, O, "b"), Num(VM, O, "c"), Num(VM, O, "d", 1), Num(VM, O, "tx"), Num(VM, O, "ty")};
    else
      M = {Num(VM, O, "a") / 819.2, Num(VM, O, "b") / 819.2, Num(VM, O, "d") / 819.2, Num(VM, O, "e") / 819.2, Num(VM, O, "g"),
           Num(VM, O, "h")};
  }
  M.TX *= 20, M.TY *= 20;
  return M;
}

// The display list's reference to a placed object; null for the root and objects off any list.
TDisplayObjectRef RefOf(TDisplayObject* D) {
  if (!D || !D->Parent) return nullptr;
  auto It = D->Parent->DisplayList.find(D->Depth);
  return It != D->Parent->DisplayList.end() && It->second.get() == D ? It->second : nullptr;
}

// flash.geom.Name as the scripts see it now; undefined when missing.
TValue GeomClass(TAVM1& VM, const char* Name) {
  TValue F = VM.Get(VM.Global, "flash");
  TValue G = F.IsObject() ? VM.Get(F.Obj, "geom") : TValue();
  return G.IsObject() ? VM.Get(G.Obj, Name) : TValue();
}

// A clip keeps at most this many drawing calls; later ones are dropped, so that a script drawing
// in an endless loop cannot take all memory.
constexpr size_t MaxDrawingOps = 1 << 20;

void Record(TAVM1& VM, TClipObject* C, TDrawingOp Op) {
  TDrawing* D = DrawingOf(VM, C);
  if (D && D->Ops.size() < MaxDrawingOps) D->Ops.push_back(Op);
}

} // namespace

void InstallDrawing(TAVM1& VM) {
  TObject* P = VM.MovieClipProto;
  VM.Method(P, "lineStyle", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TClipObject* C = ThisClip(VM, This);
    if (!C) return TValue();
    double W = A.empty() || A[0].IsUndefined() ? -1 : VM.ToNumber(A[0]);
    C->Drawing.LineWidth = std::isnan(W) || W < 0 ? -1 : std::min(W, 255.0) * 20;
    TDrawing* D = DrawingOf(VM, C);
    if (!D) return TValue();
    if (A.empty() || A[0].IsUndefined()) {
      Record(VM, C, {TDrawingOp::dkNoLine});
      return TValue();
    }
    TDrawingLine L;
    L.Width = static_cast<float>(std::max(0.0, C->Drawing.LineWidth));
    L.Color = Colour(VM, Arg(A, 1), Alpha(VM, Arg(A, 2)));
    std::string Scale = VM.ToString(Arg(A, 4)), Cap = VM.ToString(Arg(A, 5)), Join = VM.ToString(Arg(A, 6));
    L.NoHScale = Scale == "none" || Scale == "horizontal";
    L.NoVScale = Scale == "none" || Scale == "vertical";
    L.Cap = Cap == "none" ? 1 : Cap == "square" ? 2 : 0;
    L.Join = Join == "bevel" ? 1 : Join == "miter" ? 2 : 0;
    if (A.size() > 7) {
      double M = VM.ToNumber(A[7]);
      L.MiterLimit = static_cast<float>(std::isnan(M) ? 3 : std::clamp(M, 1.0, 255.0));
    }
    if (D->Ops.size() >= MaxDrawingOps) return TValue();
    D->Ops.push_back({TDrawingOp::dkLineStyle, 0, 0, 0, 0, static_cast<uint32_t>(D->Lines.size())});
    D->Lines.push_back(L);
    return TValue();
  });
  VM.Method(P, "moveTo", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TClipObject* C = ThisClip(VM, This);
    if (!C) return TValue();
    C->Drawing.PenX = Twips(VM, Arg(A, 0)), C->Drawing.PenY = Twips(VM, Arg(A, 1));
    Record(VM, C, {TDrawingOp::dkMoveTo, 0, 0, C->Drawing.PenX, C->Drawing.PenY});
    return TValue();
  });
  auto Segment = [](bool Curve) {
    return [Curve](TAVM1& VM, TValue This, TArgs& A) -> TValue {
      TClipObject* C = ThisClip(VM, This);
      if (!C || A.size() < (Curve ? 4u : 2u)) return TValue();
      auto& D = C->Drawing;
      double Pad = D.LineWidth > 0 ? D.LineWidth / 2 : 0;
      D.Add(D.PenX, D.PenY, Pad);
      TDrawingOp Op{Curve ? TDrawingOp::dkCurveTo : TDrawingOp::dkLineTo};
      if (Curve) {
        Op.CX = Twips(VM, A[0]), Op.CY = Twips(VM, A[1]);
        D.Add(Op.CX, Op.CY, Pad);
      }
      D.PenX = Op.X = Twips(VM, A[Curve ? 2 : 0]), D.PenY = Op.Y = Twips(VM, A[Curve ? 3 : 1]);
      D.Add(D.PenX, D.PenY, Pad);
      Record(VM, C, Op);
      return TValue();
    };
  };
  VM.Method(P, "lineTo", Segment(false));
  VM.Method(P, "curveTo", Segment(true));
  VM.Method(P, "clear", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TClipObject* C = ThisClip(VM, This);
    if (!C) return TValue();
    C->Drawing = TClipObject::TDrawing();
    if (TTimeline* T = VM.TimelineOf(C)) T->Drawing.reset();
    return TValue();
  });
  VM.Method(P, "beginFill", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TClipObject* C = ThisClip(VM, This);
    TDrawing* D = DrawingOf(VM, C);
    if (!D) return TValue();
    if (A.empty() || A[0].IsUndefined()) {
      Record(VM, C, {TDrawingOp::dkEndFill});
      return TValue();
    }
    if (D->Ops.size() >= MaxDrawingOps) return TValue();
    TDrawingFill F;
    F.Color = Colour(VM, A[0], Alpha(VM, Arg(A, 1)));
    D->Ops.push_back({TDrawingOp::dkFill, 0, 0, 0, 0, static_cast<uint32_t>(D->Fills.size())});
    D->Fills.push_back(F);
    return TValue();
  });
  VM.Method(P, "beginGradientFill", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TClipObject* C = ThisClip(VM, This);
    TDrawing* D = DrawingOf(VM, C);
    if (!D) return TValue();
    std::string Type = VM.ToString(Arg(A, 0));
    TValue Colors = Arg(A, 1), Alphas = Arg(A, 2), Ratios = Arg(A, 3);
    // Without its arrays, or of an unknown type, the call ends the fill as beginFill() does.
    if ((Type != "linear" && Type != "radial") || !Colors.IsObject() || !Alphas.IsObject() || !Ratios.IsObject()) {
      Record(VM, C, {TDrawingOp::dkEndFill});
      return TValue();
    }
    if (D->Ops.size() >= MaxDrawingOps) return TValue();
    TDrawingFill F;
    int64_t N = std::min({VM.ArrayLength(Colors.Obj), VM.ArrayLength(Alphas.Obj), VM.ArrayLength(Ratios.Obj), int64_t{15}});
    for (int64_t I = 0; I < N; ++I) {
      double R = VM.ToNumber(VM.ArrayGet(Ratios.Obj, I));
      TDrawingFill::TStop S;
      S.Ratio = static_cast<uint8_t>(std::isnan(R) ? 0 : std::clamp(R, 0.0, 255.0));
      S.Color = Colour(VM, VM.ArrayGet(Colors.Obj, I), Alpha(VM, VM.ArrayGet(Alphas.Obj, I)));
      F.Stops.push_back(S);
    }
    F.Matrix = GradientMatrix(VM, Arg(A, 4));
    std::string Spread = VM.ToString(Arg(A, 5));
    F.Spread = Spread == "reflect" ? 1 : Spread == "repeat" ? 2 : 0;
    F.Interpolation = VM.ToString(Arg(A, 6)) == "linearRGB" ? 1 : 0;
    double Focal = A.size() > 7 ? VM.ToNumber(A[7]) : 0;
    // The focal point is kept as the movie format keeps it, in 256ths.
    F.Focal = static_cast<float>(std::isnan(Focal) ? 0 : std::trunc(std::clamp(Focal, -1.0, 1.0) * 256) / 256);
    F.Type = Type == "linear" ? 0x10 : F.Focal != 0 ? 0x13 : 0x12;
    D->Ops.push_back({TDrawingOp::dkFill, 0, 0, 0, 0, static_cast<uint32_t>(D->Fills.size())});
    D->Fills.push_back(std::move(F));
    return TValue();
  });
  VM.Method(P, "endFill", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    Record(VM, ThisClip(VM, This), {TDrawingOp::dkEndFill});
    return TValue();
  });

  VM.DefineGetter(P, "opaqueBackground", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TDisplayObject* D = VM.DisplayOf(ThisClip(VM, This));
    if (!D || !D->HasBackground) return TValue();
    return TValue(static_cast<double>((D->Background.R << 16) | (D->Background.G << 8) | D->Background.B));
  }, [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TDisplayObject* D = VM.DisplayOf(ThisClip(VM, This));
    if (!D) return TValue();
    TValue V = Arg(A, 0);
    D->HasBackground = !V.IsUndefined() && !V.IsNull();
    if (D->HasBackground) D->Background = Colour(VM, V, 255);
    return TValue();
  });
  VM.DefineGetter(P, "scrollRect", [](TAVM1& VM, TValue This, TArgs&) -> TValue {
    TDisplayObject* D = VM.DisplayOf(ThisClip(VM, This));
    if (!D || !D->HasScrollRect) return TValue();
    TObject* R = VM.NewObject();
    TValue Ctor = GeomClass(VM, "Rectangle");
    if (Ctor.IsObject()) {
      TValue Proto = VM.Get(Ctor.Obj, "prototype");
      if (Proto.IsObject()) R->SetProto(Proto.Obj);
    }
    VM.Set(R, "x", TValue(D->ScrollX / 20)), VM.Set(R, "y", TValue(D->ScrollY / 20));
    VM.Set(R, "width", TValue(D->ScrollW / 20)), VM.Set(R, "height", TValue(D->ScrollH / 20));
    return TValue(R);
  }, [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TDisplayObject* D = VM.DisplayOf(ThisClip(VM, This));
    if (!D) return TValue();
    TValue V = Arg(A, 0);
    D->HasScrollRect = V.IsObject();
    if (V.IsObject()) {
      D->ScrollX = Twips(VM, VM.Get(V.Obj, "x")), D->ScrollY = Twips(VM, VM.Get(V.Obj, "y"));
      D->ScrollW = std::max(0.0, Twips(VM, VM.Get(V.Obj, "width"))), D->ScrollH = std::max(0.0, Twips(VM, VM.Get(V.Obj, "height")));
    }
    return TValue();
  });
  VM.Method(P, "setMask", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
    TDisplayObject* D = VM.DisplayOf(ThisClip(VM, This));
    if (!D) return TValue(false);
    if (auto Old = D->MaskObject.lock()) Old->IsMask = false;
    D->MaskObject.reset();
    TValue V = Arg(A, 0);
    TDisplayObjectRef Mask = V.IsObject() && V.Obj->IsClip() ? RefOf(VM.DisplayOf(static_cast<TClipObject*>(V.Obj))) : nullptr;
    if (!Mask || Mask.get() == D) return TValue(!Mask);
    D->MaskObject = Mask;
    Mask->IsMask = true;
    return TValue(true);
  });

  // flash.geom.Matrix: the six values and createGradientBox.
  TValue Flash = VM.Get(VM.Global, "flash");
  if (!Flash.IsObject()) {
    Flash = TValue(VM.NewObject());
    VM.Define(VM.Global, "flash", Flash);
  }
  TValue Geom = VM.Get(Flash.Obj, "geom");
  if (!Geom.IsObject()) {
    Geom = TValue(VM.NewObject());
    VM.Set(Flash.Obj, "geom", Geom);
  }
  if (VM.Get(Geom.Obj, "Matrix").IsUndefined()) {
    TObject* Proto = VM.NewObject();
    TFunction* Ctor = VM.NewNative("Matrix", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
      if (!This.IsObject()) return TValue();
      const char* Names[] = {"a", "b", "c", "d", "tx", "ty"};
      const double Defaults[] = {1, 0, 0, 1, 0, 0};
      for (size_t I = 0; I < 6; ++I) VM.Set(This.Obj, Names[I], A.size() > I ? A[I] : TValue(Defaults[I]));
      return TValue();
    }, Proto);
    VM.Set(Geom.Obj, "Matrix", TValue(Ctor));
    VM.Method(Proto, "createGradientBox", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
      if (!This.IsObject()) return TValue();
      auto N = [&](size_t I) {
        double V = I < A.size() ? VM.ToNumber(A[I]) : 0;
        return std::isnan(V) ? 0 : V;
      };
      TMatrix2D M = GradientBox(N(0), N(1), N(2), N(3), N(4));
      VM.Set(This.Obj, "a", TValue(M.A)), VM.Set(This.Obj, "b", TValue(M.B)), VM.Set(This.Obj, "c", TValue(M.C));
      VM.Set(This.Obj, "d", TValue(M.D)), VM.Set(This.Obj, "tx", TValue(M.TX)), VM.Set(This.Obj, "ty", TValue(M.TY));
      return TValue();
    });
  }
  // flash.geom.Rectangle: x, y, width and height (what scrollRect takes).
  if (VM.Get(Geom.Obj, "Rectangle").IsUndefined()) {
    TObject* Proto = VM.NewObject();
    TFunction* Ctor = VM.NewNative("Rectangle", [](TAVM1& VM, TValue This, TArgs& A) -> TValue {
      if (!This.IsObject()) return TValue();
      const char* Names[] = {"x", "y", "width", "height"};
      for (size_t I = 0; I < 4; ++I) VM.Set(This.Obj, Names[I], A.size() > I ? A[I] : TValue(0.0));
      return TValue();
    }, Proto);
    VM.Set(Geom.Obj, "Rectangle", TValue(Ctor));
  }
}

} // namespace quire::avm1
