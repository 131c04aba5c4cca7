#include "GrowingText.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "WordHash.h"

namespace vexil {

std::uint64_t TGrowingText::KeyOf(const char* p) const {
  static_assert(kWord == sizeof(std::uint64_t) && kLongWord == 2 * kWord,
                "a word is one or two keys");
  if (FWord == kWord) return PackedWord(p);
  return MixWordHash(PackedWord(p)) ^ PackedWord(p + kWord);
}

std::size_t TGrowingText::BucketOf(std::uint64_t key) const {
  return static_cast<std::size_t>(MixWordHash(key) & FMask);
}

std::uint64_t TGrowingText::KeyAt(std::size_t i) const {
  if (i + FWord <= FGapStart || i >= FGapStart) return KeyOf(FBuf.data() + Physical(i));
  char word[kLongWord];
  for (std::size_t k = 0; k < FWord; ++k) word[k] = At(i + k);
  return KeyOf(word);
}

bool TGrowingText::Matches(std::size_t From, std::string_view Word) const {
  const std::size_t end = From + Word.size();
  if (end <= FGapStart || From >= FGapStart)
    return std::memcmp(FBuf.data() + Physical(From), Word.data(), Word.size()) == 0;
  for (std::size_t k = 0; k < Word.size(); ++k)
    if (At(From + k) != Word[k]) return false;
  return true;
}

void TGrowingText::LinkPhys(std::size_t phys, std::uint64_t key) {
  const std::size_t b = BucketOf(key);
  const std::int32_t head = FHeads[b];
  FKeys[phys] = key;
  FNext[phys] = head;
  FPrev[phys] = -1;
  if (head >= 0) FPrev[std::size_t(head)] = static_cast<std::int32_t>(phys);
  FHeads[b] = static_cast<std::int32_t>(phys);
}

void TGrowingText::UnlinkPhys(std::size_t phys) {
  const std::int32_t prev = FPrev[phys], next = FNext[phys];
  if (prev == kNotIndexed) return;
  if (prev >= 0)
    FNext[std::size_t(prev)] = next;
  else
    FHeads[BucketOf(FKeys[phys])] = next;
  if (next >= 0) FPrev[std::size_t(next)] = prev;
  FPrev[phys] = kNotIndexed;
  FNext[phys] = -1;
}

std::size_t TGrowingText::FirstOccurringStart(std::string_view Seq, std::size_t Length) const {
  if (Length < FWord || Seq.size() < Length || FHeads.empty()) return Seq.size();
  const std::size_t starts = Seq.size() - Length + 1;
  // The bucket of a start kAhead on is fetched, and the first entry of its chain half as far.
  constexpr std::size_t kAhead = 8;
  std::size_t buckets[kAhead];
  auto begin = [&](std::size_t p) {
    buckets[p % kAhead] = BucketOf(KeyOf(Seq.data() + p));
    __builtin_prefetch(&FHeads[buckets[p % kAhead]]);
  };
  for (std::size_t p = 0; p < std::min(starts, kAhead); ++p) begin(p);
  for (std::size_t p = 0; p < starts; ++p) {
    if (p + kAhead / 2 < starts) {
      const std::int32_t at = FHeads[buckets[(p + kAhead / 2) % kAhead]];
      if (at >= 0) __builtin_prefetch(&FKeys[std::size_t(at)]);
    }
    if (Contains(Seq.substr(p, Length))) return p;
    if (p + kAhead < starts) begin(p + kAhead);
  }
  return Seq.size();
}

void TGrowingText::MovePhys(std::size_t From, std::size_t To) {
  const std::int32_t prev = FPrev[From], next = FNext[From];
  const auto to = static_cast<std::int32_t>(To);
  FKeys[To] = FKeys[From];
  FPrev[To] = prev;
  FNext[To] = next;
  if (prev >= 0)
    FNext[std::size_t(prev)] = to;
  else
    FHeads[BucketOf(FKeys[From])] = to;
  if (next >= 0) FPrev[std::size_t(next)] = to;
  FPrev[From] = kNotIndexed;
  FNext[From] = -1;
}

void TGrowingText::Link(std::size_t From, std::size_t To) {
  const std::size_t n = Size();
  if (n < FWord) return;
  To = std::min(To, n - FWord + 1);
  for (std::size_t q = From; q < To; ++q) LinkPhys(Physical(q), KeyAt(q));
}

void TGrowingText::Unlink(std::size_t From, std::size_t To) {
  To = std::min(To, Size());
  for (std::size_t q = From; q < To; ++q) UnlinkPhys(Physical(q));
}

void TGrowingText::MoveGap(std::size_t To) {
  const std::size_t gap = FGapEnd - FGapStart;
  if (To < FGapStart) {
    // Letters To .. FGapStart - 1 go behind the gap. From the last one down, so that every
    // entry lands on a position whose own entry has already moved (or on the gap).
    for (std::size_t q = FGapStart; q-- > To;)
      if (FPrev[q] != kNotIndexed) MovePhys(q, q + gap);
    std::memmove(FBuf.data() + To + gap, FBuf.data() + To, FGapStart - To);
    FGapEnd = To + gap;
    FGapStart = To;
  } else if (To > FGapStart) {
    const std::size_t count = To - FGapStart;
    for (std::size_t k = 0; k < count; ++k)
      if (FPrev[FGapEnd + k] != kNotIndexed) MovePhys(FGapEnd + k, FGapStart + k);
    std::memmove(FBuf.data() + FGapStart, FBuf.data() + FGapEnd, count);
    FGapStart += count;
    FGapEnd += count;
  }
}

void TGrowingText::Reserve(std::size_t Letters) {
  if (Letters <= FBuf.size()) return;
  std::size_t capacity = std::max<std::size_t>(64, FBuf.size() * 2);
  while (capacity < Letters) capacity *= 2;
  // Everything that can fail is built aside and only then swapped in: a text whose buffer
  // had grown without its index arrays would be written past their end by the next link.
  const std::size_t n = Size();
  std::string buf(capacity, '\0');
  std::memcpy(buf.data(), FBuf.data(), FGapStart);
  std::memcpy(buf.data() + FGapStart, FBuf.data() + FGapEnd, FBuf.size() - FGapEnd);
  const std::size_t buckets = HashTableSlots(capacity);
  std::vector<std::int32_t> heads(buckets, -1);
  std::vector<std::uint64_t> keys(capacity, 0);
  std::vector<std::int32_t> next(capacity, -1);
  std::vector<std::int32_t> prev(capacity, kNotIndexed);
  FBuf.swap(buf);
  FHeads.swap(heads);
  FKeys.swap(keys);
  FNext.swap(next);
  FPrev.swap(prev);
  FMask = buckets - 1;
  FGapStart = n;
  FGapEnd = capacity;
  Link(0, n);
}

void TGrowingText::Assign(std::string_view Text, std::size_t Word) {
  // Built aside and moved in, so that a failure leaves the text as it was (Text may lie in it).
  TGrowingText t;
  t.FWord = Word == kLongWord ? kLongWord : kWord;
  for (const char c : Text) ++t.FCounts[static_cast<unsigned char>(c)];
  // Room to grow by half before the first reallocation.
  t.Reserve(Text.size() + Text.size() / 2 + 64);
  std::memcpy(t.FBuf.data(), Text.data(), Text.size());
  t.FGapStart = Text.size();
  t.Link(0, Text.size());
  *this = std::move(t);
}

void TGrowingText::Replace(std::size_t From, std::size_t To, std::string_view With) {
  const std::size_t n = Size();
  To = std::min(To, n);
  From = std::min(From, To);
  const std::size_t touched = From >= FWord - 1 ? From - (FWord - 1) : 0;
  // With may point into this text, which the reserve below may move: then it is copied
  // first. Once the room is there nothing below allocates, so a replace that fails leaves
  // the text as it was.
  std::string copy;
  const bool inside = !With.empty() && !FBuf.empty() &&
                      std::less_equal<const char*>()(FBuf.data(), With.data()) &&
                      std::less<const char*>()(With.data(), FBuf.data() + FBuf.size());
  if (inside) copy.assign(With);
  const std::string_view with = inside ? std::string_view(copy) : With;
  Reserve(n - (To - From) + with.size());
  for (std::size_t q = From; q < To; ++q) --FCounts[static_cast<unsigned char>(At(q))];
  for (const char c : with) ++FCounts[static_cast<unsigned char>(c)];
  // The words that hold a replaced letter leave the index before anything moves.
  Unlink(touched, To);
  MoveGap(From);
  FGapEnd += To - From;
  std::memcpy(FBuf.data() + FGapStart, with.data(), with.size());
  FGapStart += with.size();
  Link(touched, From + with.size());
}

void TGrowingText::AppendTo(std::size_t From, std::size_t Count, std::string& Out) const {
  const std::size_t n = Size();
  if (From >= n) return;
  const std::size_t end = From + std::min(Count, n - From);
  if (From < FGapStart) Out.append(FBuf.data() + From, std::min(end, FGapStart) - From);
  if (end > FGapStart) {
    const std::size_t from = std::max(From, FGapStart);
    Out.append(FBuf.data() + Physical(from), end - from);
  }
}

}  // namespace vexil
