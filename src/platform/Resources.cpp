/*
 * Reads and writes a resource image appended to an executable: the stub, the resource data, a
 * directory of fixed-size entries, a trailer, the main movie's data and a projector tail holding a
 * marker and the movie's length. TResourceModule opens a file and parses this layout backwards
 * from its end, and TResourceStream gives read-only, seekable access to one resource through the
 * module's positioned reads. WriteResourceImage produces the same layout from a stub and a list of
 * resources. HInstance parses the running executable itself.
 */
#include "platform/Resources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Text.h"

namespace quire {

namespace {

// Little-endian readers and writers matching the directory, trailer and tail layout shared by
// ReadDirectory and WriteResourceImage.
uint16_t GetU16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
uint32_t GetU32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) | (static_cast<uint32_t>(P[2]) << 16) |
         (static_cast<uint32_t>(P[3]) << 24);
}
uint64_t GetU64(const uint8_t* P) { return GetU32(P) | (static_cast<uint64_t>(GetU32(P + 4)) << 32); }

void PutU16(std::vector<uint8_t>& B, uint16_t V) {
  B.push_back(static_cast<uint8_t>(V));
  B.push_back(static_cast<uint8_t>(V >> 8));
}
void PutU32(std::vector<uint8_t>& B, uint32_t V) {
  for (int I = 0; I < 4; ++I) B.push_back(static_cast<uint8_t>(V >> (8 * I)));
}
void PutU64(std::vector<uint8_t>& B, uint64_t V) {
  for (int I = 0; I < 8; ++I) B.push_back(static_cast<uint8_t>(V >> (8 * I)));
}

bool IsMainMovie(const std::string& Name, uint16_t Type) { return Type == RT_RCDATA && SameText(Name, MainMovieResource); }

} // namespace

// ---- TResourceModule ----

TResourceModule::TResourceModule(const std::string& FileName) : FFileName(FileName) {
  FFd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (FFd < 0) throw EFOpenError("Cannot open file \"" + FileName + "\": " + std::strerror(errno));
  struct stat St {};
  if (::fstat(FFd, &St) != 0) {
    int E = errno;
    ::close(FFd);
    throw EFOpenError("Cannot open file \"" + FileName + "\": " + std::strerror(E));
  }
  FFileSize = St.st_size;
  // The whole file counts as the stub until a valid directory says otherwise.
  FStubSize = FFileSize;
  ReadDirectory();
}

TResourceModule::~TResourceModule() {
  if (FFd >= 0) ::close(FFd);
}

int64_t TResourceModule::ReadAt(int64_t Offset, void* Buffer, int64_t Count) const {
  int64_t Total = 0;
  auto* P = static_cast<uint8_t*>(Buffer);
  while (Total < Count) {
    // Loops over short reads and retries EINTR; a return of 0 at end of file stops early, so the
    // result can be less than Count.
    ssize_t N = ::pread(FFd, P + Total, static_cast<size_t>(Count - Total), static_cast<off_t>(Offset + Total));
    if (N < 0) {
      if (errno == EINTR) continue;
      throw EReadError("Read error on \"" + FFileName + "\": " + std::strerror(errno));
    }
    if (N == 0) break;
    Total += N;
  }
  return Total;
}

// Reads the projector tail, then the trailer before the main movie, then the directory before
// the trailer. Anything inconsistent means "no resources": the file is then just a program.
void TResourceModule::ReadDirectory() {
  const int64_t Size = FFileSize;
  if (Size < ProjectorTailSize + ResourceTrailerSize) return;
  uint8_t Tail[ProjectorTailSize];
  if (ReadAt(Size - ProjectorTailSize, Tail, ProjectorTailSize) != ProjectorTailSize) return;
  if (GetU32(Tail) != ProjectorMarker) return;
  const int64_t MovieLength = GetU32(Tail + 4);
  // The main movie sits just before the tail and the trailer just before the movie, so the
  // trailer's end is found by stepping back over both.
  const int64_t TrailerEnd = Size - ProjectorTailSize - MovieLength;
  if (TrailerEnd < ResourceTrailerSize) return;
  const int64_t TrailerStart = TrailerEnd - ResourceTrailerSize;

  uint8_t T[ResourceTrailerSize];
  if (ReadAt(TrailerStart, T, ResourceTrailerSize) != ResourceTrailerSize) return;
  if (std::memcmp(T, ResourceMagic, sizeof ResourceMagic) != 0) return;
  if (GetU32(T + 8) != ResourceFormatVersion) return;
  const uint64_t Count = GetU32(T + 12);
  const uint64_t StubSize = GetU64(T + 16);
  const uint64_t DirOffset = GetU64(T + 24);
  // The directory must lie between the stub and the trailer and fill that gap exactly: with Count
  // 3 the gap must be 3 * ResourceEntrySize bytes.
  if (DirOffset > static_cast<uint64_t>(TrailerStart) || StubSize > DirOffset) return;
  if ((static_cast<uint64_t>(TrailerStart) - DirOffset) != Count * ResourceEntrySize) return;

  std::vector<uint8_t> Dir(static_cast<size_t>(Count * ResourceEntrySize));
  if (ReadAt(static_cast<int64_t>(DirOffset), Dir.data(), static_cast<int64_t>(Dir.size())) !=
      static_cast<int64_t>(Dir.size()))
    return;
  std::vector<TResourceInfo> List;
  // Resource data lies between the stub and the projector marker (the main movie's tail copy
  // included); nothing may point into the stub or past the end.
  const uint64_t DataEnd = static_cast<uint64_t>(Size - ProjectorTailSize);
  for (uint64_t I = 0; I < Count; ++I) {
    const uint8_t* E = Dir.data() + I * ResourceEntrySize;
    TResourceInfo R;
    // A name that fills all ResourceNameSize bytes has no terminator; strnlen stops at that size.
    R.Name.assign(reinterpret_cast<const char*>(E), strnlen(reinterpret_cast<const char*>(E), ResourceNameSize));
    R.Type = GetU16(E + 16);
    R.Language = GetU16(E + 18);
    const uint64_t Off = GetU64(E + 24);
    const uint64_t Len = GetU64(E + 32);
    // The length test is written as a subtraction so that a huge Off + Len cannot wrap around; one
    // bad entry rejects the whole directory.
    if (Off < StubSize || Off > DataEnd || Len > DataEnd - Off) return;
    R.Offset = static_cast<int64_t>(Off);
    R.Size = static_cast<int64_t>(Len);
    List.push_back(std::move(R));
  }
  // Results are stored only after every entry passed, so a rejected file keeps no resources and
  // its full size as the stub.
  FResources = std::move(List);
  FStubSize = static_cast<int64_t>(StubSize);
  FHasDirectory = true;
}

const TResourceInfo* TResourceModule::FindResource(const std::string& Name, uint16_t Type) const {
  for (const TResourceInfo& R : FResources)
    if (R.Type == Type && SameText(R.Name, Name)) return &R;
  return nullptr;
}

TResourceModule& HInstance() {
  // Never freed: the loader thread may still read from it while the program exits.
  static TResourceModule* Module = new TResourceModule("/proc/self/exe");
  return *Module;
}

// ---- TResourceStream ----

TResourceStream::TResourceStream(const TResourceModule& Module, const std::string& Name, uint16_t Type)
    : FModule(Module) {
  const TResourceInfo* R = Module.FindResource(Name, Type);
  // The entry is copied; the module is held by reference and must outlive the stream.
  if (!R) throw EResNotFound("Resource " + Name + " not found");
  FInfo = *R;
}

int64_t TResourceStream::Read(void* Buffer, int64_t Count) {
  // A negative Count reads nothing, and reads stop at the resource's end: with 10 bytes left,
  // Read(buf, 100) returns at most 10.
  int64_t N = std::min<int64_t>(std::max<int64_t>(Count, 0), FInfo.Size - FPos);
  if (N <= 0) return 0;
  N = FModule.ReadAt(FInfo.Offset + FPos, Buffer, N);
  FPos += N;
  return N;
}

int64_t TResourceStream::Write(const void*, int64_t) { throw EStreamError("Cannot write to a resource stream"); }

int64_t TResourceStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? FPos : FInfo.Size;
  // The new position is clamped to the resource: seeking -10 from the beginning leaves it at 0.
  FPos = std::clamp<int64_t>(Base + Offset, 0, FInfo.Size);
  return FPos;
}

// ---- writing ----

void WriteResourceImage(TStream& Out, TStream& Stub, int64_t StubSize, const std::vector<TResourceData>& Resources) {
  const TResourceData* Movie = nullptr;
  for (size_t I = 0; I < Resources.size(); ++I) {
    const TResourceData& R = Resources[I];
    // Names must fit the fixed name field that ReadDirectory reads back.
    if (R.Name.empty() || R.Name.size() > ResourceNameSize)
      throw EConvertError("Resource name \"" + R.Name + "\" must have 1 to 16 characters");
    for (size_t J = 0; J < I; ++J)
      if (Resources[J].Type == R.Type && SameText(Resources[J].Name, R.Name))
        throw EConvertError("Resource " + R.Name + " given twice");
    if (IsMainMovie(R.Name, R.Type)) Movie = &R;
  }
  // The tail records the movie's length in 32 bits.
  if (Movie && Movie->Data.size() > 0xFFFFFFFFull) throw EConvertError("The main movie is longer than 4 GB");

  Stub.SetPosition(0);
  Out.CopyFrom(Stub, StubSize);
  uint64_t Pos = static_cast<uint64_t>(StubSize);
  std::vector<uint64_t> Offsets(Resources.size());
  for (size_t I = 0; I < Resources.size(); ++I) {
    // The main movie is held back so it can be written after the trailer, where ReadDirectory
    // finds it through the tail.
    if (&Resources[I] == Movie) continue;
    Offsets[I] = Pos;
    Out.WriteBuffer(Resources[I].Data.data(), static_cast<int64_t>(Resources[I].Data.size()));
    Pos += Resources[I].Data.size();
  }
  const uint64_t DirOffset = Pos;
  // Example: StubSize 1000 and non-movie data of 100 and 50 bytes give DirOffset 1150; with 3
  // entries the movie starts at 1150 + 3 * ResourceEntrySize + ResourceTrailerSize.
  const uint64_t MovieOffset = DirOffset + Resources.size() * ResourceEntrySize + ResourceTrailerSize;

  std::vector<uint8_t> B;
  for (size_t I = 0; I < Resources.size(); ++I) {
    const TResourceData& R = Resources[I];
    uint8_t Name[ResourceNameSize] = {};
    std::memcpy(Name, R.Name.data(), R.Name.size());
    B.insert(B.end(), Name, Name + ResourceNameSize);
    PutU16(B, R.Type);
    PutU16(B, R.Language);
    // Four zero bytes pad the entry so the offset starts at byte 24, where ReadDirectory reads it.
    PutU32(B, 0);
    PutU64(B, &R == Movie ? MovieOffset : Offsets[I]);
    PutU64(B, R.Data.size());
  }
  B.insert(B.end(), ResourceMagic, ResourceMagic + sizeof ResourceMagic);
  PutU32(B, ResourceFormatVersion);
  PutU32(B, static_cast<uint32_t>(Resources.size()));
  PutU64(B, static_cast<uint64_t>(StubSize));
  PutU64(B, DirOffset);
  Out.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));

  B.clear();
  if (Movie) Out.WriteBuffer(Movie->Data.data(), static_cast<int64_t>(Movie->Data.size()));
  PutU32(B, ProjectorMarker);
  // Without a main movie the recorded length is 0, so the trailer ends right before the tail.
  PutU32(B, Movie ? static_cast<uint32_t>(Movie->Data.size()) : 0);
  Out.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
}

} // namespace quire
