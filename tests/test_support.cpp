#include "test_support.h"

#include <algorithm>
#include <filesystem>

#include "platform/Files.h"

namespace quire::test {

Bytes Written(const std::function<void(TBitsEngine&)>& Fn, bool Flush) {
  TMemoryStream M;
  TBitsEngine BE(M);
  Fn(BE);
  if (Flush) BE.FlushLastByte(true);
  return M.TakeBytes();
}

std::string CorpusDir() {
  std::string D = QUIRE_CORPUS_DIR;
  return DirectoryExists(D) ? D : std::string();
}

std::vector<std::string> FindMovies(const std::string& Dir) {
  std::vector<std::string> R;
  if (Dir.empty() || !DirectoryExists(Dir)) return R;
  for (auto& E : std::filesystem::recursive_directory_iterator(Dir))
    if (E.is_regular_file() && E.path().extension() == ".swf") R.push_back(E.path().string());
  std::sort(R.begin(), R.end());
  return R;
}

std::string Hex(const Bytes& B) {
  static const char D[] = "0123456789ABCDEF";
  std::string S;
  for (uint8_t X : B) S += D[X >> 4], S += D[X & 15], S += ' ';
  if (!S.empty()) S.pop_back();
  return S;
}

} // namespace quire::test
