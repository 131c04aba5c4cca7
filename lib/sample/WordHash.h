#pragma once
// The hashes every word index of the alignments shares: a rolling polynomial hash of a word's
// bytes (the base of the 64-bit FNV hash, so that every byte moves every bit above it) and a
// finaliser that spreads a hash or a packed word over the slots of a table.
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The slots of a hash table of at least AtLeast slots: a power of two (so that a mask picks
// the slot), never fewer than 16.
inline std::size_t HashTableSlots(std::size_t AtLeast) {
  std::size_t slots = 16;
  while (slots < AtLeast) slots *= 2;
  return slots;
}

// An 8-letter word as one number, its bytes in memory order: equal words, and only they, give
// equal keys, so an index of such words compares keys instead of letters.
inline std::uint64_t PackedWord(const char* Word) {
  std::uint64_t key;
  std::memcpy(&key, Word, sizeof key);
  return key;
}

// The rolling hash of the words of one length: First hashes a word, Next moves a hash one
// letter on (Out leaves at the front, In comes in at the back), so that all windows of a text
// hash in one pass. Equal words hash alike; different words rarely do, so every user compares
// the words themselves, or treats a shared hash only as a word that may be shared.
class TRollingWordHash {
 public:
  explicit TRollingWordHash(std::size_t Length) : FLength(Length) {
    for (std::size_t i = 1; i < Length; ++i) FTop *= kWordHashBase;
  }
  std::size_t Length() const { return FLength; }
  std::uint64_t First(const char* Word) const {
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < FLength; ++i)
      h = h * kWordHashBase + static_cast<unsigned char>(Word[i]);
    return h;
  }
  std::uint64_t Next(std::uint64_t Hash, char Out, char In) const {
    return (Hash - FTop * static_cast<unsigned char>(Out)) * kWordHashBase +
           static_cast<unsigned char>(In);
  }

 private:
  std::size_t FLength;
  std::uint64_t FTop = 1;
};

}  // namespace vexil
