#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <set>
#include <string>

#include "AllocationSeam.h"
#include "GrowingText.h"
#include "WordHash.h"

namespace vexil {
namespace {

// Every start of Word in Text, by a plain search.
std::set<std::size_t> PlainOccurrences(const std::string& Text, const std::string& Word) {
  std::set<std::size_t> out;
  for (std::size_t at = Text.find(Word); at != std::string::npos; at = Text.find(Word, at + 1))
    out.insert(at);
  return out;
}

std::set<std::size_t> IndexedOccurrences(const TGrowingText& T, const std::string& Word) {
  std::set<std::size_t> out;
  T.ForEachOccurrence(Word, [&](std::size_t q) {
    EXPECT_TRUE(out.insert(q).second) << "start " << q << " reported twice";
    return true;
  });
  return out;
}

std::string RandomText(std::mt19937& rng, std::size_t n, const char* letters) {
  const std::size_t k = std::char_traits<char>::length(letters);
  std::string s(n, 'A');
  for (char& c : s) c = letters[rng() % k];
  return s;
}

// The hash of a word in four chains is the letter-by-letter one (Horner's rule modulo 2^64),
// and rolling it along a text gives the hash of each window, for every length up to 40 and
// bytes of every value.
TEST(TRollingWordHash, FirstIsTheLetterByLetterHashAndRollsOn) {
  std::mt19937 rng(12);
  std::string text(300, ' ');
  for (char& c : text) c = static_cast<char>(rng() % 256);
  for (std::size_t length = 1; length <= 40; ++length) {
    const TRollingWordHash hash(length);
    std::uint64_t rolled = hash.First(text.data());
    for (std::size_t at = 0; at + length <= text.size(); ++at) {
      std::uint64_t plain = 0;
      for (std::size_t i = 0; i < length; ++i)
        plain = plain * kWordHashBase + static_cast<unsigned char>(text[at + i]);
      ASSERT_EQ(hash.First(text.data() + at), plain) << length << " at " << at;
      ASSERT_EQ(rolled, plain) << length << " rolled to " << at;
      if (at + length < text.size()) rolled = hash.Next(rolled, text[at], text[at + length]);
    }
  }
}

// Splices at random places (near the last one most of the time, as a growing consensus has
// them, now and then far away), with texts over a small alphabet so that words repeat; after
// each, the text and the occurrences of words of several lengths are those of a plain string,
// and so is the first start of a sequence whose window occurs in the text (the lookups begun
// ahead), for both word lengths of the index.
TEST(TGrowingText, FollowsEverySpliceLikeAPlainString) {
  for (const std::size_t wordLength : {TGrowingText::kWord, TGrowingText::kLongWord}) {
    for (const char* letters : {"AC", "ACGT", "ACGTNEX"}) {
      std::mt19937 rng(7);
      std::string plain = RandomText(rng, 300, letters);
      TGrowingText text(plain, wordLength);
      ASSERT_EQ(text.WordLength(), wordLength);
      std::size_t last = 150;
      for (int step = 0; step < 400; ++step) {
        std::size_t from =
            rng() % 4 == 0
                ? rng() % (plain.size() + 1)
                : std::min(plain.size(), last + rng() % 40 - std::min<std::size_t>(last, 20));
        from = std::min(from, plain.size());
        const std::size_t to = std::min(plain.size(), from + rng() % 30);
        std::string with = RandomText(rng, rng() % (step % 50 == 0 ? 900 : 40), letters);
        if (step % 37 == 0) with += 'z';  // a rare letter, spliced in and out again
        plain.replace(from, to - from, with);
        text.Replace(from, to, with);
        last = from + with.size();
        ASSERT_EQ(text.Size(), plain.size());
        ASSERT_EQ(text.Text(), plain) << letters << " step " << step;
        for (const char c : std::string("ACGTNEXz#"))
          ASSERT_EQ(text.Holds(static_cast<unsigned char>(c)), plain.find(c) != std::string::npos)
              << c << " step " << step;
        for (int probe = 0; probe < 6 && plain.size() >= wordLength + 4; ++probe) {
          const std::size_t len = wordLength + rng() % 5;
          const std::string word = rng() % 2 ? plain.substr(rng() % (plain.size() - len + 1), len)
                                             : RandomText(rng, len, letters);
          ASSERT_EQ(IndexedOccurrences(text, word), PlainOccurrences(plain, word))
              << letters << " step " << step << " " << word;
        }
        if (plain.size() >= 60) {
          const std::size_t len = wordLength + rng() % 5;
          std::string seq = RandomText(rng, rng() % 60, letters);
          if (rng() % 3 != 0) seq += plain.substr(rng() % (plain.size() - 40), 40);
          seq += RandomText(rng, rng() % 30, letters);
          std::size_t first = seq.size();
          for (std::size_t p = 0; first == seq.size() && p + len <= seq.size(); ++p)
            if (plain.find(seq.substr(p, len)) != std::string::npos) first = p;
          ASSERT_EQ(text.FirstOccurringStart(seq, len), first) << letters << " step " << step;
        }
      }
      // Every word of the final text is found at every place it stands.
      for (std::size_t q = 0; q + wordLength <= plain.size(); q += 7) {
        const std::string word = plain.substr(q, wordLength);
        ASSERT_EQ(IndexedOccurrences(text, word), PlainOccurrences(plain, word));
      }
    }
  }
}

// The index of 16-letter words keys them by a hash, which two words can share: a word whose
// key another word of the text has is still not found there, and a word shorter than the
// index's words never is.
TEST(TGrowingText, LongWordsSharingAKeyAreToldApart) {
  const std::string first = "ACGTACGTCCCCGGGG";
  std::uint64_t a, b;
  std::memcpy(&a, first.data(), 8);
  std::memcpy(&b, first.data() + 8, 8);
  const std::string head =
      "TTTTAAAACCCCGGGG";  // another first half, and the second that gives the same key
  std::uint64_t c, d;
  std::memcpy(&c, head.data(), 8);
  d = b ^ MixWordHash(a) ^ MixWordHash(c);
  std::string twin = head.substr(0, 8);
  twin.append(reinterpret_cast<const char*>(&d), 8);
  ASSERT_NE(twin, first);
  TGrowingText text("GATTACA" + twin + "GATTACA", TGrowingText::kLongWord);
  EXPECT_TRUE(text.Contains(twin));
  EXPECT_FALSE(text.Contains(first));
  EXPECT_FALSE(text.Contains(twin.substr(0, 15)));
  text.Replace(7, 7, first);
  EXPECT_EQ(IndexedOccurrences(text, first), (std::set<std::size_t>{7}));
  EXPECT_EQ(IndexedOccurrences(text, twin), (std::set<std::size_t>{23}));
}

TEST(TGrowingText, PartsShortWordsAndEdges) {
  TGrowingText text("ACGTACGTAC");
  text.Replace(4, 4, "TTTT");  // ACGT TTTT ACGTAC, the gap now inside
  EXPECT_EQ(text.Text(), "ACGTTTTTACGTAC");
  EXPECT_EQ(text.Part(2, 6), "GTTTTT");
  EXPECT_EQ(text.Part(12, 10), "AC");
  EXPECT_EQ(text.Part(20, 3), "");
  EXPECT_EQ(std::string(text.Front()) + std::string(text.Back()), text.Text());
  EXPECT_TRUE(text.Contains("TTTTTACG"));  // across the gap
  EXPECT_FALSE(text.Contains("TTTTTACC"));
  EXPECT_FALSE(text.Contains("ACGT"));  // shorter than a word: never
  text.Replace(0, text.Size(), "");
  EXPECT_TRUE(text.Empty());
  EXPECT_FALSE(text.Contains("ACGTACGT"));
  text.Replace(0, 0, "GGGGGGGGG");
  EXPECT_EQ(IndexedOccurrences(text, "GGGGGGGG"), (std::set<std::size_t>{0, 1}));
}

// Every allocation of a splice that makes the text grow (and of a fresh Assign) fails in turn:
// the text and its index are as they were before the call, and the next splice works. A
// buffer installed before its index arrays had grown would be written past their end here.
TEST(TGrowingText, AFailedAllocationLeavesTextAndIndexAsTheyWere) {
  std::mt19937 rng(11);
  const std::string start = RandomText(rng, 500, "ACGT");
  const std::string with = RandomText(rng, 3000, "ACGT");
  for (const std::size_t wordLength : {TGrowingText::kWord, TGrowingText::kLongWord}) {
    int failures = 0;
    for (std::int64_t k = 1;; ++k) {
      TGrowingText text(start, wordLength);
      text.Replace(100, 120, "ACGTACGTAC");
      const std::string before = text.Text();
      bool failed = false;
      {
        const testing::TFailingAllocation seam(k);
        try {
          if (k % 2 == 0)
            text.Replace(200, 210, with);
          else
            text.Assign(with, wordLength);
        } catch (const std::bad_alloc&) {
        }
        failed = seam.Failed();
      }
      if (!failed) break;
      ++failures;
      ASSERT_EQ(text.Text(), before) << "allocation " << k;
      for (std::size_t q = 0; q + wordLength <= before.size(); q += 13) {
        const std::string word = before.substr(q, wordLength + 2);
        ASSERT_EQ(IndexedOccurrences(text, word), PlainOccurrences(before, word))
            << "allocation " << k;
      }
      std::string plain = before;
      plain.replace(50, 5, with);
      text.Replace(50, 55, with);
      ASSERT_EQ(text.Text(), plain) << "allocation " << k;
      const std::string word = with.substr(700, wordLength);
      ASSERT_EQ(IndexedOccurrences(text, word), PlainOccurrences(plain, word))
          << "allocation " << k;
    }
    EXPECT_GE(failures, 4);
  }
}

}  // namespace
}  // namespace vexil
