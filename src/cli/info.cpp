// quire info: the header and the tag list of a movie, like the familiar SWF dump tools.
#include <cstdio>
#include <iostream>

#include "cli/Commands.h"
#include "swf/core/XmlHelpers.h"
#include "swf/reader/StreamReader.h"

namespace quire::cli {

namespace {
// Prints one line per tag and recurses into sub-tags indented four more columns. At the top level
// F aliases the caller's counter, so frames count across the whole movie; in nested lists F is a
// fresh local starting at 0, so a sprite's tags show the sprite's own frames. A ShowFrame (code 1)
// prints before it bumps the counter, so it shows the frame it ends: tags A, ShowFrame, B print
// frames 0, 0, 1.
void PrintTags(const TSWFTagInfoList& Tags, int Indent, int& Frame) {
  int Local = 0;
  int& F = Indent == 0 ? Frame : Local;
  for (size_t I = 0; I < Tags.size(); ++I) {
    const TSWFTagInfo& T = *Tags[I];
    std::printf("%*s%5zu  %4u  %-22s %8d  frame %d\n", Indent, "", I, T.TagID, GetTagName(T.TagID).c_str(), T.BodyLength, F);
    if (T.SubTags) PrintTags(*T.SubTags, Indent + 4, Frame);
    if (T.TagID == 1) ++F;
  }
}

// The body is scanned non-strictly, so a damaged movie still lists every tag read before the
// damage; the scan warning turns into ExitBadInput only after the full listing has been printed.
int RunInfo(const std::string& File) {
  TSWFStreamReader R;
  R.LoadFromFile(File);
  if (!R.HeaderValid) {
    PrintError(File + ": not an SWF movie (no FWS or CWS signature)");
    return ExitBadInput;
  }
  TScanOptions SO;
  SO.Strict = false;
  R.ScanBody(SO);
  TRect Fr = R.FrameRect;
  std::printf("File:        %s\n", File.c_str());
  std::printf("Signature:   %.3s (%s)\n", R.Signature, R.Compressed() ? "zlib-compressed" : "uncompressed");
  std::printf("Version:     %u\n", R.Version());
  std::printf("File length: %u bytes\n", R.FileLength);
  // Twips to pixels at 20 per pixel with integer division, e.g. a rect of 0,0 - 11000,8000 gives
  // 550 x 400.
  std::printf("Frame size:  %d,%d - %d,%d twips (%d x %d pixels)\n", Fr.Left, Fr.Top, Fr.Right, Fr.Bottom, (Fr.Right - Fr.Left) / 20,
              (Fr.Bottom - Fr.Top) / 20);
  // FrameRate is 8.8 fixed point, so a stored 0x1800 prints as 24.
  std::printf("Frame rate:  %g fps\n", static_cast<double>(Fixed8ToSingle(R.FrameRate)));
  std::printf("Frame count: %u\n", R.FrameCount);
  std::printf("Tags:        %zu\n\n", R.Tags.size());
  std::printf("%5s  %4s  %-22s %8s  %s\n", "index", "code", "name", "length", "frame");
  int Frame = 0;
  PrintTags(R.Tags, 0, Frame);
  if (!R.Trailing.empty()) std::printf("\n%zu bytes after the last tag\n", R.Trailing.size());
  if (!R.ScanWarning.empty()) {
    PrintError(File + ": " + R.ScanWarning);
    return ExitBadInput;
  }
  return ExitOK;
}
} // namespace

void AddInfoCommand(CLI::App& App) {
  auto* Cmd = App.add_subcommand("info", "Print a movie's header (signature, version, length, frame size, rate, frame count)\n"
                                         "and its tag list (index, code, name, body length, frame number).");
  auto File = std::make_shared<std::string>();
  Cmd->add_option("FILE", *File, "The SWF movie")->required();
  // A throw from loading or scanning becomes an error line with the file name and ExitBadInput.
  Cmd->callback([File]() {
    try {
      ExitStatus = RunInfo(*File);
    } catch (const std::exception& E) {
      PrintError(*File + ": " + E.what());
      ExitStatus = ExitBadInput;
    }
  });
}

} // namespace quire::cli
