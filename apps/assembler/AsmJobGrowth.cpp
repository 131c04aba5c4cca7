#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "Alignments.h"
#include "AlignmentsAsm.h"
#include "AsmJobEx.h"
#include "ObjectPrecontig.h"
#include "VexilDNAAsm.h"
#include "VexilErrors.h"
#include "VexilTPU.h"
#include "WorkerPool.h"

// The growth of the contig: the neighbour search, the seed, the overlaps and the placement of
// the reads.
namespace vexil {

namespace {

void Unlink(TVexObj& From, const TVexObj* Who) {
  auto& list = From.VeciniList;
  const auto it = std::find(list.begin(), list.end(), Who);
  if (it != list.end()) list.erase(it);
}

std::string Num(std::int64_t v) {
  return std::to_string(v);
}

// "the sample 'read01' (812 good bases)", "the reference 'BRCA1' (85000 good bases)".
std::string Described(TVexObj& Vex) {
  return std::string(Vex.IsReference ? "the reference '" : "the sample '") + Vex.ScreenName() +
         "' (" + std::to_string(Vex.GoodBases().size()) + " good bases)";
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
  return std::string(reference ? "the reference and " : "") + Num(samples) +
         (samples == 1 ? " sample (" : " samples (") + Num(good) + " good bases)";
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
  if (const auto failed = std::find(noMemory.begin(), noMemory.end(), 1);
      failed != noMemory.end()) {
    std::vector<TNeighborProbe>().swap(probes);
    throw EJobMemoryError(
        "preparing the neighbour search for " +
        Described(*GetLine(static_cast<std::int32_t>(failed - noMemory.begin()))) + ".");
  }

  TSharedWords shared;
  WithMemoryCause(
      [&] {
        return "indexing the words of " + InputDescribed(*this) + " for the neighbour search.";
      },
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
    for (; to <= n - 2 &&
           (to == from || (pairs.size() < batchPairs && to != unindexed && from != unindexed));
         ++to) {
      shared.Candidates(to, forward, reverse);
      for (std::int32_t j = to + 1; j < n; ++j)
        if (forward[j] || reverse[j])
          pairs.push_back({to, j, forward[j] != 0, reverse[j] != 0, false, {}});
    }
    // A pair that runs out of memory is not linked; what it reports is logged below, on this
    // thread and in order, once.
    const std::int32_t count = static_cast<std::int32_t>(pairs.size());
    ForEachOnThreads(
        *FPool, count, std::min(threads, count / 4 > 0 ? count / 4 : 1), [&](std::int32_t t) {
          RPair& p = pairs[static_cast<std::size_t>(t)];
          try {
            p.Linked =
                ProbesAreNeighbors(probes[p.I], probes[p.J], scores, params, p.Forward, p.Reverse);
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
          LogNoMemory(p.NoMemory, "the overlap test of " + Described(*a) + " with " +
                                      Described(*GetLine(j)) + ".");
          FReferenceNoMemory = FReferenceNoMemory || a->IsReference || GetLine(j)->IsReference;
        }
      };
      if (progress) {
        for (std::int32_t j = i + 1; j < n; ++j) {
          apply(j);
          Progress("Current task: Finding neighbours. Progress: " + Num(i) + "-" + Num(j) + " of " +
                   Num(n - 1));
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
      log.AddWarn("    Sample '" + v->ScreenName() +
                  "' cannot be assembled because it has no neighbors.");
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
    return "overlapping " + Described(S) + " with the precontig of " + Num(Prec.PrecontigLength()) +
           " bases.";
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
  log.AddHint(
      " Hint: Try to relax the assembly parameters in 'Assembly settings' tab and try again.");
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
    LogNoMemory(e.what(), "indexing the precontig of " + Num(e.Details().LengthA) +
                              " bases for the placement.");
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
  if (!WithMemoryCause(
          [&] { return "finding the neighbours among " + InputDescribed(*this) + "."; },
          [&] { return NeighborSearch(); }))
    return false;

  // 2. Samples without neighbours. A reference that could not be compared for want of memory
  // ends the run: without it the contig would not be the one asked for.
  for (std::int32_t i = 0; i < InputLines(); ++i) {
    TVexObjEx* v = GetLine(i);
    if (!v->IsReference || !v->VeciniList.empty() || !FReferenceNoMemory) continue;
    log.AddError(
        "    The reference '" + v->ScreenName() +
        "' cannot be used: its overlap tests ran out of memory. The job has been abandoned.");
    return false;
  }
  RemoveLonelySamples();

  // 3. Enough samples.
  if (InputLinesNoRef() < 2) {
    log.AddError(
        "  Current job has been abandoned. Not enough samples were left after quality check.");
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

  // 6. Other groups. Their files are copied ahead a batch at a time, on the pool's threads, and
  // take their names in this order.
  std::vector<std::int32_t> others;
  for (std::int32_t i = InputLines() - 1; i >= 0; --i)
    if (GetLine(i)->ContigClass != 'A') others.push_back(i);
  const std::size_t batch = 16 * static_cast<std::size_t>(WorkerThreads());
  for (std::size_t at = 0; at < others.size();) {
    std::vector<const TVexObjEx*> lines;
    for (std::size_t k = at; k < std::min(others.size(), at + batch); ++k)
      lines.push_back(GetLine(others[k]));
    std::vector<TOpenFolder::TStaged> staged = StageSecondContigCopies(lines, FPool.get());
    // Before the folder is open nothing is copied ahead: the first move opens it.
    const std::size_t end = staged.empty() ? at + 1 : at + lines.size();
    for (std::size_t k = at; k < end; ++k) {
      if (InputLines() == 1) {
        log.AddInfo(" Insufficient samples left after splitting the files.");
        return false;
      }
      MoveToSecondContig(*GetLine(others[k]), staged.empty() ? nullptr : &staged[k - at]);
      DeleteLineAt(others[k]);
    }
    if (!staged.empty()) SyncSecondContig();
    at = end;
  }

  // 7. Growing the precontig.
  auto precontigCause = [&] {
    return " the precontig of " + Num(prec.PrecontigLength()) + " bases";
  };
  WithMemoryCause([&] { return "starting the precontig from " + Described(*seed) + "."; },
                  [&] { prec.DefinePrecontig(*seed); });
  WithMemoryCause([&] { return "growing" + precontigCause() + " from " + Described(*seed) + "."; },
                  [&] {
                    while (!seed->VeciniList.empty()) {
                      TVexObj* t = seed->VeciniList.front();
                      // The seed-t link is walked here, so that a t that is already assembled
                      // cannot leave it in place for ever.
                      seed->VeciniList.erase(seed->VeciniList.begin());
                      Unlink(*t, seed);
                      GrowFrom(prec, seed, t);
                    }
                  });
  DropUnassembled();
  if (InputLines() < 2) return false;

  // 8. Placement.
  if (!WithMemoryCause(
          [&] { return "placing " + InputDescribed(*this) + " in" + precontigCause() + "."; },
          [&] { return PlaceLines(prec); }))
    return false;

  // 9. Matrix.
  WithMemoryCause(
      [&] { return "arranging " + Num(InputLines()) + " lines in the alignment matrix."; },
      [&] {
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
  WithMemoryCause(
      [&] {
        return "building the consensus of " + Num(InputLines()) + " lines over " +
               Num(CellCount()) + " columns.";
      },
      [&] { BuildContigLine(); });
  bool result = ContigExists();
  if (result && Contig()->ContigCount() == 0) {
    // Not a single column found a consensus: nothing could be saved.
    result = false;
    log.AddWarn("The samples cannot be assembled using current parameters.");
    if (LowQuality)
      log.AddInfo(
          "    No match found for these sequences!\r\nExtremely low quality chromatograms "
          "detected! You "
          "might want to relax the parameters for \"Trimming Engine\" in the \"Settings\" window.");
    else
      log.AddInfo(
          "    No match found for these sequences!\r\nYou might want to relax the parameters for "
          "\"Assembler Engine\" in the \"Settings\" window.");
  } else {
    // 11. Summary. A multi-record file brings several samples: they are counted, not files.
    const std::int32_t given =
        std::max(InitialFiles, samplesGiven + static_cast<std::int32_t>(SmplInvalid.size()));
    log.AddInfo(" ");
    if (InputLinesNoRef() == given)
      log.AddInfo(" All samples assembled.");
    else
      log.AddWarn(" Only " + Num(InputLinesNoRef()) + " of " + Num(given) + " samples assembled.");
    if (AutoSaveProj) {
      if (WithMemoryCause([&] { return "saving the project as '" + ProjName + "'."; },
                          [&] { return Save(); }))
        log.AddPath(" Project saved as: " + ProjName);
      else
        log.AddError(" Cannot save project as: " + ProjName);
    }
    if (AutoSaveContig)
      FContigSaved = WithMemoryCause(
          [&] {
            return "saving the contig '" + ContigFullName() + "' (" + Num(Contig()->NrOfBases()) +
                   " bases).";
          },
          [&] { return SaveContig(false); });
  }

  // 12. Done.
  Progress("Assembly done.");
  ShowJobEndHeader();
  return result;
}

}  // namespace vexil
