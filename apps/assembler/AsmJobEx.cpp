#include "AsmJobEx.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "Alignments.h"
#include "AlignmentsAsm.h"
#include "ByteOrder.h"
#include "VexilAnsi.h"
#include "VexilErrors.h"
#include "ObjectPrecontig.h"
#include "VexilDNAAsm.h"
#include "VexilPlatform.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"
#include "WorkerPool.h"

namespace vexil {

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The characters a consensus vote may count, in the order that breaks ties.
constexpr const char kVoteChars[] = "-.ABCDGHKMNRSTUVWY";

bool IsVoteChar(char c) {
  for (const char* p = kVoteChars; *p; ++p)
    if (*p == c) return true;
  return false;
}

void Unlink(TVexObj& From, const TVexObj* Who) {
  auto& list = From.VeciniList;
  const auto it = std::find(list.begin(), list.end(), Who);
  if (it != list.end()) list.erase(it);
}

std::string Num(std::int64_t v) { return std::to_string(v); }

// "the sample 'read01' (812 good bases)", "the reference 'BRCA1' (85000 good bases)".
std::string Described(TVexObj& Vex) {
  return std::string(Vex.IsReference ? "the reference '" : "the sample '") + Vex.ScreenName() + "' (" +
         std::to_string(Vex.GoodBases().size()) + " good bases)";
}

// "the reference and 6 samples (10004800 good bases)", "7 samples (5600 good bases)": the
// input lines of the job.
std::string InputDescribed(const TAsmJob& Job) {
  std::int64_t good = 0;
  bool reference = false;
  for (std::int32_t i = 0; i < Job.InputLines(); ++i) {
    TVexObjEx* v = Job.GetLine(i);
    good += static_cast<std::int64_t>(v->GoodBases().size());
    reference = reference || v->IsReference;
  }
  const std::int32_t samples = Job.InputLines() - (reference ? 1 : 0);
  return std::string(reference ? "the reference and " : "") + Num(samples) + (samples == 1 ? " sample (" : " samples (") +
         Num(good) + " good bases)";
}

// Runs Work(i) for i = 0 .. Count - 1 on up to Threads threads of the job's pool, this one
// among them. While this thread waits for the others it keeps polling for an abort, so that
// one reaches alignments running elsewhere; an EAlignmentAborted (or any other exception) of
// any of them stops the rest from taking new items and is thrown here once all have ended.
void ForEachOnThreads(TWorkerPool& Pool, std::int32_t Count, std::int32_t Threads,
                      const std::function<void(std::int32_t)>& Work) {
  Pool.Run(Count, Threads, Work, [] { TAlignmentAbortScope::Poll(); });
}

}  // namespace

std::int32_t TAsmJob::WorkerThreads() const {
  if (NeighborThreads > 0) return NeighborThreads;
  // The processors this process may run on (taskset and cgroups narrow them), not all the
  // machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<std::int32_t>(std::thread::hardware_concurrency()));
}

TAsmJob::TAsmJob() {
  Reset();
  AutoSaveContig = true;
}

void TAsmJob::Reset() {
  TAsmJobAbst::Reset();
  FSavedVexs = 0;
  FAfterConsensus = nullptr;
  FAfterAmbiguity = nullptr;
  FAsmblProgress = nullptr;
  AutoSaveProj = false;
  AutoSaveContig = false;
  FContigSaved = false;
  EditCounter = 0;
  EditMx.clear();
}

bool TAsmJob::AbortPolled() {
  JobHost().ProcessMessages();
  if (!JobHost().AbortRequested()) return false;
  Aborted();
  return true;
}

void TAsmJob::Aborted() {
  if (FAbort) FAbort(*this);
  AbortBeep();
  ShowInfoBox("Task aborted");
}

// Every pair (i, j), i < j, is tested; the pair tests of a few outer samples at a time run in
// parallel, and their links are applied afterwards in i, then j order, exactly as one thread
// would apply them, with the progress and the poll for an abort after each i.
// False when the user aborted.
bool TAsmJob::NeighborSearch() {
  const std::int32_t n = InputLines();
  if (n < 2) return true;
  std::vector<TNeighborProbe> probes(static_cast<std::size_t>(n));
  // A reference of megabases goes without a word index (UnindexedProbe); the samples behind
  // it then carry the index of their reverse complement too.
  std::vector<std::size_t> lengths(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) lengths[i] = GetLine(i)->GoodBases().size();
  const std::int32_t unindexed = UnindexedProbe(lengths);
  auto prepare = [&](std::int32_t i) {
    if (i == unindexed)
      probes[i].PrepareUnindexed(*GetLine(i));
    else
      probes[i].Prepare(*GetLine(i), EngAsm.WordSize);
    if (unindexed >= 0 && i > unindexed) probes[i].IndexReverse(EngAsm.WordSize);
  };
  // On the pool's threads, without polls for an abort (a short step: the polls stay where they
  // were, once per outer sample of the search below). A sample that runs out of memory is
  // named as one thread would name it: the first in list order, once the probes are given back.
  std::vector<std::uint8_t> noMemory(static_cast<std::size_t>(n), 0);
  FPool->Run(n, WorkerThreads(), [&](std::int32_t i) {
    try {
      prepare(i);
    } catch (const std::bad_alloc&) {
      noMemory[static_cast<std::size_t>(i)] = 1;
    }
  });
  if (const auto failed = std::find(noMemory.begin(), noMemory.end(), 1); failed != noMemory.end()) {
    std::vector<TNeighborProbe>().swap(probes);
    throw EJobMemoryError("preparing the neighbour search for " + Described(*GetLine(static_cast<std::int32_t>(failed - noMemory.begin()))) + ".");
  }

  TSharedWords shared;
  WithMemoryCause([&] { return "indexing the words of " + InputDescribed(*this) + " for the neighbour search."; },
                  [&] { shared.Build(probes, EngAsm.WordSize, FPool.get()); });
  const std::int32_t threads = WorkerThreads();
  // The pairs of a batch of outer samples: enough of them that the threads share the work
  // evenly, few enough that an abort is seen soon. A reference of megabases (the unindexed
  // probe) has a batch of its own, on as few threads as before, so that no more of its long
  // comparisons, each with copies of the reference, run at once.
  struct RPair {
    std::int32_t I, J;
    bool Forward, Reverse, Linked = false;
    std::string NoMemory;
  };
  const std::size_t batchPairs = 64 * static_cast<std::size_t>(threads);
  std::vector<RPair> pairs;
  std::vector<std::uint8_t> forward, reverse;
  const REngScor scores = EngScor;
  const REngAsm params = EngAsm;
  for (std::int32_t from = 0; from <= n - 2;) {
    // Only the pairs that may share a word can be neighbours.
    pairs.clear();
    std::int32_t to = from;
    for (; to <= n - 2 && (to == from || (pairs.size() < batchPairs && to != unindexed && from != unindexed)); ++to) {
      shared.Candidates(to, forward, reverse);
      for (std::int32_t j = to + 1; j < n; ++j)
        if (forward[j] || reverse[j]) pairs.push_back({to, j, forward[j] != 0, reverse[j] != 0, false, {}});
    }
    // A pair that runs out of memory is not linked; what it reports is logged below, on this
    // thread and in order, once.
    const std::int32_t count = static_cast<std::int32_t>(pairs.size());
    ForEachOnThreads(*FPool, count, std::min(threads, count / 4 > 0 ? count / 4 : 1), [&](std::int32_t t) {
      RPair& p = pairs[static_cast<std::size_t>(t)];
      try {
        p.Linked = ProbesAreNeighbors(probes[p.I], probes[p.J], scores, params, p.Forward, p.Reverse);
      } catch (const EAlignmentMemoryError& e) {
        p.NoMemory = e.what();
      } catch (const std::bad_alloc&) {
        p.NoMemory = kNoMemoryText;
      }
    });
    const bool progress = ProgressWanted();
    std::size_t next = 0;  // the next pair to apply
    for (std::int32_t i = from; i < to; ++i) {
      TVexObjEx* a = GetLine(i);
      auto apply = [&](std::int32_t j) {
        if (next == pairs.size() || pairs[next].I != i || pairs[next].J != j) return;
        const RPair& p = pairs[next++];
        if (p.Linked) {
          TVexObjEx* b = GetLine(j);
          a->vAddVecin(b);
          b->vAddVecin(a);
        }
        if (!p.NoMemory.empty()) {
          LogNoMemory(p.NoMemory, "the overlap test of " + Described(*a) + " with " + Described(*GetLine(j)) + ".");
          FReferenceNoMemory = FReferenceNoMemory || a->IsReference || GetLine(j)->IsReference;
        }
      };
      if (progress) {
        for (std::int32_t j = i + 1; j < n; ++j) {
          apply(j);
          Progress("Current task: Finding neighbours. Progress: " + Num(i) + "-" + Num(j) + " of " + Num(n - 1));
        }
      } else {
        while (next < pairs.size() && pairs[next].I == i) apply(pairs[next].J);
      }
      if (AbortPolled()) return false;
    }
    from = to;
  }
  return true;
}

void TAsmJob::RemoveLonelySamples() {
  TRamLog& log = JobLog();
  for (std::int32_t i = InputLines() - 1; i >= 0; --i) {
    TVexObjEx* v = GetLine(i);
    if (!v->VeciniList.empty()) continue;
    if (v->IsReference) {
      log.AddWarn("    No sample can be assembled to reference.");
    } else {
      SmplUnAssem.push_back(v->ParentFileName);
      log.AddWarn("    Sample '" + v->ScreenName() + "' cannot be assembled because it has no neighbors.");
      log.AddHint("      Hint: You may want to try to relax Trimming Engine parameters.");
    }
    DeleteLine(v);
  }
}

TVexObjEx* TAsmJob::PickSeed(bool ForcePrecontig) const {
  if (RefExists() || ForcePrecontig) return GetLine(0);
  TVexObjEx* best = nullptr;
  for (std::int32_t i = 0; i < InputLines(); ++i) {
    TVexObjEx* v = GetLine(i);
    if (!best || v->VeciniList.size() > best->VeciniList.size()) best = v;
  }
  return best;
}

// Depth first, the neighbours of each sample from the last list entry to the first; an
// explicit stack keeps the walk's order without a call per sample.
void TAsmJob::MarkMainComponent(TVexObj* Seed) {
  struct Frame {
    TVexObj* S;
    std::size_t Next;  // neighbours still to walk: entries 0..Next-1
  };
  std::vector<Frame> stack;
  auto enter = [&](TVexObj* s) {
    if (s->VeciniDepleated) return;
    s->ContigClass = 'A';
    s->VeciniDepleated = true;
    stack.push_back({s, s->VeciniList.size()});
  };
  enter(Seed);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.Next == 0) {
      stack.pop_back();
      continue;
    }
    --f.Next;
    enter(f.S->VeciniList[f.Next]);
  }
}

// A sample whose overlap runs out of memory is not merged, and is reported once: the other
// orientation would need the same memory.
void TAsmJob::TryOverlap(TPrecObj& Prec, TVexObj& S) {
  auto cause = [&] {
    return "overlapping " + Described(S) + " with the precontig of " + Num(Prec.PrecontigLength()) + " bases.";
  };
  try {
    const std::int32_t o = Prec.WordOrientation(S.GoodBases(), EngAsm.WordSize);
    if (o == 0) return;
    Progress("Current task: Overlapping sequences. Progress: " + S.ScreenName());
    const bool reverse = (o == -1);
    const bool ok = Prec.OverlapVex(S, reverse) || Prec.OverlapVex(S, !reverse);
    if (ok) {
      Prec.AddComposit(S.ScreenName());
      S.Assembled = true;
    }
  } catch (const EAlignmentMemoryError& e) {
    LogNoMemory(e.what(), cause());
  } catch (const std::bad_alloc&) {
    LogNoMemory(kNoMemoryText, cause());
  }
}

// Every link is walked once, depth first, in list order; a sample not yet assembled is tried
// each time a link reaches it. An explicit stack stands for the recursion.
void TAsmJob::GrowFrom(TPrecObj& Prec, TVexObj* Seed, TVexObj* S0) {
  std::vector<TVexObj*> stack;
  auto enter = [&](TVexObj* s) {
    if (s == Seed || s->Assembled) return;
    TryOverlap(Prec, *s);
    stack.push_back(s);
  };
  enter(S0);
  while (!stack.empty()) {
    TVexObj* s = stack.back();
    if (s->VeciniList.empty()) {
      stack.pop_back();
      continue;
    }
    TVexObj* t = s->VeciniList.front();
    s->VeciniList.erase(s->VeciniList.begin());
    Unlink(*t, s);
    enter(t);
  }
}

void TAsmJob::DropUnassembled() {
  TRamLog& log = JobLog();
  bool any = false;
  for (std::int32_t i = 0; i < InputLines(); ++i) any = any || !GetLine(i)->Assembled;
  if (!any) return;
  log.AddWarn(" The following sample(s) cannot be assembled:");
  for (std::int32_t i = InputLines() - 1; i >= 0; --i) {
    TVexObjEx* v = GetLine(i);
    if (v->Assembled) continue;
    SmplUnAssem.push_back(v->ParentFileName);
    log.AddWarn("   * " + v->ShortName());
    DeleteLine(v);
  }
  log.AddHint(" Hint: Try to relax the assembly parameters in 'Assembly settings' tab and try again.");
  log.AddHint(" Hint: These samples may form a new contig. Try to assemble them separately.");
}

// Every line placed in the final precontig. The precontig no longer changes, so the
// alignments of a few lines run at once on other threads; each line is then changed, and the
// job host polled, in line order, exactly as one placement after the other would.
// A line whose placement runs out of memory ends the run, reported when its turn comes.
bool TAsmJob::PlaceLines(TPrecObj& Prec) {
  const std::int32_t n = InputLines();
  const std::string precontig = " in the precontig of " + Num(Prec.PrecontigLength()) + " bases.";
  std::optional<TPlacementIndex> index;
  try {
    index.emplace(Prec.Bases());
  } catch (const EAlignmentMemoryError& e) {
    LogNoMemory(e.what(), "indexing the precontig of " + Num(e.Details().LengthA) + " bases for the placement.");
    return false;
  }
  std::vector<std::string> gapped(static_cast<std::size_t>(n));
  std::vector<std::int32_t> offsets(static_cast<std::size_t>(n), -1);
  std::vector<std::string> noMemory(static_cast<std::size_t>(n));
  for (std::int32_t j = 0; j < n; ++j) gapped[j] = TPrecObj::PlacementText(*GetLine(j));
  ForEachOnThreads(*FPool, n, WorkerThreads(), [&](std::int32_t j) {
    try {
      offsets[j] = index->Place(gapped[j]);
    } catch (const EAlignmentMemoryError& e) {
      noMemory[j] = e.what();
    }
  });
  std::vector<TVexObjEx*> leftOut;
  for (std::int32_t j = 0; j < n; ++j) {
    Progress("Current task: Alignment. Progress: " + Num(j) + " of " + Num(n - 1));
    TVexObjEx& line = *GetLine(j);
    if (!noMemory[j].empty()) {
      LogNoMemory(noMemory[j], "placing " + Described(line) + precontig);
      return false;
    }
    std::int32_t refused = 0;
    WithMemoryCause([&] { return "placing " + Described(line) + precontig; },
                    [&] { refused = Prec.ApplyPlacement(line, offsets[j], gapped[j]); });
    if (refused > 0) {
      leftOut.push_back(&line);
      JobLog().AddWarn(" Cannot insert gap at column " + Num(refused) + " of " +
                       (line.IsReference ? "the reference '" : "the sample '") + line.ScreenName() +
                       "': it is left out of the contig.");
    }
    if (AbortPolled()) return false;
  }
  // A read that lacks some of its gaps no longer lines up with the others: its bases would
  // vote in the wrong columns. The contig is the one the other reads give.
  for (TVexObjEx* v : leftOut) {
    if (!v->IsReference) SmplUnAssem.push_back(v->ParentFileName);
    DeleteLine(v);
  }
  return InputLinesNoRef() >= 2;
}

void TAsmJob::LogNoMemory(const std::string& Text, const std::string& Cause) {
  FRanOutOfMemory = true;
  vexil::LogNoMemory(JobLog(), Text, Cause);
}

bool TAsmJob::StartAssembly(bool ForcePrecontig) {
  FRanOutOfMemory = false;
  FReferenceNoMemory = false;
  // Long alignments poll for an abort between the job's own polls (per outer sample of the
  // neighbour search and per placed sample, AsmJobEx.h); one that sees it ends the run as
  // those polls do.
  const TAlignmentAbortScope abortScope;
  struct TDropPool {
    std::unique_ptr<TWorkerPool>& Pool;
    ~TDropPool() { Pool.reset(); }
  } dropPool{FPool};
  try {
    // One pool for the run, so that the threads and their alignment buffers serve every part.
    WithMemoryCause([&] { return "starting the " + Num(WorkerThreads()) + " threads of the job."; },
                    [&] { FPool = std::make_unique<TWorkerPool>(WorkerThreads()); });
    if (!FPool->StartError().empty())
      JobLog().AddWarn(" Only " + Num(FPool->Threads()) + " of " + Num(WorkerThreads()) +
                       " threads could be started: " + FPool->StartError());
    return Assemble(ForcePrecontig);
  } catch (const EAlignmentAborted&) {
    Aborted();
    return false;
  } catch (const EJobMemoryError& e) {
    LogNoMemory(e.what(), e.Cause());
    return false;
  } catch (const std::bad_alloc&) {
    // A step that names no cause of its own.
    LogNoMemory(kNoMemoryText, "assembling " + InputDescribed(*this) + ".");
    return false;
  }
}

bool TAsmJob::Assemble(bool ForcePrecontig) {
  TRamLog& log = JobLog();
  FContigSaved = false;
  // Flags a project file or an earlier run left would end the walks early.
  std::int32_t samplesGiven = 0;
  for (std::int32_t i = 0; i < InputLines(); ++i) {
    TVexObjEx* v = GetLine(i);
    v->VeciniList.clear();
    v->VeciniDepleated = false;
    v->Assembled = false;
    v->ContigClass = '?';
    if (!v->IsReference) ++samplesGiven;
  }

  // 1. Neighbours.
  if (!WithMemoryCause([&] { return "finding the neighbours among " + InputDescribed(*this) + "."; },
                       [&] { return NeighborSearch(); }))
    return false;

  // 2. Samples without neighbours. A reference that could not be compared for want of memory
  // ends the run: without it the contig would not be the one asked for.
  for (std::int32_t i = 0; i < InputLines(); ++i) {
    TVexObjEx* v = GetLine(i);
    if (!v->IsReference || !v->VeciniList.empty() || !FReferenceNoMemory) continue;
    log.AddError("    The reference '" + v->ScreenName() +
                 "' cannot be used: its overlap tests ran out of memory. The job has been abandoned.");
    return false;
  }
  RemoveLonelySamples();

  // 3. Enough samples.
  if (InputLinesNoRef() < 2) {
    log.AddError("  Current job has been abandoned. Not enough samples were left after quality check.");
    log.AddError(" ");
    log.AddError("    ===============================");
    log.AddError("              TASK ABORTED         ");
    log.AddError("    ===============================");
    return false;
  }

  // 4. Precontig and seed.
  TPrecObj prec;
  prec.Scores = EngScor;
  prec.AsmblParam = EngAsm;
  prec.Workers = FPool.get();
  TVexObjEx* seed = PickSeed(ForcePrecontig);
  seed->ContigClass = 'A';
  log.AddVerb(" ");
  log.AddVerb(" ");
  log.AddVerb(" Precontig: " + seed->ShortName());

  // 5. Main group.
  MarkMainComponent(seed);
  log.AddVerb(" ");
  for (std::int32_t i = 0; i < InputLines(); ++i) {
    TVexObjEx* v = GetLine(i);
    log.AddVerb(" Neighbors for '" + v->ScreenName() + "'  ->  " + v->vGetAllNeighbors());
  }
  log.AddVerb(" ");

  // 6. Other groups.
  for (std::int32_t i = InputLines() - 1; i >= 0; --i) {
    TVexObjEx* v = GetLine(i);
    if (v->ContigClass == 'A') continue;
    if (InputLines() == 1) {
      log.AddInfo(" Insufficient samples left after splitting the files.");
      return false;
    }
    MoveToSecondContig(*v);
    DeleteLineAt(i);
  }

  // 7. Growing the precontig.
  auto precontigCause = [&] { return " the precontig of " + Num(prec.PrecontigLength()) + " bases"; };
  WithMemoryCause([&] { return "starting the precontig from " + Described(*seed) + "."; },
                  [&] { prec.DefinePrecontig(*seed); });
  WithMemoryCause([&] { return "growing" + precontigCause() + " from " + Described(*seed) + "."; }, [&] {
    while (!seed->VeciniList.empty()) {
      TVexObj* t = seed->VeciniList.front();
      // The seed-t link is walked here, so that a t that is already assembled cannot leave it
      // in place for ever.
      seed->VeciniList.erase(seed->VeciniList.begin());
      Unlink(*t, seed);
      GrowFrom(prec, seed, t);
    }
  });
  DropUnassembled();
  if (InputLines() < 2) return false;

  // 8. Placement.
  if (!WithMemoryCause([&] { return "placing " + InputDescribed(*this) + " in" + precontigCause() + "."; },
                       [&] { return PlaceLines(prec); }))
    return false;

  // 9. Matrix.
  WithMemoryCause([&] { return "arranging " + Num(InputLines()) + " lines in the alignment matrix."; }, [&] {
    std::int32_t m = 0;
    for (std::int32_t i = 0; i < InputLines(); ++i) m = std::min(m, GetLine(i)->AsmOffset());
    for (std::int32_t i = 0; i < InputLines(); ++i) {
      TVexObjEx* v = GetLine(i);
      v->SetAsmOffset(v->AsmOffset() - m);
    }
    SortLinesByOffset();
  });
  for (std::int32_t i = 0; i < InputLines(); ++i)
    WithMemoryCause([&] { return "detecting the vectors of " + Described(*GetLine(i)) + "."; },
                    [&] { GetLine(i)->DetectVectors(); });

  // 10. Consensus.
  WithMemoryCause([&] { return "building the consensus of " + Num(InputLines()) + " lines over " + Num(CellCount()) + " columns."; },
                  [&] { BuildContigLine(); });
  bool result = ContigExists();
  if (result && Contig()->ContigCount() == 0) {
    // Not a single column found a consensus: nothing could be saved.
    result = false;
    log.AddWarn("The samples cannot be assembled using current parameters.");
    if (LowQuality)
      log.AddInfo("    No match found for these sequences!\r\nExtremely low quality chromatograms detected! You "
                  "might want to relax the parameters for \"Trimming Engine\" in the \"Settings\" window.");
    else
      log.AddInfo("    No match found for these sequences!\r\nYou might want to relax the parameters for "
                  "\"Assembler Engine\" in the \"Settings\" window.");
  } else {
    // 11. Summary. A multi-record file brings several samples: they are counted, not files.
    const std::int32_t given = std::max(InitialFiles, samplesGiven + static_cast<std::int32_t>(SmplInvalid.size()));
    log.AddInfo(" ");
    if (InputLinesNoRef() == given)
      log.AddInfo(" All samples assembled.");
    else
      log.AddWarn(" Only " + Num(InputLinesNoRef()) + " of " + Num(given) + " samples assembled.");
    if (AutoSaveProj) {
      if (WithMemoryCause([&] { return "saving the project as '" + ProjName + "'."; }, [&] { return Save(); }))
        log.AddPath(" Project saved as: " + ProjName);
      else
        log.AddError(" Cannot save project as: " + ProjName);
    }
    if (AutoSaveContig)
      FContigSaved = WithMemoryCause(
          [&] { return "saving the contig '" + ContigFullName() + "' (" + Num(Contig()->NrOfBases()) + " bases)."; },
          [&] { return SaveContig(false); });
  }

  // 12. Done.
  Progress("Assembly done.");
  ShowJobEndHeader();
  return result;
}

bool TAsmJob::CheckDuplicateSample(const std::string& SampleName) const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (EqualIgnoringCase(GetLine(i)->ParentFileName, SampleName)) return true;
  return false;
}

bool TAsmJob::CheckSampleIsContig(const std::string& SampleName) const {
  return Count() > 0 && EqualIgnoringCase(GetLine(Count() - 1)->ParentFileName, SampleName);
}

std::int32_t TAsmJob::Weight(std::int32_t Col, std::int32_t Line) const {
  return CellBase(Col, Line) == 'N' ? 20 : 35;
}

char TAsmJob::ColumnConsensus(std::int32_t MatrixCol) const { return ColumnConsensus(MatrixCol, LinesAt(MatrixCol)); }

// A line without a base at the column is gray there: it never wins the best cell (its -1
// beats nothing) and casts no vote, so only the lines that hold the column are looked at.
char TAsmJob::ColumnConsensus(std::int32_t MatrixCol, const std::vector<std::int32_t>& Lines) const {
  if (RefExists() && CellGrayEx(MatrixCol, 0)) return 0;
  const std::int32_t from = FirstSampleLine();
  if (ColumnHasQv(MatrixCol, Lines)) {
    // The single best-scoring cell decides; the first of equals wins.
    std::int32_t best = -1;
    char winner = 0;
    for (const std::int32_t l : Lines) {
      if (l < from) continue;
      std::int32_t score;
      char base = 0;
      if (CellGrayEx(MatrixCol, l)) {
        score = -1;
      } else {
        base = UpperAscii(CellBase(MatrixCol, l));
        if (base == 'N') score = 1;
        else if (base == '-') score = QVTreshold();
        else score = CellQV(MatrixCol, l);
      }
      if (score > best) {
        best = score;
        winner = base;
      }
    }
    return best > -1 ? winner : 0;
  }
  std::int32_t totals[256] = {};
  for (const std::int32_t l : Lines) {
    if (l < from || CellGrayEx(MatrixCol, l)) continue;
    const char c = UpperAscii(CellBase(MatrixCol, l));
    if (!IsVoteChar(c)) return '-';
    totals[static_cast<unsigned char>(c)] += Weight(MatrixCol, l);
  }
  char winner = 0;
  std::int32_t best = 0;
  for (const char* p = kVoteChars; *p; ++p) {
    const std::int32_t t = totals[static_cast<unsigned char>(*p)];
    if (t > best) {
      best = t;
      winner = *p;
    }
  }
  return winner;
}

void TAsmJob::BuildContigLine() {
  RemoveContig();
  auto contig = std::make_unique<TVexObjEx>();
  ApplyJobColors(*contig);
  contig->IsContig = true;
  contig->SetAsmOffset(0);
  TVexObjEx* c = AddLine(std::move(contig));
  const std::int32_t cells = CellCount();
  std::string bases;
  bases.reserve(static_cast<std::size_t>(std::max(cells, 0)));
  TColumnLines lines(*this);
  for (std::int32_t col = 0; col < cells; ++col) {
    const char b = ColumnConsensus(col, lines.At(col));
    bases.push_back(b == 0 ? '.' : b);
  }
  const std::string name = ContigFullName();
  c->BuildFromScratch(bases, name, BareFileName(name), MetaData);
  c->DetectVectors();
  SetMismatches(0);
  if (FAfterConsensus) FAfterConsensus(*this);
}

bool TAsmJob::RecomputeContigCell(std::int32_t MatrixCol) {
  if (!ContigExists()) return true;
  TVexObjEx* c = Contig();
  const std::int32_t p = Cell2VexBasePos(MatrixCol, ContigLine());
  char b = ColumnConsensus(MatrixCol);
  if (b == 0) b = '.';
  if (p > c->NrOfBases()) {
    c->AppendBaseAtEnd(b, 50);
  } else {
    c->CellReset(p);
    c->setBase(p, b);
  }
  return true;
}

bool TAsmJob::TrimEmptyContigTail() {
  if (!ContigExists()) return false;
  bool removed = false;
  for (std::int32_t col = CellCount() - 1; col >= 0 && ColumnIsEmpty(col); --col) {
    Contig()->RemoveBase(col + 1);
    removed = true;
  }
  return removed;
}

void TAsmJob::ConsensFrom(std::int32_t FromCol, std::int32_t ToCol) {
  for (std::int32_t col = ToCol; col >= FromCol; --col) RecomputeContigCell(col);
  TrimEmptyContigTail();
  SetMismatches(FromCol);
  if (FromCol < CellCount()) RestoreEdits(FromCol);
  if (FAfterConsensus) FAfterConsensus(*this);
}

void TAsmJob::ConsensFrom(std::int32_t FromCol) { ConsensFrom(FromCol, CellCount() - 1); }

void TAsmJob::ConsensAfterManualEdit(std::int32_t MatrixCol) {
  RecomputeContigCell(MatrixCol);
  SetMismatchAfterManualEdit(MatrixCol, ColumnHasMismatch(MatrixCol) ? msUnsolved : msNormal);
  if (RefExists()) SetReferenceMismatch(MatrixCol);
}

bool TAsmJob::ColumnCanConsens(std::int32_t Col, std::int32_t& Row) const {
  if (Count() < 2) return false;
  for (std::int32_t l = 0; l <= Count() - 2; ++l)
    if (CellIsNotBlank(Col, l)) {
      Row = l;
      return true;
    }
  return false;
}

bool TAsmJob::ColumnCanConsens(std::int32_t Col) const {
  std::int32_t row = 0;
  return ColumnCanConsens(Col, row);
}

// ---- Manual edits --------------------------------------------------------------------------

namespace {

constexpr char kMajorityOrder[4] = {'A', 'C', 'G', 'T'};

std::int32_t LetterIndex(char c) {
  for (std::int32_t k = 0; k < 4; ++k)
    if (kMajorityOrder[k] == c) return k;
  return -1;
}

std::int32_t RoundHalfEven(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

}  // namespace

void TAsmJob::ShiftOffsetsToZero() {
  const std::int32_t n = InputLines();
  if (n <= 0) return;
  std::int32_t m = GetLine(0)->AsmOffset();
  for (std::int32_t i = 1; i < n; ++i) m = std::min(m, GetLine(i)->AsmOffset());
  for (std::int32_t i = 0; i < n; ++i) {
    TVexObjEx* v = GetLine(i);
    v->SetAsmOffset(v->AsmOffset() - m);
  }
}

void TAsmJob::RemoveSample(const TVexObjEx* Vex) {
  const std::int32_t line = Vex2Line(Vex);
  if (line < 0) return;
  TRamLog& log = JobLog();
  log.AddInfo(" ");
  log.AddInfo("\r\n Sample " + Vex->ShortName() + " was manually removed from contig.");
  DeleteLineAt(line);
  ShiftOffsetsToZero();
  SortLinesByOffset();
  BuildContigLine();
  RestoreEdits(0);
  TotalMismatches = ContigExists() ? Contig()->Mismatches() : 0;
}

bool TAsmJob::IntegrateNewSample() {
  // Only a consensus line goes: without one, the last line is a sample.
  if (ContigExists()) DeleteLine(Contig());
  // The summary compares this with the samples assembled, so the reference is not counted.
  InitialFiles = InputLinesNoRef();
  SmplUnAssem.clear();
  SmplInvalid.clear();
  for (std::int32_t i = 0; i < Count(); ++i) GetLine(i)->ClearSampleForReasembly();
  const bool result = StartAssembly(true);
  if (result) RestoreEdits(0);
  return result;
}

void TAsmJob::DeleteBases(std::int32_t Col1, std::int32_t Col2, std::int32_t Linia, bool IsSingleViewer) {
  TVexObjEx* v = GetLine(Linia);
  if (!v) return;
  const bool onContig = ContigExists() && Linia == ContigLine();
  for (std::int32_t col = Col2; col >= Col1; --col) {
    const std::int32_t p = Cell2VexBasePos(col, *v);
    if (onContig) {
      v->ReplaceBase2Gap(p);
      continue;
    }
    // A sample keeps at least 10 bases.
    if (!v->RemoveBasePossible(p) || v->NrOfBases() <= 10) break;
    const std::int32_t e = v->getEditPtr(p);
    if (e > 0 && static_cast<std::size_t>(e) < EditMx.size()) EditMx[static_cast<std::size_t>(e)].EditBase = 0;
    v->RemoveBase(p);
  }
  if (!IsSingleViewer && !onContig) ConsensFrom(Col1);
}

void TAsmJob::RestoreEdits(std::int32_t FromCol) {
  if (!ContigExists()) return;
  const std::int32_t contig = ContigLine();
  TVexObjEx* c = Contig();
  const std::int32_t cells = CellCount();
  for (std::int32_t col = std::max<std::int32_t>(FromCol, 0); col < cells; ++col) {
    std::int32_t first = -1;
    for (std::int32_t l = FirstSampleLine(); l <= contig - 2; ++l)
      if (!CellGrayEx(col, l)) {
        first = l;
        break;
      }
    const std::int32_t e = first >= 0 ? GetLine(first)->getEditPtr(Cell2VexBasePos(col, first)) : 0;
    if (e <= 0 || static_cast<std::size_t>(e) >= EditMx.size()) continue;
    bool same = true;
    for (std::int32_t l = first + 1; l <= contig - 1 && same; ++l)
      if (!CellGrayEx(col, l) && GetLine(l)->getEditPtr(Cell2VexBasePos(col, l)) != e) same = false;
    const REdit& edit = EditMx[static_cast<std::size_t>(e)];
    if (!same || edit.EditBase == 0) continue;
    const std::int32_t p = Cell2VexBasePos(col, *c);
    c->setBase(p, edit.EditBase);
    c->setOrigBase(p, edit.OrigBase);
    c->setMismatch(p, edit.Mismatch);
  }
}

std::string TAsmJob::MajorityBase(std::int32_t MatrixCol) const {
  std::int32_t counts[4] = {0, 0, 0, 0};
  for (std::int32_t l = 0; l < InputLines(); ++l) {
    if (!CellIsNotBlank(MatrixCol, l)) continue;
    const std::int32_t k = LetterIndex(CellBase(MatrixCol, l));
    if (k >= 0) ++counts[k];
  }
  const std::int32_t best = *std::max_element(counts, counts + 4);
  char result = 'T';
  for (std::int32_t k = 0; k < 4; ++k)
    if (counts[k] == best) result = kMajorityOrder[k];
  return std::string(1, result);
}

std::int32_t TAsmJob::ColumnScore(std::int32_t MatrixCol, const std::string& Extra, bool Add) const {
  std::int32_t counts[4] = {0, 0, 0, 0};
  if (!Extra.empty()) {
    const std::int32_t k = LetterIndex(Extra[0]);
    if (k >= 0) counts[k] = Add ? 1 : -1;
  }
  for (std::int32_t l = 0; l < InputLines(); ++l) {
    if (!CellIsNotBlank(MatrixCol, l)) continue;
    const std::int32_t k = LetterIndex(CellBase(MatrixCol, l));
    if (k >= 0) ++counts[k];
  }
  std::int32_t t2 = 0, r = 0, u = 0;
  for (const std::int32_t n : counts) {
    if (n > 1) {
      t2 += 2 * n;
      ++r;
    } else if (n == 1) {
      ++u;
    }
  }
  if (t2 < 1 || r < 1) return 0;
  return RoundHalfEven(static_cast<double>(t2) / r) - u;
}

std::int32_t TAsmJob::FirstGapLine(std::int32_t MatrixCol) const {
  for (std::int32_t l = 0; l < InputLines(); ++l)
    if (CellIsNotBlank(MatrixCol, l) && CellBase(MatrixCol, l) == '-') return l;
  return -1;
}

std::int32_t TAsmJob::BaseCount(std::int32_t MatrixCol) const {
  std::int32_t n = 0;
  for (std::int32_t l = 0; l < InputLines(); ++l)
    if (CellIsNotBlank(MatrixCol, l) && LetterIndex(UpperAscii(CellBase(MatrixCol, l))) >= 0) ++n;
  return n;
}

std::int32_t TAsmJob::RealignCells() {
  std::int32_t n = 0;
  const std::int32_t cells = CellCount();
  for (std::int32_t i = 0; i + 1 < cells; ++i) {
    const std::int32_t a = i + 1;
    if (!CellHasBaseAssigned(i, 0) || CellMismatch(i, 0) != msUnsolved) continue;
    const std::int32_t g = FirstGapLine(i);
    if (g < 0 || BaseCount(i) < 2) continue;
    const std::int32_t s0 = ColumnScore(i, std::string(), false);
    if (s0 < 0) continue;
    const std::string b = MajorityBase(i);
    if (CellBase(a, g) != b[0]) continue;
    const std::int32_t g1 = ColumnScore(i, b, true);
    const std::int32_t s1 = ColumnScore(a, std::string(), false);
    const std::int32_t f = ColumnScore(a, b, false);
    if ((g1 > s0 && g1 > s1) || (g1 >= s0 && f > s1)) {
      SwapLineCells(i, a, g);
      RecomputeContigCell(i);
      RecomputeContigCell(a);
      ++n;
    }
  }
  return n;
}

// ---- Project file ---------------------------------------------------------------------------

namespace {

constexpr std::string_view kProjSignature = "SorloProjectFile";
constexpr std::string_view kProjVersion = "3.00.21         ";  // the version padded to 16
constexpr std::size_t kProjHeaderSize = 1062;
constexpr std::size_t kProjSettingsSize = 1179;
constexpr std::size_t kEditEntrySize = 3;
const char* const kMsgNotProject = "  This is not a valid project file!";
const char* const kMsgVersion = "  Unsupported project file version.";
const char* const kMsgCorrupted = "  This project file seems to be corrupted!";

static_assert(kProjSignature.size() == 16 && kProjVersion.size() == 16);

// Offsets in the settings record.
enum : std::size_t {
  sLines = 0,
  sInitialFiles = 4,
  sTotalMismatches = 8,
  sQVTreshold = 12,
  sLowQuality = 16,
  sIsBatchMode = 17,
  sCopyFiles = 18,
  sAutoSaveContig = 19,
  sEngTrim = 20,
  sEngScor = 32,
  sEngAsm = 44,
  sEditCounter = 56,
  sKeepVector = 60,
  sShowVectors = 61,
  sColors = 64,  // fourteen colours
  sRulerOffset = 123,
};
static_assert(sColors + 14 * 4 == 120);

void PutI32(std::string& buf, std::size_t at, std::int32_t v) {
  StoreLE32(buf.data() + at, static_cast<std::uint32_t>(v));
}
std::int32_t GetI32(const char* p, std::size_t at) { return static_cast<std::int32_t>(LoadLE32(p + at)); }

// The header's short string at At (its length byte and 16 places) is exactly Text.
bool ShortStringIs(const std::string& Block, std::size_t At, std::string_view Text) {
  if (Block.size() < At + 1 + Text.size()) return false;
  return static_cast<unsigned char>(Block[At]) == Text.size() && Block.compare(At + 1, Text.size(), Text) == 0;
}

std::string FileNameOnly(const std::string& Path) {
  const std::size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

}  // namespace

void TAsmJob::WriteJobBlock(TVexilStream& Stream) {
  const std::int32_t entries = static_cast<std::int32_t>(EditMx.size());
  std::string header(kProjHeaderSize, '\0');
  header[0] = static_cast<char>(kProjSignature.size());
  header.replace(1, kProjSignature.size(), kProjSignature);
  header[17] = static_cast<char>(kProjVersion.size());
  header.replace(18, kProjVersion.size(), kProjVersion);
  PutI32(header, 34, entries);

  std::string rec(kProjSettingsSize, '\0');
  PutI32(rec, sLines, Count());
  PutI32(rec, sInitialFiles, InitialFiles);
  PutI32(rec, sTotalMismatches, TotalMismatches);
  PutI32(rec, sQVTreshold, FQVTreshold);
  rec[sLowQuality] = LowQuality ? 1 : 0;
  rec[sIsBatchMode] = IsBatchMode ? 1 : 0;
  rec[sCopyFiles] = CopyFiles ? 1 : 0;
  rec[sAutoSaveContig] = AutoSaveContig ? 1 : 0;
  PutI32(rec, sEngTrim, EngTrim.GoodBasesNr);
  PutI32(rec, sEngTrim + 4, EngTrim.WindLength);
  PutI32(rec, sEngTrim + 8, EngTrim.GoodQVTresh);
  PutI32(rec, sEngScor, EngScor.Match);
  PutI32(rec, sEngScor + 4, EngScor.NonMatch);
  PutI32(rec, sEngScor + 8, EngScor.GapOpen);
  PutI32(rec, sEngAsm, EngAsm.WordSize);
  PutI32(rec, sEngAsm + 4, EngAsm.IdentProc);
  PutI32(rec, sEngAsm + 8, EngAsm.MinOverlap);
  PutI32(rec, sEditCounter, EditCounter);
  rec[sKeepVector] = KeepVector ? 1 : 0;
  rec[sShowVectors] = ShowVectors ? 1 : 0;
  const TColor colors[14] = {RainbowTextClr, BaseColorC,    BaseColorG,   BaseColorA,     BaseColorT,
                             BaseColorN,     BaseColorGap,  FontColor,    ColorBkg,       ColorVector,
                             ColorESolvedB,  ColorEErrorB,  ColorBookmarkT, ColorBookmarkB};
  for (std::size_t k = 0; k < 14; ++k) PutI32(rec, sColors + 4 * k, static_cast<std::int32_t>(colors[k]));
  PutI32(rec, sRulerOffset, FRulerOffset);

  Stream.Write(header.data(), header.size());
  Stream.Write(rec.data(), rec.size());
  for (const REdit& e : EditMx) {
    const char entry[kEditEntrySize] = {e.EditBase, e.OrigBase, static_cast<char>(e.Mismatch)};
    Stream.Write(entry, sizeof entry);
  }
  Stream.WriteAnsiStringList(SmplUnAssem);
  Stream.WriteAnsiStringList(SmplInvalid);
  Stream.WriteAnsiString("Tag");
  Stream.WriteAnsiString("Tag");
  Stream.WriteAnsiString(TextToAnsi(ContigPrefix));
  Stream.WriteAnsiString(TextToAnsi(ContigExt));
  Stream.WriteAnsiString(TextToAnsi(FReferenceName));
  Stream.WriteAnsiString(TextToAnsi(MetaData));
  Stream.WriteAnsiString(TextToAnsi(JobLog().GetText()));
  Stream.WriteAnsiString("");
  Stream.WriteCheckPoint();
}

bool TAsmJob::ReadJobBlock(TVexilStream& Stream) {
  TRamLog& log = JobLog();
  const std::string& block = Stream.Bytes();
  Stream.SetPosition(0);
  if (!ShortStringIs(block, 0, kProjSignature)) {
    log.AddError(kMsgNotProject);
    return false;
  }
  if (!ShortStringIs(block, 17, kProjVersion)) {
    log.AddError(kMsgVersion);
    return false;
  }
  if (block.size() < kProjHeaderSize + kProjSettingsSize) {
    log.AddError(kMsgCorrupted);
    return false;
  }
  const std::int32_t entries = GetI32(block.data(), 34);
  const std::string rec = block.substr(kProjHeaderSize, kProjSettingsSize);
  Stream.SetPosition(kProjHeaderSize + kProjSettingsSize);

  try {
    if (entries > 0) {
      // Checked before the array grows: the count is whatever the file says.
      if (static_cast<std::uint64_t>(entries) * kEditEntrySize > Stream.Remaining()) throw EReadError("edit log");
      EditMx.assign(static_cast<std::size_t>(entries), REdit{});
      for (REdit& e : EditMx) {
        char entry[kEditEntrySize];
        Stream.ReadBuffer(entry, sizeof entry);
        e.EditBase = entry[0];
        e.OrigBase = entry[1];
        e.Mismatch = static_cast<TMismStat>(static_cast<std::uint8_t>(entry[2]));
      }
    }
    SmplUnAssem = Stream.ReadStringList();
    SmplInvalid = Stream.ReadStringList();
    Stream.ReadString();
    Stream.ReadString();
    ContigPrefix = Stream.ReadStringU();
    ContigExt = Stream.ReadStringU();
    FReferenceName = Stream.ReadStringU();
    MetaData = Stream.ReadStringU();
    const std::string logText = Stream.ReadStringU();
    // Line by line, so that the log reads back the text that was saved.
    if (!logText.empty()) {
      std::size_t start = 0;
      for (;;) {
        const std::size_t end = logText.find("\r\n", start);
        log.AddMsg(logText.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
      }
    }
    Stream.ReadString();
    if (!Stream.ReadCheckPoint()) throw EReadError("checkpoint");
  } catch (const EReadError&) {
    log.AddError(kMsgCorrupted);
    return false;
  }

  const char* r = rec.data();
  FSavedVexs = GetI32(r, sLines);
  InitialFiles = GetI32(r, sInitialFiles);
  TotalMismatches = GetI32(r, sTotalMismatches);
  FQVTreshold = GetI32(r, sQVTreshold);
  LowQuality = r[sLowQuality] != 0;
  IsBatchMode = r[sIsBatchMode] != 0;
  CopyFiles = r[sCopyFiles] != 0;
  AutoSaveContig = r[sAutoSaveContig] != 0;
  EngTrim = {GetI32(r, sEngTrim), GetI32(r, sEngTrim + 4), GetI32(r, sEngTrim + 8)};
  EngScor = {GetI32(r, sEngScor), GetI32(r, sEngScor + 4), GetI32(r, sEngScor + 8)};
  EngAsm = {GetI32(r, sEngAsm), GetI32(r, sEngAsm + 4), GetI32(r, sEngAsm + 8)};
  EditCounter = GetI32(r, sEditCounter);
  KeepVector = r[sKeepVector] != 0;
  ShowVectors = r[sShowVectors] != 0;
  TColor* colors[14] = {&RainbowTextClr, &BaseColorC,   &BaseColorG,    &BaseColorA,  &BaseColorT,
                        &BaseColorN,     &BaseColorGap, &FontColor,     &ColorBkg,    &ColorVector,
                        &ColorESolvedB,  &ColorEErrorB, &ColorBookmarkT, &ColorBookmarkB};
  for (std::size_t k = 0; k < 14; ++k) *colors[k] = static_cast<TColor>(LoadLE32(r + sColors + 4 * k));
  FRulerOffset = GetI32(r, sRulerOffset);
  return true;
}

bool TAsmJob::Save() { return SaveToFile(ProjName); }

bool TAsmJob::SaveToFile(const std::string& FileName) {
  // A project without its traces would not be the samples it names.
  for (std::int32_t i = 0; i < Count(); ++i)
    if (!GetLine(i)->TraceLevelsKept()) return false;
  TVexilStream m;
  WriteJobBlock(m);
  constexpr std::size_t kMaxPart = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (m.Size() > kMaxPart) return false;
  std::string file;
  AppendLE32(file, static_cast<std::uint32_t>(m.Size()));
  file += m.Bytes();
  for (std::int32_t i = 0; i < Count(); ++i) {
    m.Clear();
    GetLine(i)->WriteToStream(m);
    if (m.Size() > kMaxPart) return false;
    AppendLE32(file, static_cast<std::uint32_t>(m.Size()));
    file += m.Bytes();
  }
  return ReplaceFileAtomically(FileName, file);
}

bool TAsmJob::LoadFromFile(const std::string& FileName) {
  Reset();
  TRamLog& log = JobLog();
  const std::string name = FileNameOnly(FileName);
  log.AddVerb("  Loading project: " + name + "\r\n\r\n");
  ProjName = FileName;

  TVexilStream file;
  file.LoadFromFile(FileName);
  const std::string& bytes = file.Bytes();
  auto corrupted = [&]() {
    log.AddError(kMsgCorrupted);
    log.AddError("  Cannot load project: " + name);
    return false;
  };
  // Every size is checked against the bytes that are left before anything is copied.
  auto nextPart = [&](TVexilStream& Part) {
    if (file.Remaining() < 4) return false;
    const std::int32_t size = file.ReadInteger();
    if (size < 0 || static_cast<std::size_t>(size) > file.Remaining()) return false;
    Part.SetBytes(bytes.substr(file.Position(), static_cast<std::size_t>(size)));
    file.SetPosition(file.Position() + static_cast<std::size_t>(size));
    return true;
  };

  TVexilStream m;
  if (!nextPart(m)) return corrupted();
  if (!ReadJobBlock(m)) {
    log.AddError("  Cannot load project: " + name);
    return false;
  }
  for (std::int32_t i = 0; i < FSavedVexs; ++i) {
    // Each record gets a stream of its own: the record reader starts at the stream's start.
    if (!nextPart(m)) return corrupted();
    auto vex = std::make_unique<TVexObjEx>();
    std::int32_t result;
    try {
      result = vex->ReadFromStream(m);
    } catch (const std::exception&) {
      result = kVexReadDamaged;
    }
    // The matrix adds offsets to base positions: an offset that could overflow them is damage.
    constexpr std::int32_t kMaxOffset = std::numeric_limits<std::int32_t>::max() / 2;
    if (result == kVexReadOk && (vex->AsmOffset() > kMaxOffset || vex->AsmOffset() < -kMaxOffset))
      result = kVexReadDamaged;
    if (result != kVexReadOk) return false;
    vex->Vectors.Detector = VectorDetector;
    vex->DetectVectors();
    AddLine(std::move(vex));
  }
  return true;
}

}  // namespace vexil
