// Helpers of the player and platform-layer tests: scratch directories, environment changes,
// resource files and packed players run headless.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "platform/Streams.h"

namespace quire::test {

// A fresh directory, removed with its contents at the end of the scope.
class TScratchDir {
public:
  TScratchDir() {
    std::string T = (std::filesystem::temp_directory_path() / "quire-test-XXXXXX").string();
    Path = mkdtemp(T.data()) ? T : std::string();
  }
  ~TScratchDir() {
    std::error_code E;
    if (!Path.empty()) std::filesystem::remove_all(Path, E);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  std::string File(const std::string& Name) const { return Path + "/" + Name; }
  std::string Path;
};

// Sets (or with nullopt unsets) an environment variable for the scope.
class TScopedEnv {
public:
  TScopedEnv(const char* Name, std::optional<std::string> Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    if (Value) setenv(Name, Value->c_str(), 1);
    else unsetenv(Name);
  }
  ~TScopedEnv() {
    if (FOld) setenv(FName.c_str(), FOld->c_str(), 1);
    else unsetenv(FName.c_str());
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  std::string FName;
  std::optional<std::string> FOld;
};

inline std::vector<uint8_t> InfoRecord(uint16_t Left, uint16_t Right, uint16_t Top, uint16_t Bottom) {
  std::vector<uint8_t> B;
  for (uint16_t V : {Left, Right, Top, Bottom}) {
    B.push_back(static_cast<uint8_t>(V));
    B.push_back(static_cast<uint8_t>(V >> 8));
  }
  return B;
}

// Writes Stub followed by the resources to Path.
inline void WriteResourceFile(const std::string& Path, const std::vector<uint8_t>& Stub, const std::vector<TResourceData>& Res) {
  TMemoryStream S;
  S.WriteBuffer(Stub.data(), static_cast<int64_t>(Stub.size()));
  TMemoryStream Out;
  WriteResourceImage(Out, S, static_cast<int64_t>(Stub.size()), Res);
  Out.SaveToFile(Path);
}

} // namespace quire::test
