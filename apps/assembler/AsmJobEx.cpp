#include "AsmJobEx.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "AlignmentsAsm.h"
#include "ObjectPrecontig.h"
#include "VexilDNAAsm.h"
#include "VexilPlatform.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"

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

}  // namespace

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
  EditCounter = 0;
  EditMx.clear();
}

bool TAsmJob::AbortPolled() {
  JobHost().ProcessMessages();
  if (!JobHost().AbortRequested()) return false;
  if (FAbort) FAbort(*this);
  AbortBeep();
  ShowInfoBox("Task aborted");
  return true;
}

// Every pair (i, j), i < j, is tested; the pair tests of one outer sample run in parallel, and
// their links are applied afterwards in j order, exactly as one thread would apply them.
// False when the user aborted.
bool TAsmJob::NeighborSearch() {
  const std::int32_t n = InputLines();
  if (n < 2) return true;
  std::vector<TNeighborProbe> probes(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) probes[i].Prepare(*GetLine(i), EngAsm.WordSize);

  std::int32_t threads = NeighborThreads > 0 ? NeighborThreads
                                             : static_cast<std::int32_t>(std::thread::hardware_concurrency());
  threads = std::max(threads, 1);
  std::vector<std::uint8_t> linked(static_cast<std::size_t>(n));
  const REngScor scores = EngScor;
  const REngAsm params = EngAsm;
  for (std::int32_t i = 0; i <= n - 2; ++i) {
    const std::int32_t first = i + 1;
    const std::int32_t pairs = n - first;
    const std::int32_t workers = std::min(threads, pairs / 4 > 0 ? pairs / 4 : 1);
    if (workers <= 1) {
      for (std::int32_t j = first; j < n; ++j) linked[j] = ProbesAreNeighbors(probes[i], probes[j], scores, params);
    } else {
      std::atomic<std::int32_t> next{first};
      auto work = [&]() {
        for (std::int32_t j = next++; j < n; j = next++)
          linked[j] = ProbesAreNeighbors(probes[i], probes[j], scores, params);
      };
      std::vector<std::thread> pool;
      pool.reserve(static_cast<std::size_t>(workers - 1));
      for (std::int32_t t = 1; t < workers; ++t) pool.emplace_back(work);
      work();
      for (auto& th : pool) th.join();
    }
    TVexObjEx* a = GetLine(i);
    for (std::int32_t j = first; j < n; ++j) {
      if (linked[j]) {
        TVexObjEx* b = GetLine(j);
        a->vAddVecin(b);
        b->vAddVecin(a);
      }
      Progress("Current task: Finding neighbours. Progress: " + Num(i) + "-" + Num(j) + " of " + Num(n - 1));
    }
    if (AbortPolled()) return false;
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

void TAsmJob::TryOverlap(TPrecObj& Prec, TVexObj& S) {
  const std::int32_t o = FindWordOrientation(Prec.Bases, S.GoodBases(), EngAsm.WordSize);
  if (o == 0) return;
  Progress("Current task: Overlapping sequences. Progress: " + S.ScreenName());
  const bool reverse = (o == -1);
  const bool ok = Prec.OverlapVex(S, reverse) || Prec.OverlapVex(S, !reverse);
  if (ok) {
    Prec.AddComposit(S.ScreenName());
    S.Assembled = true;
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
bool TAsmJob::PlaceLines(TPrecObj& Prec) {
  const std::int32_t n = InputLines();
  std::int32_t threads = NeighborThreads > 0 ? NeighborThreads
                                             : static_cast<std::int32_t>(std::thread::hardware_concurrency());
  threads = std::max(threads, 1);
  std::vector<std::string> gapped;
  std::vector<std::int32_t> offsets;
  for (std::int32_t first = 0; first < n; first += threads) {
    const std::int32_t count = std::min(threads, n - first);
    gapped.assign(static_cast<std::size_t>(count), std::string());
    offsets.assign(static_cast<std::size_t>(count), -1);
    for (std::int32_t t = 0; t < count; ++t) gapped[t] = TPrecObj::PlacementText(*GetLine(first + t));
    auto place = [&](std::int32_t t) {
      offsets[t] = vexil::SubStringAlignment(Prec.Bases, gapped[t], false);
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(count > 1 ? count - 1 : 0));
    for (std::int32_t t = 1; t < count; ++t) pool.emplace_back(place, t);
    place(0);
    for (auto& th : pool) th.join();
    for (std::int32_t t = 0; t < count; ++t) {
      const std::int32_t j = first + t;
      Progress("Current task: Alignment. Progress: " + Num(j) + " of " + Num(n - 1));
      if (offsets[t] >= 0) {
        Prec.ApplyPlacement(*GetLine(j), offsets[t], gapped[t]);
      } else if (!Prec.SubStringAlignment(*GetLine(j))) {
        // Repeated here, in line order, so that the user hears of the failure once.
        return false;
      }
      if (AbortPolled()) return false;
    }
  }
  return true;
}

bool TAsmJob::StartAssembly(bool ForcePrecontig) {
  TRamLog& log = JobLog();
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
  if (!NeighborSearch()) return false;

  // 2. Samples without neighbours.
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
  prec.DefinePrecontig(*seed);
  while (!seed->VeciniList.empty()) {
    TVexObj* t = seed->VeciniList.front();
    // The seed-t link is walked here, so that a t that is already assembled cannot leave it
    // in place for ever.
    seed->VeciniList.erase(seed->VeciniList.begin());
    Unlink(*t, seed);
    GrowFrom(prec, seed, t);
  }
  DropUnassembled();
  if (InputLines() < 2) return false;

  // 8. Placement.
  if (!PlaceLines(prec)) return false;

  // 9. Matrix.
  std::int32_t m = 0;
  for (std::int32_t i = 0; i < InputLines(); ++i) m = std::min(m, GetLine(i)->AsmOffset());
  for (std::int32_t i = 0; i < InputLines(); ++i) {
    TVexObjEx* v = GetLine(i);
    v->SetAsmOffset(v->AsmOffset() - m);
  }
  SortLinesByOffset();
  for (std::int32_t i = 0; i < InputLines(); ++i) GetLine(i)->DetectVectors();

  // 10. Consensus.
  BuildContigLine();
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
      if (Save())
        log.AddPath(" Project saved as: " + ProjName);
      else
        log.AddError(" Cannot save project as: " + ProjName);
    }
    if (AutoSaveContig) SaveContig(false);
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

char TAsmJob::ColumnConsensus(std::int32_t MatrixCol) const {
  if (RefExists() && CellGrayEx(MatrixCol, 0)) return 0;
  const std::int32_t from = FirstSampleLine();
  const std::int32_t to = InputLines() - 1;
  if (ColumnHasQv(MatrixCol)) {
    // The single best-scoring cell decides; the first of equals wins.
    std::int32_t best = -1;
    char winner = 0;
    for (std::int32_t l = from; l <= to; ++l) {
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
  for (std::int32_t l = from; l <= to; ++l) {
    if (CellGrayEx(MatrixCol, l)) continue;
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
  for (std::int32_t col = 0; col < cells; ++col) {
    const char b = ColumnConsensus(col);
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

void TAsmJob::RestoreEdits(std::int32_t /*FromCol*/) {
  // The manual-edit operations re-apply their logged edits here; an assembly logs none.
}

bool TAsmJob::Save() {
  // The project file writer belongs to the project-file operations; until they are part of
  // the job, no project is written and the caller reports that.
  return false;
}

}  // namespace vexil
