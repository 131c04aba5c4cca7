#pragma once
// The vector helpers of the kernels written with the compiler's vector extensions (the
// striped passes, tiles and bands). Each takes and gives its vectors by reference and is
// inlined into the kernel of its instruction set: a function that passed a vector by value
// would change its calling convention between the AVX2 and the generic build (a hard error
// for some compilers). The byte passes, which need saturating instructions, use a small helper
// struct per instruction set instead (align/BytePass.cpp).
#include <cstdint>
#include <cstring>
#include <utility>

namespace vexil {

// Lane-wise maximum: r = max(a, b).
template <typename Vec>
inline __attribute__((always_inline)) void Max(Vec& r, const Vec& a, const Vec& b) {
  r = a > b ? a : b;
}

// Lane-wise select: r gets a where mask is set, b elsewhere.
template <typename Vec>
inline __attribute__((always_inline)) void Blend(Vec& r, const Vec& mask, const Vec& a,
                                                 const Vec& b) {
  r = (mask & a) | (~mask & b);
}

// A lane shift: lane 0 of out gets `in`, lane l the lane l - 1 of v. One shuffle of the
// registers (through memory, each row would wait for a store to reach its load).
template <typename Vec, typename T, int V, std::size_t... I>
inline __attribute__((always_inline)) void ShiftInLanes(Vec& out, const Vec& v, T in,
                                                        std::index_sequence<I...>) {
  const Vec fill = Vec{} + in;
  out = __builtin_shufflevector(fill, v, 0, (V + static_cast<int>(I))...);
}
template <typename Vec, typename T, int V>
inline __attribute__((always_inline)) void ShiftIn(Vec& out, const Vec& v, T in) {
  static_assert(sizeof(Vec) == sizeof(T) * V, "a lane of the vector is a T");
  ShiftInLanes<Vec, T, V>(out, v, in, std::make_index_sequence<V - 1>());
}

// Some lane of mask is not 0.
template <typename Vec>
inline __attribute__((always_inline)) bool AnyLane(const Vec& mask) {
  std::uint64_t words[sizeof(Vec) / 8];
  std::memcpy(words, &mask, sizeof mask);
  std::uint64_t any = 0;
  for (std::size_t i = 0; i < sizeof(Vec) / 8; ++i) any |= words[i];
  return any != 0;
}

// The largest letter of A (0-based, below La) whose cell in a striped row of V lanes and Seg
// vectors holds v; -1 when none. Letter c sits in lane c / Seg of vector c % Seg.
template <typename T, int V>
inline std::int32_t LastStripedLetterWith(const T* Cells, T v, std::int32_t La, std::int32_t Seg) {
  for (int l = V - 1; l >= 0; --l)
    for (std::int32_t s = Seg - 1; s >= 0; --s) {
      const std::int64_t c = std::int64_t(l) * Seg + s;
      if (c < La && Cells[std::size_t(s) * V + std::size_t(l)] == v)
        return static_cast<std::int32_t>(c);
    }
  return -1;
}

// The 32-bit lanes of a tile or band kernel of V lanes (8 or 4), their bytes, and one byte
// per lane.
template <int V>
struct TLaneVectors {
  typedef std::int32_t Vec __attribute__((vector_size(4 * V)));
  typedef std::uint8_t Bytes __attribute__((vector_size(4 * V)));
  typedef std::uint8_t Codes __attribute__((vector_size(V)));
};

// The max-plus prefix h[l] = max(h[l], h[l - 1] + gap) inside one group of V lanes (8 or 4),
// by doubling: vGap2 and vGap4 hold two and four gaps, vNeg a value below any score.
template <typename Vec, int V>
inline __attribute__((always_inline)) void GapPrefixInGroup(Vec& h, const Vec& vNeg,
                                                            const Vec& vGap, const Vec& vGap2,
                                                            const Vec& vGap4) {
  Vec t;
  if constexpr (V == 8) {
    t = __builtin_shufflevector(h, vNeg, 8, 0, 1, 2, 3, 4, 5, 6) + vGap;
    Max(h, h, t);
    t = __builtin_shufflevector(h, vNeg, 8, 9, 0, 1, 2, 3, 4, 5) + vGap2;
    Max(h, h, t);
    t = __builtin_shufflevector(h, vNeg, 8, 9, 10, 11, 0, 1, 2, 3) + vGap4;
    Max(h, h, t);
  } else {
    static_assert(V == 4, "groups of 8 or 4 lanes");
    (void)vGap4;
    t = __builtin_shufflevector(h, vNeg, 4, 0, 1, 2) + vGap;
    Max(h, h, t);
    t = __builtin_shufflevector(h, vNeg, 4, 5, 0, 1) + vGap2;
    Max(h, h, t);
  }
}

// The cells' left step: lane l gets lane l - 1 of h, lane 0 the cell left of the group (lane 0
// of carryIn), plus the gap.
template <typename Vec, int V>
inline __attribute__((always_inline)) void LeftOfGroup(Vec& lft, const Vec& h, const Vec& carryIn,
                                                       const Vec& vGap) {
  if constexpr (V == 8)
    lft = __builtin_shufflevector(h, carryIn, 8, 0, 1, 2, 3, 4, 5, 6) + vGap;
  else
    lft = __builtin_shufflevector(h, carryIn, 4, 0, 1, 2) + vGap;
}

// The traceback bytes of a group of V cells, stored at out: the step of each (diagonal before
// up before left, as the cell-by-cell form chooses) and the flag of a cell that scores 0.
template <int V>
inline __attribute__((always_inline)) void StoreSteps(
    std::uint8_t* out, const typename TLaneVectors<V>::Vec& diag,
    const typename TLaneVectors<V>::Vec& up, const typename TLaneVectors<V>::Vec& lft,
    const typename TLaneVectors<V>::Vec& h, const typename TLaneVectors<V>::Vec& vOne,
    const typename TLaneVectors<V>::Vec& vTwo, const typename TLaneVectors<V>::Vec& vFour,
    const typename TLaneVectors<V>::Vec& vZero) {
  using Vec = typename TLaneVectors<V>::Vec;
  using Bytes = typename TLaneVectors<V>::Bytes;
  using Codes = typename TLaneVectors<V>::Codes;
  const Vec isDiag = (diag >= up) & (diag >= lft);
  const Vec isUp = ~isDiag & (up >= lft);
  const Vec isLeft = ~isDiag & ~isUp;
  const Vec code = (isUp & vOne) | (isLeft & vTwo) | ((h == vZero) & vFour);
  const Bytes codeBytes = reinterpret_cast<const Bytes&>(code);  // lane values 0..7
  Codes bytes;
  if constexpr (V == 8)
    bytes = __builtin_shufflevector(codeBytes, codeBytes, 0, 4, 8, 12, 16, 20, 24, 28);
  else
    bytes = __builtin_shufflevector(codeBytes, codeBytes, 0, 4, 8, 12);
  std::memcpy(out, &bytes, sizeof bytes);
}

}  // namespace vexil
