#pragma once
// The text of a consensus that grows by splices: every merge replaces one stretch (the part
// the new read was compared with) by a new one, and everything else stays where it is. The
// text lives in a gap buffer, so a splice moves only the letters between the last splice and
// this one, and an index of its 8- or 16-letter words follows every splice and every move of the
// gap. Lookups, splices and copies of a stretch then cost the size of what they touch, never
// the length of the whole text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

class TGrowingText {
 public:
  // Letters of an indexed word: 8, or 16 for a text that is only ever asked for words of 16
  // letters or more, where the words of a long text repeat far less often, so a lookup walks
  // a far shorter chain. Exact bytes: any letter, upper or lower case, counts as itself.
  static constexpr std::size_t kWord = 8;
  static constexpr std::size_t kLongWord = 16;

  TGrowingText() = default;
  explicit TGrowingText(std::string_view Text, std::size_t Word = kWord) { Assign(Text, Word); }

  // Word: kWord or kLongWord (any other length counts as kWord).
  void Assign(std::string_view Text, std::size_t Word = kWord);
  std::size_t WordLength() const { return FWord; }
  std::size_t Size() const { return FBuf.size() - (FGapEnd - FGapStart); }
  bool Empty() const { return Size() == 0; }
  // Letter i (0-based, below Size).
  char At(std::size_t i) const { return FBuf[i < FGapStart ? i : i + (FGapEnd - FGapStart)]; }
  // The text in order: the part before the gap, then the part after it.
  std::string_view Front() const { return std::string_view(FBuf.data(), FGapStart); }
  std::string_view Back() const {
    return std::string_view(FBuf.data() + FGapEnd, FBuf.size() - FGapEnd);
  }
  // Letters From .. From + Count - 1, clipped to the text, appended to Out.
  void AppendTo(std::size_t From, std::size_t Count, std::string& Out) const;
  std::string Part(std::size_t From, std::size_t Count) const {
    std::string s;
    AppendTo(From, Count, s);
    return s;
  }
  std::string Text() const { return Part(0, Size()); }

  // Letters From .. To - 1 are replaced by With (From <= To <= Size). Both this and Reserve
  // either succeed or leave the text and its index as they were.
  void Replace(std::size_t From, std::size_t To, std::string_view With);
  // Room for a text of Letters letters, so that a Replace up to that size allocates nothing.
  void Reserve(std::size_t Letters);

  // The byte occurs in the text, answered without a pass over it.
  bool Holds(unsigned char Letter) const { return FCounts[Letter] != 0; }

  // Calls Found(start) for the 0-based start of every exact occurrence of Word (at least
  // WordLength letters; a shorter one is never found), in no particular order, until Found
  // returns false; false then, else true.
  template <typename F>
  bool ForEachOccurrence(std::string_view Word, F&& Found) const {
    if (Word.size() < FWord || FHeads.empty()) return true;
    const std::uint64_t key = KeyOf(Word.data());
    // A key of 8 letters is the letters themselves; one of 16 a hash, which other words share.
    const std::size_t known = FWord == kWord ? kWord : 0;
    for (std::int32_t at = FHeads[BucketOf(key)]; at >= 0; at = FNext[std::size_t(at)]) {
      if (FKeys[std::size_t(at)] != key) continue;
      const std::size_t q = Logical(std::size_t(at));
      if (q + Word.size() > Size() || !Matches(q + known, Word.substr(known))) continue;
      if (!Found(q)) return false;
    }
    return true;
  }
  // Word (at least WordLength letters) occurs in the text.
  bool Contains(std::string_view Word) const {
    return !ForEachOccurrence(Word, [](std::size_t) { return false; });
  }
  // The first start p, in order, at which the Length letters of Seq from p occur in the text
  // (Contains); Seq.size() when none does. The lookups of the next starts are begun ahead, so
  // that their memory arrives while the present one is compared.
  std::size_t FirstOccurringStart(std::string_view Seq, std::size_t Length) const;

 private:
  std::uint64_t KeyOf(const char* p) const;
  std::size_t BucketOf(std::uint64_t key) const;
  std::size_t Logical(std::size_t phys) const {
    return phys < FGapStart ? phys : phys - (FGapEnd - FGapStart);
  }
  std::size_t Physical(std::size_t i) const {
    return i < FGapStart ? i : i + (FGapEnd - FGapStart);
  }
  bool Matches(std::size_t From, std::string_view Word) const;
  std::uint64_t KeyAt(std::size_t i) const;  // of the word at logical start i
  // The words that start at logical From .. To - 1 (as far as they are whole) into or out of
  // the index.
  void Link(std::size_t From, std::size_t To);
  void Unlink(std::size_t From, std::size_t To);
  void LinkPhys(std::size_t phys, std::uint64_t key);
  void UnlinkPhys(std::size_t phys);
  // The entry at physical From moves to To (free), keeping its place in its bucket's chain: its
  // neighbours, or the bucket's head, point at To. Only the order of the occurrences a lookup
  // finds depends on the places in a chain, and no caller asks for an order.
  void MovePhys(std::size_t From, std::size_t To);
  void MoveGap(std::size_t To);

  static constexpr std::int32_t kNotIndexed = -2;
  std::size_t FWord = kWord;
  std::string FBuf;
  std::size_t FGapStart = 0, FGapEnd = 0;
  // By physical position of a word's first letter: its key, the next and the previous
  // position in its bucket's chain (-1 none; FPrev kNotIndexed: no word starts there).
  std::vector<std::uint64_t> FKeys;
  std::vector<std::int32_t> FNext, FPrev;
  std::vector<std::int32_t> FHeads;  // per bucket: first position, -1 none
  std::uint64_t FMask = 0;
  std::array<std::size_t, 256> FCounts{};  // of every byte in the text
};

}  // namespace vexil
