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

// The lanes of a tile or band kernel: V scores of type T in one vector (32 bits, 8 or 4 lanes;
// a band's 16 bits where its scores fit them, 16 or 8 lanes), their bytes, and one byte per
// lane. The shuffles below are written once for every width, from their lane indices.
template <int V, typename T = std::int32_t>
struct TLaneVectors {
  typedef T Vec __attribute__((vector_size(sizeof(T) * V)));
  typedef std::uint8_t Bytes __attribute__((vector_size(sizeof(T) * V)));
  typedef std::uint8_t Codes __attribute__((vector_size(V)));
};

template <int K, int V, typename Vec, std::size_t... I>
inline __attribute__((always_inline)) void ShiftLanesBy(Vec& out, const Vec& v, const Vec& fill,
                                                        std::index_sequence<I...>) {
  out = __builtin_shufflevector(v, fill, (int(I) < K ? V + int(I) : int(I) - K)...);
}
// out: lane l gets lane l - K of v, the first K lanes those of fill.
template <int K, int V, typename Vec>
inline __attribute__((always_inline)) void ShiftLanes(Vec& out, const Vec& v, const Vec& fill) {
  ShiftLanesBy<K, V>(out, v, fill, std::make_index_sequence<V>());
}

template <int V, typename Vec, std::size_t... I>
inline __attribute__((always_inline)) void LastLaneEverywhereOf(Vec& out, const Vec& v,
                                                                std::index_sequence<I...>) {
  out = __builtin_shufflevector(v, v, (int(I) * 0 + V - 1)...);
}
// out: every lane gets the last lane of v.
template <int V, typename Vec>
inline __attribute__((always_inline)) void LastLaneEverywhere(Vec& out, const Vec& v) {
  LastLaneEverywhereOf<V>(out, v, std::make_index_sequence<V>());
}

template <int K, int V, typename Vec, std::size_t... I>
inline __attribute__((always_inline)) void MaxOfHalves(Vec& v, std::index_sequence<I...>) {
  if constexpr (K >= 1) {
    const Vec turned = __builtin_shufflevector(v, v, ((int(I) + K) % V)...);
    Max(v, v, turned);
    MaxOfHalves<K / 2, V>(v, std::make_index_sequence<V>());
  }
}
// The largest lane of v, by halves.
template <int V, typename Vec>
inline __attribute__((always_inline)) auto LargestLane(const Vec& v) {
  Vec m = v;
  MaxOfHalves<V / 2, V>(m, std::make_index_sequence<V>());
  return m[0];
}

// The max-plus prefix h[l] = max(h[l], h[l - 1] + gap) inside one group of V lanes, by
// doubling: vGapK holds K gaps, vNeg a value below any score by more than V gaps.
template <typename Vec, int V, int K = 1>
inline __attribute__((always_inline)) void GapPrefixInGroup(Vec& h, const Vec& vNeg,
                                                            const Vec& vGapK) {
  if constexpr (K < V) {
    Vec t;
    ShiftLanes<K, V>(t, h, vNeg);
    Max(h, h, t + vGapK);
    GapPrefixInGroup<Vec, V, 2 * K>(h, vNeg, vGapK + vGapK);
  }
}

// The cells' left step: lane l gets lane l - 1 of h, lane 0 the cell left of the group (lane 0
// of carryIn), plus the gap.
template <typename Vec, int V>
inline __attribute__((always_inline)) void LeftOfGroup(Vec& lft, const Vec& h, const Vec& carryIn,
                                                       const Vec& vGap) {
  ShiftLanes<1, V>(lft, h, carryIn);
  lft += vGap;
}

template <typename Codes, typename Bytes, int Width, std::size_t... I>
inline __attribute__((always_inline)) void LowBytesOf(Codes& out, const Bytes& b,
                                                      std::index_sequence<I...>) {
  out = __builtin_shufflevector(b, b, (int(I) * Width)...);
}

// The traceback bytes of a group of V cells, stored at out: the step of each (diagonal before
// up before left, as the cell-by-cell form chooses) and the flag of a cell that scores 0.
template <int V, typename T = std::int32_t>
inline __attribute__((always_inline)) void StoreSteps(
    std::uint8_t* out, const typename TLaneVectors<V, T>::Vec& diag,
    const typename TLaneVectors<V, T>::Vec& up, const typename TLaneVectors<V, T>::Vec& lft,
    const typename TLaneVectors<V, T>::Vec& h, const typename TLaneVectors<V, T>::Vec& vOne,
    const typename TLaneVectors<V, T>::Vec& vTwo, const typename TLaneVectors<V, T>::Vec& vFour,
    const typename TLaneVectors<V, T>::Vec& vZero) {
  using Vec = typename TLaneVectors<V, T>::Vec;
  using Bytes = typename TLaneVectors<V, T>::Bytes;
  using Codes = typename TLaneVectors<V, T>::Codes;
  const Vec isDiag = (diag >= up) & (diag >= lft);
  const Vec isUp = ~isDiag & (up >= lft);
  const Vec isLeft = ~isDiag & ~isUp;
  const Vec code = (isUp & vOne) | (isLeft & vTwo) | ((h == vZero) & vFour);
  // Lane values 0..7: the low byte of each lane holds its code.
  Codes bytes;
  LowBytesOf<Codes, Bytes, int(sizeof(T))>(bytes, reinterpret_cast<const Bytes&>(code),
                                           std::make_index_sequence<V>());
  std::memcpy(out, &bytes, sizeof bytes);
}

}  // namespace vexil
