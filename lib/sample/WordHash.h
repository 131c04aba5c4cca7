#pragma once
// The hashes every word index of the alignments shares: a rolling polynomial hash of a word's
// bytes (the base of the 64-bit FNV hash, so that every byte moves every bit above it) and a
// finaliser that spreads a hash or a packed word over the slots of a table.
#include <cstdint>

namespace vexil {

constexpr std::uint64_t kWordHashBase = 0x100000001B3ULL;

// The finaliser of MurmurHash3: every input bit reaches every output bit.
inline std::uint64_t MixWordHash(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace vexil
