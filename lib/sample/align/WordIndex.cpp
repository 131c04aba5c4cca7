// TWordIndex: the words of one sequence in an open hash table, for the neighbour test.
#include <cstring>
#include <string_view>

#include "Alignments.h"
#include "WordHash.h"

namespace vexil {

// Probes linearly from the slot the mixed hash picks, as Build does, until the word or an empty
// slot turns up; the loop ends only because the table keeps an empty slot.
bool TWordIndex::Lookup(std::uint64_t hash, const char* word) const {
  if (FSlots.empty()) return false;
  const std::uint64_t mixed = MixWordHash(hash);
  const std::uint32_t tag = std::uint32_t(mixed >> 32);
  for (std::uint64_t i = mixed & FMask;; i = (i + 1) & FMask) {
    const std::uint32_t pos = FSlots[i];
    if (pos == 0) return false;
    // The tag rejects most other words cheaply; memcmp decides, since different words can share a
    // tag.
    if (FTags[i] == tag && std::memcmp(FOwn.data() + (pos - 1), word, std::size_t(FWordSize)) == 0)
      return true;
  }
}

void TWordIndex::Build(std::string_view Own, std::int32_t WordSize) {
  FOwn.assign(Own);
  FWordSize = WordSize;
  FSlots.clear();
  FTags.clear();
  FMask = 0;
  // Leaves FSlots empty, which Lookup and FirstCommonWindow take as holding no words.
  if (WordSize < 1 || FOwn.size() < std::size_t(WordSize)) return;
  const TRollingWordHash hash(static_cast<std::size_t>(WordSize));

  const std::size_t words = FOwn.size() - std::size_t(WordSize) + 1;
  const std::size_t slots = HashTableSlots(words * 2);
  FSlots.assign(slots, 0);
  FTags.assign(slots, 0);
  // Masking stands in for a modulo, so the slot count must be a power of two.
  FMask = slots - 1;

  const char* s = FOwn.data();
  std::uint64_t h = hash.First(s);
  for (std::size_t p = 0;; ++p) {
    const std::uint64_t mixed = MixWordHash(h);
    const std::uint32_t tag = std::uint32_t(mixed >> 32);
    for (std::uint64_t i = mixed & FMask;; i = (i + 1) & FMask) {
      const std::uint32_t pos = FSlots[i];
      if (pos == 0) {
        // Stored one higher than the offset, so that 0 can mark an empty slot.
        FSlots[i] = std::uint32_t(p + 1);
        FTags[i] = tag;
        break;
      }
      // A repeated word keeps its first position and takes no second slot.
      if (FTags[i] == tag && std::memcmp(s + (pos - 1), s + p, std::size_t(WordSize)) == 0) break;
    }
    // Stops before rolling past the end: 5 letters with words of 3 give 3 words, and after p = 2
    // no letter s[5] follows.
    if (p + 1 >= words) break;
    h = hash.Next(h, s[p], s[p + std::size_t(WordSize)]);
  }
}

bool TWordIndex::Contains(std::string_view Word) const {
  if (FWordSize < 1 || Word.size() != std::size_t(FWordSize)) return false;
  return Lookup(TRollingWordHash(Word.size()).First(Word.data()), Word.data());
}

// Returns the 1-based start of the first window of Other that the index holds, or 0 for none.
std::int32_t TWordIndex::FirstCommonWindow(std::string_view Other) const {
  if (FWordSize < 1 || FSlots.empty() || Other.size() < std::size_t(FWordSize)) return 0;
  const std::size_t windows = Other.size() - std::size_t(FWordSize) + 1;
  const char* s = Other.data();
  const TRollingWordHash hash(static_cast<std::size_t>(FWordSize));
  std::uint64_t h = hash.First(s);
  for (std::size_t p = 0;; ++p) {
    if (Lookup(h, s + p)) return std::int32_t(p + 1);
    if (p + 1 >= windows) return 0;
    h = hash.Next(h, s[p], s[p + std::size_t(FWordSize)]);
  }
}

}  // namespace vexil
