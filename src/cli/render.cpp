/*
 * Implements `quire render`: it loads a movie, runs it for a number of frames with or without its
 * ActionScript, draws what the player's window would show and writes it as a PNG. It can also
 * print the display list and compare the image with a reference PNG. RunRender ties the parts
 * together: a TPlayer holds the timelines, and when scripts are on the AVM1 interpreter is
 * attached to it and drives each frame. The renderer then reads the player's display list and asks
 * ScriptedTextField for any edit-text look the scripts changed. For a comparison, CountOutliers
 * decides the exit status and DiffImage draws the optional picture of the differences.
 */
#include "cli/render.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "avm1/AVM1.h"
#include "cli/Commands.h"
#include "engine/Player.h"
#include "render/Renderer.h"

namespace quire::cli {

namespace {

// Width and Height 0 mean the movie's own size, and ScaleMode defaults to no scaling.
struct TRenderArgs {
  std::string File, Output, Compare, Diff;
  int Frames = 1;
  int Width = 0, Height = 0;
  int ScaleMode = smNoScale;
  bool Transparent = false;
  bool Dump = false;
  bool NoScripts = false;
  bool Trace = false;
  std::string Quality = "high";
  int Tolerance = 0;
  long MaxOutliers = 0;
};

// Pixels of A and B (straight RGBA) that differ by more than Tolerance in any channel.
long CountOutliers(const TImage& A, const TImage& B, int Tolerance, int& MaxDiff) {
  long N = 0;
  MaxDiff = 0;
  for (size_t P = 0; P < A.Pixels.size(); P += 4) {
    int D = 0;
    for (int K = 0; K < 4; ++K) D = std::max(D, std::abs(A.Pixels[P + K] - B.Pixels[P + K]));
    MaxDiff = std::max(MaxDiff, D);
    if (D > Tolerance) ++N;
  }
  return N;
}

// The reference faded to a quarter of its contrast, with the outliers in red where the image is
// lighter than the reference and in blue where it is darker.
TImage DiffImage(const TImage& Img, const TImage& Ref, int Tolerance) {
  TImage D(Img.Width, Img.Height);
  for (size_t P = 0; P < Img.Pixels.size(); P += 4) {
    int Diff = 0, Sum = 0;
    for (int K = 0; K < 4; ++K) {
      int V = Img.Pixels[P + K] - Ref.Pixels[P + K];
      // Diff keeps the signed difference of largest magnitude, which decides outlier or not; Sum
      // of all four signed differences, alpha included, picks red (lighter) or blue (darker).
      if (std::abs(V) > std::abs(Diff)) Diff = V;
      Sum += V;
    }
    uint8_t* Q = &D.Pixels[P];
    if (std::abs(Diff) > Tolerance) {
      bool Lighter = Sum > 0;
      Q[0] = Lighter ? 255 : 0, Q[1] = 0, Q[2] = Lighter ? 0 : 255;
    } else {
      // The reference's grey is mapped into 160..255 for the faded backdrop: G 0 gives 160 and G
      // 255 gives 255.
      int G = (Ref.Pixels[P] + Ref.Pixels[P + 1] + Ref.Pixels[P + 2]) / 3;
      Q[0] = Q[1] = Q[2] = static_cast<uint8_t>(160 + G * 95 / 255);
    }
    Q[3] = 255;
  }
  return D;
}

// Prints the display list depth by depth, recursing into child timelines two columns deeper; frame
// numbers are 1-based.
void DumpList(const TTimeline& T, int Indent) {
  for (auto& [Depth, O] : T.DisplayList) {
    const TMatrix2D& M = O->Matrix;
    std::printf("%*sdepth %d: character %u (tag %u)%s%s matrix [%g %g %g %g %g %g]", Indent, "", Depth, O->Character->ID,
                O->Character->TagCode, O->Name.empty() ? "" : " name ", O->Name.c_str(), M.A, M.B, M.C, M.D, M.TX, M.TY);
    if (O->ClipDepth) std::printf(" clip to %u", O->ClipDepth);
    // Blend modes 0 and 1 are not printed.
    if (O->BlendMode > 1) std::printf(" blend %u", O->BlendMode);
    if (O->Filters) std::printf(" filters %zu", O->Filters->Count());
    if (!O->ColorTransform.IsIdentity()) std::printf(" colour transform");
    if (O->Timeline && O->Timeline->Def) std::printf(" frame %d of %d", O->Timeline->CurrentFrame + 1, O->Timeline->FrameCount());
    std::printf("\n");
    if (O->Timeline) DumpList(*O->Timeline, Indent + 2);
  }
}

// An edit-text field as the scripts left it: its text (a bound variable's value included), text
// colour, border, and the background properties a script set. False for fields that have no
// script object (the interpreter makes one for fields with a variable as they are placed), which
// are drawn as defined.
bool ScriptedTextField(avm1::TAVM1& VM, const TDisplayObject& D, TTextFieldLook& L) {
  // Returns false when the interpreter has no object for this display object, so the renderer
  // draws the field as defined.
  avm1::TClipObject* C = VM.FindClip(&D);
  if (!C) return false;
  avm1::TClipObject::TTextField& F = VM.TextFieldOf(C);
  L.Text = VM.TextOf(C);
  // Only the low 24 bits (RGB) of the text colour are kept.
  L.TextColor = static_cast<uint32_t>(F.TextColor) & 0xFFFFFF;
  L.Border = F.Border;
  // Leaves Out untouched when the property is undefined or not finite; otherwise the number wraps
  // to int32 and is masked to 24 bits.
  auto Colour = [&](const char* Name, uint32_t& Out) {
    avm1::TValue V = VM.Get(C, Name);
    if (V.IsUndefined()) return;
    double N = VM.ToNumber(V);
    if (std::isfinite(N)) Out = static_cast<uint32_t>(avm1::TAVM1::DoubleToInt32(N)) & 0xFFFFFF;
  };
  avm1::TValue B = VM.Get(C, "background");
  // The background flag is overridden only when a script set it.
  if (!B.IsUndefined()) L.Background = VM.ToBoolean(B);
  Colour("backgroundColor", L.BackgroundColor);
  Colour("borderColor", L.BorderColor);
  return true;
}

int RunRender(const TRenderArgs& A) {
  TMovie Movie;
  Movie.LoadFromFile(A.File);
  // The movie's ActionScript runs as in the player's control and `quire run`: frame actions, init
  // actions, clip events and timers, one frame at a time.
  avm1::TAVM1 VM(Movie);
  avm1::SetMovieFile(VM, A.File);
  // The trace hook is always installed but prints only with --trace.
  VM.OnTrace = [&](const std::string& Line) {
    if (A.Trace) std::cout << Line << '\n';
  };
  // With --no-scripts the player gets no interpreter and Player.Advance moves the timelines alone.
  TPlayer Player(Movie, A.NoScripts ? nullptr : &VM);
  VM.Attach(Player);
  TRenderer Renderer(Movie);
  // With --frames 0 nothing is advanced, so the image shows the state before the first frame.
  for (int I = 0; I < A.Frames; ++I) {
    if (A.NoScripts)
      Player.Advance();
    else
      VM.Advance();
  }
  // Flushes the trace lines written through std::cout before the printf output below.
  std::cout.flush();
  if (A.Dump) {
    std::printf("frame %d of %d\n", Player.Root().CurrentFrame + 1, Player.Root().FrameCount());
    DumpList(Player.Root(), 2);
  }
  TImage Img;
  TRenderOptions O;
  O.Width = A.Width, O.Height = A.Height, O.ScaleMode = A.ScaleMode, O.Transparent = A.Transparent;
  // Only "low" turns anti-aliasing off; "medium" and "high" both keep it on.
  O.AntiAlias = A.Quality != "low";
  // Scripted text looks are asked for only when the interpreter runs.
  if (!A.NoScripts) O.TextFields = [&VM](const TDisplayObject& D, TTextFieldLook& L) { return ScriptedTextField(VM, D, L); };
  Renderer.Render(Player, Img, O);
  // The comparison and PNG writing work on straight RGBA, so the premultiplied alpha is undone
  // first.
  Unpremultiply(Img);
  if (!A.Output.empty()) WritePNGFile(A.Output, Img);
  if (A.Compare.empty()) return ExitOK;
  TImage Ref = ReadPNGFile(A.Compare);
  // A size mismatch is reported as a difference and exits with 1 without counting any pixels.
  if (Ref.Width != Img.Width || Ref.Height != Img.Height) {
    std::printf("size %dx%d, reference %dx%d: differ\n", Img.Width, Img.Height, Ref.Width, Ref.Height);
    return ExitBadInput;
  }
  int MaxDiff = 0;
  long N = CountOutliers(Img, Ref, A.Tolerance, MaxDiff);
  if (!A.Diff.empty()) WritePNGFile(A.Diff, DiffImage(Img, Ref, A.Tolerance));
  // The image matches when the outliers are within the allowance, e.g. 3 outliers with
  // --max-outliers 5.
  bool Match = N <= A.MaxOutliers;
  std::printf("outliers %ld (tolerance %d, allowed %ld), largest difference %d: %s\n", N, A.Tolerance, A.MaxOutliers, MaxDiff,
              Match ? "match" : "differ");
  return Match ? ExitOK : ExitBadInput;
}

} // namespace

void AddRenderCommand(CLI::App& App) {
  auto* Cmd = App.add_subcommand(
      "render", "Run a movie headless for some frames and write what the player's window would show as a PNG image.\n"
                "The movie is drawn as the player's Flash control draws it (scale mode 3: no scaling, the stage\n"
                "centred in the window). The movie's ActionScript runs as in the player (frame actions, init\n"
                "actions, clip events), so the image is the frame its scripts make; --no-scripts plays the\n"
                "timelines alone. With --compare the image is compared with a reference PNG: pixels whose\n"
                "channels differ by more than the tolerance are outliers, and the exit status is 1 when there\n"
                "are more than allowed.");
  auto A = std::make_shared<TRenderArgs>();
  Cmd->add_option("FILE", A->File, "The SWF movie")->required();
  Cmd->add_option("-o,--output", A->Output, "The PNG file to write");
  // The range allows 0, which takes the image before any frame runs.
  Cmd->add_option("--frames", A->Frames, "Frames to run before the image is taken (default 1: the first frame)")->check(CLI::Range(0, 1000000));
  Cmd->add_option("--width", A->Width, "Width of the window in pixels (default: the movie's)")->check(CLI::Range(1, 16384));
  Cmd->add_option("--height", A->Height, "Height of the window in pixels (default: the movie's)")->check(CLI::Range(1, 16384));
  Cmd->add_option("--scale-mode", A->ScaleMode, "0 show all, 1 no border, 2 exact fit, 3 no scale (default)")->check(CLI::Range(0, 3));
  Cmd->add_flag("--transparent", A->Transparent, "WMode \"Transparent\": leave the background clear (alpha 0)");
  Cmd->add_option("--quality", A->Quality, "low (no anti-aliasing), medium or high (default)")
      ->check(CLI::IsMember({"low", "medium", "high"}));
  Cmd->add_flag("--dump", A->Dump, "Print the display list of the frame");
  Cmd->add_flag("--no-scripts", A->NoScripts, "Do not run the movie's ActionScript: play the timelines alone");
  Cmd->add_flag("--trace", A->Trace, "Print the scripts' trace lines on standard output");
  Cmd->add_option("--compare", A->Compare, "A reference PNG to compare the image with");
  Cmd->add_option("--diff", A->Diff, "With --compare: write an image of the differences (red: lighter than the reference, blue: darker)");
  Cmd->add_option("--tolerance", A->Tolerance, "Largest channel difference that still matches (default 0)")->check(CLI::Range(0, 255));
  Cmd->add_option("--max-outliers", A->MaxOutliers, "Pixels allowed to differ by more than the tolerance (default 0)");
  Cmd->callback([Cmd, A]() {
    // Runs after parsing: at least one of --output, --compare or --dump is needed, and --width and
    // --height must be given together or not at all.
    if (A->Output.empty() && A->Compare.empty() && !A->Dump) throw CLI::RequiredError("-o,--output or --compare");
    if ((A->Width > 0) != (A->Height > 0)) throw CLI::ValidationError("--width and --height go together");
    (void)Cmd;
    ExitStatus = RunRender(*A);
  });
}

} // namespace quire::cli
