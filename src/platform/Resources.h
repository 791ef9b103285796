// Resources carried inside an executable: the magazine format.
//
// A magazine executable is the `quire-player` program as built (the stub) with a resource
// directory appended after it. All integers are little-endian.
//
//   offset 0       the stub: the quire-player executable, StubSize bytes
//   StubSize       the data of every resource except the main movie, back to back
//   DirOffset      the directory: Count entries of 40 bytes each
//                    0  Name[16]   ASCII, NUL-padded (a name of 16 characters has no NUL)
//                   16  Type       u16   (10 = raw data, RT_RCDATA)
//                   18  Language   u16   (carried, never asked for: 2052, 1033, 0, ...)
//                   20  Reserved   u32   0
//                   24  Offset     u64   of the data from the start of the file
//                   32  Size       u64   of the data
//   DirOffset + 40 × Count
//                  the trailer, 32 bytes:
//                    0  Magic[8]   "QUIRERES"
//                    8  Version    u32   1
//                   12  Count      u32
//                   16  StubSize   u64
//                   24  DirOffset  u64   (the directory ends where the trailer starts)
//   TrailerEnd     the main movie ("SWF"), MovieLength bytes (0 when there is none)
//   end − 8        the bytes 56 34 12 FA
//   end − 4        MovieLength u32
//
// The last three items are the projector convention: tools that take a movie out of a projector
// (read the last 8 bytes, check the marker, step back by the length) still find the magazine.
// The trailer is found the same way: it ends where the main movie starts. When a main movie
// exists, its directory entry ("SWF", type 10) points at that tail copy, so it is stored once.
//
// A file without a valid trailer (the bare stub, or any other program) has no resources.
// Look-up is by name (ASCII case-insensitive, as resource names are) and type only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Streams.h"

namespace quire {

constexpr uint16_t RT_RCDATA = 10;

constexpr char ResourceMagic[8] = {'Q', 'U', 'I', 'R', 'E', 'R', 'E', 'S'};
constexpr uint32_t ResourceFormatVersion = 1;
constexpr uint32_t ResourceEntrySize = 40;
constexpr uint32_t ResourceTrailerSize = 32;
constexpr uint32_t ResourceNameSize = 16;
constexpr uint32_t ProjectorMarker = 0xFA123456; // stored as 56 34 12 FA
constexpr uint32_t ProjectorTailSize = 8;
// The resource that is the main movie and goes into the projector tail.
constexpr const char* MainMovieResource = "SWF";

// A resource that cannot be found (by name and type).
class EResNotFound : public EQuireError {
public:
  using EQuireError::EQuireError;
};

struct TResourceInfo {
  std::string Name;
  uint16_t Type = RT_RCDATA;
  uint16_t Language = 0;
  int64_t Offset = 0;
  int64_t Size = 0;
};

// The resources of one executable file, read from its directory. Keeps the file open (read-only)
// for the streams made from it; those must not outlive the module.
class TResourceModule {
public:
  // Opens FileName (EFOpenError when it cannot be opened) and reads its directory, if any.
  explicit TResourceModule(const std::string& FileName);
  ~TResourceModule();
  TResourceModule(const TResourceModule&) = delete;
  TResourceModule& operator=(const TResourceModule&) = delete;

  const std::string& FileName() const { return FFileName; }
  // True when the file has a valid resource directory.
  bool HasDirectory() const { return FHasDirectory; }
  // The length of the program before the resources (the whole file when there are none).
  int64_t StubSize() const { return FStubSize; }
  const std::vector<TResourceInfo>& Resources() const { return FResources; }
  // The resource, or nullptr.
  const TResourceInfo* FindResource(const std::string& Name, uint16_t Type) const;
  // Reads up to Count bytes at Offset of the file; returns how many were read.
  int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count) const;

private:
  void ReadDirectory();
  std::string FFileName;
  int FFd = -1;
  int64_t FFileSize = 0;
  bool FHasDirectory = false;
  int64_t FStubSize = 0;
  std::vector<TResourceInfo> FResources;
};

// The running program's own resources (opened through /proc/self/exe on first use).
TResourceModule& HInstance();

// A read-only stream over one resource. Raises EResNotFound when the module lacks it.
class TResourceStream final : public TStream {
public:
  TResourceStream(const TResourceModule& Module, const std::string& Name, uint16_t Type);
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FInfo.Size; }
  int64_t Position() override { return FPos; }

private:
  const TResourceModule& FModule;
  TResourceInfo FInfo;
  int64_t FPos = 0;
};

// One resource to write: its bytes come from Data.
struct TResourceData {
  std::string Name;
  uint16_t Type = RT_RCDATA;
  uint16_t Language = 0;
  std::vector<uint8_t> Data;
};

// Writes a magazine image to Out: StubSize bytes of Stub (from its start), then the resources
// in the layout above. The "SWF" entry of type 10, if any, becomes the projector tail.
// Raises EConvertError for an empty or over-long name, a duplicate name and type, or a main
// movie too long for the 32-bit tail length.
void WriteResourceImage(TStream& Out, TStream& Stub, int64_t StubSize,
                        const std::vector<TResourceData>& Resources);

} // namespace quire
