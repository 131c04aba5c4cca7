#pragma once
// The AVX-512 intrinsics of the alignment kernels from SIMDe's portable forms, for a build of
// the alignment unit whose AVX-512 kernels then run on any x86 processor (the AVX2 ones beside
// them stay native). Included before that unit: the compiler's own intrinsics come first, and
// only the AVX-512F and AVX-512BW names that follow are taken over by SIMDe's.
#include <immintrin.h>

#define SIMDE_X86_AVX512F_ENABLE_NATIVE_ALIASES
#define SIMDE_X86_AVX512BW_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <cstdint>
#include <cstring>

// Compiled without AVX-512: SIMDe's forms need none.
#define VEXIL_TARGET_AVX512
#define VEXIL_AVX512_FROM_SIMDE 1

// Two intrinsics SIMDe (0.7) lacks, from Intel's definitions. Both work on the 64 bytes as
// lanes of memory order, lane 0 the lowest.

// VPALIGNR: in each 128-bit lane i, the 32 bytes a[i]:b[i] (b the low half) shifted right by
// Count bytes, the low 16 kept; zeros shift in from above (Count 16..31 takes a[i] alone).
template <int Count>
inline simde__m512i VexilAlignrEpi8(simde__m512i a, simde__m512i b) {
  static_assert(Count >= 0 && Count < 256, "an 8-bit immediate");
  std::uint8_t x[64], y[64], r[64];
  std::memcpy(x, &a, 64);
  std::memcpy(y, &b, 64);
  for (int lane = 0; lane < 4; ++lane)
    for (int k = 0; k < 16; ++k) {
      const int from = k + Count;  // in the 32 bytes of b[lane] then a[lane]
      r[lane * 16 + k] = from < 16 ? y[lane * 16 + from] : from < 32 ? x[lane * 16 + from - 16] : 0;
    }
  simde__m512i out;
  std::memcpy(&out, r, 64);
  return out;
}

// VALIGNQ, zero-masked: the 16 quadwords a:b (b the low half) shifted right by Count % 8
// quadwords, the low 8 kept, and quadword j zeroed where bit j of Keep is clear.
template <int Count>
inline simde__m512i VexilMaskzAlignrEpi64(simde__mmask8 Keep, simde__m512i a, simde__m512i b) {
  std::uint64_t x[8], y[8], r[8];
  std::memcpy(x, &a, 64);
  std::memcpy(y, &b, 64);
  for (int j = 0; j < 8; ++j) {
    const int from = j + Count % 8;
    const std::uint64_t q = from < 8 ? y[from] : x[from - 8];
    r[j] = (Keep >> j) & 1 ? q : 0;
  }
  simde__m512i out;
  std::memcpy(&out, r, 64);
  return out;
}

#undef _mm512_alignr_epi8
#define _mm512_alignr_epi8(a, b, Count) VexilAlignrEpi8<(Count)>((a), (b))
#undef _mm512_maskz_alignr_epi64
#define _mm512_maskz_alignr_epi64(Keep, a, b, Count) \
  VexilMaskzAlignrEpi64<(Count)>((Keep), (a), (b))
