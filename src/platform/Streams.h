// Byte streams: the abstract stream and its memory, file and zlib-inflate kinds.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/Errors.h"

namespace quire {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TMemoryStream;

class TStream {
public:
  virtual ~TStream() = default;
  // Reads up to Count bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  // Writes Count bytes; returns how many were written.
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual int64_t Size() = 0;
  virtual int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t P) { Seek(P, TSeekOrigin::soBeginning); }

  // Reads exactly Count bytes or raises EReadError.
  void ReadBuffer(void* Buffer, int64_t Count);
  // Writes exactly Count bytes or raises EStreamError.
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Copies Count bytes from Source (from its current position); Count 0 copies the whole
  // Source from its start. Raises EReadError when Source holds fewer bytes. Returns the count.
  int64_t CopyFrom(TStream& Source, int64_t Count);

  // This stream as a memory stream, or null: the bit engine's test for its fast path, without a
  // dynamic_cast per engine.
  TMemoryStream* AsMemoryStream() const { return FAsMemory; }

protected:
  TMemoryStream* FAsMemory = nullptr; // set by TMemoryStream
};

// A growable in-memory stream. It can also be a read-only view of bytes it does not own
// (SetPointer): that is how each tag body is read inside its own window.
// The inline byte accessors are the bit engine's hot path: no virtual call per byte.
class TMemoryStream final : public TStream {
public:
  TMemoryStream() { FAsMemory = this; }
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    int64_t P = Offset;
    if (Origin == TSeekOrigin::soCurrent) P = FPos + Offset;
    else if (Origin == TSeekOrigin::soEnd) P = FSize + Offset;
    FPos = P < 0 ? 0 : P;
    return FPos;
  }
  int64_t Size() override { return FSize; }
  int64_t Position() override { return FPos; }

  // A read-only view over Size bytes at Data; the caller keeps them alive.
  void SetPointer(const uint8_t* Data, int64_t Size) {
    if (FBuf) FBuf.reset();
    FCap = 0;
    FView = Data;
    FSize = Size;
    FPos = 0;
    FShortRead = false;
  }
  bool ReadOnly() const { return FView != nullptr; }
  void Clear();
  void SetSize(int64_t NewSize);
  void Reserve(int64_t Capacity);
  void LoadFromStream(TStream& Source);
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
  void SaveToStream(TStream& Dest);

  const uint8_t* Memory() const { return FView ? FView : FBuf.get(); }
  uint8_t* MutableMemory();
  // Room for Count more bytes at the position, for a caller that fills them in place and then
  // calls CommitWrite(Count) (for example an inflater writing straight into the stream).
  uint8_t* ReserveWrite(int64_t Count);
  void CommitWrite(int64_t Count) {
    FPos += Count;
    if (FPos > FSize) FSize = FPos;
  }
  // Hot path: room for N bytes after the data when the position is at its end (null otherwise).
  // A writer may fill all N and commit fewer (CommitWrite): a fixed-size store in place of a copy
  // of a variable length.
  inline uint8_t* AppendRoom(int64_t N) { return FPos == FSize && FCap - FPos >= N && !FView ? FBuf.get() + FPos : nullptr; }
  int64_t Remaining() const { return FSize - FPos; }
  // Moves the written bytes out (the stream becomes empty).
  std::vector<uint8_t> TakeBytes();

  // Whether a read since the last SetPointer/Clear/ClearShortRead was cut short by the end of the
  // data (it got zeros, or a string ran to the end without its terminator): the bytes read were
  // not all there. Readers of a bounded body use it to tell a body read exactly from a short one.
  bool ShortRead() const { return FShortRead; }
  void NoteShortRead() { FShortRead = true; }
  void ClearShortRead() { FShortRead = false; }

  // Hot path: one byte, 0 past the end.
  inline uint8_t ReadByteFast() {
    if (FPos < FSize) return Memory()[FPos++];
    FShortRead = true;
    return 0;
  }
  inline void WriteByteFast(uint8_t B) {
    if (FPos <= FSize && FPos < FCap && !FView) {
      FBuf[FPos++] = B;
      if (FPos > FSize) FSize = FPos;
      return;
    }
    Write(&B, 1);
  }
  // Hot path: N bytes in place when all of them are there (the position moves past them); null
  // otherwise (nothing moves: the caller reads them one by one, getting zeros past the end).
  inline const uint8_t* ReadInPlace(int64_t N) {
    if (FSize - FPos < N) return nullptr;
    const uint8_t* P = Memory() + FPos;
    FPos += N;
    return P;
  }
  // Hot path: N bytes written at the position.
  inline void WriteFast(const void* Data, int64_t N) {
    if (FPos <= FSize && FPos + N <= FCap && !FView) {
      std::memcpy(FBuf.get() + FPos, Data, static_cast<size_t>(N));
      FPos += N;
      if (FPos > FSize) FSize = FPos;
      return;
    }
    Write(Data, N);
  }

private:
  void EnsureCapacity(int64_t Needed);
  // Capacity grows geometrically and is not zero-filled; FSize is the logical size.
  std::unique_ptr<uint8_t[]> FBuf;
  int64_t FCap = 0;
  const uint8_t* FView = nullptr;
  int64_t FSize = 0;
  int64_t FPos = 0;
  bool FShortRead = false;
};

enum class TFileMode { fmOpenRead, fmCreate, fmOpenReadWrite };

class TFileStream final : public TStream {
public:
  TFileStream(const std::string& FileName, TFileMode Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;
  const std::string& FileName() const { return FName; }

private:
  int FFd = -1;
  std::string FName;
};

// Inflates a zlib stream read from Source, starting at Source's current position.
// Reading only; Seek supports the position queries and forward skips only.
class TZDecompressionStream final : public TStream {
public:
  explicit TZDecompressionStream(TStream& Source);
  ~TZDecompressionStream() override;
  TZDecompressionStream(const TZDecompressionStream&) = delete;
  TZDecompressionStream& operator=(const TZDecompressionStream&) = delete;
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;
  // True once the zlib stream reported its end.
  bool Finished() const { return FFinished; }

private:
  TStream& FSource;
  struct State;
  std::unique_ptr<State> FState;
  // Input buffer for sources other than memory streams (whose bytes are inflated in place).
  std::unique_ptr<uint8_t[]> FIn;
  int64_t FOut = 0;
  bool FFinished = false;
};

// Whole-buffer zlib inflate (libdeflate, several times faster than zlib's streaming inflate):
// true when In starts with one complete zlib stream that inflates to exactly OutSize bytes, written
// to Out; InUsed is then the count of compressed bytes it took. False for anything else (damaged,
// cut short, longer or shorter than OutSize), and Out's contents are then undefined: callers fall
// back to TZDecompressionStream, which keeps what inflates before a fault and reports it.
bool ZDecompressExact(const uint8_t* In, size_t InSize, uint8_t* Out, size_t OutSize, size_t& InUsed);

// zlib deflate of a whole buffer (libdeflate; Level 0-9 on zlib's scale, 0 stores).
std::vector<uint8_t> ZCompress(const uint8_t* Data, size_t Size, int Level = 9);
// One zlib stream of the pieces in order, written to Dest (a movie's header rest and its body).
struct TZPiece {
  const uint8_t* Data;
  size_t Size;
};
void ZCompress(std::initializer_list<TZPiece> Pieces, TStream& Dest, int Level);

} // namespace quire
