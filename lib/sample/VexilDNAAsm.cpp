#include "VexilDNAAsm.h"

#include <algorithm>

#include <filesystem>

#include "SmplVex.h"
#include "VexilErrors.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"
#include "WordHash.h"

namespace vexil {

void DefaultEngAsm(REngAsm& value) {
  value.WordSize = 20;
  value.IdentProc = 80;
  value.MinOverlap = 25;
}

void TNeighborProbe::Prepare(TVexObj& Sample, std::int32_t WordSize) {
  Good = UpperCaseAscii(Sample.GoodBases());
  GoodRC = ReverseComplement(Good);
  Words.Build(Good, WordSize);
}

bool ProbesAreNeighbors(const TNeighborProbe& A, const TNeighborProbe& B, const REngScor& Scores,
                        const REngAsm& Params, bool MayShareForward, bool MayShareReverse) {
  // One pass per orientation of B: the first common word decides whether the costly overlap
  // test runs; its answer ends the pass either way.
  if (A.Words.WordSize() != Params.WordSize) return false;
  const std::string* others[2] = {&B.Good, &B.GoodRC};
  const bool may[2] = {MayShareForward, MayShareReverse};
  for (int o = 0; o < 2; ++o) {
    if (!may[o] || A.Words.FirstCommonWindow(*others[o]) == 0) continue;
    if (SequencesOverlap(A.Good, *others[o], Scores, Params)) return true;
  }
  return false;
}

namespace {

// Hashes of every WordSize-letter window of Text, in order.
std::vector<std::uint64_t> WordHashes(const std::string& Text, std::int32_t WordSize) {
  std::vector<std::uint64_t> hashes;
  if (WordSize < 1 || Text.size() < static_cast<std::size_t>(WordSize)) return hashes;
  constexpr std::uint64_t kBase = kWordHashBase;
  std::uint64_t top = 1;
  for (std::int32_t i = 1; i < WordSize; ++i) top *= kBase;
  std::uint64_t h = 0;
  for (std::int32_t i = 0; i < WordSize; ++i) h = h * kBase + static_cast<unsigned char>(Text[static_cast<std::size_t>(i)]);
  const std::size_t windows = Text.size() - static_cast<std::size_t>(WordSize) + 1;
  hashes.reserve(windows);
  for (std::size_t p = 0;; ++p) {
    hashes.push_back(h);
    if (p + 1 >= windows) break;
    h = (h - top * static_cast<unsigned char>(Text[p])) * kBase +
        static_cast<unsigned char>(Text[p + static_cast<std::size_t>(WordSize)]);
  }
  return hashes;
}

}  // namespace

void TSharedWords::Build(const std::vector<TNeighborProbe>& Probes, std::int32_t WordSize) {
  FWords.clear();
  FForward.assign(Probes.size(), {});
  FReverse.assign(Probes.size(), {});
  for (std::size_t i = 0; i < Probes.size(); ++i) {
    FForward[i] = WordHashes(Probes[i].Good, WordSize);
    FReverse[i] = WordHashes(Probes[i].GoodRC, WordSize);
    for (const std::uint64_t h : FForward[i]) FWords.push_back({h, static_cast<std::int32_t>(i)});
  }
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
  Forward.assign(FForward.size(), 0);
  Reverse.assign(FForward.size(), 0);
  if (I < 0 || static_cast<std::size_t>(I) >= FForward.size()) return;
  auto mark = [&](const std::vector<std::uint64_t>& hashes, std::vector<std::uint8_t>& out) {
    for (const std::uint64_t h : hashes)
      for (std::size_t at = RunOf(h); at < FWords.size() && FWords[at].Hash == h; ++at)
        if (FWords[at].Probe > I) out[static_cast<std::size_t>(FWords[at].Probe)] = 1;
  };
  mark(FForward[static_cast<std::size_t>(I)], Forward);
  mark(FReverse[static_cast<std::size_t>(I)], Reverse);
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
