/*
 * Implements the stream classes declared in Streams.h: the shared TStream helpers, the growable or
 * view-only memory stream, a POSIX file stream, a streaming zlib inflater and whole-buffer
 * libdeflate helpers. ReadBuffer, WriteBuffer and CopyFrom sit on each subclass's Read and Write
 * and turn short transfers into exceptions. CopyFrom, the inflater and ZCompress check
 * AsMemoryStream and, for a memory stream, work on its bytes in place instead of copying them
 * through a buffer. A memory stream keeps a logical size below its capacity and zero-fills any gap
 * left by seeking past the end before writing there. The libdeflate objects are cached per thread
 * and reused by every whole-buffer call.
 */
#include "platform/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libdeflate.h>
#include <zlib.h>

namespace quire {

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  // A zero or negative count is a no-op, so an empty read at the end of a stream does not raise.
  if (Count <= 0) return;
  int64_t Got = Read(Buffer, Count);
  // The source's position has still moved by Got bytes when this raises.
  if (Got != Count) throw EReadError("Stream read error: wanted " + std::to_string(Count) + " bytes, got " + std::to_string(Got));
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count <= 0) return;
  if (Write(Buffer, Count) != Count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  // Count 0 rewinds Source and copies its whole size; an empty source copies nothing and does not
  // raise.
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  // A memory source is written straight from its bytes and then advanced by Count, with no
  // intermediate buffer.
  if (TMemoryStream* M = Source.AsMemoryStream()) {
    if (M->Remaining() < Count) throw EReadError("Stream read error: wanted " + std::to_string(Count) + " bytes, " + std::to_string(M->Remaining()) + " remain");
    WriteBuffer(M->Memory() + M->Position(), Count);
    M->Seek(Count, TSeekOrigin::soCurrent);
    return Count;
  }
  // The buffer holds at most 64 KiB: for Count 100000 the loop copies 65536 bytes, then 34464.
  std::vector<uint8_t> Buf(static_cast<size_t>(std::min<int64_t>(Count, 1 << 16)));
  int64_t Left = Count;
  while (Left > 0) {
    int64_t N = std::min<int64_t>(Left, static_cast<int64_t>(Buf.size()));
    Source.ReadBuffer(Buf.data(), N);
    WriteBuffer(Buf.data(), N);
    Left -= N;
  }
  return Count;
}

// ---- TMemoryStream ----

void TMemoryStream::Clear() {
  // Only the owned buffer is freed; the bytes of a view belong to its caller.
  FBuf.reset();
  FCap = 0;
  FView = nullptr;
  FSize = 0;
  FPos = 0;
  FShortRead = false;
}

uint8_t* TMemoryStream::MutableMemory() {
  // A view's bytes are not owned, so no writable pointer is handed out for them.
  if (FView) throw EStreamError("Memory stream is read-only");
  return FBuf.get();
}

void TMemoryStream::EnsureCapacity(int64_t Needed) {
  if (Needed <= FCap) return;
  // Capacity becomes the largest of Needed, 256 and twice the old capacity: FCap 300 and Needed
  // 400 give 600, and FCap 0 with Needed 10 gives 256.
  int64_t Cap = std::max<int64_t>(Needed, std::max<int64_t>(256, FCap * 2));
  std::unique_ptr<uint8_t[]> N(new uint8_t[static_cast<size_t>(Cap)]);
  // Only the FSize logical bytes are carried over; the rest of the new block is left unset.
  if (FSize > 0) std::memcpy(N.get(), FBuf.get(), static_cast<size_t>(FSize));
  FBuf = std::move(N);
  FCap = Cap;
}

void TMemoryStream::Reserve(int64_t Capacity) {
  if (FView) throw EStreamError("Memory stream is read-only");
  EnsureCapacity(Capacity);
}

uint8_t* TMemoryStream::ReserveWrite(int64_t Count) {
  if (FView) throw EStreamError("Memory stream is read-only");
  EnsureCapacity(FPos + Count);
  // After a seek past the end, the gap up to the position is zeroed so that a later CommitWrite
  // exposes no unset bytes; FSize itself changes only at CommitWrite.
  if (FPos > FSize) std::memset(FBuf.get() + FSize, 0, static_cast<size_t>(FPos - FSize));
  return FBuf.get() + FPos;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (FView) throw EStreamError("Memory stream is read-only");
  if (NewSize < 0) NewSize = 0;
  EnsureCapacity(NewSize);
  // Growth zero-fills the new bytes; shrinking pulls the position back to the new end.
  if (NewSize > FSize) std::memset(FBuf.get() + FSize, 0, static_cast<size_t>(NewSize - FSize));
  FSize = NewSize;
  if (FPos > FSize) FPos = FSize;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // The flag is set whenever more was asked for than remains, even if some bytes are returned:
  // FSize 10, FPos 8 and Count 4 give 2 bytes and a short read.
  if (Count > FSize - FPos) FShortRead = true;
  if (FPos >= FSize) return 0;
  int64_t N = std::min(Count, FSize - FPos);
  std::memcpy(Buffer, Memory() + FPos, static_cast<size_t>(N));
  FPos += N;
  return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (FView) throw EStreamError("Memory stream is read-only");
  EnsureCapacity(FPos + Count);
  // Writing after a seek past the end zero-fills the gap: FSize 4, FPos 10 and 2 bytes written
  // zero bytes 4 to 9 and make FSize 12.
  if (FPos > FSize) std::memset(FBuf.get() + FSize, 0, static_cast<size_t>(FPos - FSize));
  std::memcpy(FBuf.get() + FPos, Buffer, static_cast<size_t>(Count));
  FPos += Count;
  if (FPos > FSize) FSize = FPos;
  return Count;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  Clear();
  Source.SetPosition(0);
  int64_t N = std::max<int64_t>(Source.Size(), 0);
  EnsureCapacity(N); // filled by the read below, so not zeroed first
  // ReadBuffer raises when Source yields fewer than Size bytes; the stream has already been
  // cleared and stays empty then.
  Source.ReadBuffer(FBuf.get(), N);
  FSize = N;
  FPos = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream F(FileName, TFileMode::fmOpenRead);
  LoadFromStream(F);
}

void TMemoryStream::SaveToStream(TStream& Dest) { Dest.WriteBuffer(Memory(), FSize); }

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream F(FileName, TFileMode::fmCreate);
  SaveToStream(F);
}

std::vector<uint8_t> TMemoryStream::TakeBytes() {
  std::vector<uint8_t> R;
  // The bytes are copied into a new vector and the stream is then cleared; this works for a view
  // as well.
  R.assign(Memory(), Memory() + FSize);
  Clear();
  return R;
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) : FName(FileName) {
  // Read opens read-only, fmCreate creates or truncates for read-write, fmOpenReadWrite opens an
  // existing file read-write; O_CLOEXEC keeps the descriptor out of executed child programs.
  int Flags = O_RDONLY;
  if (Mode == TFileMode::fmCreate) Flags = O_RDWR | O_CREAT | O_TRUNC;
  else if (Mode == TFileMode::fmOpenReadWrite) Flags = O_RDWR;
  FFd = ::open(FileName.c_str(), Flags | O_CLOEXEC, 0666);
  if (FFd < 0) {
    std::string Why = std::strerror(errno);
    // A failed create raises EFCreateError and any other failure EFOpenError, both with the
    // system's error text.
    if (Mode == TFileMode::fmCreate) throw EFCreateError("Cannot create file \"" + FileName + "\": " + Why);
    throw EFOpenError("Cannot open file \"" + FileName + "\": " + Why);
  }
}

TFileStream::~TFileStream() {
  if (FFd >= 0) ::close(FFd);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  int64_t Total = 0;
  auto* P = static_cast<uint8_t*>(Buffer);
  // read may return fewer bytes than asked, so this loops, retries on EINTR and stops at end of
  // file (0), returning the short total.
  while (Total < Count) {
    ssize_t N = ::read(FFd, P + Total, static_cast<size_t>(Count - Total));
    if (N < 0) {
      if (errno == EINTR) continue;
      throw EReadError("Read error on \"" + FName + "\": " + std::strerror(errno));
    }
    if (N == 0) break;
    Total += N;
  }
  return Total;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  int64_t Total = 0;
  auto* P = static_cast<const uint8_t*>(Buffer);
  while (Total < Count) {
    ssize_t N = ::write(FFd, P + Total, static_cast<size_t>(Count - Total));
    if (N < 0) {
      if (errno == EINTR) continue;
      throw EStreamError("Write error on \"" + FName + "\": " + std::strerror(errno));
    }
    Total += N;
  }
  return Total;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int W = Origin == TSeekOrigin::soBeginning ? SEEK_SET : Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  off_t R = ::lseek(FFd, Offset, W);
  if (R < 0) throw EStreamError("Seek error on \"" + FName + "\"");
  return R;
}

int64_t TFileStream::Size() {
  struct stat St {};
  // An fstat failure is reported as size 0, not as an exception.
  if (::fstat(FFd, &St) != 0) return 0;
  return St.st_size;
}

// ---- TZDecompressionStream ----

struct TZDecompressionStream::State {
  // Value-initialised, so the allocator fields are null and zlib uses its defaults, which
  // inflateInit requires.
  z_stream Z{};
};

namespace {
constexpr int64_t InflateInputSize = 1 << 16;
}

TZDecompressionStream::TZDecompressionStream(TStream& Source) : FSource(Source), FState(new State) {
  // inflateInit expects a zlib header, not raw deflate or gzip.
  if (inflateInit(&FState->Z) != Z_OK) throw EZDecompressionError("zlib: cannot initialise inflate");
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&FState->Z); }

int64_t TZDecompressionStream::Read(void* Buffer, int64_t Count) {
  // Once Z_STREAM_END has been seen, every later read returns 0.
  if (Count <= 0 || FFinished) return 0;
  z_stream& Z = FState->Z;
  Z.next_out = static_cast<Bytef*>(Buffer);
  int64_t Done = 0;
  while (Done < Count && !FFinished) {
    // avail_out is a uInt, so each inflate call gets at most 1 GiB of output room.
    uInt Chunk = static_cast<uInt>(std::min<int64_t>(Count - Done, 1 << 30));
    Z.next_out = static_cast<Bytef*>(Buffer) + Done;
    Z.avail_out = Chunk;
    // A memory source is inflated in place and avail_in is reset after each call, so the next pass
    // starts again from the source's current position; other sources keep unconsumed input in FIn
    // between calls and refill only when it is used up.
    TMemoryStream* M = FSource.AsMemoryStream();
    if (M) {
      // Straight from the source's bytes; its position follows what zlib consumed.
      if (M->Remaining() <= 0) break; // source exhausted before the zlib stream ended
      Z.next_in = const_cast<Bytef*>(M->Memory() + M->Position());
      Z.avail_in = static_cast<uInt>(std::min<int64_t>(M->Remaining(), 1 << 30));
    } else if (Z.avail_in == 0) {
      if (!FIn) FIn.reset(new uint8_t[InflateInputSize]);
      int64_t N = FSource.Read(FIn.get(), InflateInputSize);
      // Running out of input ends the read with what was produced; Finished stays false so the
      // caller can tell the stream was cut short.
      if (N <= 0) break; // source exhausted before the zlib stream ended
      Z.next_in = FIn.get();
      Z.avail_in = static_cast<uInt>(N);
    }
    const uInt InBefore = Z.avail_in;
    int R = inflate(&Z, Z_NO_FLUSH);
    const uInt InLeft = Z.avail_in;
    if (M) {
      M->Seek(InBefore - InLeft, TSeekOrigin::soCurrent);
      Z.avail_in = 0;
    }
    int64_t Produced = Chunk - Z.avail_out;
    Done += Produced;
    if (R == Z_STREAM_END) {
      FFinished = true;
    } else if (R == Z_NEED_DICT || R == Z_DATA_ERROR || R == Z_MEM_ERROR || R == Z_STREAM_ERROR) {
      throw EZDecompressionError(std::string("zlib: corrupt compressed data (") + (Z.msg ? Z.msg : "error") + ")");
    } else if (R == Z_BUF_ERROR && Produced == 0 && InLeft != 0) {
      throw EZDecompressionError("zlib: corrupt compressed data");
    }
  }
  // FOut counts uncompressed bytes returned and serves as the position.
  FOut += Done;
  return Done;
}

int64_t TZDecompressionStream::Write(const void*, int64_t) {
  throw EStreamError("A decompression stream cannot be written");
}

int64_t TZDecompressionStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  if (Origin == TSeekOrigin::soCurrent && Offset == 0) return FOut;
  // Only forward moves work: with FOut 100, a seek to 250 from the beginning becomes a skip of 150
  // bytes read and discarded in 4 KiB pieces, and a seek to 50 raises.
  if (Origin == TSeekOrigin::soBeginning && Offset >= FOut) Offset -= FOut, Origin = TSeekOrigin::soCurrent;
  if (Origin == TSeekOrigin::soCurrent && Offset > 0) {
    uint8_t Buf[4096];
    while (Offset > 0) {
      int64_t N = Read(Buf, std::min<int64_t>(Offset, sizeof Buf));
      if (N <= 0) break;
      Offset -= N;
    }
    // If the data ends early, the returned position is short of the target.
    return FOut;
  }
  throw EStreamError("Invalid seek on a decompression stream");
}

// The inflated size is unknown without inflating, so -1 is returned.
int64_t TZDecompressionStream::Size() { return -1; }

namespace {
// One compressor per level and one decompressor per thread, made on first use: allocating them
// costs more than inflating a small movie.
struct TDeflateState {
  libdeflate_decompressor* D = nullptr;
  libdeflate_compressor* C[13] = {};
  ~TDeflateState() {
    if (D) libdeflate_free_decompressor(D);
    for (auto* P : C)
      if (P) libdeflate_free_compressor(P);
  }
};
TDeflateState& DeflateState() {
  // Each thread has its own state, so no cached libdeflate object is used by two threads at once;
  // the destructor frees them at thread exit.
  thread_local TDeflateState S;
  return S;
}
libdeflate_compressor* Compressor(int Level) {
  // Levels outside 0 to 9 raise; level 0 stores without compressing.
  if (Level < 0 || Level > 9) throw EStreamError("zlib: compression level " + std::to_string(Level) + " is outside 0-9");
  auto& C = DeflateState().C[Level];
  if (!C) C = libdeflate_alloc_compressor(Level);
  if (!C) throw EStreamError("zlib: cannot initialise deflate");
  return C;
}
} // namespace

bool ZDecompressExact(const uint8_t* In, size_t InSize, uint8_t* Out, size_t OutSize, size_t& InUsed) {
  auto& S = DeflateState();
  // The decompressor is made on first use; if that fails the result is false and callers fall back
  // to TZDecompressionStream.
  if (!S.D) S.D = libdeflate_alloc_decompressor();
  if (!S.D) return false;
  size_t Produced = 0;
  InUsed = 0;
  // The _ex call reports input used and output made, so data after the stream is allowed and
  // output shorter than OutSize is caught by the Produced check.
  libdeflate_result R = libdeflate_zlib_decompress_ex(S.D, In, InSize, Out, OutSize, &InUsed, &Produced);
  return R == LIBDEFLATE_SUCCESS && Produced == OutSize;
}

std::vector<uint8_t> ZCompress(const uint8_t* Data, size_t Size, int Level) {
  libdeflate_compressor* C = Compressor(Level);
  // The output is sized to the bound so the compression fits, then shrunk to the bytes actually
  // made.
  std::vector<uint8_t> Out(libdeflate_zlib_compress_bound(C, Size));
  size_t N = libdeflate_zlib_compress(C, Data, Size, Out.data(), Out.size());
  if (N == 0) throw EStreamError("zlib: compression failed");
  Out.resize(N);
  return Out;
}

void ZCompress(std::initializer_list<TZPiece> Pieces, TStream& Dest, int Level) {
  // libdeflate takes one contiguous input: the pieces are joined unless there is only one.
  const uint8_t* In = nullptr;
  size_t Size = 0;
  std::unique_ptr<uint8_t[]> Joined;
  size_t NonEmpty = 0;
  // Non-empty pieces are counted and the last is remembered: pieces of 8 and 0 bytes use the
  // 8-byte piece in place with no copy; no non-empty piece compresses empty input.
  for (const TZPiece& P : Pieces)
    if (P.Size) ++NonEmpty, In = P.Data, Size = P.Size;
  if (NonEmpty > 1) {
    size_t Total = 0;
    for (const TZPiece& P : Pieces) Total += P.Size;
    Joined.reset(new uint8_t[Total]); // every byte is copied in below: no zero fill
    size_t At = 0;
    for (const TZPiece& P : Pieces)
      if (P.Size) std::memcpy(Joined.get() + At, P.Data, P.Size), At += P.Size;
    In = Joined.get(), Size = Total;
  }
  // Straight into a memory stream's room when the stream is written at its end; else through a
  // buffer.
  TMemoryStream* M = Dest.AsMemoryStream();
  // Only a writable memory stream positioned at its end is compressed into in place; ReserveWrite
  // grows it by the bound and CommitWrite keeps only the N bytes made.
  if (M && !M->ReadOnly() && M->Position() == M->Size()) {
    libdeflate_compressor* C = Compressor(Level);
    const size_t Bound = libdeflate_zlib_compress_bound(C, Size);
    const size_t N = libdeflate_zlib_compress(C, In, Size, M->ReserveWrite(static_cast<int64_t>(Bound)), Bound);
    if (N == 0) throw EStreamError("zlib: compression failed");
    M->CommitWrite(static_cast<int64_t>(N));
    return;
  }
  // Any other destination gets a temporary compressed buffer that is then written out whole.
  std::vector<uint8_t> Out = ZCompress(In, Size, Level);
  Dest.WriteBuffer(Out.data(), static_cast<int64_t>(Out.size()));
}

} // namespace quire
