#include "VexilDNAAsm.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <filesystem>

#include "SmplVex.h"
#include "VexilErrors.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"
#include "WordHash.h"
#include "WorkerPool.h"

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

// Calls Visit(hash) for every WordSize-letter window of Text, in order.
template <typename TVisit>
void ForEachWordHash(const std::string& Text, std::int32_t WordSize, TVisit&& Visit) {
  if (WordSize < 1 || Text.size() < static_cast<std::size_t>(WordSize)) return;
  const std::size_t w = static_cast<std::size_t>(WordSize);
  const TRollingWordHash hash(w);
  std::uint64_t h = hash.First(Text.data());
  for (std::size_t p = 0;; ++p) {
    Visit(h);
    if (p + w >= Text.size()) break;
    h = hash.Next(h, Text[p], Text[p + w]);
  }
}

std::size_t WindowCount(const std::string& Text, std::int32_t WordSize) {
  return WordSize < 1 || Text.size() < static_cast<std::size_t>(WordSize) ? 0 : Text.size() - static_cast<std::size_t>(WordSize) + 1;
}

}  // namespace

void TSharedWords::Build(const std::vector<TNeighborProbe>& Probes, std::int32_t WordSize, TWorkerPool* Pool) {
  const std::size_t n = Probes.size();
  FSetStart.assign(1, 0);
  FOwners.clear();
  FForward.assign(n, {});
  FReverse.assign(n, {});
  // One entry per word of a probe (kind 0) and per word of its reverse complement (kind 1).
  struct REntry {
    std::uint64_t Hash;
    std::uint32_t ProbeKind;  // probe * 2 + kind
  };
  // Sets with the same owners share one: by a fingerprint of the owners, then compared.
  std::unordered_multimap<std::uint64_t, std::int32_t> setsByPrint;
  std::vector<std::int32_t> singleton(n, -1);
  std::vector<std::int32_t> owners;
  auto setOf = [&](const std::vector<std::int32_t>& list) -> std::int32_t {
    if (list.size() == 1 && singleton[static_cast<std::size_t>(list[0])] >= 0) return singleton[static_cast<std::size_t>(list[0])];
    std::uint64_t print = 0xCBF29CE484222325ULL;
    for (const std::int32_t p : list) print = (print ^ static_cast<std::uint32_t>(p)) * kWordHashBase;
    auto range = setsByPrint.equal_range(print);
    for (auto it = range.first; it != range.second; ++it) {
      const std::int32_t r = it->second;
      const auto from = FOwners.begin() + FSetStart[static_cast<std::size_t>(r)];
      const auto to = FOwners.begin() + FSetStart[static_cast<std::size_t>(r) + 1];
      if (static_cast<std::size_t>(to - from) == list.size() && std::equal(from, to, list.begin())) return r;
    }
    const std::int32_t r = static_cast<std::int32_t>(FSetStart.size() - 1);
    FOwners.insert(FOwners.end(), list.begin(), list.end());
    FSetStart.push_back(static_cast<std::int64_t>(FOwners.size()));
    setsByPrint.emplace(print, r);
    if (list.size() == 1) singleton[static_cast<std::size_t>(list[0])] = r;
    return r;
  };
  // The hashes in passes by their top bits, so that the entries of one pass are what is held
  // at once: a few for reads, more for a reference of megabases, some two million entries a
  // pass.
  std::size_t words = 0;
  for (const TNeighborProbe& p : Probes) words += WindowCount(p.Good, WordSize) + WindowCount(p.GoodRC, WordSize);
  int bits = 2;
  while (bits < 8 && (words >> bits) > (std::size_t(1) << 21)) ++bits;
  const int kPasses = 1 << bits;
  // The pass of every window, one byte each, found in one scan of the texts: a pass then
  // hashes again only its own windows, so that the work grows with the words, not with the
  // words times the passes (which grow with the words too).
  const TRollingWordHash hasher(WordSize > 0 ? static_cast<std::size_t>(WordSize) : 0);
  auto textOf = [&](std::size_t probeKind) -> const std::string& {
    return (probeKind & 1) == 0 ? Probes[probeKind >> 1].Good : Probes[probeKind >> 1].GoodRC;
  };
  std::vector<std::vector<std::uint8_t>> passOf(2 * n);
  auto mark = [&](std::int32_t i) {
    for (std::size_t pk = 2 * static_cast<std::size_t>(i); pk <= 2 * static_cast<std::size_t>(i) + 1; ++pk) {
      std::vector<std::uint8_t>& of = passOf[pk];
      of.resize(WindowCount(textOf(pk), WordSize));
      std::size_t p = 0;
      ForEachWordHash(textOf(pk), WordSize,
                      [&](std::uint64_t h) { of[p++] = static_cast<std::uint8_t>(MixWordHash(h) >> (64 - bits)); });
    }
  };
  if (Pool && Pool->Threads() > 1)
    Pool->Run(static_cast<std::int32_t>(n), Pool->Threads(), mark);
  else
    for (std::size_t i = 0; i < n; ++i) mark(static_cast<std::int32_t>(i));
  // The entries of a pass, gathered and sorted; on the pool's threads a few passes at once,
  // whose sets are then made one pass after the other, as one thread makes them.
  auto gather = [&](int pass, std::vector<REntry>& entries) {
    entries.clear();
    for (std::size_t pk = 0; pk < 2 * n; ++pk) {
      const std::vector<std::uint8_t>& of = passOf[pk];
      const char* text = textOf(pk).data();
      const auto* from = of.data();
      const auto* end = of.data() + of.size();
      while (from != end) {
        const auto* hit = static_cast<const std::uint8_t*>(std::memchr(from, pass, static_cast<std::size_t>(end - from)));
        if (!hit) break;
        entries.push_back({hasher.First(text + (hit - of.data())), static_cast<std::uint32_t>(pk)});
        from = hit + 1;
      }
    }
    std::sort(entries.begin(), entries.end(), [](const REntry& a, const REntry& b) {
      return a.Hash != b.Hash ? a.Hash < b.Hash : a.ProbeKind < b.ProbeKind;
    });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const REntry& a, const REntry& b) { return a.Hash == b.Hash && a.ProbeKind == b.ProbeKind; }),
                  entries.end());
  };
  // Two passes at most are held at once, whatever the threads.
  const int atOnce = Pool ? std::max(1, std::min({Pool->Threads(), kPasses, 2})) : 1;
  std::vector<std::vector<REntry>> gathered(static_cast<std::size_t>(atOnce));
  for (int first = 0; first < kPasses; first += atOnce) {
    const int count = std::min(atOnce, kPasses - first);
    if (Pool && count > 1) {
      Pool->Run(count, count, [&](std::int32_t k) { gather(first + k, gathered[static_cast<std::size_t>(k)]); });
    } else {
      for (int k = 0; k < count; ++k) gather(first + k, gathered[static_cast<std::size_t>(k)]);
    }
    for (int k = 0; k < count; ++k) {
      const std::vector<REntry>& entries = gathered[static_cast<std::size_t>(k)];
      for (std::size_t at = 0; at < entries.size();) {
        std::size_t end = at;
        owners.clear();
        for (; end < entries.size() && entries[end].Hash == entries[at].Hash; ++end)
          // No probe asks for the first one (candidates come after the asking probe), so it owns
          // nothing: a reference of megabases then makes no sets of its own.
          if ((entries[end].ProbeKind & 1) == 0 && entries[end].ProbeKind >= 2)
            owners.push_back(static_cast<std::int32_t>(entries[end].ProbeKind >> 1));
        if (!owners.empty()) {
          const std::int32_t r = setOf(owners);  // owners ascend: the entries are sorted by probe
          for (std::size_t e = at; e < end; ++e) {
            const std::size_t probe = entries[e].ProbeKind >> 1;
            ((entries[e].ProbeKind & 1) == 0 ? FForward : FReverse)[probe].push_back(r);
          }
        }
        at = end;
      }
    }
  }
  gathered.clear();
  passOf.clear();
  auto settle = [&](std::int32_t i) {
    for (auto* sets : {&FForward[static_cast<std::size_t>(i)], &FReverse[static_cast<std::size_t>(i)]}) {
      std::sort(sets->begin(), sets->end());
      sets->erase(std::unique(sets->begin(), sets->end()), sets->end());
      // A copy, not shrink_to_fit, which hides a failed allocation: the job must see it.
      std::vector<std::int32_t>(sets->begin(), sets->end()).swap(*sets);
    }
  };
  if (Pool && Pool->Threads() > 1) {
    Pool->Run(static_cast<std::int32_t>(n), Pool->Threads(), settle);
  } else {
    for (std::size_t i = 0; i < n; ++i) settle(static_cast<std::int32_t>(i));
  }
}

void TSharedWords::Candidates(std::int32_t I, std::vector<std::uint8_t>& Forward, std::vector<std::uint8_t>& Reverse) const {
  Forward.assign(FForward.size(), 0);
  Reverse.assign(FForward.size(), 0);
  FVisited = 0;
  if (I < 0 || static_cast<std::size_t>(I) >= FForward.size()) return;
  auto mark = [&](const std::vector<std::int32_t>& sets, std::vector<std::uint8_t>& out) {
    for (const std::int32_t r : sets) {
      const auto from = FOwners.begin() + FSetStart[static_cast<std::size_t>(r)];
      const auto to = FOwners.begin() + FSetStart[static_cast<std::size_t>(r) + 1];
      for (auto it = std::upper_bound(from, to, I); it != to; ++it) out[static_cast<std::size_t>(*it)] = 1;
      FVisited += to - from;
    }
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
