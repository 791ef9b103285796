// quire check: reads every tag of movies into its object, writes it back and compares.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "cli/Commands.h"
#include "platform/Files.h"
#include "swf/core/XmlHelpers.h"
#include "swf/reader/StreamReader.h"
#include "swf/reader/TagCheck.h"

namespace quire::cli {

namespace {
// Counts results per TTagCheck value, using the enum's integer value as the slot, so the array
// only fits an enum whose values are 0 to 3.
struct TCounts {
  uint64_t N[4] = {0, 0, 0, 0}; // by TTagCheck
  void Add(TTagCheck C) { ++N[static_cast<int>(C)]; }
  void Add(const TCounts& O) {
    for (int I = 0; I < 4; ++I) N[I] += O.N[I];
  }
  uint64_t Total() const { return N[0] + N[1] + N[2] + N[3]; }
  // Slots 2 and 3 make a count bad, and a bad count fails the file. Slots 0 and 1 are tallied and
  // printed but never fail anything.
  bool Bad() const { return N[2] + N[3] > 0; }
};

// Keeps a grand total plus one count per tag name. The map is ordered, so per-tag lines and JSON
// keys come out sorted by name.
struct TTally {
  TCounts All;
  std::map<std::string, TCounts> ByTag;
  // The comma operator adds the result to both the grand total and the named tag. Operator[]
  // creates a zero count on a tag's first sighting.
  void Add(const std::string& Name, TTagCheck C) { All.Add(C), ByTag[Name].Add(C); }
  void Add(const TTally& O) {
    All.Add(O.All);
    for (auto& [K, V] : O.ByTag) ByTag[K].Add(V);
  }
};

struct TOptions {
  std::vector<std::string> Inputs;
  bool KeepGoing = false, Json = false, ParseActions = false, Xml = false, Summary = false;
};

// Lists only non-zero results, for example "12 identical, 1 failed". It gives "none" when every
// slot is zero.
std::string CountsText(const TCounts& C) {
  std::string S;
  for (int I = 0; I < 4; ++I) {
    if (C.N[I] == 0) continue;
    if (!S.empty()) S += ", ";
    S += std::to_string(C.N[I]) + " " + TagCheckName(static_cast<TTagCheck>(I));
  }
  return S.empty() ? "none" : S;
}

void PrintTally(const char* Title, const TTally& T, const char* Indent) {
  std::printf("%s%s: %llu tags: %s\n", Indent, Title, static_cast<unsigned long long>(T.All.Total()), CountsText(T.All).c_str());
  for (auto& [Name, C] : T.ByTag) std::printf("%s  %-22s %s\n", Indent, Name.c_str(), CountsText(C).c_str());
}

// Unlike CountsText, writes all four keys even when a count is zero, so the JSON always has the
// same shape.
std::string JsonCounts(const TCounts& C) {
  std::string S;
  for (int I = 0; I < 4; ++I)
    S += std::string(I ? ", " : "") + "\"" + TagCheckName(static_cast<TTagCheck>(I)) + "\": " + std::to_string(C.N[I]);
  return S;
}

std::string JsonString(const std::string& S) {
  std::string R = "\"";
  for (char C : S) {
    if (C == '"' || C == '\\') R += '\\', R += C;
    else if (static_cast<unsigned char>(C) < 0x20) {
      char B[8];
      std::snprintf(B, sizeof B, "\\u%04x", C);
      R += B;
    } else R += C;
  }
  return R + "\"";
}

std::string JsonTally(const TTally& T) {
  std::string S = "\"tags\": " + std::to_string(T.All.Total()) + ", " + JsonCounts(T.All) + ", \"by_tag\": {";
  bool First = true;
  for (auto& [Name, C] : T.ByTag) {
    S += std::string(First ? "" : ", ") + JsonString(Name) + ": {" + JsonCounts(C) + "}";
    First = false;
  }
  return S + "}";
}

class TChecker {
public:
  explicit TChecker(const TOptions& O) : Opt(O) {}
  // Totals across every file checked, including files that threw partway.
  TTally Binary, Xml;
  uint64_t Files = 0, FilesFailed = 0;

  // Checks one movie; false when it could not be read or has a different or failed tag.
  bool CheckFile(const std::string& File) {
    ++Files;
    TTally FB, FX;
    bool Ok = true;
    try {
      TSWFStreamReader R;
      R.LoadFromFile(File);
      // When the header is not valid, the first three bytes are read again to tell an LZMA movie
      // apart from a non-SWF file.
      if (!R.HeaderValid) {
        std::string Sig = ReadSignature(File);
        throw EFormatError(Sig == "ZWS" ? "LZMA-compressed movies (ZWS) are not supported" : "not an SWF movie (no FWS or CWS signature)");
      }
      R.ScanBody();
      TTagCheckOptions CO;
      CO.Version = R.Version();
      CO.ParseActions = Opt.ParseActions;
      // Problems is reused from file to file, so it is emptied before each walk. Only the current
      // file's problems are printed.
      Problems.clear();
      Walk(R, R.Tags, CO, FB, FX, "");
      if (!Opt.Json && !Opt.Summary) {
        std::printf("%s\n", File.c_str());
        PrintTally("binary", FB, "  ");
        if (Opt.Xml) PrintTally("xml", FX, "  ");
        for (auto& P : Problems) std::printf("  ! %s\n", P.c_str());
      }
      // A file fails when any tag in either tally landed in a bad slot.
      Ok = !FB.All.Bad() && !FX.All.Bad();
    } catch (const std::exception& E) {
      ++FilesFailed;
      PrintError(File + ": " + E.what());
      Ok = false;
    }
    // Runs after the try block, so the tallies gathered before an exception still reach the
    // totals.
    Binary.Add(FB);
    Xml.Add(FX);
    return Ok;
  }

private:
  const TOptions& Opt;
  std::vector<std::string> Problems;

  // Returns an empty string on any error. The caller then gives the generic "not an SWF movie"
  // message.
  static std::string ReadSignature(const std::string& File) {
    try {
      TFileStream F(File, TFileMode::fmOpenRead);
      char S[3] = {0, 0, 0};
      F.Read(S, 3);
      return std::string(S, 3);
    } catch (...) {
      return "";
    }
  }

  // Checks each tag's body in place inside the scanned body buffer, then recurses into sub-tags.
  // Nested tags get a location prefix such as "tag 3 DefineSprite (code 39) > ".
  void Walk(TSWFStreamReader& R, const TSWFTagInfoList& Tags, const TTagCheckOptions& CO, TTally& FB, TTally& FX, const std::string& Where) {
    const uint8_t* Base = R.GetBody().Memory();
    for (size_t I = 0; I < Tags.size(); ++I) {
      const TSWFTagInfo& T = *Tags[I];
      // A short tag header is 2 bytes and a long one 6 (the extra 4 hold the length). For example,
      // a long-header tag at position 100 has its body at 106.
      const uint8_t* Body = Base + T.Position + (T.LongHeader ? 6 : 2);
      std::string Name = GetTagName(T.TagID);
      std::string Here = Where + "tag " + std::to_string(I) + " " + Name + " (code " + std::to_string(T.TagID) + ")";
      // The XML round trip below is a separate check of the same body. A tag can pass one check
      // and fail the other.
      TTagCheckResult B = CheckTagBinary(T.TagID, Body, static_cast<uint32_t>(T.BodyLength), T.LongHeader, CO);
      FB.Add(Name, B.Result);
      if (B.Result == TTagCheck::Different || B.Result == TTagCheck::Failed)
        Problems.push_back(Here + ": " + TagCheckName(B.Result) + ": " + B.Message);
      if (Opt.Xml) {
        TTagCheckResult X = CheckTagXML(T.TagID, Body, static_cast<uint32_t>(T.BodyLength), T.LongHeader, CO);
        FX.Add(Name, X.Result);
        if (X.Result == TTagCheck::Different || X.Result == TTagCheck::Failed)
          Problems.push_back(Here + ": xml " + TagCheckName(X.Result) + ": " + X.Message);
      }
      if (T.SubTags) Walk(R, *T.SubTags, CO, FB, FX, Here + " > ");
    }
  }
};

// Expands a directory into the regular files under it ending in .swf or .SWF, sorted so the order
// is repeatable. Any other input is passed on as given, so a missing path shows up as an
// unreadable file in CheckFile.
void Collect(const std::string& Input, std::vector<std::string>& Files) {
  if (DirectoryExists(Input)) {
    std::vector<std::string> Found;
    // Unreadable subdirectories are skipped rather than raising an error.
    for (auto& E : std::filesystem::recursive_directory_iterator(Input, std::filesystem::directory_options::skip_permission_denied)) {
      std::string Ext = E.path().extension().string();
      if (E.is_regular_file() && (Ext == ".swf" || Ext == ".SWF")) Found.push_back(E.path().string());
    }
    std::sort(Found.begin(), Found.end());
    Files.insert(Files.end(), Found.begin(), Found.end());
  } else {
    Files.push_back(Input);
  }
}

int RunCheck(const TOptions& Opt) {
  std::vector<std::string> Files;
  for (auto& I : Opt.Inputs) Collect(I, Files);
  TChecker C(Opt);
  bool AllOk = true;
  // A progress counter only appears for more than one file, and only when standard error is a
  // terminal.
  bool Progress = ProgressWanted() && Files.size() > 1;
  for (size_t I = 0; I < Files.size(); ++I) {
    if (Progress) std::fprintf(stderr, "\rchecking %zu/%zu", I + 1, Files.size());
    bool Ok = C.CheckFile(Files[I]);
    AllOk = AllOk && Ok;
    // Without --keep-going the run stops at the first failing file, and the totals then cover only
    // the files checked so far.
    if (!Ok && !Opt.KeepGoing) break;
  }
  // The carriage return plus the erase-line sequence removes the progress text before the totals
  // are printed.
  if (Progress) std::fprintf(stderr, "\r\033[K");
  std::fflush(stdout);
  if (Opt.Json) {
    std::string S = "{\"files\": " + std::to_string(C.Files) + ", \"files_failed\": " + std::to_string(C.FilesFailed) + ", " +
                    JsonTally(C.Binary);
    if (Opt.Xml) S += ", \"xml\": {" + JsonTally(C.Xml) + "}";
    std::printf("%s}\n", S.c_str());
  } else {
    std::printf("Total: %llu files (%llu unreadable)\n", static_cast<unsigned long long>(C.Files), static_cast<unsigned long long>(C.FilesFailed));
    PrintTally("binary", C.Binary, "");
    if (Opt.Xml) PrintTally("xml", C.Xml, "");
  }
  // Status 1 covers both unreadable files and files with bad tags.
  return AllOk ? ExitOK : ExitBadInput;
}
} // namespace

void AddCheckCommand(CLI::App& App) {
  // The options live in a shared_ptr. CLI11 writes parsed values into its fields, and the callback
  // copy keeps it alive after this function returns.
  auto Opt = std::make_shared<TOptions>();
  auto* Cmd = App.add_subcommand("check", "Read every tag of movies into its object, write it back and compare with the stored bytes.\n"
                                          "Each tag is identical (same bytes), equivalent (other bytes that read back as the same\n"
                                          "tag), different, or failed (reading raised). Exits 1 when any tag is different or failed.");
  Cmd->add_option("FILES", Opt->Inputs, "Movies, or directories searched recursively for *.swf")->required();
  Cmd->add_flag("-k,--keep-going", Opt->KeepGoing, "Go on after a movie with a different or failed tag");
  Cmd->add_flag("--json", Opt->Json, "Print the totals as one JSON object");
  Cmd->add_flag("--parse-actions", Opt->ParseActions, "Parse action byte code into action objects");
  Cmd->add_flag("--xml", Opt->Xml, "Also take each tag through its XML element and back");
  Cmd->add_flag("-s,--summary", Opt->Summary, "Print only the totals");
  Cmd->callback([Opt]() { ExitStatus = RunCheck(*Opt); });
}

} // namespace quire::cli
