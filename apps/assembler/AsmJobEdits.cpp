/*
 * Carries manual changes through the alignment: bases or samples are taken out, the consensus is
 * made anew, and the logged edits are laid over it again. A sample base refers to its log entry
 * through getEditPtr, an index into EditMx, which lets RestoreEdits find an edit's place after
 * columns have moved. RestoreEdits must follow the consensus step, which would otherwise overwrite
 * what it wrote. RealignCells works apart from this, using column scores to decide whether a gap
 * and its right neighbour change places.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AsmJobEx.h"
#include "VexilTPU.h"

// The manual edits of the alignment: deleted bases, removed samples, the edits restored and
// the cells realigned.
namespace vexil {

namespace {

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char kMajorityOrder[4] = {'A', 'C', 'G', 'T'};

// Matches capitals only; a gap, an N or a lower-case letter gives -1, so BaseCount converts the
// case first.
std::int32_t LetterIndex(char c) {
  for (std::int32_t k = 0; k < 4; ++k)
    if (kMajorityOrder[k] == c) return k;
  return -1;
}

// In the default rounding mode a half goes to the even neighbour: 4.5 gives 4, 5.5 gives 6.
std::int32_t RoundHalfEven(double v) {
  return static_cast<std::int32_t>(std::nearbyint(v));
}

}  // namespace

// Moves the input lines, reference included, by one common amount, so their relative alignment
// holds: offsets -3, 0 and 5 become 0, 3 and 8.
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
  // The name is read before DeleteLineAt frees the sample; Vex must not be used after that.
  log.AddInfo("\r\n Sample " + Vex->ShortName() + " was manually removed from contig.");
  DeleteLineAt(line);
  ShiftOffsetsToZero();
  SortLinesByOffset();
  BuildContigLine();
  RestoreEdits(0);
  // Taken last, once RestoreEdits has written its mismatch statuses into the new contig.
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

void TAsmJob::DeleteBases(std::int32_t Col1, std::int32_t Col2, std::int32_t Linia,
                          bool IsSingleViewer) {
  TVexObjEx* v = GetLine(Linia);
  if (!v) return;
  const bool onContig = ContigExists() && Linia == ContigLine();
  // Goes right to left, so that a removed base does not shift the columns still to be handled. On
  // the contig a gap takes the base's place and the columns stay aligned.
  for (std::int32_t col = Col2; col >= Col1; --col) {
    const std::int32_t p = Cell2VexBasePos(col, *v);
    if (onContig) {
      v->ReplaceBase2Gap(p);
      continue;
    }
    // A sample keeps at least 10 bases.
    if (!v->RemoveBasePossible(p) || v->NrOfBases() <= 10) break;
    // Looked up before the base goes. An EditBase of 0 retires the log entry, which RestoreEdits
    // then skips.
    const std::int32_t e = v->getEditPtr(p);
    if (e > 0 && static_cast<std::size_t>(e) < EditMx.size())
      EditMx[static_cast<std::size_t>(e)].EditBase = 0;
    v->RemoveBase(p);
  }
  if (!IsSingleViewer && !onContig) ConsensFrom(Col1);
}

// Rewrites a contig cell from the log only if the untrimmed sample bases compared in its column
// carry the same edit number: 3 and 3 restore entry 3, while 3 and 0 leave the computed consensus.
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

// On a tie the later letter wins, because each equal count overwrites the result: two A and two G
// give G.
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

// Averages the doubled counts of the letters seen at least twice, then takes off one for each
// letter seen once. Three A and one C give 6 - 1 = 5; without a repeated letter the score is 0.
// Extra tries out one base more (Add) or one fewer without touching the cells.
std::int32_t TAsmJob::ColumnScore(std::int32_t MatrixCol, const std::string& Extra,
                                  bool Add) const {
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

// Returns the number of swaps made. For example, column i holds A, A, gap and column a holds G, G,
// A: moving the A left raises column i from 4 to 6 and column a from 3 to 4, so the cells are
// swapped.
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
    // The swap helps only if the gap line's next base is the one column i favours.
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

}  // namespace vexil
