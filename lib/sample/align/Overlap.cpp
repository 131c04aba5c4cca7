// The consensus character of an aligned column and the overlap test of two reads.
#include <algorithm>
#include <string>
#include <string_view>

#include "Alignments.h"

namespace vexil {

// Tests two reads for overlap by extending their local alignment, without gaps, to the nearer read
// end on each side and counting disagreeing columns. SequencesOverlapEx builds the two gapped
// strings and ConsensusChar judges each column. SequencesOverlap drops the identity.
char ConsensusChar(char A, char B) {
  static constexpr std::string_view kValid = "-ACEGNTXacgnt";
  if (kValid.find(A) == std::string_view::npos || kValid.find(B) == std::string_view::npos)
    return '!';
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
  // Keeps A's case: a against A gives a.
  if (upper(A) == upper(B)) return A;
  // N and E count as bases here, so N against A gives E.
  const bool baseA = A != '-' && A != 'X';
  const bool baseB = B != '-' && B != 'X';
  if (baseA && baseB) return 'E';
  return 'X';
}

bool SequencesOverlapEx(const std::string& SeqA, const std::string& SeqB, const REngScor& Scores,
                        float& Identity, const REngAsm& Params) {
  Identity = 0;
  // LocalAlignment overwrites its strings with the aligned parts; the flanks below still need the
  // full reads.
  std::string alA = SeqA, alB = SeqB;
  std::int32_t startA = 0, endA = 0, startB = 0, endB = 0;
  LocalAlignment(alA, alB, startA, Scores, endB, endA, startB);

  std::string leftA, leftB, rightA, rightB;
  if (startA > 1 && startB > 1) {
    // Starts are 1-based: startA 4 and startB 3 give k = 2, pairing A's letters 2-3 with B's 1-2.
    const std::int32_t k = std::min(startA, startB) - 1;
    leftA = SeqA.substr(std::size_t(startA - 1 - k), std::size_t(k));
    leftB = SeqB.substr(std::size_t(startB - 1 - k), std::size_t(k));
  }
  const std::int32_t rA = std::int32_t(SeqA.size()) - endA;
  const std::int32_t rB = std::int32_t(SeqB.size()) - endB;
  if (rA > 0 && rB > 0) {
    const std::int32_t k = std::min(rA, rB);
    rightA = SeqA.substr(std::size_t(endA), std::size_t(k));
    rightB = SeqB.substr(std::size_t(endB), std::size_t(k));
  }
  const std::string ga = leftA + alA + rightA;
  const std::string gb = leftB + alB + rightB;
  const std::int64_t len = std::int64_t(ga.size());
  if (len == 0 || gb.size() != ga.size()) return false;  // an empty read overlaps nothing

  std::int64_t mismatches = 0;
  for (std::size_t i = 0; i < ga.size(); ++i) {
    const char c = ConsensusChar(ga[i], gb[i]);
    // E against E and X against X count too, as ConsensusChar returns the shared letter.
    if (c == 'E' || c == 'X') ++mismatches;
  }
  Identity = static_cast<float>(static_cast<long double>((len - mismatches) * 100) /
                                static_cast<long double>(len));
  // Both limits are inclusive, and len counts gap columns and flanks.
  return double(Identity) >= double(Params.IdentProc) && len >= Params.MinOverlap;
}

bool SequencesOverlap(const std::string& SeqA, const std::string& SeqB, const REngScor& Scores,
                      const REngAsm& Params) {
  float identity = 0;
  return SequencesOverlapEx(SeqA, SeqB, Scores, identity, Params);
}

}  // namespace vexil
