// Files and paths on this platform. The separator is '/'; the drive-letter rule of the original
// (":\" marks an absolute path) is kept beside the leading '/'.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quire {

constexpr char PathDelim = '/';

bool FileExists(const std::string& Name);
bool DirectoryExists(const std::string& Name);
bool DeleteFile(const std::string& Name);
// Creates Dir and its missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& Dir);
// $TMPDIR or /tmp, with a trailing separator.
std::string GetTempDirectory();

// Whole-file helpers. ReadFileBytes raises EFOpenError when the file cannot be opened.
std::vector<uint8_t> ReadFileBytes(const std::string& Name);
// Replaces Name with Data (create or truncate).
void WriteFileBytes(const std::string& Name, const uint8_t* Data, size_t Size);

// True for "/..." and for a path holding the drive-letter form ":\" (any case).
bool IsAbsolutePath(const std::string& Path);
// Appends the separator when Path is not empty and does not end with one ('/' or '\').
std::string IncludeTrailingPathDelimiter(const std::string& Path);
std::string ExcludeTrailingPathDelimiter(const std::string& Path);
std::string ExtractFilePath(const std::string& FileName); // with trailing separator
std::string ExtractFileName(const std::string& FileName);
// Path of Target relative to the directory BaseDir ("../" where needed); Target unchanged when
// the two share no root.
std::string ExtractRelativePath(const std::string& BaseDir, const std::string& Target);

} // namespace quire
