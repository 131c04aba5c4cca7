#include "VexilDNAAsm.h"

#include <algorithm>

#include <filesystem>

#include "SmplVex.h"
#include "VexilErrors.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"

namespace vexil {

void DefaultEngAsm(REngAsm& value) {
  value.WordSize = 20;
  value.IdentProc = 80;
  value.MinOverlap = 25;
}

void TNeighborProbe::Prepare(TVexObj& Sample, std::int32_t WordSize) {
  PrepareUnindexed(Sample);
  Words.Build(Good, WordSize);
}

void TNeighborProbe::PrepareUnindexed(TVexObj& Sample) {
  Good = UpperCaseAscii(Sample.GoodBases());
  GoodRC = ReverseComplement(Good);
}

std::int32_t UnindexedProbe(const std::vector<std::size_t>& Lengths) {
  if (Lengths.size() < 2) return -1;
  const auto longest = std::max_element(Lengths.begin(), Lengths.end());
  std::size_t behind = 0;
  for (auto it = longest + 1; it != Lengths.end(); ++it) behind += *it;
  return *longest > behind ? static_cast<std::int32_t>(longest - Lengths.begin()) : -1;
}

bool ProbesAreNeighbors(const TNeighborProbe& A, const TNeighborProbe& B, const REngScor& Scores,
                        const REngAsm& Params, bool MayShareForward, bool MayShareReverse) {
  // One pass per orientation of B: the first common word decides whether the costly overlap
  // test runs; its answer ends the pass either way.
  const bool indexA = A.Words.WordSize() == Params.WordSize;
  if (!indexA && (B.Words.WordSize() != Params.WordSize || B.WordsRC.WordSize() != Params.WordSize)) return false;
  const std::string* others[2] = {&B.Good, &B.GoodRC};
  const TWordIndex* indexesB[2] = {&B.Words, &B.WordsRC};
  const bool may[2] = {MayShareForward, MayShareReverse};
  for (int o = 0; o < 2; ++o) {
    if (!may[o]) continue;
    const bool shares = indexA ? A.Words.FirstCommonWindow(*others[o]) != 0 : indexesB[o]->FirstCommonWindow(A.Good) != 0;
    if (!shares) continue;
    if (SequencesOverlap(A.Good, *others[o], Scores, Params)) return true;
  }
  return false;
}

namespace {

// Fn(hash) for every WordSize-letter window of Text, in order.
template <typename Fn>
void ForEachWordHash(const std::string& Text, std::int32_t WordSize, Fn&& fn) {
  if (WordSize < 1 || Text.size() < static_cast<std::size_t>(WordSize)) return;
  constexpr std::uint64_t kBase = 0x100000001B3ULL;
  std::uint64_t top = 1;
  for (std::int32_t i = 1; i < WordSize; ++i) top *= kBase;
  std::uint64_t h = 0;
  for (std::int32_t i = 0; i < WordSize; ++i) h = h * kBase + static_cast<unsigned char>(Text[static_cast<std::size_t>(i)]);
  const std::size_t windows = Text.size() - static_cast<std::size_t>(WordSize) + 1;
  for (std::size_t p = 0;; ++p) {
    fn(h);
    if (p + 1 >= windows) break;
    h = (h - top * static_cast<unsigned char>(Text[p])) * kBase +
        static_cast<unsigned char>(Text[p + static_cast<std::size_t>(WordSize)]);
  }
}

std::size_t WindowCount(const std::string& Text, std::int32_t WordSize) {
  return WordSize < 1 || Text.size() < static_cast<std::size_t>(WordSize) ? 0 : Text.size() - static_cast<std::size_t>(WordSize) + 1;
}

}  // namespace

void TSharedWords::Build(const std::vector<TNeighborProbe>& Probes, std::int32_t WordSize) {
  FProbes = &Probes;
  FWordSize = WordSize;
  FWords.clear();
  std::size_t words = 0;
  for (std::size_t i = 1; i < Probes.size(); ++i) words += WindowCount(Probes[i].Good, WordSize);
  FWords.reserve(words);
  for (std::size_t i = 1; i < Probes.size(); ++i)
    ForEachWordHash(Probes[i].Good, WordSize, [&](std::uint64_t h) { FWords.push_back({h, static_cast<std::int32_t>(i)}); });
  auto less = [](const RWord& a, const RWord& b) { return a.Hash != b.Hash ? a.Hash < b.Hash : a.Probe < b.Probe; };
  std::sort(FWords.begin(), FWords.end(), less);
  FWords.erase(std::unique(FWords.begin(), FWords.end(),
                           [](const RWord& a, const RWord& b) { return a.Hash == b.Hash && a.Probe == b.Probe; }),
               FWords.end());
  // Where each hash's run of probes starts, by the hash.
  std::size_t slots = 16;
  while (slots < FWords.size() * 2) slots *= 2;
  FSlots.assign(slots, 0);
  FMask = slots - 1;
  for (std::size_t at = 0; at < FWords.size(); ++at) {
    if (at > 0 && FWords[at].Hash == FWords[at - 1].Hash) continue;
    std::uint64_t slot = Spread(FWords[at].Hash) & FMask;
    while (FSlots[slot] != 0) slot = (slot + 1) & FMask;
    FSlots[slot] = static_cast<std::uint32_t>(at + 1);
  }
}

std::size_t TSharedWords::RunOf(std::uint64_t Hash) const {
  if (FSlots.empty()) return FWords.size();
  for (std::uint64_t slot = Spread(Hash) & FMask;; slot = (slot + 1) & FMask) {
    const std::uint32_t at = FSlots[slot];
    if (at == 0) return FWords.size();
    if (FWords[at - 1].Hash == Hash) return at - 1;
  }
}

void TSharedWords::Candidates(std::int32_t I, std::vector<std::uint8_t>& Forward, std::vector<std::uint8_t>& Reverse) const {
  const std::size_t n = FProbes ? FProbes->size() : 0;
  Forward.assign(n, 0);
  Reverse.assign(n, 0);
  if (I < 0 || static_cast<std::size_t>(I) >= n) return;
  auto mark = [&](const std::string& text, std::vector<std::uint8_t>& out) {
    ForEachWordHash(text, FWordSize, [&](std::uint64_t h) {
      for (std::size_t at = RunOf(h); at < FWords.size() && FWords[at].Hash == h; ++at)
        if (FWords[at].Probe > I) out[static_cast<std::size_t>(FWords[at].Probe)] = 1;
    });
  };
  const TNeighborProbe& probe = (*FProbes)[static_cast<std::size_t>(I)];
  mark(probe.Good, Forward);
  mark(probe.GoodRC, Reverse);
}

bool SamplesAreNeighbors(TVexObj& SampleA, TVexObj& SampleB, const REngScor& Scores, const REngAsm& Params) {
  TNeighborProbe a, b;
  a.Prepare(SampleA, Params.WordSize);
  b.Prepare(SampleB, Params.WordSize);
  if (!ProbesAreNeighbors(a, b, Scores, Params)) return false;
  SampleA.vAddVecin(&SampleB);
  SampleB.vAddVecin(&SampleA);
  return true;
}

std::int32_t FindWordOrientation(const std::string& Seq, const std::string& Other, std::int32_t WordSize) {
  if (WordSize < 1 || Other.size() < static_cast<std::size_t>(WordSize)) return 0;
  // A window of Other occurring in Seq is a word the two share, and so is a window of Seq
  // occurring in Other: the short read is indexed and the long precontig scanned.
  const std::string other = UpperCaseAscii(Other);
  const std::string seq = UpperCaseAscii(Seq);
  if (TWordIndex(other, WordSize).FirstCommonWindow(seq) != 0) return 1;
  if (TWordIndex(ReverseComplement(other), WordSize).FirstCommonWindow(seq) != 0) return -1;
  return 0;
}

bool IsSupportedFile(const std::string& FileName) {
  return IsAbiFile(FileName) || IsScfFile(FileName) || IsFastaFile(FileName) || IsSeqFile(FileName) ||
         IsTxtFile(FileName) || IsGbkFile(FileName);
}

bool IsProjectFile(const std::string& FileName) {
  const std::string name = std::filesystem::path(FileName).filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  return EqualIgnoringCase(std::string_view(name).substr(dot), ".SorloProj");
}

bool IsMultiGbkFile(const std::string& FileName) {
  return IsGbkFile(FileName) && GbkRecordCount(FileName) > 1;
}

bool IsMultiFastaFile(const std::string& FileName) {
  if (!IsFastaFile(FileName)) return false;
  try {
    return CountFastaRecords(ReadWholeFile(FileName)) > 1;
  } catch (const EVexilError&) {
    return false;
  }
}

}  // namespace vexil
