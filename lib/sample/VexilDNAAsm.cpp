#include "VexilDNAAsm.h"

#include <algorithm>
#include <cstring>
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
  if (!indexA && (B.Words.WordSize() != Params.WordSize || B.WordsRC.WordSize() != Params.WordSize))
    return false;
  const std::string* others[2] = {&B.Good, &B.GoodRC};
  const TWordIndex* indexesB[2] = {&B.Words, &B.WordsRC};
  const bool may[2] = {MayShareForward, MayShareReverse};
  for (int o = 0; o < 2; ++o) {
    if (!may[o]) continue;
    const bool shares = indexA ? A.Words.FirstCommonWindow(*others[o]) != 0
                               : indexesB[o]->FirstCommonWindow(A.Good) != 0;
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
  return WordSize < 1 || Text.size() < static_cast<std::size_t>(WordSize)
             ? 0
             : Text.size() - static_cast<std::size_t>(WordSize) + 1;
}

}  // namespace

void TSharedWords::Build(const std::vector<TNeighborProbe>& Probes, std::int32_t WordSize,
                         TWorkerPool* Pool) {
  const std::size_t n = Probes.size();
  FSetStart.assign(1, 0);
  FOwners.clear();
  FForward.assign(n, {});
  FReverse.assign(n, {});
  // One entry per word of a probe (kind 0) and per word of its reverse complement (kind 1).
  struct REntry {
    std::uint64_t Hash;
    std::uint32_t ProbeKind;  // probe * 2 + kind
    std::uint32_t Bucket;     // of the sort of its pass (make)
  };
  // Sets of owners, each once: sets with the same owners share one, found by a fingerprint of
  // the owners and then compared. Each pass makes its own on a pool's thread; they become the
  // job's sets one pass after the other.
  struct RSets {
    std::vector<std::int64_t> Start{0};  // set r: Owners[Start[r] .. Start[r + 1])
    std::vector<std::int32_t> Owners;
    // The sets by their fingerprint, in a table of open addressing (a set and the print's top
    // half per slot, -1 for none) at most half full.
    struct RSlot {
      std::uint32_t Print;
      std::int32_t Set = -1;
    };
    std::vector<RSlot> Slots;
    std::vector<std::int32_t> Singleton;  // per probe: its set of itself alone, -1 none

    std::int32_t Count() const { return static_cast<std::int32_t>(Start.size() - 1); }
    static std::uint64_t PrintOf(const std::int32_t* List, std::size_t Size) {
      std::uint64_t print = 0xCBF29CE484222325ULL;
      for (std::size_t i = 0; i < Size; ++i)
        print = (print ^ static_cast<std::uint32_t>(List[i])) * kWordHashBase;
      return print;
    }
    std::uint64_t Print(std::int32_t Set) const {
      const std::int64_t from = Start[static_cast<std::size_t>(Set)];
      return PrintOf(Owners.data() + from,
                     static_cast<std::size_t>(Start[static_cast<std::size_t>(Set) + 1] - from));
    }
    void Place(std::uint64_t Print, std::int32_t Set) {
      const std::size_t mask = Slots.size() - 1;
      std::size_t at = static_cast<std::size_t>(MixWordHash(Print)) & mask;
      while (Slots[at].Set >= 0) at = (at + 1) & mask;
      Slots[at] = {static_cast<std::uint32_t>(Print >> 32), Set};
    }
    std::int32_t Of(const std::int32_t* List, std::size_t Size) {
      if (Size == 1 && Singleton[static_cast<std::size_t>(List[0])] >= 0)
        return Singleton[static_cast<std::size_t>(List[0])];
      const std::uint64_t print = PrintOf(List, Size);
      if (Slots.empty()) Slots.resize(1024);
      const std::size_t mask = Slots.size() - 1;
      for (std::size_t at = static_cast<std::size_t>(MixWordHash(print)) & mask; Slots[at].Set >= 0;
           at = (at + 1) & mask) {
        if (Slots[at].Print != static_cast<std::uint32_t>(print >> 32)) continue;
        const std::int32_t r = Slots[at].Set;
        const auto from = Owners.begin() + Start[static_cast<std::size_t>(r)];
        const auto to = Owners.begin() + Start[static_cast<std::size_t>(r) + 1];
        if (static_cast<std::size_t>(to - from) == Size && std::equal(from, to, List)) return r;
      }
      const std::int32_t r = Count();
      Owners.insert(Owners.end(), List, List + Size);
      Start.push_back(static_cast<std::int64_t>(Owners.size()));
      if (2 * (static_cast<std::size_t>(r) + 1) > Slots.size()) {
        std::vector<RSlot> old(2 * Slots.size());
        old.swap(Slots);
        for (const RSlot& slot : old)
          if (slot.Set >= 0) Place(Print(slot.Set), slot.Set);
      }
      Place(print, r);
      if (Size == 1) Singleton[static_cast<std::size_t>(List[0])] = r;
      return r;
    }
  };
  // The job's sets live in FSetStart and FOwners; their index is kept aside while they grow.
  RSets own;
  own.Singleton.assign(n, -1);
  // What a pass found: its own sets and, per word, the set it belongs to in that numbering.
  struct RPass {
    RSets Sets;
    std::vector<std::pair<std::uint32_t, std::int32_t>> Refs;  // (probe * 2 + kind, set)
    std::vector<REntry> Entries;                               // reused from pass to pass
    std::vector<std::size_t> BucketStart, BucketAt;
  };
  // The hashes in passes by their top bits, so that the entries of the passes made at once are
  // what is held at once: a few passes for reads, more for a reference of megabases, and more
  // on more threads, some four million entries in all.
  const std::int32_t threads = Pool ? Pool->Threads() : 1;
  std::size_t words = 0;
  for (const TNeighborProbe& p : Probes)
    words += WindowCount(p.Good, WordSize) + WindowCount(p.GoodRC, WordSize);
  int bits = 2;
  while (bits < 8 &&
         (words >> bits) * static_cast<std::size_t>(std::max(2, threads)) > (std::size_t(1) << 21))
    ++bits;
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
    for (std::size_t pk = 2 * static_cast<std::size_t>(i);
         pk <= 2 * static_cast<std::size_t>(i) + 1; ++pk) {
      std::vector<std::uint8_t>& of = passOf[pk];
      of.resize(WindowCount(textOf(pk), WordSize));
      std::size_t p = 0;
      ForEachWordHash(textOf(pk), WordSize, [&](std::uint64_t h) {
        of[p++] = static_cast<std::uint8_t>(MixWordHash(h) >> (64 - bits));
      });
    }
  };
  if (Pool && Pool->Threads() > 1)
    Pool->Run(static_cast<std::int32_t>(n), Pool->Threads(), mark);
  else
    for (std::size_t i = 0; i < n; ++i) mark(static_cast<std::int32_t>(i));
  // The entries of a pass, gathered and sorted, and their sets made in that pass's numbering
  // (on the pool's threads, a few passes at once).
  auto make = [&](int pass, RPass& out) {
    std::vector<REntry>& entries = out.Entries;
    entries.clear();
    for (std::size_t pk = 0; pk < 2 * n; ++pk) {
      const std::vector<std::uint8_t>& of = passOf[pk];
      const char* text = textOf(pk).data();
      const auto* from = of.data();
      const auto* end = of.data() + of.size();
      while (from != end) {
        const auto* hit = static_cast<const std::uint8_t*>(
            std::memchr(from, pass, static_cast<std::size_t>(end - from)));
        if (!hit) break;
        const std::uint64_t h = hasher.First(text + (hit - of.data()));
        entries.push_back(
            {h, static_cast<std::uint32_t>(pk), static_cast<std::uint32_t>(MixWordHash(h) >> 32)});
        from = hit + 1;
      }
    }
    // Equal words together, each word's entries by probe and kind. The words' order does not
    // matter (a probe's candidates are the owners of its sets, whatever their numbers), so the
    // entries go to buckets by more bits of the mixed hash first, in one counting pass, and
    // each bucket, a few hundred entries in the cache, is sorted on its own: far fewer
    // comparisons, and none that misses the cache, than one sort of the whole pass.
    int bucketBits = 0;
    while (bucketBits < 16 && (entries.size() >> bucketBits) > 512) ++bucketBits;
    const int shift = std::max(0, 32 - bits - bucketBits);
    const std::size_t buckets = std::size_t(1) << bucketBits;
    auto bucketOf = [&](const REntry& e) {
      return static_cast<std::size_t>(e.Bucket >> shift) & (buckets - 1);
    };
    std::vector<std::size_t>& start = out.BucketStart;
    start.assign(buckets + 1, 0);
    for (const REntry& e : entries) ++start[bucketOf(e) + 1];
    for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    // In place, by cycles of swaps (each bucket is sorted whole after, so no order is kept):
    // the pass's entries are held once.
    std::vector<std::size_t>& at = out.BucketAt;
    at.assign(start.begin(), start.end() - 1);
    for (std::size_t b = 0; b < buckets; ++b)
      while (at[b] < start[b + 1]) {
        REntry e = entries[at[b]];
        for (std::size_t t = bucketOf(e); t != b; t = bucketOf(e)) std::swap(e, entries[at[t]++]);
        entries[at[b]++] = e;
      }
    for (std::size_t b = 0; b < buckets; ++b)
      std::sort(entries.begin() + static_cast<std::ptrdiff_t>(start[b]),
                entries.begin() + static_cast<std::ptrdiff_t>(start[b + 1]),
                [](const REntry& a, const REntry& b) {
                  return a.Hash != b.Hash ? a.Hash < b.Hash : a.ProbeKind < b.ProbeKind;
                });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const REntry& a, const REntry& b) {
                                return a.Hash == b.Hash && a.ProbeKind == b.ProbeKind;
                              }),
                  entries.end());
    out.Sets = RSets();
    out.Sets.Singleton.assign(n, -1);
    out.Refs.clear();
    std::vector<std::int32_t> owners;
    for (std::size_t at = 0; at < entries.size();) {
      std::size_t end = at;
      owners.clear();
      for (; end < entries.size() && entries[end].Hash == entries[at].Hash; ++end)
        // No probe asks for the first one (candidates come after the asking probe), so it owns
        // nothing: a reference of megabases then makes no sets of its own.
        if ((entries[end].ProbeKind & 1) == 0 && entries[end].ProbeKind >= 2)
          owners.push_back(static_cast<std::int32_t>(entries[end].ProbeKind >> 1));
      if (!owners.empty()) {
        const std::int32_t r =
            out.Sets.Of(owners.data(), owners.size());  // owners ascend: sorted by probe
        for (std::size_t e = at; e < end; ++e) out.Refs.push_back({entries[e].ProbeKind, r});
      }
      at = end;
    }
    entries.clear();
  };
  // A pass's sets become the job's in the order the pass made them, as one thread over the
  // passes in turn makes them; each probe then gets the sets of its words, on the pool's
  // threads by ranges of probes.
  std::vector<std::int32_t> ownSet;
  auto adopt = [&](RPass& pass) {
    ownSet.resize(static_cast<std::size_t>(pass.Sets.Count()));
    for (std::int32_t r = 0; r < pass.Sets.Count(); ++r) {
      const auto from = pass.Sets.Start[static_cast<std::size_t>(r)];
      const auto to = pass.Sets.Start[static_cast<std::size_t>(r) + 1];
      ownSet[static_cast<std::size_t>(r)] =
          own.Of(pass.Sets.Owners.data() + from, static_cast<std::size_t>(to - from));
    }
    auto give = [&](std::int32_t part, std::int32_t parts) {
      const std::size_t lo = n * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts);
      const std::size_t hi =
          n * static_cast<std::size_t>(part + 1) / static_cast<std::size_t>(parts);
      for (const auto& [probeKind, r] : pass.Refs) {
        const std::size_t probe = probeKind >> 1;
        if (probe < lo || probe >= hi) continue;
        ((probeKind & 1) == 0 ? FForward : FReverse)[probe].push_back(
            ownSet[static_cast<std::size_t>(r)]);
      }
    };
    if (Pool && threads > 1 && pass.Refs.size() > 4096)
      Pool->Run(threads, threads, [&](std::int32_t part) { give(part, threads); });
    else
      give(0, 1);
    pass.Refs.clear();
    pass.Sets = RSets();
  };
  const int atOnce = std::max(1, std::min(threads, kPasses));
  std::vector<RPass> passes(static_cast<std::size_t>(atOnce));
  for (int first = 0; first < kPasses; first += atOnce) {
    const int count = std::min(atOnce, kPasses - first);
    if (Pool && count > 1)
      Pool->Run(count, count,
                [&](std::int32_t k) { make(first + k, passes[static_cast<std::size_t>(k)]); });
    else
      for (int k = 0; k < count; ++k) make(first + k, passes[static_cast<std::size_t>(k)]);
    for (int k = 0; k < count; ++k) adopt(passes[static_cast<std::size_t>(k)]);
  }
  FSetStart = std::move(own.Start);
  FOwners = std::move(own.Owners);
  own = RSets();
  passes.clear();
  passOf.clear();
  auto settle = [&](std::int32_t i) {
    for (auto* sets :
         {&FForward[static_cast<std::size_t>(i)], &FReverse[static_cast<std::size_t>(i)]}) {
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

void TSharedWords::Candidates(std::int32_t I, std::vector<std::uint8_t>& Forward,
                              std::vector<std::uint8_t>& Reverse) const {
  Forward.assign(FForward.size(), 0);
  Reverse.assign(FForward.size(), 0);
  FVisited = 0;
  if (I < 0 || static_cast<std::size_t>(I) >= FForward.size()) return;
  auto mark = [&](const std::vector<std::int32_t>& sets, std::vector<std::uint8_t>& out) {
    for (const std::int32_t r : sets) {
      const auto from = FOwners.begin() + FSetStart[static_cast<std::size_t>(r)];
      const auto to = FOwners.begin() + FSetStart[static_cast<std::size_t>(r) + 1];
      for (auto it = std::upper_bound(from, to, I); it != to; ++it)
        out[static_cast<std::size_t>(*it)] = 1;
      FVisited += to - from;
    }
  };
  mark(FForward[static_cast<std::size_t>(I)], Forward);
  mark(FReverse[static_cast<std::size_t>(I)], Reverse);
}

bool SamplesAreNeighbors(TVexObj& SampleA, TVexObj& SampleB, const REngScor& Scores,
                         const REngAsm& Params) {
  TNeighborProbe a, b;
  a.Prepare(SampleA, Params.WordSize);
  b.Prepare(SampleB, Params.WordSize);
  if (!ProbesAreNeighbors(a, b, Scores, Params)) return false;
  SampleA.vAddVecin(&SampleB);
  SampleB.vAddVecin(&SampleA);
  return true;
}

std::int32_t FindWordOrientation(const std::string& Seq, const std::string& Other,
                                 std::int32_t WordSize) {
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
  return IsAbiFile(FileName) || IsScfFile(FileName) || IsFastaFile(FileName) ||
         IsSeqFile(FileName) || IsTxtFile(FileName) || IsGbkFile(FileName);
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
