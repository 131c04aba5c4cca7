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
  // The polynomial sum of Word[i] * Base^(Length - 1 - i), in arithmetic modulo 2^64. Horner's
  // rule letter by letter is one chain of multiplications as long as the word; four chains
  // over every fourth letter (in powers of Base^4), joined at the end, give the same sum (the
  // ring's laws hold exactly) in about a quarter of the time.
  std::uint64_t First(const char* Word) const {
    const std::size_t head = FLength % 4;
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < head; ++i)
      h = h * kWordHashBase + static_cast<unsigned char>(Word[i]);
    if (head == FLength) return h;
    constexpr std::uint64_t b2 = kWordHashBase * kWordHashBase, b3 = b2 * kWordHashBase,
                            b4 = b2 * b2;
    std::uint64_t a0 = 0, a1 = 0, a2 = 0, a3 = 0, rest = 1;
    for (std::size_t i = head; i < FLength; i += 4) {
      a0 = a0 * b4 + static_cast<unsigned char>(Word[i]);
      a1 = a1 * b4 + static_cast<unsigned char>(Word[i + 1]);
      a2 = a2 * b4 + static_cast<unsigned char>(Word[i + 2]);
      a3 = a3 * b4 + static_cast<unsigned char>(Word[i + 3]);
      rest *= b4;
    }
    return h * rest + a0 * b3 + a1 * b2 + a2 * kWordHashBase + a3;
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
