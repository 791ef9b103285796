// quire swf2xml / quire xml2swf: a movie to its XML form and back.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <unistd.h>
#include <utility>

#include "cli/Commands.h"
#include "platform/Files.h"
#include "swf/core/XmlHelpers.h"
#include "swf/reader/StreamReader.h"

namespace quire::cli {

namespace {

struct TSwf2XmlOptions {
  std::string Input, Output = "-", DataDir, External = "image,sound,video", ActionsFileType = "ac", FontFileType = "ac";
  bool Pixels = false, ParseActions = false;
};

struct TXml2SwfOptions {
  std::string Input, Output = "-";
  bool Compress = false, NoCompress = false;
};

// The position in this list is the file-type index stored in the settings: "ac" is 0 and
// "bytecode" is 1.
const std::vector<std::string> FileTypes = {"AC", "bytecode"};

// "-" reads standard input in 64 KiB chunks until fread returns 0. Every other name reads the
// whole file.
std::vector<uint8_t> ReadInput(const std::string& Name) {
  if (Name != "-") return ReadFileBytes(Name);
  std::vector<uint8_t> B;
  char Buf[65536];
  size_t N;
  while ((N = std::fread(Buf, 1, sizeof Buf, stdin)) > 0) B.insert(B.end(), Buf, Buf + N);
  return B;
}

void WriteOutput(const std::string& Name, const void* Data, size_t Size) {
  if (Name == "-") {
    // Checks the fflush result as well, so a write error that only appears on flushing is still
    // reported.
    if (std::fwrite(Data, 1, Size, stdout) != Size || std::fflush(stdout) != 0) throw EStreamError("cannot write standard output");
    return;
  }
  // Write a new file and rename it over the name, so a failure never leaves half a file.
  std::string Tmp = Name + ".tmp-" + std::to_string(::getpid());
  WriteFileBytes(Tmp, static_cast<const uint8_t*>(Data), Size);
  if (std::rename(Tmp.c_str(), Name.c_str()) != 0) {
    DeleteFile(Tmp);
    throw EFCreateError("cannot create \"" + Name + "\"");
  }
}

// Returns nullptr when standard error is not a terminal, so no progress is reported. The callback
// remembers the last percentage and skips repeats: reports of 5, 5, 6 print 5 and 6 once each. At
// 100 it erases the line.
TProgressEvent Progress(const char* What) {
  if (!ProgressWanted()) return nullptr;
  return [What, Last = -1](TBasedSWFStream&, int P, int) mutable {
    if (P == Last) return;
    Last = P;
    std::fprintf(stderr, "\r%s %3d%%", What, P);
    if (P >= 100) std::fprintf(stderr, "\r\033[K");
  };
}

int RunSwf2Xml(const TSwf2XmlOptions& O) {
  std::vector<uint8_t> In = ReadInput(O.Input);
  TSWFStreamReader R;
  TMemoryStream M;
  M.SetPointer(In.data(), static_cast<int64_t>(In.size()));
  R.LoadFromStream(M);
  if (!R.HeaderValid) throw EFormatError("not an SWF movie (no FWS or CWS signature)");
  R.SetUsePixels(O.Pixels);
  TXMLReadWriteSettings& S = R.XMLSettings;
  // Clears the default kinds first, so only what --external lists is written to files.
  S.ExternalKinds.clear();
  std::stringstream Kinds(O.External);
  // Splits the list on commas. Empty items and "none" are skipped, and "all" adds every kind from
  // dkImage to dkNotIdent. For example, "none,image" gives image only, and "image,,all" gives
  // every kind.
  for (std::string K; std::getline(Kinds, K, ',');) {
    if (K.empty() || K == "none") continue;
    if (K == "all") {
      for (int I = dkImage; I <= dkNotIdent; ++I) S.ExternalKinds.insert(I);
      continue;
    }
    int Found = -1;
    for (int I = dkImage; I <= dkNotIdent; ++I)
      if (K == DataKindWord(I)) Found = I;
    // ValidationError is rethrown by Guarded, so CLI11 reports an unknown kind as a usage error
    // rather than a bad-input one.
    if (Found < 0) throw CLI::ValidationError("--external", "unknown data kind '" + K + "' (image, sound, video, font, actions, notident, all, none)");
    S.ExternalKinds.insert(Found);
  }
  S.ActionsFileType = static_cast<uint8_t>(NameToIndex(O.ActionsFileType, FileTypes));
  S.FontFileType = static_cast<uint8_t>(NameToIndex(O.FontFileType, FileTypes));
  // Standard output has no folder, so the base directory is then empty.
  std::string OutDir = O.Output == "-" ? std::string() : ExtractFilePath(O.Output);
  S.BaseDir = OutDir;
  // Data files default to the output's folder. An explicit --data-dir gets a trailing delimiter
  // added.
  S.DataDir = O.DataDir.empty() ? OutDir : IncludeTrailingPathDelimiter(O.DataDir);
  R.OnProgressNotify = Progress("reading");
  TScanOptions SO;
  SO.CreateObjects = true;
  SO.ParseActions = O.ParseActions;
  int Failed = 0;
  // Unreadable tags do not stop the scan: each is counted and reported, and the conversion still
  // writes the XML. The count only changes the exit status.
  SO.OnTagError = [&](size_t Index, uint16_t Code, const std::string& Msg) {
    ++Failed;
    PrintError("tag " + std::to_string(Index) + " (" + GetTagName(Code) + "): " + Msg + "; kept as raw bytes");
  };
  R.ScanBody(SO);
  R.OnProgressNotify = Progress("writing XML");
  std::string Text = R.SaveToXMLText(true);
  WriteOutput(O.Output, Text.data(), Text.size());
  return Failed > 0 ? ExitBadInput : ExitOK;
}

int RunXml2Swf(const TXml2SwfOptions& O) {
  std::vector<uint8_t> In = ReadInput(O.Input);
  TXMLDocument Doc;
  Doc.LoadFromBuffer(std::move(In));
  TSWFStreamReader R;
  // Data files named in the XML are resolved against this folder, so XML read from standard input
  // has an empty base.
  R.XMLSettings.BaseDir = O.Input == "-" ? std::string() : ExtractFilePath(O.Input);
  R.OnProgressNotify = Progress("reading XML");
  int Failed = 0;
  // Each element that fails is counted here while the load goes on. The count is then used in the
  // summary message.
  R.OnError = [&](const std::string& Msg) {
    ++Failed;
    PrintError(Msg);
  };
  TXMLNode Root = Doc.DocumentNode();
  if (!Root.FindChild("SWF")) throw EFormatError("no \"SWF\" element at the top of the document");
  bool Ok = R.LoadFromXML(Root, true);
  // When any element fails, the function returns before the body is rebuilt, so no output file is
  // created or replaced.
  if (!Ok) {
    PrintError(std::to_string(Failed) + " element(s) could not be read; nothing written");
    return ExitBadInput;
  }
  // With neither flag, the compression setting loaded from the XML is kept. CLI11 rejects giving
  // both flags.
  if (O.Compress) R.SetCompressed(true);
  if (O.NoCompress) R.SetCompressed(false);
  R.OnProgressNotify = Progress("writing");
  // The body is rebuilt from the loaded tag objects before saving.
  R.RebuildBody();
  TMemoryStream Out;
  R.SaveToStream(Out);
  WriteOutput(O.Output, Out.Memory(), static_cast<size_t>(Out.Size()));
  return ExitOK;
}

// Runs a subcommand and turns any exception except a validation error into a message prefixed with
// the input name and exit status 1. Validation errors are rethrown for CLI11 to report.
template <class F> void Guarded(const std::string& Input, F Fn) {
  try {
    ExitStatus = Fn();
  } catch (const CLI::ValidationError&) {
    throw;
  } catch (const std::exception& E) {
    PrintError(Input + ": " + E.what());
    ExitStatus = ExitBadInput;
  }
}

} // namespace

void AddConvertCommands(CLI::App& App) {
  auto SO = std::make_shared<TSwf2XmlOptions>();
  auto* S = App.add_subcommand("swf2xml", "Write a movie as XML: the \"SWF\" element with the header and one element per tag.\n"
                                          "Bulk data (images, sounds, video, ...) goes inline as hexadecimal text or into data\n"
                                          "files beside the XML, as --external says. Tags that cannot be read are kept as raw\n"
                                          "bytes (\"tagN\" elements) and reported; the exit status is then 1.");
  S->add_option("INPUT", SO->Input, "The SWF movie, or - for standard input")->required();
  S->add_option("-o,--output", SO->Output, "The XML file, or - for standard output (the default)");
  S->add_flag("--pixels", SO->Pixels, "Coordinates in pixels instead of twips");
  S->add_flag("--parse-actions", SO->ParseActions, "Write actions as action elements instead of raw byte code");
  S->add_option("--data-dir", SO->DataDir, "Folder for the data files (default: beside the XML)");
  S->add_option("--external", SO->External, "Data kinds written to files: comma list of image, sound, video, font, actions, notident; all; none")
      ->default_str("image,sound,video");
  S->add_option("--actions-file-type", SO->ActionsFileType, "Format of action data files")->check(CLI::IsMember({"ac", "bytecode"}, CLI::ignore_case))->default_str("ac");
  S->add_option("--font-file-type", SO->FontFileType, "Format of font glyph data files")->check(CLI::IsMember({"ac", "bytecode"}, CLI::ignore_case))->default_str("ac");
  // The lambda captures the shared options by reference. This holds because the callback's copy of
  // SO keeps them alive while it runs.
  S->callback([SO]() { Guarded(SO->Input, [&] { return RunSwf2Xml(*SO); }); });

  auto XO = std::make_shared<TXml2SwfOptions>();
  auto* X = App.add_subcommand("xml2swf", "Build a movie from its XML form (as swf2xml writes it). Data files are found relative\n"
                                          "to the XML file. Each element that cannot be read is reported with its XML; then\n"
                                          "nothing is written and the exit status is 1.");
  X->add_option("INPUT", XO->Input, "The XML file, or - for standard input")->required();
  X->add_option("-o,--output", XO->Output, "The SWF movie, or - for standard output (the default)");
  auto* C = X->add_flag("--compress", XO->Compress, "Write a zlib-compressed (CWS) movie");
  X->add_flag("--no-compress", XO->NoCompress, "Write an uncompressed (FWS) movie")->excludes(C);
  X->callback([XO]() { Guarded(XO->Input, [&] { return RunXml2Swf(*XO); }); });
}

} // namespace quire::cli
