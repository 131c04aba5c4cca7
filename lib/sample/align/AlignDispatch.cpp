// Which kernels run: the switches of the callers and tests, the processor checks, the kernel
// table, and the bounds that choose the width of a pass.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "AlignKernels.h"

namespace vexil {

namespace {

std::atomic<int> gKernels{static_cast<int>(TAlignKernels::akBest)};
std::atomic<bool> gBytePass{true};
std::atomic<bool> gHotBlocks{true};
std::atomic<std::uint32_t> gPassCuts{0};

bool ByteColumnPassAllowed() {
  return gBytePass.load();
}
bool HotBlocksAllowed() {
  return gHotBlocks.load();
}

}  // namespace

void SetAlignmentKernels(TAlignKernels Kernels) {
  gKernels.store(static_cast<int>(Kernels));
}

TAlignKernels AlignmentKernels() {
  return static_cast<TAlignKernels>(gKernels.load());
}

void SetAlignmentBytePass(bool On) {
  gBytePass.store(On);
}

void SetAlignmentHotBlocks(bool On) {
  gHotBlocks.store(On);
}

void SetAlignmentPassCuts(std::uint32_t Seed) {
  gPassCuts.store(Seed);
}

std::uint32_t AlignmentPassCuts() {
  return gPassCuts.load();
}

bool AlignmentUsesAvx2() {
#if VEXIL_ALIGN_X86
  static const bool has = __builtin_cpu_supports("avx2");
#else
  constexpr bool has = false;
#endif
  return has && AlignmentKernels() != TAlignKernels::akGeneric;
}

bool AlignmentUsesAvx512() {
#if defined(VEXIL_AVX512_FROM_SIMDE)
  // SIMDe's forms need no AVX-512, but the band and tile kernels of the set are AVX2's.
  static const bool has = __builtin_cpu_supports("avx2");
#elif VEXIL_ALIGN_X86
  static const bool has = __builtin_cpu_supports("avx512bw");
#else
  constexpr bool has = false;
#endif
  return has && AlignmentKernels() == TAlignKernels::akBest;
}

const TKernelSet& Kernels() {
#if VEXIL_ALIGN_X86
  static constexpr TKernelSet kAvx512{Striped16Avx512,
                                      Striped32Avx512,
                                      Columns16Avx512,
                                      Columns32Avx512,
                                      32,
                                      16,
                                      Columns8Avx512,
                                      Hot8Avx512,
                                      64,
                                      FillBandAvx2,
                                      FillBand16Avx2,
                                      TraceTileAvx2};
  static constexpr TKernelSet kAvx2{Striped16Avx2,
                                    Striped32Avx2,
                                    Columns16Avx2,
                                    Columns32Avx2,
                                    16,
                                    8,
                                    Columns8Avx2,
                                    Hot8Avx2,
                                    32,
                                    FillBandAvx2,
                                    FillBand16Avx2,
                                    TraceTileAvx2};
#endif
  static constexpr TKernelSet kGeneric{Striped16Generic,
                                       Striped32Generic,
                                       Columns16Generic,
                                       Columns32Generic,
                                       8,
                                       4,
                                       nullptr,
                                       nullptr,
                                       0,
                                       FillBandGeneric,
                                       FillBand16Generic,
                                       TraceTileGeneric};
#if VEXIL_ALIGN_X86
  return AlignmentUsesAvx512() ? kAvx512 : AlignmentUsesAvx2() ? kAvx2 : kGeneric;
#else
  return kGeneric;
#endif
}

TStripedKernelInfo StripedKernel(bool ByColumns, bool Narrow) {
  const TKernelSet& k = Kernels();
  TStripedKernelInfo info;
  info.Run = ByColumns ? (Narrow ? k.Columns16 : k.Columns32) : (Narrow ? k.Rows16 : k.Rows32);
  info.Lanes = Narrow ? k.Lanes16 : k.Lanes32;
  info.CellBytes = Narrow ? 2 : 4;
  return info;
}

TColumnKernels ChooseColumnKernels(std::int64_t la, std::int64_t lb, const REngScor& Scores) {
  TColumnKernels out;
  out.Exact = StripedKernel(true, Fits16Bits(la, lb, Scores));
  const TKernelSet& k = Kernels();
  if (k.Columns8 && FitsBytePass(Scores) && ByteColumnPassAllowed()) {
    out.Bytes.Run = k.Columns8;
    if (HotBlocksAllowed()) out.Bytes.Hot = k.Hot8;
    out.Bytes.Lanes = k.Lanes8;
    out.Bytes.CellBytes = 1;
  }
  return out;
}

// Bound B1: 32-bit sums. True when no sum of the 32-bit fill can leave the int32 range. A cell
// is 0 or the score of a path, which takes at most min(la, lb) diagonal steps; without a
// positive gap score the other steps only lower it, so with
//     step = max(1, |Match|, |NonMatch|, |GapOpen|)
// every cell lies in [0, step * min(la, lb)] and a candidate one step beyond. A positive gap
// score lets a path gain on every one of its la + lb steps. The doubling of the gap prefix
// (GapPrefixInGroup) adds at most 8 gaps, so with
//     steps = min(la, lb), or la + lb when GapOpen > 0,
//     (steps + 2 * kTileGroup + 2) * step < 2^29
// every sum stays far inside int32.
bool Fits32Bits(std::int64_t la, std::int64_t lb, const REngScor& s) {
  const std::int64_t step =
      std::max({std::int64_t(1), std::abs(std::int64_t(s.Match)),
                std::abs(std::int64_t(s.NonMatch)), std::abs(std::int64_t(s.GapOpen))});
  const std::int64_t steps = s.GapOpen > 0 ? la + lb : std::min(la, lb);
  const std::int64_t bound = (steps + 2 * kTileGroup + 2) * step;
  return bound < (std::int64_t(1) << 29);
}

// Bound B2: 16-bit pass. True when the 16-bit score pass is exact: with no positive mismatch
// or gap score no cell exceeds
//     Match * min(la, lb),
// and that bound plus 16 gaps, a match and a mismatch stays far inside int16:
//     Match * min(la, lb) + 16 G + |Match| + |NonMatch| <= 16000   (G = -GapOpen).
bool Fits16Bits(std::int64_t la, std::int64_t lb, const REngScor& s) {
  if (s.NonMatch > 0 || s.GapOpen > 0 || s.Match > 1000 || s.NonMatch < -1000 || s.GapOpen < -1000)
    return false;
  const std::int64_t top = std::max<std::int64_t>(s.Match, 0) * std::min(la, lb);
  return top + 16 * std::int64_t(-s.GapOpen) + std::abs(std::int64_t(s.Match)) - s.NonMatch <=
         16000;
}

// The byte pass applies: positive matches, every score and its bias within a byte, and some
// room below 255 for Top.
bool FitsBytePass(const REngScor& s) {
  if (s.Match <= 0 || s.GapOpen >= 0 || s.GapOpen < -255) return false;
  const std::int32_t bias = ByteBias(s);
  return s.Match + bias <= 255 && s.NonMatch + bias <= 255 && ByteTop(s) > s.Match;
}

}  // namespace vexil
