// Bit engine throughput on memory streams, next to a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "swf/core/BitsEngine.h"

using namespace quire;

namespace {

// 65536 fields per pass; each one is written once and read once.
constexpr int Fields = 1 << 16;

// Widths and values for the mixed-width passes. They come from a fixed seed, so every run packs
// the same bit stream.
struct TMixed {
  std::vector<uint32_t> Widths, Values;
  TMixed() {
    std::mt19937 G(7);
    for (int I = 0; I < Fields; ++I) {
      // G() % 31 gives 0..30, so widths run from 1 to 31. This keeps the mask below from ever
      // shifting 1u by 32.
      uint32_t W = 1 + G() % 31;
      Widths.push_back(W);
      // Each value is masked to its own width. For W = 5 the mask is 31, so the value fills its
      // field exactly.
      Values.push_back(G() & ((1u << W) - 1));
    }
  }
};
// Built on first use and shared by the write and read passes. The reader then decodes with the
// same widths the writer used.
const TMixed& Mixed() {
  static TMixed M;
  return M;
}

// Packs every mixed field in order and returns the bytes. The final flush writes out the last
// partial byte, so the byte count covers every bit.
std::vector<uint8_t> WriteMixed() {
  TMemoryStream M;
  TBitsEngine BE(M);
  const TMixed& D = Mixed();
  for (int I = 0; I < Fields; ++I) BE.WriteBits(D.Values[I], D.Widths[I]);
  BE.FlushLastByte(true);
  return M.TakeBytes();
}

void BM_WriteBitsMixed(benchmark::State& S) {
  size_t Bytes = 0;
  // Sums the packed output sizes, so the reported rate is in bytes written.
  for (auto _ : S) Bytes += WriteMixed().size();
  S.SetBytesProcessed(static_cast<int64_t>(Bytes));
}
BENCHMARK(BM_WriteBitsMixed);

void BM_ReadBitsMixed(benchmark::State& S) {
  // Packed once, outside the timing. Each iteration reads it through a fresh stream pointed at
  // this buffer.
  std::vector<uint8_t> Data = WriteMixed();
  const TMixed& D = Mixed();
  for (auto _ : S) {
    TMemoryStream M;
    M.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
    TBitsEngine BE(M);
    uint32_t Sum = 0;
    // Odd fields go through the signed reader and even fields through the unsigned one. Both use
    // the widths they were written with, so every field boundary lines up.
    for (int I = 0; I < Fields; ++I) Sum += static_cast<uint32_t>(I & 1 ? BE.ReadSBits(D.Widths[I]) : static_cast<int32_t>(BE.ReadBits(D.Widths[I])));
    benchmark::DoNotOptimize(Sum);
  }
  S.SetBytesProcessed(static_cast<int64_t>(S.iterations() * Data.size()));
}
BENCHMARK(BM_ReadBitsMixed);

void BM_WriteByteRuns(benchmark::State& S) {
  std::vector<uint8_t> Src(1 << 20, 0x5A);
  for (auto _ : S) {
    TMemoryStream M;
    TBitsEngine BE(M);
    // Writes the megabyte as 16384 runs of 64 bytes.
    for (size_t I = 0; I < Src.size(); I += 64) BE.WriteBytes(Src.data() + I, 64);
    benchmark::DoNotOptimize(M.Memory());
  }
  S.SetBytesProcessed(static_cast<int64_t>(S.iterations() * Src.size()));
}
BENCHMARK(BM_WriteByteRuns);

void BM_ReadBytesOneByOne(benchmark::State& S) {
  std::vector<uint8_t> Src(1 << 20, 0x5A);
  for (auto _ : S) {
    TMemoryStream M;
    M.SetPointer(Src.data(), static_cast<int64_t>(Src.size()));
    TBitsEngine BE(M);
    uint32_t Sum = 0;
    // One call per byte, so this measures per-call overhead rather than bulk transfer.
    for (size_t I = 0; I < Src.size(); ++I) Sum += BE.ReadByte();
    benchmark::DoNotOptimize(Sum);
  }
  S.SetBytesProcessed(static_cast<int64_t>(S.iterations() * Src.size()));
}
BENCHMARK(BM_ReadBytesOneByOne);

void BM_RectMatrixRoundTrip(benchmark::State& S) {
  std::mt19937 G(3);
  std::vector<TSWFMatrixRec> Ms;
  std::vector<TSWFRectRec> Rs;
  // Builds 4096 matrices and rectangles from a fixed seed. The first two SWFMatrix arguments
  // follow the low two bits of I.
  for (int I = 0; I < 4096; ++I) {
    Ms.push_back(SWFMatrix(I & 1, I & 2, static_cast<int32_t>(G() % 200000), static_cast<int32_t>(G() % 200000), static_cast<int32_t>(G() % 5000) - 2500,
                           static_cast<int32_t>(G() % 5000) - 2500, static_cast<int32_t>(G() % 40000) - 20000, static_cast<int32_t>(G() % 40000) - 20000));
    Rs.push_back({-static_cast<int32_t>(G() % 20000), static_cast<int32_t>(G() % 20000), -static_cast<int32_t>(G() % 20000), static_cast<int32_t>(G() % 20000)});
  }
  size_t Bytes = 0;
  for (auto _ : S) {
    TMemoryStream M;
    TBitsEngine W(M);
    for (int I = 0; I < 4096; ++I) W.WriteMatrix(Ms[I]), W.WriteRect(Rs[I]);
    // Rewinds the same stream. The second engine then reads back matrices and rectangles in the
    // order they were interleaved.
    M.SetPosition(0);
    TBitsEngine R(M);
    int32_t Sum = 0;
    for (int I = 0; I < 4096; ++I) Sum += R.ReadMatrix().TranslateX + R.ReadRect().Right;
    benchmark::DoNotOptimize(Sum);
    // The size is counted twice because every byte is both written and read.
    Bytes += static_cast<size_t>(M.Size()) * 2;
  }
  S.SetBytesProcessed(static_cast<int64_t>(Bytes));
}
BENCHMARK(BM_RectMatrixRoundTrip);

// The reference line: the machine's limit for moving the same amount of bytes.
void BM_Memcpy(benchmark::State& S) {
  std::vector<uint8_t> Src(1 << 20, 0x5A), Dst(1 << 20);
  for (auto _ : S) {
    std::memcpy(Dst.data(), Src.data(), Src.size());
    // Both calls keep the copy from being dropped as dead code, since Dst is never otherwise read.
    benchmark::DoNotOptimize(Dst.data());
    benchmark::ClobberMemory();
  }
  S.SetBytesProcessed(static_cast<int64_t>(S.iterations() * Src.size()));
}
BENCHMARK(BM_Memcpy);

} // namespace
