/*
 * Holds an assembly job as a grid: the lines are sequences placed by their offsets, an optional
 * reference comes first, the samples follow and the contig, once there is one, is last. Loading
 * fills the line list, each sequence going in where that order is kept. The cell and column
 * methods turn a grid column into a base position of a line, and the mismatch and edit code is
 * built on them. Saving cuts the contig into pieces and writes each to its own file, while samples
 * that belong to another contig are copied or moved to a separate folder. Nearly all methods share
 * the line list and rely on its order, so code that adds or swaps lines must keep it.
 */
#include "AsmJobAbstract.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <exception>
#include <filesystem>
#include <utility>

#include "ImporterUnivRec.h"
#include "ReadSecv.h"
#include "VectorProcessing.h"
#include "VexilDNAAsm.h"
#include "VexilFindFile.h"
#include "VexilPlatform.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"
#include "WorkerPool.h"

namespace vexil {

namespace {

char UpCase(char c) {
  // toupper is undefined for a negative value other than EOF, so a char above 127 has to pass
  // through unsigned char first.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// "[07] name.fasta" -> "name.fasta": the file a record of a multi-record file came from.
std::string RecordSourceFile(const std::string& ParentFileName) {
  // For "/in/[07] a.fasta" nameStart is 4, the digits end at the ']' and the result is "/in/" plus
  // "a.fasta". A name without this exact prefix comes back unchanged, so the function can be
  // called on any path.
  const std::size_t slash = ParentFileName.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (nameStart >= ParentFileName.size() || ParentFileName[nameStart] != '[') return ParentFileName;
  std::size_t i = nameStart + 1;
  while (i < ParentFileName.size() && std::isdigit(static_cast<unsigned char>(ParentFileName[i])))
    ++i;
  // At least one digit, a ']' and a space are needed: "[] a.fasta" and "[07]a.fasta" are ordinary
  // names. The length test comes before the two reads it protects.
  if (i == nameStart + 1 || i + 1 >= ParentFileName.size() || ParentFileName[i] != ']' ||
      ParentFileName[i + 1] != ' ')
    return ParentFileName;
  return ParentFileName.substr(0, nameStart) + ParentFileName.substr(i + 2);
}

std::string FileNamePart(const std::string& Path) {
  const std::size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// The local date and time as ISO text.
std::string NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  // The reentrant form fills the local tm, so no buffer is shared with other threads.
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace

// ---- Lifecycle ----------------------------------------------------------------------------

TAsmJobAbst::TAsmJobAbst() {
  TAsmJobAbst::Reset();
}

TAsmJobAbst::~TAsmJobAbst() = default;

// Brings the job back to its starting state. Closing the second-contig folder and forgetting which
// files went there makes the next job open its own folder. EditMx needs no clearing, because
// EditCell resizes it from EditCounter, which ResetFields sets back to 0.
void TAsmJobAbst::Reset() {
  FLines.clear();
  if (Log) Log->Clear();
  SmplUnAssem.clear();
  SmplInvalid.clear();
  FSecondContigDone.clear();
  FSecondContig.Close();
  FSavedPieces.clear();
  FSecondContigFailures = 0;
  ResetFields();
}

void TAsmJobAbst::ResetFields() {
  ContigPrefix = "?";
  ContigExt = "?";
  ProjName = "?";
  FRulerOffset = 0;
  EditCounter = 0;
  InitialFiles = 0;
  TotalMismatches = 0;
  FQVTreshold = 25;
  LowQuality = false;
  IsBatchMode = false;
  CopyFiles = true;
  KeepTraceLevels = true;
  KeepVector = true;
  ShowVectors = true;
  FReferenceName.clear();
  MetaData.clear();
  RainbowTextClr = 0x0078FF;
  FontColor = 0;
  ColorBkg = 0xE3E3E3;
  ColorVector = 0xFEF800;
  ColorESolvedB = 0x3EE5E5;
  ColorEErrorB = 0xAAAAF2;
  ColorBookmarkT = 0xFFFFFF;
  ColorBookmarkB = 0;
  EngTrim = {75, 18, 25};
  EngAsm = {20, 80, 25};
  EngScor = {1, -1, -2};
}

void TAsmJobAbst::Progress(const std::string& Text) const {
  if (FAsmblProgress) FAsmblProgress(Text);
}

// ---- Reference ----------------------------------------------------------------------------

void LogNoMemory(TRamLog& Log, const std::string& Text, const std::string& Cause) {
  Log.AddError(" " + Text);
  Log.AddError(" Cause: " + Cause);
}

namespace {

// "loading the sample '/in/a.scf' (81234 bytes)."
std::string LoadingCause(const std::string& File, bool IsRef) {
  std::error_code ec;
  // The error_code form does not throw. If the size cannot be read, the text simply leaves it out.
  const auto bytes = std::filesystem::file_size(File, ec);
  return std::string(IsRef ? "loading the reference '" : "loading the sample '") + File + "'" +
         (ec ? std::string() : " (" + std::to_string(bytes) + " bytes)") + ".";
}

}  // namespace

// The old reference goes before the new file is tried, so a failed load leaves the job with no
// reference at all. FReferenceName is set only when LoadSample returns 1, and an empty Value just
// removes the reference.
void TAsmJobAbst::SetReference(const std::string& Value) {
  if (TVexObjEx* old = GetReferenceVex()) DeleteLine(old);
  FReferenceName.clear();
  WithMemoryCause([&] { return LoadingCause(Value, true); },
                  [&] {
                    if (!Value.empty() && LoadSample(Value, true) == 1) FReferenceName = Value;
                  });
}

// Searches all input lines by their flag, whereas RefExists looks at the first line only. A
// reference that was moved off the first row is still found here.
TVexObjEx* TAsmJobAbst::GetReferenceVex() const {
  const std::int32_t n = InputLines();
  for (std::int32_t i = 0; i < n; ++i)
    if (FLines[i]->IsReference) return FLines[i].get();
  return nullptr;
}

// ---- Lines --------------------------------------------------------------------------------

TVexObjEx* TAsmJobAbst::LineAt(std::int32_t Index) const {
  // The cell methods depend on this range check: a line index outside the list gives null, which
  // they turn into a neutral answer or a write that does nothing.
  if (Index < 0 || Index >= Count()) return nullptr;
  return FLines[static_cast<std::size_t>(Index)].get();
}

TVexObjEx* TAsmJobAbst::GetLine(std::int32_t Index) const {
  return LineAt(Index);
}

// The job takes ownership and the returned pointer is only borrowed; it dies with the line. The
// new line goes to the very end, so with a contig present a sample must go through InsertLine
// instead, or ContigExists would no longer see the contig.
TVexObjEx* TAsmJobAbst::AddLine(std::unique_ptr<TVexObjEx> Vex) {
  if (!Vex) return nullptr;
  FLines.push_back(std::move(Vex));
  return FLines.back().get();
}

TVexObjEx* TAsmJobAbst::InsertLine(std::int32_t Index, std::unique_ptr<TVexObjEx> Vex) {
  if (!Vex) return nullptr;
  // An index out of range is pulled to the nearest end: -3 inserts at the front, and a value
  // beyond Count() appends.
  Index = std::clamp<std::int32_t>(Index, 0, Count());
  // The address is taken before the move, which leaves Vex empty.
  TVexObjEx* p = Vex.get();
  FLines.insert(FLines.begin() + Index, std::move(Vex));
  return p;
}

// Hands ownership to the caller. The lines after it move down by one, so line indexes kept from
// before are no longer valid. Unlike DeleteLine, it leaves FReferenceName alone.
std::unique_ptr<TVexObjEx> TAsmJobAbst::ExtractLine(std::int32_t Index) {
  if (Index < 0 || Index >= Count()) return nullptr;
  std::unique_ptr<TVexObjEx> p = std::move(FLines[static_cast<std::size_t>(Index)]);
  FLines.erase(FLines.begin() + Index);
  return p;
}

// Only the owning pointers change places. Pointers to the two objects stay valid, but their line
// indexes are exchanged.
void TAsmJobAbst::ExchangeLines(std::int32_t Index1, std::int32_t Index2) {
  if (!LineAt(Index1) || !LineAt(Index2)) return;
  std::swap(FLines[static_cast<std::size_t>(Index1)], FLines[static_cast<std::size_t>(Index2)]);
}

// Only the last line is examined, which is why the contig has to stay at the end of the list.
bool TAsmJobAbst::ContigExists() const {
  return !FLines.empty() && FLines.back()->IsContig;
}

// Gives the last line whether or not it is a contig, so test ContigExists first, as the callers
// here do.
TVexObjEx* TAsmJobAbst::Contig() const {
  return FLines.empty() ? nullptr : FLines.back().get();
}

// With a reference, three samples and a contig, Count() is 5, this gives 4 and InputLinesNoRef
// gives 3. Loops up to this number leave the contig out.
std::int32_t TAsmJobAbst::InputLines() const {
  return ContigExists() ? Count() - 1 : Count();
}

bool TAsmJobAbst::RefExists() const {
  return !FLines.empty() && FLines.front()->IsReference;
}

std::int32_t TAsmJobAbst::InputLinesNoRef() const {
  return RefExists() ? InputLines() - 1 : InputLines();
}

// Compares addresses, not content. The contig is not searched, so it gives -1, as do null and an
// object that is not in the job.
std::int32_t TAsmJobAbst::Vex2Line(const TVexObj* unVex) const {
  if (!unVex) return -1;
  const std::int32_t n = InputLines();
  for (std::int32_t i = 0; i < n; ++i)
    if (FLines[i].get() == unVex) return i;
  return -1;
}

std::int32_t TAsmJobAbst::ChromaCount() const {
  std::int32_t c = 0;
  const std::int32_t n = InputLines();
  for (std::int32_t i = 0; i < n; ++i)
    if (FLines[i]->HasChroma()) ++c;
  return c;
}

// The reference is counted on both sides, so a reference without a chromatogram makes this false.
// A job with no input lines gives true, as 0 equals 0.
bool TAsmJobAbst::AllHaveChroma() const {
  return ChromaCount() == InputLines();
}

// Starts at FirstSampleLine, so a line before it cannot make the answer false. With no samples the
// answer is true.
bool TAsmJobAbst::AllLinesHaveQV() const {
  const std::int32_t n = InputLines();
  for (std::int32_t i = FirstSampleLine(); i < n; ++i)
    if (!FLines[i]->QVExist()) return false;
  return true;
}

// Erasing the line destroys the object, so the caller's pointer must not be used afterwards. The
// reference name is cleared along with its line to keep the two in step. A pointer that is not in
// the list changes nothing.
void TAsmJobAbst::DeleteLine(const TVexObjEx* Vex) {
  auto it = std::find_if(FLines.begin(), FLines.end(),
                         [Vex](const std::unique_ptr<TVexObjEx>& p) { return p.get() == Vex; });
  if (it == FLines.end()) return;
  if ((*it)->IsReference) FReferenceName.clear();
  FLines.erase(it);
}

void TAsmJobAbst::DeleteLineAt(std::int32_t Index) {
  if (TVexObjEx* v = LineAt(Index)) DeleteLine(v);
}

void TAsmJobAbst::RemoveContig() {
  // The count belongs to the contig, so it is reset even when there is no contig to remove.
  TotalMismatches = 0;
  if (ContigExists()) DeleteLine(Contig());
}

void TAsmJobAbst::SortLinesByOffset() {
  // Swapping neighbours only while the second is strictly smaller is a stable sort; a stable
  // sort gives the same order without restarting after every swap.
  const std::int32_t from = FirstSampleLine();
  // The contig lies outside the sorted range and so stays last, and lines before the first sample
  // keep their places.
  const std::int32_t to = InputLines();
  if (to - from < 2) return;
  std::stable_sort(FLines.begin() + from, FLines.begin() + to,
                   [](const std::unique_ptr<TVexObjEx>& a, const std::unique_ptr<TVexObjEx>& b) {
                     return a->AsmOffset() < b->AsmOffset();
                   });
}

// Writes the job's display and vector settings into one sequence. LoadSample does this for each
// sequence before it joins the list.
void TAsmJobAbst::ApplyJobColors(TVexObj& Vex) const {
  Vex.BaseColorA = BaseColorA;
  Vex.BaseColorC = BaseColorC;
  Vex.BaseColorG = BaseColorG;
  Vex.BaseColorT = BaseColorT;
  Vex.BaseColorN = BaseColorN;
  Vex.BaseColorGap = BaseColorGap;
  Vex.SetColorBookmarkT(ColorBookmarkT);
  Vex.ColorBookmarkB = ColorBookmarkB;
  Vex.ColorESolvedB = ColorESolvedB;
  Vex.ColorEErrorB = ColorEErrorB;
  Vex.ColorBkg = ColorBkg;
  Vex.FontColor = FontColor;
  Vex.SetRainbowTextClr(RainbowTextClr);
  Vex.Vectors.Detector = VectorDetector;
  Vex.Vectors.Show = ShowVectors;
  Vex.Vectors.Color = ColorVector;
  Vex.Vectors.Keep = KeepVector;
}

void TAsmJobAbst::ComputeColorVexs() {
  const std::int32_t n = InputLines();
  for (std::int32_t i = 0; i < n; ++i) FLines[i]->ComputeColor();
  // InputLines leaves the contig out, so it is coloured separately.
  if (ContigExists()) Contig()->ComputeColor();
}

// ---- Names --------------------------------------------------------------------------------

std::string TAsmJobAbst::ContigName() const {
  return ContigPrefix + BareFileName(ProjName) + ContigExt;
}

// Puts the contig in the project's folder. The slash is kept in the folder part: "/out/p" gives
// "/out/". A project name without a slash gives the bare contig name, which is relative to the
// current folder.
std::string TAsmJobAbst::ContigFullName() const {
  const std::size_t slash = ProjName.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : ProjName.substr(0, slash + 1);
  return folder + ContigName();
}

// ---- Cells --------------------------------------------------------------------------------

std::int32_t TAsmJobAbst::Cell2VexBasePos(std::int32_t MatrixCol, std::int32_t MatrixLine) const {
  // A missing line gives 0, which is never a base position, since those start at 1.
  const TVexObjEx* v = LineAt(MatrixLine);
  return v ? Cell2VexBasePos(MatrixCol, *v) : 0;
}

// Columns count from 0 and base positions from 1. For a line with offset 5, column 5 is base 1 and
// column 7 is base 3. The result is not limited to the line: column 4 gives 0, so use
// CellHasBaseAssigned where the column may lie outside.
std::int32_t TAsmJobAbst::Cell2VexBasePos(std::int32_t MatrixCol, const TVexObj& TheVex) const {
  return MatrixCol - TheVex.AsmOffset() + 1;
}

bool TAsmJobAbst::CellHasBaseAssigned(std::int32_t MatrixCol, std::int32_t MatrixLine) const {
  const TVexObjEx* v = LineAt(MatrixLine);
  return v && CellHasBaseAssigned(*v, MatrixCol);
}

bool TAsmJobAbst::CellHasBaseAssigned(const TVexObj& unVex, std::int32_t MatrixCol) const {
  // Both ends belong to the line: offset 5 and end 9 cover the five columns 5 to 9.
  return unVex.AsmOffset() <= MatrixCol && MatrixCol <= unVex.AsmEnd();
}

// A missing line gives a zero character, which cannot be confused with a base or a gap.
char TAsmJobAbst::CellBase(std::int32_t MatrixCol, std::int32_t MatrixLine) const {
  const TVexObjEx* v = LineAt(MatrixLine);
  return v ? v->getBase(Cell2VexBasePos(MatrixCol, *v)) : '\0';
}

std::uint8_t TAsmJobAbst::CellQV(std::int32_t MatrixCol, std::int32_t MatrixLine) const {
  // The caller must know that the cell holds a base. The assert checks this in debug builds only.
  assert(CellHasBaseAssigned(MatrixCol, MatrixLine));
  const TVexObjEx* v = LineAt(MatrixLine);
  return v ? v->getBaseQV(Cell2VexBasePos(MatrixCol, *v)) : 0;
}

bool TAsmJobAbst::CellGray(std::int32_t MatrixCol, std::int32_t MatrixLine) const {
  assert(CellHasBaseAssigned(MatrixCol, MatrixLine));
  const TVexObjEx* v = LineAt(MatrixLine);
  return v && v->getBaseGr(Cell2VexBasePos(MatrixCol, *v));
}

// Safe to ask for an empty cell, unlike CellGray: a cell without a base counts as gray.
bool TAsmJobAbst::CellGrayEx(std::int32_t MatrixCol, std::int32_t MatrixLine) const {
  return CellHasBaseAssigned(MatrixCol, MatrixLine) ? CellGray(MatrixCol, MatrixLine) : true;
}

bool TAsmJobAbst::CellIsNotBlank(std::int32_t MatrixCol, std::int32_t MatrixLine) const {
  // The order matters: the first test keeps CellGray, which asserts that a base is there, from
  // being asked about an empty cell.
  return CellHasBaseAssigned(MatrixCol, MatrixLine) && !CellGray(MatrixCol, MatrixLine);
}

TMismStat TAsmJobAbst::CellMismatch(std::int32_t MatrixCol, std::int32_t MatrixLine) const {
  const TVexObjEx* v = LineAt(MatrixLine);
  return v ? v->getMismatch(Cell2VexBasePos(MatrixCol, *v)) : msNormal;
}

void TAsmJobAbst::SetCellBase(std::int32_t MatrixCol, std::int32_t MatrixLine, char Base) {
  if (TVexObjEx* v = LineAt(MatrixLine)) v->setBase(Cell2VexBasePos(MatrixCol, *v), Base);
}

void TAsmJobAbst::SetContigCellBase(std::int32_t MatrixCol, char Base) {
  SetCellBase(MatrixCol, ContigLine(), Base);
}

void TAsmJobAbst::SetCellMismatch(std::int32_t MatrixCol, std::int32_t MatrixLine,
                                  TMismStat Status) {
  if (TVexObjEx* v = LineAt(MatrixLine)) v->setMismatch(Cell2VexBasePos(MatrixCol, *v), Status);
}

// Swaps two cells within one line. Both columns must fall on its bases, otherwise nothing changes:
// a line with offset 10 and five bases accepts columns 10 to 14.
void TAsmJobAbst::SwapLineCells(std::int32_t MatrixCol1, std::int32_t MatrixCol2,
                                std::int32_t MatrixLine) {
  TVexObjEx* v = LineAt(MatrixLine);
  if (!v) return;
  const std::int32_t p1 = Cell2VexBasePos(MatrixCol1, *v);
  const std::int32_t p2 = Cell2VexBasePos(MatrixCol2, *v);
  if (p1 < 1 || p1 > v->NrOfBases() || p2 < 1 || p2 > v->NrOfBases()) return;
  v->SwapCells(p1, p2);
}

std::int32_t TAsmJobAbst::CellCount() const {
  if (FLines.empty()) return 0;
  // Starting from a real line's end, not from 0, lets ends below zero count as they are. The
  // contig takes part as well.
  std::int32_t last = FLines.front()->AsmEnd();
  for (const auto& v : FLines) last = std::max(last, v->AsmEnd());
  // Ends are column numbers counted from 0, so a greatest end of 99 means 100 columns. If every
  // line ends left of column 0, the result is 0.
  return std::max<std::int32_t>(0, last + 1);
}

// ---- Columns ------------------------------------------------------------------------------

bool TAsmJobAbst::ColumnIsEmpty(std::int32_t Column) const {
  for (std::int32_t i = 0; i < ContigLine(); ++i)
    if (CellHasBaseAssigned(Column, i)) return false;
  return true;
}

// Prepares a left-to-right sweep over the columns: line indexes are sorted by offset, so At can
// take in each line as the sweep reaches it instead of testing every line at every column. It
// keeps a reference to the job, so the job must outlive it, and lines and offsets must not change
// during the sweep.
TAsmJobAbst::TColumnLines::TColumnLines(const TAsmJobAbst& Job) : FJob(Job) {
  const std::int32_t n = Job.InputLines();
  FByStart.resize(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) FByStart[static_cast<std::size_t>(i)] = i;
  std::stable_sort(FByStart.begin(), FByStart.end(), [&](std::int32_t a, std::int32_t b) {
    return Job.FLines[static_cast<std::size_t>(a)]->AsmOffset() <
           Job.FLines[static_cast<std::size_t>(b)]->AsmOffset();
  });
}

const std::vector<std::int32_t>& TAsmJobAbst::TColumnLines::At(std::int32_t MatrixCol) {
  const auto& lines = FJob.FLines;
  FActive.erase(std::remove_if(FActive.begin(), FActive.end(),
                               [&](std::int32_t i) {
                                 return !FJob.CellHasBaseAssigned(
                                     *lines[static_cast<std::size_t>(i)], MatrixCol);
                               }),
                FActive.end());
  bool added = false;
  for (; FNext < FByStart.size() &&
         lines[static_cast<std::size_t>(FByStart[FNext])]->AsmOffset() <= MatrixCol;
       ++FNext) {
    const std::int32_t i = FByStart[FNext];
    // When the sweep starts in the middle of the grid, a line may have started and ended before
    // the column. It is passed over for good.
    if (FJob.CellHasBaseAssigned(*lines[static_cast<std::size_t>(i)], MatrixCol)) {
      FActive.push_back(i);
      added = true;
    }
  }
  // New lines arrive in order of offset, but callers get them in line order, as from LinesAt.
  // Removal keeps the order, so sorting is needed only after an addition.
  if (added) std::sort(FActive.begin(), FActive.end());
  return FActive;
}

// Scans every input line, which suits a question about one column. For a run of columns,
// TColumnLines gives the same lists with less work.
std::vector<std::int32_t> TAsmJobAbst::LinesAt(std::int32_t MatrixCol) const {
  std::vector<std::int32_t> out;
  const std::int32_t n = InputLines();
  for (std::int32_t i = 0; i < n; ++i)
    if (CellHasBaseAssigned(MatrixCol, i)) out.push_back(i);
  return out;
}

// A line that holds no base at a column is gray there, has no say on its QVs and is blank:
// the column tests need only the lines that hold it.
bool TAsmJobAbst::ColumnAllGray(std::int32_t MatrixCol) const {
  return ColumnAllGray(MatrixCol, LinesAt(MatrixCol));
}

// An empty list gives true: a column that no line reaches counts as gray.
bool TAsmJobAbst::ColumnAllGray(std::int32_t MatrixCol,
                                const std::vector<std::int32_t>& Lines) const {
  for (const std::int32_t i : Lines)
    if (!CellGrayEx(MatrixCol, i)) return false;
  return true;
}

bool TAsmJobAbst::ColumnHasQv(std::int32_t Col) const {
  return ColumnHasQv(Col, LinesAt(Col));
}

// The column itself is not needed, since Lines already names the lines that hold it. Lines before
// the first sample are ignored, and an empty list gives true.
bool TAsmJobAbst::ColumnHasQv(std::int32_t, const std::vector<std::int32_t>& Lines) const {
  for (const std::int32_t i : Lines)
    if (i >= FirstSampleLine() && !FLines[static_cast<std::size_t>(i)]->QVExist()) return false;
  return true;
}

bool TAsmJobAbst::ColumnHasMismatch(std::int32_t MatrixCol) const {
  return ColumnHasMismatch(MatrixCol, LinesAt(MatrixCol));
}

// The first sample base that is not blank becomes the model and the others are compared with it,
// ignoring case. So 'A', 'a', 'A' agree, while 'A', 'a', 'G' do not. A gap counts as a base here:
// 'A' against '-' is a mismatch. The reference has no say; SetReferenceMismatch compares it on its
// own.
bool TAsmJobAbst::ColumnHasMismatch(std::int32_t MatrixCol,
                                    const std::vector<std::int32_t>& Lines) const {
  if (ColumnAllGray(MatrixCol, Lines)) return false;
  bool haveModel = false;
  char model = 0;
  for (const std::int32_t i : Lines) {
    if (i < FirstSampleLine() || !CellIsNotBlank(MatrixCol, i)) continue;
    const char b = UpCase(CellBase(MatrixCol, i));
    if (!haveModel) {
      model = b;
      haveModel = true;
    } else if (b != model) {
      return true;
    }
  }
  return false;
}

// ---- Mismatches and edits -----------------------------------------------------------------

void TAsmJobAbst::SetMismatches(std::int32_t FromCol) {
  if (!ContigExists()) return;
  const std::int32_t cells = CellCount();
  const std::int32_t contig = ContigLine();
  {
    TColumnLines lines(*this);
    for (std::int32_t c = std::max<std::int32_t>(FromCol, 0); c < cells; ++c)
      SetCellMismatch(c, contig, ColumnHasMismatch(c, lines.At(c)) ? msUnsolved : msNormal);
  }
  if (RefExists()) {
    // A second sweep needs a fresh object, as the first one has already passed the last column.
    TColumnLines lines(*this);
    for (std::int32_t c = std::max<std::int32_t>(FromCol, 0); c < cells; ++c)
      SetReferenceMismatch(c, lines.At(c));
  }
  // Counted over the whole contig and not added up in the loop, so marks left of FromCol are
  // included.
  TotalMismatches = Contig()->Mismatches();
}

void TAsmJobAbst::SetReferenceMismatch(std::int32_t MatrixCol) {
  SetReferenceMismatch(MatrixCol, LinesAt(MatrixCol));
}

// Row 0 must be the reference; SetMismatches makes sure of that. Where the reference is blank its
// mark is left as it was. With reference 'C' and samples 'c', '-' and 'T', the first two are
// accepted and 'T' sets msUnsolved. Unlike in ColumnHasMismatch, a gap in a sample is no
// difference.
void TAsmJobAbst::SetReferenceMismatch(std::int32_t MatrixCol,
                                       const std::vector<std::int32_t>& Lines) {
  if (!CellIsNotBlank(MatrixCol, 0)) return;
  const char ref = UpCase(CellBase(MatrixCol, 0));
  bool differs = false;
  for (const std::int32_t i : Lines) {
    if (differs) break;
    if (i < 1 || !CellIsNotBlank(MatrixCol, i)) continue;
    const char b = CellBase(MatrixCol, i);
    differs = b != '-' && UpCase(b) != ref;
  }
  SetCellMismatch(MatrixCol, 0, differs ? msUnsolved : msNormal);
}

// Runs to Count(), so the reference and the contig get the status too. Lines without a base in the
// column are skipped.
void TAsmJobAbst::SetMissStatusOnColumn(std::int32_t MatrixCol, TMismStat Status) {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (CellHasBaseAssigned(MatrixCol, i)) SetCellMismatch(MatrixCol, i, Status);
}

// Keeps TotalMismatches right without counting the contig again. Going from msNormal to msUnsolved
// adds one, from msUnsolved to msSolved takes one away, and msSolved to msNormal changes nothing.
void TAsmJobAbst::SetMismatchAfterManualEdit(std::int32_t MatrixCol, TMismStat NewStatus) {
  if (!ContigExists()) return;
  const std::int32_t contig = ContigLine();
  // Must be read before the new status is written, as the count depends on the change between the
  // two.
  const TMismStat old = CellMismatch(MatrixCol, contig);
  if (old != NewStatus) {
    if (NewStatus == msUnsolved)
      ++TotalMismatches;
    else if (old == msUnsolved)
      --TotalMismatches;
  }
  SetCellMismatch(MatrixCol, contig, NewStatus);
  Contig()->ComputeColor();
  const char b = CellBase(MatrixCol, contig);
  // The same base is given as old and new: only the status changes, yet the edit is recorded and
  // linked to the samples like any other.
  EditCell(MatrixCol, b, b, NewStatus);
}

// Records an edit of the contig, applies it and writes the number of the record into every sample
// that has a base in the column. TotalMismatches is left to the caller, as
// SetMismatchAfterManualEdit shows.
void TAsmJobAbst::EditCell(std::int32_t MatrixCol, char OrigBase, char NewBase,
                           TMismStat Mismatch) {
  if (!ContigExists()) return;
  ++EditCounter;
  // Edits are numbered from 1, so entry 0 stays unused: the first edit makes the table two entries
  // long and fills entry 1.
  EditMx.resize(static_cast<std::size_t>(EditCounter) + 1);
  EditMx[static_cast<std::size_t>(EditCounter)] = REdit{NewBase, OrigBase, Mismatch};
  const std::int32_t contig = ContigLine();
  SetCellMismatch(MatrixCol, contig, Mismatch);
  SetCellBase(MatrixCol, contig, NewBase);
  // A changed base can make or break a vector match, so the vectors are looked for again after the
  // base is written.
  Contig()->DetectVectors();
  for (std::int32_t i = FirstSampleLine(); i < contig; ++i)
    if (CellHasBaseAssigned(MatrixCol, i))
      FLines[i]->setEditPtr(Cell2VexBasePos(MatrixCol, i), EditCounter);
}

void TAsmJobAbst::EditContigBase(std::int32_t MatrixCol, char OrigBase, char NewBase) {
  EditCell(MatrixCol, OrigBase, NewBase, msSolved);
}

// ---- Loading ------------------------------------------------------------------------------

// What the importer made of a file read ahead of its turn.
struct TAsmJobAbst::RImport {
  std::unique_ptr<TUniversalImporter> Importer;
  std::int32_t Result = -1;
  std::exception_ptr Failure;
  TKeptMessages Messages;  // what the import showed, shown again in the file's turn
};

namespace {

// Shared by the import ahead and the import in turn, so that a file gives the same result either
// way. A setting added to only one of them would make results depend on the number of threads.
std::int32_t ImportWith(TUniversalImporter& Importer, const REngTrim& EngTrim,
                        std::int32_t MaximImport, const std::string& FileName) {
  Importer.EngTrim = EngTrim;
  Importer.BuildVexes = btAll;
  Importer.UseNameAsComment = false;
  Importer.MaximImport = MaximImport;
  return Importer.ImportMultipleSamples(FileName);
}

}  // namespace

// Runs on a pool thread, so it writes only to Out and leaves the job's lines and log alone. A
// missing, unreadable or project file is passed over in silence: Out stays empty and LoadSample
// meets the same problem in the file's turn and logs it.
void TAsmJobAbst::ImportAhead(const std::string& sFileName, RImport& Out) const {
  bool missing = false;
  if (!FileReadProblem(sFileName, &missing).empty() || missing || IsProjectFile(sFileName)) return;
  const TThreadNotifierScope keep(Out.Messages);
  try {
    Out.Importer = std::make_unique<TUniversalImporter>();
    Out.Result = ImportWith(*Out.Importer, EngTrim, MaximImport, sFileName);
    // Done already here so that a batch waiting for its turn does not hold the trace levels in
    // memory. LoadSample does it too, for files imported in their turn.
    if (!KeepTraceLevels)
      for (std::int32_t i = 0; i < Out.Importer->Vexes(); ++i)
        if (TVexObjEx* v = Out.Importer->GetVex(i)) v->DropTraceLevels();
  } catch (...) {
    // Thrown again in the file's turn, where importing it on this thread would have thrown.
    Out.Failure = std::current_exception();
  }
}

std::int32_t TAsmJobAbst::LoadSample(const std::string& sFileName, bool IsRef) {
  return LoadSample(sFileName, IsRef, nullptr);
}

// Returns 1 when the sequences were added and -1 when the file was refused. A multi-record
// reference gives 0, and any other result of the importer is passed on. Until all checks are
// passed no line is added, so a refused file leaves the list as it was. Ready may be null or
// empty, and the file is then imported here.
std::int32_t TAsmJobAbst::LoadSample(const std::string& sFileName, bool IsRef, RImport* Ready) {
  TRamLog& log = JobLog();
  log.AddInfo(IsRef ? "\r\n Reference: " + sFileName : "    " + sFileName);

  // Before anything opens it: a FIFO would block the job, and every reason stands in the log.
  bool missing = false;
  const std::string problem = FileReadProblem(sFileName, &missing);
  if (missing) {
    log.AddWarn("    File does not exist!");
    return -1;
  }
  if (!problem.empty()) {
    log.AddError("    " + problem + ".");
    log.AddWarn("    Sample cannot be loaded. Removed from current job.");
    log.AddWarn("");
    return -1;
  }
  if (IsProjectFile(sFileName)) {
    log.AddInfo("    This is a project file. You cannot assemble it.");
    log.AddHint("    Hint: Double click a project file to load it.");
    return -1;
  }
  if (IsRef && (IsMultiFastaFile(sFileName) || IsMultiGbkFile(sFileName))) {
    log.AddError(" You cannot use multiFasta/multiGbk files as reference!");
    log.AddWarn(" Reference file dropped.");
    log.AddWarn("");
    return 0;
  }

  std::vector<std::unique_ptr<TVexObjEx>> imported;
  std::int32_t result = -1;
  try {
    std::unique_ptr<TUniversalImporter> own;
    TUniversalImporter* importer = nullptr;
    if (Ready && (Ready->Importer || Ready->Failure)) {
      // The kept messages come before the kept failure, in the order a direct import would have
      // shown them.
      Ready->Messages.Replay();
      // Thrown inside the try block, so that a failure from a pool thread is handled by the same
      // catch as one raised here.
      if (Ready->Failure) std::rethrow_exception(Ready->Failure);
      importer = Ready->Importer.get();
      result = Ready->Result;
    } else {
      own = std::make_unique<TUniversalImporter>();
      importer = own.get();
      result = ImportWith(*importer, EngTrim, MaximImport, sFileName);
    }
    // Copied before the result is judged, so the importer's own reasons are in the log for a
    // refused file too.
    log.Append(importer->Log, 0);
    // The sequences are taken out here because an importer made in this block is destroyed at its
    // end.
    for (std::int32_t i = 0; i < importer->Vexes(); ++i) imported.push_back(importer->TakeVex(i));
  } catch (const std::exception& e) {
    // A reader that gives up with an exception refuses this file only; the job goes on with
    // the next one.
    log.AddError(std::string("    ") + e.what());
    imported.clear();
    result = -1;
  }

  if (result != 1) {
    log.AddWarn("    Sample cannot be loaded. Removed from current job.");
    log.AddWarn("");
    return result;
  }
  // The check before the import covers multiFasta and multiGbk files only. This one catches any
  // other file that turns out to hold several sequences.
  if (IsRef && imported.size() >= 2) {
    log.AddError(
        "    The reference file contains more than one sequence! Probably it is a multiFasta "
        "file.");
    return -1;
  }

  for (auto& vex : imported) {
    if (!vex) continue;
    vex->IsReference = IsRef;
    vex->MetaData = MetaData;
    if (!KeepTraceLevels) vex->DropTraceLevels();
    const TBioFileType kind = vex->ParentObject();
    if (kind == bfTXT || kind == bfSEQ || kind == bfFAS || kind == bfGBK) vex->Ulimination();
    ApplyJobColors(*vex);
    const double percent = vex->GoodBasesPercent();
    // Set anew for each sequence, so after loading it tells about the last one only. The limit is
    // strict: exactly 25% is not yet low.
    LowQuality = percent < 25;
    if (LowQuality)
      log.AddWarn("    The quality of this sample is extremely poor. Only " +
                  FloatToDotText(percent, 1) + "% of the bases were left after end trimming.");
    // The three cases keep the order of the list: the reference goes to the front, a sample goes
    // just before an existing contig, and without a contig it goes to the end.
    TVexObjEx* v;
    if (IsRef)
      v = InsertLine(0, std::move(vex));
    else if (ContigExists())
      v = InsertLine(ContigLine(), std::move(vex));
    else
      v = AddLine(std::move(vex));
    log.AddInfo("     " + v->ShowBases());
    if (v->QVExist()) log.AddInfo("     " + v->ShowBasesAfterTrim());
    log.AddVerb("     " + v->ShowQVExist());
    log.AddInfo("     " + v->ShowEstimatedQuality());
    log.AddInfo("");
  }
  return 1;
}

void TAsmJobAbst::LoadSamples(const std::vector<std::string>& InputSamples) {
  TRamLog& log = JobLog();
  SmplInvalid.clear();
  const std::int32_t n = static_cast<std::int32_t>(InputSamples.size());
  InitialFiles = n;
  // The files are imported a batch ahead on a pool's threads; each is taken in its turn,
  // so that the log, the lines and every failure come as one file after the other gives them.
  const std::int32_t threads = n > 1 ? std::max(1, LoadThreads()) : 1;
  std::unique_ptr<TWorkerPool> pool;
  if (threads > 1) {
    try {
      pool = std::make_unique<TWorkerPool>(threads);
    } catch (const std::bad_alloc&) {
      pool.reset();  // the files are then read on this thread alone
    }
  }
  // The batch limits how many imported files wait in memory: four threads give batches of 32.
  // Without a pool it is 1 and nothing is read ahead.
  const std::int32_t batch = pool ? 8 * pool->Threads() : 1;
  std::vector<RImport> ahead;
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::string& file = InputSamples[static_cast<std::size_t>(i - 1)];
    // The file's place in its batch. With batches of 32, file 33 has k = 0 and so starts the next
    // one.
    const std::size_t k = static_cast<std::size_t>((i - 1) % batch);
    WithMemoryCause([&] { return LoadingCause(file, false); },
                    [&] {
                      if (pool && k == 0) {
                        ahead.clear();
                        // The last batch may be shorter: with 40 files and batches of 32, the one
                        // that starts at file 33 has 8 entries.
                        ahead.resize(static_cast<std::size_t>(std::min(batch, n - i + 1)));
                        pool->Run(static_cast<std::int32_t>(ahead.size()), pool->Threads(),
                                  [&](std::int32_t j) {
                                    // Each task writes only its own entry, and the vector keeps
                                    // its size during the run, so the entries need no lock.
                                    ImportAhead(InputSamples[static_cast<std::size_t>(i - 1 + j)],
                                                ahead[static_cast<std::size_t>(j)]);
                                  });
                      }
                      // Without a pool the vector is empty and the pointer null, which makes
                      // LoadSample import the file itself.
                      RImport* ready = k < ahead.size() ? &ahead[k] : nullptr;
                      log.AddInfo(" ");
                      Progress("Current task: Importing sample " + FileNamePart(file) + "   [" +
                               IntegerToText(i) + "/" + IntegerToText(n) + "]");
                      const std::int32_t loaded = LoadSample(file, false, ready);
                      if (ready) *ready = RImport();  // what was not taken goes now
                      if (loaded == -1) SmplInvalid.push_back(file);
                    });
  }
  ahead.clear();
  pool.reset();
  WithMemoryCause(
      [&] { return "loading " + std::to_string(n) + " samples."; },
      [&] {
        log.AddInfo(" ");
        if (!AllLinesHaveQV())
          log.AddHint(
              " Not all samples have quality values (QV) attached! Better results can be "
              "generated if all assembled samples contain QV information.");
      });
}

// Collects the files of one folder that match the mask, without its subfolders, and loads them
// with full paths.
void TAsmJobAbst::LoadSamples(const std::string& InputFolder, const std::string& FileType) {
  TFindFile finder;
  finder.SetSearchSubFolders(false);
  finder.SetShowFolders(false);
  finder.SetFullPath(true);
  finder.SetFileAttr(finder.FileAttr());
  finder.SetPath(InputFolder);
  finder.SetFileMask(FileType);
  finder.SearchFiles();
  LoadSamples(finder.Output);
}

// ---- Saving and reports -------------------------------------------------------------------

std::string TAsmJobAbst::PieceTarget(const std::string& Wanted) const {
  for (const auto& line : FLines) {
    if (line->IsContig) continue;
    if (SameExistingFile(Wanted, line->ParentFileName) ||
        SameExistingFile(Wanted, RecordSourceFile(line->ParentFileName)) ||
        SameExistingFile(Wanted, line->FileName))
      return FreeFileName(Wanted);
  }
  return Wanted;
}

// Cuts the contig at the dots and saves each piece to its own file. "AC-G..TT" gives two pieces,
// "ACG" and "TT"; the second dot finds nothing collected and adds none. One piece that fails does
// not stop the others, but the result is true only if there was at least one piece and all were
// saved.
bool TAsmJobAbst::SaveContig(bool SaveAsReverse) {
  if (!ContigExists()) return false;
  TRamLog& log = JobLog();
  TVexObjEx& contig = *Contig();
  const std::string B = contig.Bases();
  const std::string firstFile = contig.ParentFileName;

  bool anyPiece = false;
  bool allSaved = true;
  FSavedPieces.clear();
  std::int32_t k = 0;
  std::string piece;
  for (std::size_t i = 0; i < B.size(); ++i) {
    const char c = B[i];
    if (c != '.') piece += c;
    // A piece ends at a dot or with the last character, so a contig that does not end in a dot
    // still gives its last piece.
    const bool complete = !piece.empty() && (c == '.' || i + 1 == B.size());
    if (!complete) continue;
    ++k;
    anyPiece = true;

    TSimpleSeqObj seq;
    seq.SetComment(contig.Comment());
    seq.MetaData = contig.MetaData;
    // Gaps go first, so that the length in the log and the search for vectors both see the plain
    // sequence.
    piece.erase(std::remove(piece.begin(), piece.end(), '-'), piece.end());
    const std::int32_t lb = static_cast<std::int32_t>(piece.size());
    std::string cv;
    // Vectors are removed before the piece is reversed, so the recognition sequences are matched
    // in the contig's own direction.
    if (VectorDetector) piece = VectorDetector->CleanVectors(piece, KeepVector, cv);
    if (SaveAsReverse) piece = ReverseComplement(piece);
    seq.SetBases(piece);
    // The first piece keeps the contig's file name; the second gets "-2" before the extension, the
    // third "-3".
    const std::string wanted =
        k == 1 ? firstFile : AddSuffixBeforeExt(firstFile, "-" + IntegerToText(k));
    seq.FileName = PieceTarget(wanted);
    // Tested here, so that the advice below is the only one shown: the writer would show its
    // own first.
    errno = 0;
    const bool allowed = CanWriteTo(seq.FileName);
    // Read at once, since later calls may change errno.
    const int refused = errno;
    bool ok = false;
    // The names differ only when PieceTarget found that the wanted one belongs to an input.
    if (allowed && seq.FileName != wanted) {
      // A free name beside a sample's file: claimed in one step, so that another run that took
      // it meanwhile keeps its file.
      const TFileWriteResult w = WriteUnderFreeName(wanted, [&seq](const std::string& path) {
        seq.FileName = path;
        return seq.Save_AutoDetect();
      });
      ok = w.Error == 0;
      // The attempts changed FileName, so it is set to the name really claimed, or back to the
      // wanted one for the error text.
      seq.FileName = ok ? w.Name : wanted;
      // Puts the cause where the plain save would leave it, so both ways are read by the same line
      // below.
      errno = w.Error;
    } else if (allowed) {
      ok = seq.Save_AutoDetect();
    }
    // Kept before anything is logged, because writing the log may change errno.
    const int failed = errno;
    if (ok) FSavedPieces.push_back(seq.FileName);
    if (!ok) allSaved = false;

    log.AddInfo(" ");
    log.AddInfo(" ");
    log.AddInfo("  CONTIG " + IntegerToText(k));
    if (ok) {
      log.AddInfo("    Name: " + seq.ScreenName());
      log.AddInfo("    Length (before vector removal): " + IntegerToText(lb) + " bases");
      if (!cv.empty()) {
        log.AddInfo("    Length  (after vector removal): " + IntegerToText(seq.NrOfBases()) +
                    " bases");
        log.AddInfo("    Vectors removed using the following recognition sequence: " + cv);
        // Cleaning that cuts away most of a piece usually means a bad recognition sequence.
        if (seq.NrOfBases() < lb / 2)
          log.AddWarn(
              " Over 50% of contig was truncated after cleaning the recognition "
              "sequence. Please check if your recognition sequence is ok.");
      } else {
        log.AddInfo("    Vectors removed: none.");
      }
      log.AddInfo("    Quality ");
      // This count and the ratio below are for the whole contig, so every piece shows the same
      // figures.
      log.AddInfo("       No. of ambiguities (before automatic error correction): " +
                  IntegerToText(TotalMismatches));
      const double ratio = contig.MismatchesPercent();
      log.AddInfo("       Ambiguity ratio: " + FloatToDotText(ratio, 1) + "%");
      if (ratio > 1.0) log.AddWarn("       Ambiguity ratio is higher than 1% !");
      log.AddPath("    Contig saved as: " + seq.FileName);
    } else {
      // The advice on privileges only where they are the cause: a full disk or a name too long
      // says so.
      const int why = allowed ? failed : refused;
      const bool privileges =
          why == 0 || why == EACCES || why == EPERM || why == EROFS || why == ENOENT;
      const std::string advice = privileges ? WriteAccessAdvice(seq.FileName)
                                            : "Cannot write to \"" + seq.FileName +
                                                  "\": " + WriteFailureReason(seq.FileName, why);
      log.AddError("    Error while saving the contig: " + advice);
      // In batch mode the error goes to the log without a box, so a set is not held up waiting for
      // an answer.
      if (!IsBatchMode) ShowErrorBox(advice);
      ErrorBeep();
    }
    // Without this the next piece would begin with the bases of the one just saved.
    piece.clear();
  }
  return anyPiece && allSaved;
}

// The new name replaces the contig's ParentFileName and stays there, so a later SaveContig uses it
// as well.
void TAsmJobAbst::SaveContigAs(const std::string& NewName) {
  if (!ContigExists()) return;
  Contig()->ParentFileName = NewName;
  SaveContig(false);
}

void TAsmJobAbst::ShowJobStartHeader() {
  TRamLog& log = JobLog();
  log.AddMsg(" ");
  log.AddMsg("    ===============================");
  log.AddMsg("       SEQUENCE ASSEMBLY STARTED");
  if (IsBatchMode) log.AddMsg("               [Set " + IntegerToText(CurrentSet) + "]");
  log.AddInfo("         " + NowText());
  log.AddMsg("    ===============================");
  log.AddHint("    (Press Escape to abort the job)");
  // ShowJobEndHeader measures from here, so this header has to be shown first.
  FStartTick = GetTickCountMs();
}

void TAsmJobAbst::ShowJobEndHeader() {
  TRamLog& log = JobLog();
  // Unsigned subtraction stays right if the 32-bit count wraps: from 4294967290 to 10 gives 16 ms.
  const std::uint32_t elapsed = GetTickCountMs() - FStartTick;
  log.AddMsg(" ");
  log.AddMsg("    ===============================");
  log.AddMsg("         SEQUENCE ASSEMBLY DONE    ");
  log.AddInfo("            Time: " + FloatToDotText(elapsed / 1000.0, 255) + " sec.");
  log.AddMsg("    ===============================");
  log.AddMsg("");
}

// Prepares copies ahead for MoveToSecondContig, which later gives them their final names. The
// result has one entry per line in the same order, and entries with nothing to copy stay empty. It
// is empty altogether when files are to be moved, or while the folder is not open;
// MoveToSecondContig is what opens it.
std::vector<TOpenFolder::TStaged> TAsmJobAbst::StageSecondContigCopies(
    const std::vector<const TVexObjEx*>& Lines, TWorkerPool* Pool) {
  std::vector<TOpenFolder::TStaged> staged;
  if (!CopyFiles || !FSecondContig.IsOpen()) return staged;
  // Sized before the run, so each thread fills its own entry and nothing is moved under it.
  staged.resize(Lines.size());
  std::vector<std::string> sources(Lines.size());
  std::set<std::string> seen;
  std::vector<std::size_t> todo;
  for (std::size_t k = 0; k < Lines.size(); ++k) {
    sources[k] = RecordSourceFile(Lines[k]->ParentFileName);
    // Records of one file share one copy: "[01] a.fasta" and "[02] a.fasta" both name a.fasta, and
    // only the first is put on the list. Files that already went to the folder are left out.
    if (!FSecondContigDone.count(sources[k]) && seen.insert(sources[k]).second) todo.push_back(k);
  }
  // Each copy waits for its bytes to reach the disk: several at once share that wait.
  auto stage = [&](std::int32_t t) {
    const std::size_t k = todo[static_cast<std::size_t>(t)];
    staged[k] = FSecondContig.Stage(sources[k], FileNamePart(sources[k]));
  };
  const auto count = static_cast<std::int32_t>(todo.size());
  if (Pool)
    Pool->Run(count, Pool->Threads(), stage);
  else
    for (std::int32_t t = 0; t < count; ++t) stage(t);
  return staged;
}

// Copies or moves the source file of a sequence to the second-contig folder and logs the outcome.
// Staged may be null or empty, and the file is then copied here. A failure is logged and counted,
// but does not stop the job.
void TAsmJobAbst::MoveToSecondContig(const TVexObjEx& Vex, TOpenFolder::TStaged* Staged) {
  TRamLog& log = JobLog();
  const std::size_t slash = ProjName.rfind('/');
  const std::string outFolder =
      slash == std::string::npos ? std::string() : ProjName.substr(0, slash + 1);
  const std::string source = RecordSourceFile(Vex.ParentFileName);
  const std::string what = " Sequence \"" + Vex.ScreenName() + "\" belongs to a different contig.";
  const std::string kFolder = "Second contig";

  // The folder is opened once per job, by its descriptor and never through a link at its
  // name: a link planted there would carry the reads out of the output folder.
  std::string why, taken;
  // A name that is taken leads to the next number, up to 999, while a real failure ends the
  // search, as another name would not help. Once the folder is open the loop is skipped.
  for (int k = 1; !FSecondContig.IsOpen() && k < 1000; ++k) {
    const TOpenFolder::TResult r = FSecondContig.OpenOrMake(outFolder, NumberedName(kFolder, k));
    if (r == TOpenFolder::orTaken && k == 1) taken = FSecondContig.Error();
    if (r == TOpenFolder::orFailed) {
      why = " (" + FSecondContig.Error() + ")";
      break;
    }
  }
  const std::string& path = FSecondContig.Path();
  // The path ends with a slash, which is cut off first: "/out/Second contig/" gives "Second
  // contig".
  const std::string folderName =
      path.empty() ? kFolder : FileNamePart(path.substr(0, path.size() - 1));
  if (!taken.empty() && FSecondContig.IsOpen())
    log.AddWarn(" '" + kFolder + "' in the output folder is " + taken +
                ", not a folder: it is left as it is, " +
                "and the samples of other contigs go to '" + folderName + "'.");

  bool done = false;
  std::string target;
  // After a move the source is no longer at its old place, so trying again for its next record
  // would fail.
  if (FSecondContigDone.count(source)) {
    // Another record of the same file already took the whole file there.
    done = true;
  } else if (FSecondContig.IsOpen()) {
    // Never replace a file in the folder: an earlier run may have put a sample of the same
    // name there.
    if (!CopyFiles)
      target = FSecondContig.MoveInto(source, FileNamePart(source));
    else if (Staged && (Staged->Made() || !Staged->Error().empty()))
      target = FSecondContig.Claim(*Staged);
    else
      target = FSecondContig.CopyInto(source, FileNamePart(source));
    done = !target.empty();
    // Recorded only on success, so the next record of the same file tries again after a failure.
    if (done) FSecondContigDone.insert(source);
    if (!done) why = " (" + FSecondContig.Error() + ")";
  }
  if (done) {
    log.AddInfo(what + (CopyFiles ? " Copied" : " Moved") + " to '" + folderName + "' folder.");
    // Logged only when the file did not get its own name in the folder, so that the user can find
    // it.
    if (!target.empty() && target != FSecondContig.Path() + FileNamePart(source))
      log.AddPath("    Saved as: " + target);
  } else {
    ++FSecondContigFailures;
    log.AddWarn(what + " It could not be " + (CopyFiles ? "copied" : "moved") + " to '" +
                folderName + "' folder: " + source + why);
  }
}

}  // namespace vexil
