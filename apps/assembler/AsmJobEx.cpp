/*
 * Turns the aligned samples into a consensus line and keeps that line current, besides handling
 * the job's reset, abort and thread count. BuildContigLine makes the whole line anew, while
 * ConsensFrom and ConsensAfterManualEdit recompute cells of an existing one; both ways get their
 * characters from ColumnConsensus. A column without a result is stored as a dot, so that base
 * positions keep matching matrix columns. Mismatch marks are set after the bases, since they
 * describe the finished consensus.
 */
#include "AsmJobEx.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include "Alignments.h"
#include "VexilPlatform.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"

// The job's life (threads, reset, abort) and the consensus of its columns.
namespace vexil {

namespace {

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The characters a consensus vote may count, in the order that breaks ties.
constexpr const char kVoteChars[] = "-.ABCDGHKMNRSTUVWY";

bool IsVoteChar(char c) {
  for (const char* p = kVoteChars; *p; ++p)
    if (*p == c) return true;
  return false;
}

}  // namespace

std::int32_t TAsmJob::WorkerThreads() const {
  // A positive NeighborThreads overrides detection.
  if (NeighborThreads > 0) return NeighborThreads;
  // The processors this process may run on (taskset and cgroups narrow them), not all the
  // machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
  return std::max(1, static_cast<std::int32_t>(std::thread::hardware_concurrency()));
}

TAsmJob::TAsmJob() {
  Reset();
  // Must follow Reset, which sets it to false; a later Reset turns it off again.
  AutoSaveContig = true;
}

// Goes further than the base version, which keeps the progress handler and the edit array. EditMx
// ends up without even its entry 0, so code that indexes it has to check its size, as RestoreEdits
// does.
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
  // Pending messages are handled first, so that an abort request among them is seen by the test
  // below.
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

bool TAsmJob::CheckDuplicateSample(const std::string& SampleName) const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (EqualIgnoringCase(GetLine(i)->ParentFileName, SampleName)) return true;
  return false;
}

bool TAsmJob::CheckSampleIsContig(const std::string& SampleName) const {
  return Count() > 0 && EqualIgnoringCase(GetLine(Count() - 1)->ParentFileName, SampleName);
}

// An N counts for less than any other character, yet two of them (40) outvote a single A (35).
std::int32_t TAsmJob::Weight(std::int32_t Col, std::int32_t Line) const {
  return CellBase(Col, Line) == 'N' ? 20 : 35;
}

char TAsmJob::ColumnConsensus(std::int32_t MatrixCol) const {
  return ColumnConsensus(MatrixCol, LinesAt(MatrixCol));
}

// A line without a base at the column is gray there: it never wins the best cell (its -1
// beats nothing) and casts no vote, so only the lines that hold the column are looked at.
char TAsmJob::ColumnConsensus(std::int32_t MatrixCol,
                              const std::vector<std::int32_t>& Lines) const {
  // The reference limits the contig: where it is trimmed or has no base, there is no consensus,
  // whatever the samples hold.
  if (RefExists() && CellGrayEx(MatrixCol, 0)) return 0;
  const std::int32_t from = FirstSampleLine();
  // With quality values, a gap competes at the threshold: at 25 it loses to a base of QV 30 and
  // beats one of QV 20.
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
        if (base == 'N')
          score = 1;
        else if (base == '-')
          score = QVTreshold();
        else
          score = CellQV(MatrixCol, l);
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
    // One character outside the vote list settles the whole column as a gap.
    if (!IsVoteChar(c)) return '-';
    totals[static_cast<unsigned char>(c)] += Weight(MatrixCol, l);
  }
  char winner = 0;
  std::int32_t best = 0;
  for (const char* p = kVoteChars; *p; ++p) {
    const std::int32_t t = totals[static_cast<unsigned char>(*p)];
    // The strict comparison leaves a tie to the earlier character of kVoteChars: A and C at 35
    // each give A, and a gap beats either.
    if (t > best) {
      best = t;
      winner = *p;
    }
  }
  return winner;
}

// Restores no manual edits; callers that want them run RestoreEdits afterwards.
void TAsmJob::BuildContigLine() {
  RemoveContig();
  auto contig = std::make_unique<TVexObjEx>();
  ApplyJobColors(*contig);
  contig->IsContig = true;
  contig->SetAsmOffset(0);
  // From here the job owns the line and c only refers to it. At offset 0, column col is base col +
  // 1.
  TVexObjEx* c = AddLine(std::move(contig));
  const std::int32_t cells = CellCount();
  std::string bases;
  bases.reserve(static_cast<std::size_t>(std::max(cells, 0)));
  // Serves columns in ascending order only, which the loop below keeps to.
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
  // Having no contig is not an error: there is nothing to update and the result is still true.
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
  // Stops at the first column an input line holds, so empty columns further left stay. If the
  // contig has 100 bases and the samples end at column 96, bases 100, 99 and 98 go.
  for (std::int32_t col = CellCount() - 1; col >= 0 && ColumnIsEmpty(col); --col) {
    Contig()->RemoveBase(col + 1);
    removed = true;
  }
  return removed;
}

// Trimming comes before the marks, as deleted sample bases may have left the contig too long.
// RestoreEdits comes after SetMismatches, so the logged statuses are written last.
void TAsmJob::ConsensFrom(std::int32_t FromCol, std::int32_t ToCol) {
  for (std::int32_t col = ToCol; col >= FromCol; --col) RecomputeContigCell(col);
  TrimEmptyContigTail();
  SetMismatches(FromCol);
  if (FromCol < CellCount()) RestoreEdits(FromCol);
  if (FAfterConsensus) FAfterConsensus(*this);
}

void TAsmJob::ConsensFrom(std::int32_t FromCol) {
  ConsensFrom(FromCol, CellCount() - 1);
}

void TAsmJob::ConsensAfterManualEdit(std::int32_t MatrixCol) {
  RecomputeContigCell(MatrixCol);
  SetMismatchAfterManualEdit(MatrixCol, ColumnHasMismatch(MatrixCol) ? msUnsolved : msNormal);
  if (RefExists()) SetReferenceMismatch(MatrixCol);
}

// Looks at all lines but the last. Row receives the first line with an untrimmed base and is left
// untouched when the result is false.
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

}  // namespace vexil
