#include "AlignmentsAsm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Alignments.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

// The placement written out exactly as the routine is defined: two full matrices, scores and
// traceback characters, the first best row of the last column, the walk back.
std::int32_t PlainSubStringAlignment(const std::string& Precontig, std::string& Sample) {
  std::string p = "-", s = "-";
  for (char ch : Precontig)
    if (ch != ' ') p.push_back(ch);
  for (char ch : Sample)
    if (ch != ' ') s.push_back(ch);
  const int c = static_cast<int>(p.size()), d = static_cast<int>(s.size());
  std::vector<std::vector<int>> score(c + 1, std::vector<int>(d + 1, 0));
  std::vector<std::vector<char>> tb(c + 1, std::vector<char>(d + 1, 0));
  for (int k = 1; k <= d; ++k) tb[1][k] = '|';
  for (int j = 2; j <= c; ++j)
    for (int k = 2; k <= d; ++k) {
      const int diag = score[j - 1][k - 1] + (p[j - 1] == s[k - 1] ? 1 : -1);
      const int left = score[j][k - 1] - 2;
      const int up = score[j - 1][k] - 2;
      const int value = std::max({diag, left, up});
      score[j][k] = value;
      tb[j][k] = value == diag ? '\\' : value == left ? '|' : '-';
    }
  int best = -10000, row = c;
  for (int j = 1; j <= c; ++j)
    if (score[j][d] > best) {
      best = score[j][d];
      row = j;
    }
  std::string out;
  int j = row, k = d;
  while (k > 1) {
    if (tb[j][k] == '-') {
      out.push_back('^');
      --j;
    } else if (tb[j][k] == '\\') {
      out.push_back(s[k - 1]);
      --j;
      --k;
    } else {
      out.push_back(s[k - 1]);
      --k;
    }
  }
  std::reverse(out.begin(), out.end());
  Sample = out;
  return j - 1;
}

struct PlaceCase {
  const char* precontig;
  const char* sample;
  std::int32_t offset;
  const char* gapped;
};

TEST(SubStringAlignment, PlacesTheSampleAsDefined) {
  const PlaceCase cases[] = {
      {"TTACGTT", "ACG", 2, "ACG"},
      {"TTTACGGTACCC", "ACGTACC", 3, "AC^GTACC"},
      {"ACGGT", "ACGT", 0, "ACGT"},  // the first of two equal end rows wins
      {"TT ACG TT", "A C G", 2, "ACG"},  // blanks of both are ignored
      {"ACGTTT", "GGACGT", 0, "GGACGT"},  // letters before the precontig's start: offset 0
      {"", "ACG", 0, "ACG"},
      {"ACGT", "", 0, ""},
  };
  for (const auto& c : cases) {
    std::string s = c.sample;
    EXPECT_EQ(SubStringAlignment(c.precontig, s), c.offset) << c.precontig << " / " << c.sample;
    EXPECT_EQ(s, c.gapped) << c.precontig << " / " << c.sample;
  }
}

TEST(SubStringAlignment, NoMemoryTellsTheUserAndFails) {
  testing::RecordingNotifier notes;
  const std::uint64_t old = AlignmentMemoryLimit();
  SetAlignmentMemoryLimit(10);
  std::string s = "AC G";
  EXPECT_EQ(SubStringAlignment("TTACGTT", s), -1);
  SetAlignmentMemoryLimit(old);
  EXPECT_EQ(s, "-ACG");
  ASSERT_EQ(notes.Messages.size(), 1u);
  EXPECT_EQ(notes.Messages[0].kind, TMsgKind::mkError);
  // 3 * (8 + 1) * (4 + 1) = 135 bytes: 0 KBytes.
  EXPECT_EQ(notes.Messages[0].text,
            "[2] There is not sufficient memory to complete this task. Memory required: 0 KBytes");
  ASSERT_EQ(notes.Confirmations.size(), 1u);
  EXPECT_EQ(notes.Confirmations[0].text, "Do you want to find out more about this error?");
}

// Random precontig and a read drawn from it (or not), with substitutions, insertions,
// deletions, N and blanks, of every length relation.
TEST(SubStringAlignment, FastFormEqualsThePlainFormOnRandomPairs) {
  std::mt19937_64 rng(20261216);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  for (int t = 0; t < 4000; ++t) {
    std::string p;
    const int plen = pick(120);
    const char* alpha = (t % 5 == 0) ? "ACGTN" : "ACGT";
    const int an = (t % 5 == 0) ? 5 : 4;
    for (int i = 0; i < plen; ++i) p.push_back(alpha[pick(an)]);
    std::string s;
    if (t % 3 == 0 || p.empty()) {
      const int slen = pick(60);
      for (int i = 0; i < slen; ++i) s.push_back(alpha[pick(an)]);
    } else {
      const int a = pick(static_cast<int>(p.size()));
      const int len = 1 + pick(static_cast<int>(p.size()) - a + 10);
      for (int i = a - pick(5); i < a + len; ++i) {
        const char ch = (i >= 0 && i < static_cast<int>(p.size())) ? p[i] : alpha[pick(an)];
        const int r = pick(100);
        if (r < 5) continue;                       // deletion
        if (r < 10) s.push_back(alpha[pick(an)]);  // insertion
        s.push_back(r < 16 ? alpha[pick(an)] : ch);
      }
    }
    if (t % 7 == 0 && !s.empty()) s.insert(s.begin() + pick(static_cast<int>(s.size())), ' ');
    if (t % 11 == 0 && !p.empty()) p.insert(p.begin() + pick(static_cast<int>(p.size())), ' ');
    std::string fast = s, plain = s;
    const std::int32_t a = SubStringAlignment(p, fast);
    const std::int32_t b = PlainSubStringAlignment(p, plain);
    ASSERT_EQ(a, b) << "case " << t << ": " << p << " / " << s;
    ASSERT_EQ(fast, plain) << "case " << t << ": " << p << " / " << s;
  }
}

// Reads placed in a long consensus, as the assembly places them: from inside, hanging over
// either end, with long gaps, or from elsewhere; the walk back then crosses several blocks of
// rows or ends in the first row.
TEST(SubStringAlignment, LongConsensusEqualsThePlainForm) {
  std::mt19937_64 rng(77);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  auto random = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back("ACGT"[pick(4)]);
    return s;
  };
  for (int t = 0; t < 12; ++t) {
    const std::string p = random(2000 + pick(5000));
    const int len = 100 + pick(900);
    std::string s;
    switch (t % 4) {
      case 0: s = p.substr(pick(static_cast<int>(p.size()) - len), len); break;
      case 1: s = random(len / 3) + p.substr(0, len); break;
      case 2: s = p.substr(p.size() - len) + random(len / 3); break;
      default: s = random(len); break;
    }
    if (t % 4 != 3)
      for (int e = 0; e < len / 20; ++e) {
        const int at = pick(static_cast<int>(s.size()));
        if (e % 3 == 0) s.erase(at, 1 + pick(12));
        else if (e % 3 == 1) s.insert(at, random(1 + pick(12)));
        else s[at] = "ACGTN"[pick(5)];
      }
    std::string fast = s, plain = s;
    const std::int32_t a = SubStringAlignment(p, fast);
    const std::int32_t b = PlainSubStringAlignment(p, plain);
    ASSERT_EQ(a, b) << "case " << t;
    ASSERT_EQ(fast, plain) << "case " << t;
  }
}

}  // namespace
}  // namespace vexil
