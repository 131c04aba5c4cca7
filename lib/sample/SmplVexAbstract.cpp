/*
 * Stores a sample as cells, one per base, and as trace samples, and keeps the two linked while
 * bases are inserted, removed, trimmed or reversed. Both arrays are used from index 1, so each is
 * one slot longer than its count. A link is held twice, as Ptr2Smpl in the cell and as Ptr2Base in
 * the trace, and an edit has to change both. Edits mark the cached strings as dirty, and Bases and
 * GoodBases rebuild them at the next call. Several edits end with DetectVectors, because vector
 * positions depend on the letters.
 */
#include "SmplVexAbstract.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "ByteOrder.h"
#include "VectorProcessing.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

constexpr std::int32_t kMaxQV = 100;
constexpr std::int32_t kSamplesAtBeg = 12;  // trace samples a base appended at the start brings
constexpr std::int32_t kSamplesAtEnd = 24;  // ... at the end; its peak is the 12th of them

// Pointers read from a file may hold any value; shifting one never overflows.
void ShiftIndex(std::int32_t& index, std::int32_t delta) {
  using Limits = std::numeric_limits<std::int32_t>;
  // The sum is made in 64 bits before it is limited, so 2147483647 plus 12 stays 2147483647
  // instead of wrapping.
  index = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t(index) + delta, Limits::min(), Limits::max()));
}

}  // namespace

// ---- Records --------------------------------------------------------------------------

void AppendCell(std::string& out, const RCell& cell) {
  // Writes 28 bytes in exactly the order LoadCell reads them: five single bytes, three of padding,
  // EditPtr at 8, two flags at 12 and 13, two of padding, then ColorB, ColorT and Ptr2Smpl at 16,
  // 20 and 24. The padding is written as held, so a loaded cell keeps its bytes.
  out.push_back(cell.Base);
  out.push_back(static_cast<char>(cell.QV));
  out.push_back(static_cast<char>(cell.MismStatus));
  out.push_back(cell.Trimmed ? '\1' : '\0');
  out.push_back(cell.OrigBase);
  for (std::uint8_t b : cell.Pad5) out.push_back(static_cast<char>(b));
  AppendLE32(out, static_cast<std::uint32_t>(cell.EditPtr));
  out.push_back(cell.Bookmark ? '\1' : '\0');
  out.push_back(cell.Vector ? '\1' : '\0');
  for (std::uint8_t b : cell.Pad14) out.push_back(static_cast<char>(b));
  AppendLE32(out, cell.ColorB);
  AppendLE32(out, cell.ColorT);
  AppendLE32(out, static_cast<std::uint32_t>(cell.Ptr2Smpl));
}

RCell LoadCell(const void* p) {
  // The caller must supply 28 readable bytes; no length is tested here.
  const auto* b = static_cast<const std::uint8_t*>(p);
  RCell cell;
  cell.Base = static_cast<char>(b[0]);
  cell.QV = b[1];
  cell.MismStatus = static_cast<TMismStat>(b[2]);
  // Any byte other than 0 counts as set, and AppendCell writes it back as 1.
  cell.Trimmed = b[3] != 0;
  cell.OrigBase = static_cast<char>(b[4]);
  for (int i = 0; i < 3; ++i) cell.Pad5[i] = b[5 + i];
  cell.EditPtr = static_cast<std::int32_t>(LoadLE32(b + 8));
  cell.Bookmark = b[12] != 0;
  cell.Vector = b[13] != 0;
  cell.Pad14[0] = b[14];
  cell.Pad14[1] = b[15];
  cell.ColorB = LoadLE32(b + 16);
  cell.ColorT = LoadLE32(b + 20);
  cell.Ptr2Smpl = static_cast<std::int32_t>(LoadLE32(b + 24));
  return cell;
}

void AppendSample(std::string& out, const RSample& sample) {
  // Twelve bytes: the four levels in the order A, C, G, T and the base link at offset 8.
  AppendLE16(out, sample.SampleA);
  AppendLE16(out, sample.SampleC);
  AppendLE16(out, sample.SampleG);
  AppendLE16(out, sample.SampleT);
  AppendLE32(out, static_cast<std::uint32_t>(sample.Ptr2Base));
}

RSample LoadSample(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  RSample s;
  s.SampleA = LoadLE16(b);
  s.SampleC = LoadLE16(b + 2);
  s.SampleG = LoadLE16(b + 4);
  s.SampleT = LoadLE16(b + 6);
  s.Ptr2Base = static_cast<std::int32_t>(LoadLE32(b + 8));
  return s;
}

// ---- The cell array --------------------------------------------------------------------

template <typename Op>
void TCellArray::ForEachColumn(Op op) {
  // The lambda is generic because the columns hold different types. A column that is not held is
  // skipped and keeps taking no memory. A new column has to be listed here, or it would fall out
  // of step when cells are moved, and it needs a place in Get and Set too.
  auto each = [&](auto& column) {
    if (column.Held()) op(column.Values());
  };
  each(FBase);
  each(FQV);
  each(FMismatch);
  each(FFlags);
  each(FOrigBase);
  each(FEditPtr);
  each(FColorB);
  each(FColorT);
  each(FPtr2Smpl);
  each(FPadding);
}

void TCellArray::clear() {
  *this = TCellArray();
}

void TCellArray::resize(std::size_t Size) {
  // Held columns grow with zeros. FSize is kept apart from them because Set passes it on to a
  // column, and because no column may be held at all.
  ForEachColumn([Size](auto& v) { v.resize(Size); });
  FSize = Size;
}

RCell TCellArray::Get(std::size_t Index) const {
  RCell c;
  c.Base = FBase.Get(Index);
  c.QV = FQV.Get(Index);
  c.MismStatus = static_cast<TMismStat>(FMismatch.Get(Index));
  // The three flags share one byte per cell, and Set packs them with the same masks.
  const std::uint8_t flags = FFlags.Get(Index);
  c.Trimmed = (flags & kTrimmed) != 0;
  c.Bookmark = (flags & kBookmark) != 0;
  c.Vector = (flags & kVector) != 0;
  c.OrigBase = FOrigBase.Get(Index);
  c.EditPtr = FEditPtr.Get(Index);
  c.ColorB = FColorB.Get(Index);
  c.ColorT = FColorT.Get(Index);
  c.Ptr2Smpl = FPtr2Smpl.Get(Index);
  const TPadding pad = FPadding.Get(Index);
  // The padding column has five bytes per cell: the first three belong to Pad5, the other two to
  // Pad14.
  std::copy(pad.begin(), pad.begin() + 3, c.Pad5);
  std::copy(pad.begin() + 3, pad.end(), c.Pad14);
  return c;
}

void TCellArray::Set(std::size_t Index, const RCell& Value) {
  FBase.Set(Index, Value.Base, FSize);
  FQV.Set(Index, Value.QV, FSize);
  FMismatch.Set(Index, static_cast<std::uint8_t>(Value.MismStatus), FSize);
  FFlags.Set(
      Index,
      static_cast<std::uint8_t>((Value.Trimmed ? kTrimmed : 0) | (Value.Bookmark ? kBookmark : 0) |
                                (Value.Vector ? kVector : 0)),
      FSize);
  FOrigBase.Set(Index, Value.OrigBase, FSize);
  FEditPtr.Set(Index, Value.EditPtr, FSize);
  FColorB.Set(Index, Value.ColorB, FSize);
  FColorT.Set(Index, Value.ColorT, FSize);
  FPtr2Smpl.Set(Index, Value.Ptr2Smpl, FSize);
  TPadding pad{};
  std::copy(std::begin(Value.Pad5), std::end(Value.Pad5), pad.begin());
  std::copy(std::begin(Value.Pad14), std::end(Value.Pad14), pad.begin() + 3);
  FPadding.Set(Index, pad, FSize);
}

void TCellArray::Reset(std::size_t Index) {
  // FPadding is the one column not written here, so the padding bytes of the slot stay as they
  // were.
  FBase.Set(Index, 0, FSize);
  FQV.Set(Index, 0, FSize);
  FMismatch.Set(Index, 0, FSize);
  FFlags.Set(Index, 0, FSize);
  FOrigBase.Set(Index, 0, FSize);
  FEditPtr.Set(Index, 0, FSize);
  FColorB.Set(Index, 0, FSize);
  FColorT.Set(Index, 0, FSize);
  FPtr2Smpl.Set(Index, 0, FSize);
}

void TCellArray::AppendBases(std::string& Out, std::size_t From, std::size_t To) const {
  // Both ends are included. The test comes before the subtraction because From 5 and To 2 would
  // wrap round to a huge unsigned length.
  if (To < From) return;
  const std::size_t n = To - From + 1;
  // A base column that is not held stands for zero letters, so the output still gets its full
  // length.
  if (FBase.Held())
    Out.append(FBase.Values().data() + From, n);
  else
    Out.append(n, '\0');
}

bool TCellArray::HoldsBases(std::string_view Text) const {
  if (Text.empty()) return true;
  // Slot 0 holds no letter: a size of 6 has room for 5 letters, so a text of 6 cannot match.
  if (Text.size() >= FSize) return false;
  if (!FBase.Held()) return std::all_of(Text.begin(), Text.end(), [](char c) { return c == '\0'; });
  return std::equal(Text.begin(), Text.end(), FBase.Values().begin() + 1);
}

void TCellArray::SetBases(std::string_view Value) {
  // An empty value must not make the column held. The caller has to cut Value to at most FSize - 1
  // letters, as TVexAbstract::SetBases does.
  if (Value.empty()) return;
  if (!FBase.Held()) FBase.Values().resize(FSize);
  std::copy(Value.begin(), Value.end(), FBase.Values().begin() + 1);
}

void TCellArray::MoveUp(std::size_t From, std::size_t Last) {
  if (Last < From) return;
  // Slot Last + 1 must exist already, so callers enlarge the array first. The copy runs backwards
  // because the ranges overlap: From 2 and Last 4 move 4 to 5, 3 to 4 and 2 to 3. Slot 2 then
  // still holds its old values, and the caller resets it.
  ForEachColumn([&](auto& v) {
    std::copy_backward(v.begin() + From, v.begin() + Last + 1, v.begin() + Last + 2);
  });
}

void TCellArray::MoveDown(std::size_t From, std::size_t Last) {
  // With Last equal to From there is nothing behind the cell to move. Otherwise the cells behind
  // From each go down by one and overwrite it, and slot Last remains as a duplicate until the
  // caller shrinks the array.
  if (Last <= From) return;
  ForEachColumn(
      [&](auto& v) { std::copy(v.begin() + From + 1, v.begin() + Last + 1, v.begin() + From); });
}

void TCellArray::Swap(std::size_t A, std::size_t B) {
  ForEachColumn([&](auto& v) { std::swap(v[A], v[B]); });
}

void TCellArray::ReverseCells() {
  ForEachColumn([](auto& v) {
    // Slot 0 stays out of the reversal, so with 5 bases cell 1 changes places with cell 5.
    std::reverse(v.begin() + 1, v.end());
    v[0] = {};
  });
}

// ---- The trace array -------------------------------------------------------------------

void TTraceArray::clear() {
  *this = TTraceArray();
}

void TTraceArray::resize(std::size_t Size) {
  // Levels that were never stored stay unallocated. The links are sorted by sample, so those of
  // the removed samples form the tail of the list and can be cut off in one piece.
  if (!FLevels.empty()) FLevels.resize(Size);
  if (Size < FSize) FLinks.erase(LinkAt(Size), FLinks.end());
  FSize = Size;
}

std::vector<TTraceArray::RLink>::iterator TTraceArray::LinkAt(std::size_t Index) {
  // Finds the first link on sample Index or a later one, or the end of the list. The binary search
  // needs FLinks in ascending order of samples, which the methods that change the list have to
  // preserve.
  return std::lower_bound(FLinks.begin(), FLinks.end(), Index, [](const RLink& l, std::size_t i) {
    return static_cast<std::size_t>(l.first) < i;
  });
}

std::vector<TTraceArray::RLink>::const_iterator TTraceArray::LinkAt(std::size_t Index) const {
  return std::lower_bound(FLinks.begin(), FLinks.end(), Index, [](const RLink& l, std::size_t i) {
    return static_cast<std::size_t>(l.first) < i;
  });
}

std::int32_t TTraceArray::Ptr2Base(std::size_t Index) const {
  const auto it = LinkAt(Index);
  // A sample without an entry reads as 0, which means that no base is linked to it.
  return it != FLinks.end() && static_cast<std::size_t>(it->first) == Index ? it->second : 0;
}

void TTraceArray::SetPtr2Base(std::size_t Index, std::int32_t Value) {
  // An import links its samples in order: those go on at the end.
  if ((FLinks.empty() || static_cast<std::size_t>(FLinks.back().first) < Index)) {
    // A link of 0 gets no entry, since a missing one reads the same.
    if (Value != 0) FLinks.emplace_back(static_cast<std::int32_t>(Index), Value);
    return;
  }
  // The last link is on sample Index or later here, so the search finds an entry and the iterator
  // can be dereferenced.
  const auto it = LinkAt(Index);
  if (static_cast<std::size_t>(it->first) == Index) {
    if (Value != 0)
      it->second = Value;
    else
      FLinks.erase(it);
  } else if (Value != 0) {
    FLinks.insert(it, RLink(static_cast<std::int32_t>(Index), Value));
  }
}

RSample TTraceArray::Get(std::size_t Index) const {
  RSample s;
  // Without levels the four values keep their defaults, but the link is still answered.
  if (!FLevels.empty()) {
    const TLevels& l = FLevels[Index];
    s.SampleA = l[0];
    s.SampleC = l[1];
    s.SampleG = l[2];
    s.SampleT = l[3];
  }
  s.Ptr2Base = Ptr2Base(Index);
  return s;
}

void TTraceArray::SetLevel(std::size_t Index, std::uint16_t RSample::*Channel,
                           std::uint16_t Value) {
  // After DropLevels new levels are ignored, while links can still be set.
  if (FLevelsDropped) return;
  if (FLevels.empty()) {
    // Writing 0 to a trace without levels changes nothing that can be read, so it does not
    // allocate them.
    if (Value == 0) return;
    FLevels.resize(FSize);
  }
  FLevels[Index][ChannelOf(Channel)] = Value;
}

std::size_t TTraceArray::ChannelOf(std::uint16_t RSample::*Channel) {
  // A pointer to a member cannot serve as an index, so it is compared. The positions 0 to 3 are
  // the ones Get, Set and Mirror rely on.
  return Channel == &RSample::SampleA   ? 0
         : Channel == &RSample::SampleC ? 1
         : Channel == &RSample::SampleG ? 2
                                        : 3;
}

void TTraceArray::FillChannel(std::uint16_t RSample::*Channel,
                              const std::vector<std::uint16_t>& Values) {
  if (FLevelsDropped || FSize == 0) return;
  // The first value belongs to sample 1. With FSize 6 and three values, samples 1 to 3 take them
  // and samples 4 and 5 become 0; values beyond the last sample are ignored.
  const std::size_t n = FSize - 1;
  const std::size_t given = std::min(n, Values.size());
  if (FLevels.empty()) {
    // A channel of zeros leaves a trace without levels as it is, which saves allocating all four
    // channels.
    if (std::all_of(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(given),
                    [](std::uint16_t v) { return v == 0; }))
      return;
    FLevels.resize(FSize);
  }
  const std::size_t c = ChannelOf(Channel);
  for (std::size_t i = 0; i < given; ++i) FLevels[i + 1][c] = Values[i];
  for (std::size_t i = given; i < n; ++i) FLevels[i + 1][c] = 0;
}

void TTraceArray::Set(std::size_t Index, const RSample& Value) {
  SetLevel(Index, &RSample::SampleA, Value.SampleA);
  SetLevel(Index, &RSample::SampleC, Value.SampleC);
  SetLevel(Index, &RSample::SampleG, Value.SampleG);
  SetLevel(Index, &RSample::SampleT, Value.SampleT);
  SetPtr2Base(Index, Value.Ptr2Base);
}

void TTraceArray::DropLevels() {
  // Swapping with an empty vector gives the memory back; clear would keep the capacity. The flag
  // then stops later writes from allocating it again.
  std::vector<TLevels>().swap(FLevels);
  FLevelsDropped = true;
}

void TTraceArray::InsertZeros(std::size_t At, std::size_t Count) {
  // The links from At on get the same shift, so their order stays sorted. Twelve samples inserted
  // at 1 take a link from sample 5 to sample 17.
  if (!FLevels.empty())
    FLevels.insert(FLevels.begin() + static_cast<std::ptrdiff_t>(At), Count, TLevels{});
  for (auto it = LinkAt(At); it != FLinks.end(); ++it)
    it->first += static_cast<std::int32_t>(Count);
  FSize += Count;
}

void TTraceArray::Mirror() {
  if (FSize == 0) return;
  if (!FLevels.empty()) {
    std::reverse(FLevels.begin() + 1, FLevels.end());
    FLevels[0] = {};
    // The strand is complemented as well as turned, so A changes places with T and C with G. The
    // levels lie in the order A, C, G, T, which makes that a plain reversal of the four.
    for (TLevels& l : FLevels) l = {l[3], l[2], l[1], l[0]};
  }
  // A link on the unused slot 0 would land one past the last sample, so it goes first.
  if (!FLinks.empty() && FLinks.front().first == 0) FLinks.erase(FLinks.begin());
  std::reverse(FLinks.begin(), FLinks.end());
  // FSize is one more than the number of samples, so with 10 samples a link on 1 moves to 10 and
  // one on 10 moves to 1. Together with the reversal above this leaves the list in ascending order
  // again.
  for (RLink& l : FLinks) l.first = static_cast<std::int32_t>(FSize) - l.first;
}

// ---- Construction and reset -----------------------------------------------------------

TVexAbstract::TVexAbstract() {
  FieldReset();
}

void TVexAbstract::Clear() {
  FieldReset();
}

void TVexAbstract::FieldReset() {
  ParentFileName = "*Virtual Object*";
  DirtyBases = true;
  DirtyGoodBases = true;
  FBases_.clear();
  FGoodBases.clear();
  FGoodIsAll = false;
  FQVExist = false;
  // Set directly, because SetNrOfBases would resize the cell array to a single slot instead of
  // leaving it empty.
  FNrOfBases = 0;
  CellsMX.clear();
  SetNrOfSamples(0);
  FComment.clear();
  FReversed = false;
  DefaultEngTrim(EngTrim1);
  DefaultEngTrim(EngTrim2);
  Vectors.Show = true;
  Vectors.Color = 0xFEF800;
  Vectors.Keep = true;
  Vectors.Detector = nullptr;
  // The base count is already 0 here, so this only resets the two vector records.
  VectorsClear();
}

// ---- Counts ---------------------------------------------------------------------------

void TVexAbstract::SetNrOfBases(std::int32_t Value) {
  if (Value < 0) Value = 0;
  if (Value == FNrOfBases) return;
  // One extra slot, since bases count from 1. Cells that remain keep their values and new ones are
  // zero. The cached strings are not marked here, so an edit that changes the count sets
  // DirtyBases itself.
  CellsMX.resize(static_cast<std::size_t>(Value) + 1);
  FNrOfBases = Value;
}

void TVexAbstract::SetNrOfSamples(std::int32_t Value) {
  if (Value < 0) Value = 0;
  if (Value == FSamples) return;
  Chroma.resize(static_cast<std::size_t>(Value) + 1);
  FSamples = Value;
}

void TVexAbstract::ResetArrays(std::int32_t Bases, std::int32_t Samples) {
  Bases = std::max(Bases, 0);
  Samples = std::max(Samples, 0);
  // Clearing before resizing makes sure that no old value survives, whereas SetNrOfBases keeps the
  // cells that still fit. A count of 0 leaves the array without slots.
  CellsMX.clear();
  if (Bases > 0) CellsMX.resize(static_cast<std::size_t>(Bases) + 1);
  FNrOfBases = Bases;
  Chroma.clear();
  if (Samples > 0) Chroma.resize(static_cast<std::size_t>(Samples) + 1);
  FSamples = Samples;
}

void TVexAbstract::FillTraceChannel(std::uint16_t RSample::*Channel,
                                    const std::vector<std::uint16_t>& Values) {
  Chroma.FillChannel(Channel, Values);
}

// ---- Per-cell accessors ---------------------------------------------------------------

char TVexAbstract::getBase(std::int32_t Index) const {
  // Like the other getters, this answers an index outside the sample with a neutral value instead
  // of failing; the setters ignore such an index.
  return ValidBase(Index) ? CellsMX.Base(Index) : '\0';
}

void TVexAbstract::setBase(std::int32_t Index, char Value) {
  if (!ValidBase(Index)) return;
  CellsMX.SetBase(Index, Value);
  // One flag is enough: RebuildBases renews the good bases too.
  DirtyBases = true;
}

char TVexAbstract::getOrigBase(std::int32_t Index) const {
  return ValidBase(Index) ? CellsMX.OrigBase(Index) : '\0';
}

void TVexAbstract::setOrigBase(std::int32_t Index, char Value) {
  if (ValidBase(Index)) CellsMX.SetOrigBase(Index, Value);
}

std::uint8_t TVexAbstract::getBaseQV(std::int32_t Index) const {
  return ValidBase(Index) ? CellsMX.QV(Index) : 0;
}

void TVexAbstract::setBaseQV(std::int32_t Index, std::int32_t Value) {
  // The value is limited before it is narrowed to a byte: 250 is stored as 100 and -3 as 0.
  if (ValidBase(Index))
    CellsMX.SetQV(Index, static_cast<std::uint8_t>(std::clamp(Value, 0, kMaxQV)));
}

TMismStat TVexAbstract::getMismatch(std::int32_t Index) const {
  return ValidBase(Index) ? CellsMX.Mismatch(Index) : msNormal;
}

void TVexAbstract::setMismatch(std::int32_t Index, TMismStat Value) {
  if (ValidBase(Index)) CellsMX.SetMismatch(Index, Value);
}

bool TVexAbstract::getBookmark(std::int32_t Index) const {
  return ValidBase(Index) && CellsMX.Bookmark(Index);
}

bool TVexAbstract::getVector(std::int32_t Index) const {
  return ValidBase(Index) && CellsMX.Vector(Index);
}

void TVexAbstract::setVector(std::int32_t Index, bool Value) {
  if (ValidBase(Index)) CellsMX.SetVector(Index, Value);
}

bool TVexAbstract::getBaseGr(std::int32_t Index) const {
  return ValidBase(Index) && CellsMX.Trimmed(Index);
}

void TVexAbstract::setBaseGr(std::int32_t Index, bool Value) {
  // Does not mark the good bases as dirty. SetGoodQVStart and SetLastGoodBase call this in loops
  // and set DirtyGoodBases once at the end.
  if (ValidBase(Index)) CellsMX.SetTrimmed(Index, Value);
}

void TVexAbstract::setColorB(std::int32_t Index, TColor Value) {
  if (ValidBase(Index)) CellsMX.SetColorB(Index, Value);
}

void TVexAbstract::setColorT(std::int32_t Index, TColor Value) {
  if (ValidBase(Index)) CellsMX.SetColorT(Index, Value);
}

std::int32_t TVexAbstract::getEditPtr(std::int32_t Index) const {
  return ValidBase(Index) ? CellsMX.EditPtr(Index) : 0;
}

void TVexAbstract::setEditPtr(std::int32_t Index, std::int32_t Value) {
  if (ValidBase(Index)) CellsMX.SetEditPtr(Index, Value);
}

std::int32_t TVexAbstract::Base2Smpl(std::int32_t Index) const {
  return ValidBase(Index) ? CellsMX.Ptr2Smpl(Index) : 0;
}

void TVexAbstract::setBase2Smpl(std::int32_t Index, std::int32_t Value) {
  if (ValidBase(Index)) CellsMX.SetPtr2Smpl(Index, Value);
}

void TVexAbstract::LinkBase2Smpl(std::int32_t BaseIndex, std::int32_t SampleIndex) {
  // Writes both directions of the link. An earlier partner of the base or the sample is not
  // released here. A sample number outside the trace is still stored in the cell.
  if (ValidSample(SampleIndex)) Chroma.SetPtr2Base(SampleIndex, BaseIndex);
  setBase2Smpl(BaseIndex, SampleIndex);
}

RSample TVexAbstract::getSample(std::int32_t SampleIndex) const {
  return ValidSample(SampleIndex) ? Chroma.Get(SampleIndex) : RSample{};
}

void TVexAbstract::setSample(std::int32_t SampleIndex, const RSample& Value) {
  if (ValidSample(SampleIndex)) Chroma.Set(SampleIndex, Value);
}

RCell TVexAbstract::Cell(std::int32_t Index) const {
  return ValidBase(Index) ? CellsMX.Get(Index) : RCell{};
}

void TVexAbstract::setCell(std::int32_t Index, const RCell& Value) {
  if (!ValidBase(Index)) return;
  CellsMX.Set(Index, Value);
  DirtyBases = true;
}

void TVexAbstract::CellReset(std::int32_t BasePos) {
  if (ValidBase(BasePos)) CellsMX.Reset(BasePos);
}

void TVexAbstract::CellResetAll() {
  for (std::int32_t i = 1; i <= FNrOfBases; ++i) CellReset(i);
}

void TVexAbstract::SetBases(const std::string& Value) {
  // Text beyond the last base is cut off and a shorter text leaves the remaining letters
  // unchanged; the number of bases stays the same. The test for an empty array keeps size() - 1
  // from wrapping.
  const std::size_t n = std::min(Value.size(), CellsMX.empty() ? 0 : CellsMX.size() - 1);
  CellsMX.SetBases(std::string_view(Value).substr(0, n));
  DirtyBases = true;
}

void TVexAbstract::ManualEditBase(std::int32_t Index, char Value) {
  if (!ValidBase(Index)) return;
  // Only the first edit saves the letter. When A is changed to C and then to G, OrigBase stays A.
  if (CellsMX.OrigBase(Index) == '\0') CellsMX.SetOrigBase(Index, CellsMX.Base(Index));
  setBase(Index, Value);
  DetectVectors();
}

// ---- Trimmed region -------------------------------------------------------------------

std::int32_t TVexAbstract::GoodQVStart() const {
  // Returns the first untrimmed base, or -1 when every base is trimmed or there is none.
  // LastGoodBase does the same from the other end.
  for (std::int32_t i = 1; ValidBase(i) && i <= FNrOfBases; ++i)
    if (!CellsMX.Trimmed(i)) return i;
  return -1;
}

std::int32_t TVexAbstract::LastGoodBase() const {
  for (std::int32_t i = FNrOfBases; i >= 1; --i)
    if (ValidBase(i) && !CellsMX.Trimmed(i)) return i;
  return -1;
}

void TVexAbstract::SetGoodQVStart(std::int32_t Value) {
  const std::int64_t n = FNrOfBases;
  // Trims everything before Value, then opens Value up to the last good base. With 10 bases and
  // region 3..8, Value 5 gives 5..8 and Value 2 gives 2..8. The loops count in 64 bits so extreme
  // values of Value cannot overflow.
  for (std::int64_t i = 1; i <= std::min<std::int64_t>(std::int64_t(Value) - 1, n); ++i)
    setBaseGr(static_cast<std::int32_t>(i), true);
  // Read after the trimming above: a Value behind the old region finds no good base left and opens
  // nothing.
  const std::int64_t last = LastGoodBase();
  for (std::int64_t i = std::max<std::int64_t>(Value, 1); i <= std::min(last, n); ++i)
    setBaseGr(static_cast<std::int32_t>(i), false);
  DirtyGoodBases = true;
}

void TVexAbstract::SetLastGoodBase(std::int32_t Value) {
  const std::int64_t n = FNrOfBases;
  std::int64_t start = GoodQVStart();
  // With everything trimmed the region opens from base 1. Otherwise its start stays: region 3..8
  // with Value 6 becomes 3..6, and the bases from 7 on are trimmed.
  if (start < 1) start = 1;
  for (std::int64_t i = start; i <= std::min<std::int64_t>(Value, n); ++i)
    setBaseGr(static_cast<std::int32_t>(i), false);
  for (std::int64_t i = std::max<std::int64_t>(std::int64_t(Value) + 1, 1); i <= n; ++i)
    setBaseGr(static_cast<std::int32_t>(i), true);
  DirtyGoodBases = true;
}

std::int32_t TVexAbstract::GoodQVStaSmpl() const {
  const std::int32_t s = GoodQVStart();
  return s < 1 ? 0 : Base2Smpl(s);
}

std::int32_t TVexAbstract::GoodQVEndSmpl() const {
  const std::int32_t e = LastGoodBase();
  return e < 1 ? 0 : Base2Smpl(e);
}

// ---- Cached strings -------------------------------------------------------------------

void TVexAbstract::RebuildBases() {
  FBases_.clear();
  // Exactly as long as the letters: a long sample's cache takes no spare room.
  if (FBases_.capacity() > static_cast<std::size_t>(FNrOfBases) * 2) FBases_.shrink_to_fit();
  FBases_.reserve(static_cast<std::size_t>(FNrOfBases));
  // Without enough cells the string is filled with zero characters, so its length still equals the
  // number of bases.
  if (FNrOfBases > 0 && CellsMX.size() > static_cast<std::size_t>(FNrOfBases))
    CellsMX.AppendBases(FBases_, 1, static_cast<std::size_t>(FNrOfBases));
  else
    FBases_.append(static_cast<std::size_t>(std::max(FNrOfBases, 0)), '\0');
  DirtyBases = false;
  // Has to come after FBases_ is complete, because the good bases are compared with it and may be
  // served from it.
  RebuildGoodBases();
}

void TVexAbstract::RebuildGoodBases() {
  FGoodBases.clear();
  FGoodIsAll = false;
  const std::int32_t s = GoodQVStart();
  const std::int32_t e = LastGoodBase();
  // When neither end is trimmed the good bases are the whole sequence, so FBases_ serves for both
  // and the second string gives its memory back. The comparison with the cells makes sure that
  // FBases_ is current. Trimmed cells between the first and the last good base do not matter here.
  if (s == 1 && e == FNrOfBases && FBases_.size() == static_cast<std::size_t>(e) &&
      CellsMX.HoldsBases(FBases_)) {
    FGoodIsAll = true;
    std::string().swap(FGoodBases);
  } else if (s >= 1 && e >= s) {
    if (FGoodBases.capacity() > static_cast<std::size_t>(e - s + 1) * 2) FGoodBases.shrink_to_fit();
    CellsMX.AppendBases(FGoodBases, static_cast<std::size_t>(s), static_cast<std::size_t>(e));
  }
  DirtyGoodBases = false;
}

const std::string& TVexAbstract::Bases() {
  if (DirtyBases) {
    // The flags are cleared before FChanged runs, so a handler that calls Bases does not start
    // another rebuild. The returned reference shows the cache itself, whose text changes with the
    // next rebuild.
    RebuildBases();
    if (FChanged) FChanged(*this);
  }
  return FBases_;
}

const std::string& TVexAbstract::GoodBases() {
  // This renews the good bases as well, so the block below runs only when the region changed and
  // the letters did not.
  if (DirtyBases) RebuildBases();
  if (DirtyGoodBases) {
    RebuildGoodBases();
    if (FChanged) FChanged(*this);
  }
  return FGoodIsAll ? FBases_ : FGoodBases;
}

void TVexAbstract::SetComment(const std::string& Value) {
  // Trimming comes first, so line breaks at the ends vanish and only inner ones become blanks. A
  // text without a leading ">" gets one, "read 7" becoming "> read 7", while an empty comment
  // stays empty.
  std::string s = RemoveControlChars(ReplaceLineBreaks(TrimText(Value), " "));
  if (!s.empty() && s[0] != '>') s = "> " + s;
  FComment = std::move(s);
}

// ---- Trimming and statistics ----------------------------------------------------------

void TVexAbstract::TrimEngine() {
  // Finds the good region with a sliding window: from the left the first window with enough good
  // bases gives the start, from the right the first such window gives the end. Each limit is then
  // moved inwards to a base that is good itself. x is the number of good bases a window needs:
  // WindLength 10 and GoodBasesNr 70 give 7.
  DirtyGoodBases = true;
  const std::int64_t n = FNrOfBases;
  const std::int64_t w = EngTrim1.WindLength;
  const std::int32_t t = EngTrim1.GoodQVTresh;
  const double x = static_cast<double>(w) * EngTrim1.GoodBasesNr / 100.0;

  // Letters that are no DNA letters become N before the region is set.
  for (std::int32_t i = 1; i <= FNrOfBases; ++i)
    if (!IsDnaChar(getBase(i))) setBase(i, 'N');

  // The region setters only widen or narrow the flags they find; start from an untrimmed
  // sample so a region left by an earlier run (e.g. one ending before the new start) cannot
  // leak into the new one.
  auto setRegion = [this](std::int32_t start, std::int32_t end) {
    for (std::int32_t i = 1; i <= FNrOfBases; ++i) setBaseGr(i, false);
    SetGoodQVStart(start);
    SetLastGoodBase(end);
  };
  // When no start or end can be found the last two bases are kept, 99..100 of 100, so the region
  // is not empty.
  auto fallback = [&]() { setRegion(FNrOfBases - 1, FNrOfBases); };

  // Without quality values, or with a threshold that hardly excludes anything, the whole sample is
  // good.
  if (!FQVExist || t <= 1) {
    setRegion(1, FNrOfBases);
    return;
  }

  // good[i] for 1..n; prefix[i] = good bases among 1..i.
  std::vector<std::int32_t> prefix(static_cast<std::size_t>(n) + 1, 0);
  // The running totals let a window be counted with one subtraction, whatever its length. QVs 30,
  // 5, 25 with threshold 20 give 0, 1, 1, 2, so bases 2..3 hold 2 - 1 = 1 good base.
  for (std::int64_t i = 1; i <= n; ++i)
    prefix[i] = prefix[i - 1] + (getBaseQV(static_cast<std::int32_t>(i)) >= t ? 1 : 0);
  auto isGood = [&](std::int64_t i) { return i >= 1 && i <= n && prefix[i] != prefix[i - 1]; };
  // Good bases among a..b, the part outside 1..n counting none.
  auto countGood = [&](std::int64_t a, std::int64_t b) -> std::int64_t {
    a = std::max<std::int64_t>(a, 1);
    b = std::min(b, n);
    return b < a ? 0 : prefix[b] - prefix[a - 1];
  };

  std::int64_t first = 0;
  for (std::int64_t i = 1; i <= n && first == 0; ++i)
    if (isGood(i)) first = i;
  if (first == 0) return fallback();

  std::int64_t windowStart = 0;
  // A window spans i to i + w with both ends included, and i stops at n - w so that it stays
  // inside the sample.
  for (std::int64_t i = first; i <= std::min(n - w, n); ++i)
    if (static_cast<double>(countGood(i, i + w)) >= x) {
      windowStart = i;
      break;
    }
  if (windowStart == 0) return fallback();
  std::int64_t start = 0;
  // The window may begin with a poor base, so the start moves on to the next good one.
  for (std::int64_t i = windowStart; i <= n && start == 0; ++i)
    if (isGood(i)) start = i;
  if (start == 0) return fallback();

  std::int64_t last = 0;
  for (std::int64_t i = n; i >= 1 && last == 0; --i)
    if (isGood(i)) last = i;
  // Unlike the left side, the right side does not give up when no window qualifies: the last good
  // base stays the candidate.
  std::int64_t candidate = last;
  if (last >= w + 1) {
    for (std::int64_t i = last; i >= std::max<std::int64_t>(w + 1, 1); --i)
      if (static_cast<double>(countGood(i - w, i)) >= x) {
        candidate = i;
        break;
      }
  }
  std::int64_t end = 0;
  for (std::int64_t i = std::min(candidate, n); i >= 1 && end == 0; --i)
    if (isGood(i)) end = i;
  if (end == 0) return fallback();

  setRegion(static_cast<std::int32_t>(start), static_cast<std::int32_t>(end));
}

std::int32_t TVexAbstract::GoodBasesNr() const {
  // Region 3..8 gives 6. With everything trimmed both limits are -1 and the result is 1. It is
  // never 0, so AverageQV can divide by it.
  const std::int64_t nr = std::int64_t(LastGoodBase()) - GoodQVStart() + 1;
  return nr <= 0 ? 1 : static_cast<std::int32_t>(nr);
}

double TVexAbstract::GoodBasesPercent() const {
  return PercentOfTotal(GoodBasesNr(), FNrOfBases);
}

std::int32_t TVexAbstract::AverageQVAll() const {
  if (FNrOfBases <= 0) return 0;
  std::int64_t sum = 0;
  for (std::int32_t i = 1; i <= FNrOfBases; ++i) sum += getBaseQV(i);
  // The fraction is dropped: 30 and 31 give 30.
  return static_cast<std::int32_t>(sum / FNrOfBases);
}

std::int32_t TVexAbstract::AverageQV() const {
  const std::int32_t s = GoodQVStart();
  const std::int32_t e = LastGoodBase();
  std::int64_t sum = 0;
  if (s >= 1)
    for (std::int32_t i = s; i <= e; ++i) sum += getBaseQV(i);
  return static_cast<std::int32_t>(sum / GoodBasesNr());
}

std::int32_t TVexAbstract::AveragePeakHeight() const {
  // Without a trace there is nothing to measure and a fixed 100 is returned.
  if (!HasChroma()) return 100;
  if (FNrOfBases <= 0) return 0;
  std::int64_t sum = 0;
  for (std::int32_t i = 1; i <= FNrOfBases; ++i) {
    // A gap adds no height, but it still counts in the divisor below.
    if (getBase(i) == '-') continue;
    std::int32_t s = Base2Smpl(i);
    // A base without a peak, or with a pointer outside the trace, is read at the nearest existing
    // sample.
    if (s < 1) s = 1;
    if (s > FSamples) s = FSamples;
    const RSample smp = getSample(s);
    sum += std::max({smp.SampleA, smp.SampleC, smp.SampleG, smp.SampleT});
  }
  return static_cast<std::int32_t>(sum / FNrOfBases);
}

// ---- Samples and bases ----------------------------------------------------------------

bool TVexAbstract::SampleHasBaseAssigned(std::int32_t Sample) const {
  return Sample2BaseI(Sample) > 0;
}

std::int32_t TVexAbstract::Sample2BaseI(std::int32_t Sample) const {
  return ValidSample(Sample) ? Chroma.Ptr2Base(Sample) : 0;
}

char TVexAbstract::Sample2Base(std::int32_t Sample) const {
  const std::int32_t b = Sample2BaseI(Sample);
  return b > 0 ? getBase(b) : '\0';
}

std::uint8_t TVexAbstract::QVAtSample(std::int32_t Sample) const {
  const std::int32_t b = Sample2BaseI(Sample);
  return b > 0 ? getBaseQV(b) : 0;
}

std::int32_t TVexAbstract::Sample2BaseApprox(std::int32_t Sample) const {
  std::int32_t p = 0;
  // Looks from the sample itself to the right first, and to the left only when nothing is found.
  // With bases on samples 10 and 22, sample 14 gives the base of 22 although 10 is nearer.
  for (std::int32_t s = std::max(Sample, 1); s <= FSamples; ++s)
    if (SampleHasBaseAssigned(s)) {
      p = Sample2BaseI(s);
      break;
    }
  if (p < 1)
    for (std::int32_t s = std::min(Sample - 1, FSamples); s >= 1; --s)
      if (SampleHasBaseAssigned(s)) {
        p = Sample2BaseI(s);
        break;
      }
  if (p < 1) p = 1;
  if (p > FSamples) p = FSamples;
  return p;
}

// ---- Editing --------------------------------------------------------------------------

void TVexAbstract::ShiftPeakPointers(std::int32_t FromSample, std::int32_t Delta) {
  // Renumbers the bases linked from FromSample on. This relies on later samples carrying later
  // bases, as an inserted or removed base shifts only those behind it. Samples without a base keep
  // their 0.
  Chroma.ForEachLink(static_cast<std::size_t>(std::max(FromSample, 1)), [Delta](std::int32_t& b) {
    if (b > 0) ShiftIndex(b, Delta);
  });
}

std::int32_t TVexAbstract::CanInsertBase(std::int32_t AtBase) const {
  // Always possible, because AppendBaseAtBeg brings its own samples.
  if (AtBase == 1) return 1;
  // The new base needs the sample right behind the previous base's peak: with base 4 on sample 40,
  // base 5 goes to 41 if that one is free. The sum is made in 64 bits because a stored pointer may
  // hold any value.
  const std::int64_t s = std::int64_t(Base2Smpl(AtBase - 1)) + 1;
  if (s < FSamples && !SampleHasBaseAssigned(static_cast<std::int32_t>(s)))
    return static_cast<std::int32_t>(s);
  return -1;
}

bool TVexAbstract::InsertBase(char NewBase, std::int32_t QV, std::int32_t AtBase) {
  const std::int32_t n = FNrOfBases;
  // Position n + 1 is allowed and puts the base behind the last one.
  if (AtBase < 1 || AtBase > n + 1) return false;
  if (AtBase == 1) {
    AppendBaseAtBeg(NewBase, QV);
    return true;
  }
  std::int32_t s = 0;
  if (HasChroma()) {
    // The refusals come before the first change, so a false result leaves the sample as it was.
    s = CanInsertBase(AtBase);
    if (s <= 0) return false;
    Chroma.SetPtr2Base(s, AtBase);
    // Starts behind s, or the link just set would be renumbered as well.
    ShiftPeakPointers(s + 1, 1);
  }
  // The array grows first, since MoveUp needs the extra slot at the end.
  SetNrOfBases(n + 1);
  CellsMX.MoveUp(static_cast<std::size_t>(AtBase), static_cast<std::size_t>(n));
  // The slot still holds a copy of the cell that moved up, its sample pointer included.
  CellReset(AtBase);
  CellsMX.SetBase(AtBase, NewBase);
  setBaseQV(AtBase, QV);
  // The new base takes the trimmed state of its left neighbour, so an insertion inside the good
  // region does not break it up.
  CellsMX.SetTrimmed(AtBase, getBaseGr(AtBase - 1));
  // Comes after the reset, which would have wiped the sample pointer.
  if (HasChroma()) LinkBase2Smpl(AtBase, s);
  DirtyBases = true;
  return true;
}

void TVexAbstract::AppendBaseAtBeg(char NewBase, std::int32_t QV) {
  if (HasChroma()) {
    // The new samples go in front, so every peak moves with its sample and no two bases end
    // up sharing sample 1.
    Chroma.InsertZeros(1, kSamplesAtBeg);
    FSamples += kSamplesAtBeg;
    // The links have moved with their samples; now the base numbers in them go up by one for the
    // new first base. A base 1 on sample 5 becomes base 2 on sample 17.
    ShiftPeakPointers(1, 1);
    for (std::int32_t i = 1; i <= FNrOfBases; ++i) {
      std::int32_t p = CellsMX.Ptr2Smpl(i);
      // A base without a peak stays without one.
      if (p <= 0) continue;
      ShiftIndex(p, kSamplesAtBeg);
      CellsMX.SetPtr2Smpl(i, p);
    }
  }
  const std::int32_t n = FNrOfBases;
  SetNrOfBases(n + 1);
  CellsMX.MoveUp(1, static_cast<std::size_t>(n));
  CellReset(1);
  CellsMX.SetBase(1, NewBase);
  setBaseQV(1, QV);
  // The old first base is number 2 by now, and its trimmed state is taken over.
  CellsMX.SetTrimmed(1, getBaseGr(2));
  if (HasChroma()) LinkBase2Smpl(1, 1);
  DirtyBases = true;
  DetectVectors();
}

void TVexAbstract::AppendBaseAtEnd(char NewBase, std::int32_t QV) {
  const std::int32_t n = FNrOfBases;
  SetNrOfBases(n + 1);
  std::int32_t p = 0;
  if (HasChroma()) {
    SetNrOfSamples(FSamples + kSamplesAtEnd);
    // The peak is the 12th new sample: a trace of 100 samples grows to 124 and the base goes to
    // 112.
    p = FSamples - (kSamplesAtEnd - kSamplesAtBeg);
  }
  CellReset(n + 1);
  CellsMX.SetBase(n + 1, NewBase);
  setBaseQV(n + 1, QV);
  CellsMX.SetTrimmed(n + 1, getBaseGr(n));
  if (HasChroma()) LinkBase2Smpl(n + 1, p);
  DirtyBases = true;
  DetectVectors();
}

void TVexAbstract::ReplaceBase(char NewBase, std::int32_t QV, std::int32_t Position) {
  // Writes only what differs, so replacing a base by itself does not make the cached strings
  // dirty.
  if (QV != getBaseQV(Position)) setBaseQV(Position, QV);
  if (NewBase != getBase(Position)) setBase(Position, NewBase);
}

void TVexAbstract::ReplaceBase2Gap(std::int32_t Position) {
  setBaseQV(Position, 0);
  setBase(Position, '-');
}

void TVexAbstract::RemoveBase(std::int32_t BasePos) {
  if (!ValidBase(BasePos)) return;
  if (!Chroma.empty()) {
    // Read before the cells move, because the move overwrites this cell. Removing base 5 turns
    // base 6 into base 5 both in the links and in the cells.
    const std::int32_t s = Base2Smpl(BasePos);
    if (ValidSample(s)) {
      Chroma.SetPtr2Base(s, 0);
      ShiftPeakPointers(s + 1, -1);
    } else {
      // A base without a peak: only the samples of the bases behind it change.
      Chroma.ForEachLink(1, [BasePos](std::int32_t& b) {
        // A sample that still names the removed base loses its link, so it cannot point to the
        // base that takes over the number.
        if (b == BasePos)
          b = 0;
        else if (b > BasePos)
          --b;
      });
    }
  }
  const std::int32_t n = FNrOfBases;
  // The move comes before the shrinking, which then drops the duplicate at the end.
  CellsMX.MoveDown(static_cast<std::size_t>(BasePos), static_cast<std::size_t>(n));
  SetNrOfBases(n - 1);
  DirtyBases = true;
  DetectVectors();
}

bool TVexAbstract::RemoveBasePossible(std::int32_t BasePos) const {
  // At least 10 bases must be present. RemoveBase does not apply this limit itself, so a caller
  // that wants it has to ask here first.
  return FNrOfBases >= 10 && BasePos >= 1 && BasePos <= FNrOfBases;
}

void TVexAbstract::RemoveAllGaps() {
  // Runs from the end, since a removal shifts only the bases behind it and the positions still to
  // be visited stay valid.
  for (std::int32_t i = FNrOfBases; i >= 1; --i)
    if (getBase(i) == '-') RemoveBase(i);
}

std::int32_t TVexAbstract::ReinsertGoodBases(const std::string& NewMiddle) {
  const std::int32_t s = GoodQVStart();
  const std::int32_t e = LastGoodBase();
  std::string text;
  // Rebuilds the full text around the new middle so that a position in it is a column of the
  // sample. Only "^" has an effect, inserting a gap at its column; the other letters merely count.
  // With region 3..8 and NewMiddle "AC^GTAC" the mark is the fifth letter, so the gap becomes base
  // 5. The result is the first column refused, or 0.
  for (std::int32_t i = 1; i <= s - 1; ++i) text.push_back(getBase(i));
  text += NewMiddle;
  for (std::int32_t i = std::max(e + 1, 1); i <= FNrOfBases; ++i) text.push_back(getBase(i));
  std::int32_t refused = 0;
  for (std::size_t p = 1; p <= text.size(); ++p) {
    if (text[p - 1] != '^') continue;
    const auto col = static_cast<std::int32_t>(p);
    if (!InsertBase('-', 0, col) && refused == 0) refused = col;
  }
  return refused;
}

void TVexAbstract::SwapCells(std::int32_t Cell1, std::int32_t Cell2) {
  if (!ValidBase(Cell1) || !ValidBase(Cell2)) return;
  CellsMX.Swap(Cell1, Cell2);
  DirtyBases = true;
}

void TVexAbstract::Reverse() {
  if (HasChroma()) {
    // The peaks, in the order of their samples, get the bases from the last one down.
    std::int32_t nextBase = FNrOfBases;
    // Bases on samples 5, 9 and 14 of 20 first get the numbers 3, 2 and 1. Mirror then moves these
    // links to samples 16, 12 and 7, so base numbers rise with the samples again. Links beyond the
    // number of bases become 0.
    Chroma.ForEachLink(1, [&nextBase](std::int32_t& b) {
      if (b > 0) {
        b = std::max(nextBase, 0);
        --nextBase;
      }
    });
    Chroma.Mirror();
  }
  // Only after the one allocation that changes nothing when it fails: a sample that could
  // not be turned stays as it was.
  FReversed = !FReversed;
  CellsMX.ReverseCells();
  for (std::int32_t j = 1; j <= FNrOfBases; ++j) {
    CellsMX.SetBase(j, ComplementBase(CellsMX.Base(j)));
    const std::int32_t p = CellsMX.Ptr2Smpl(j);
    // The same mirroring as for the links: with 20 samples, pointer 5 becomes 16. Bases without a
    // peak keep their 0.
    if (HasChroma() && p > 0)
      CellsMX.SetPtr2Smpl(
          j, static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t(FSamples) - p + 1, 0)));
  }
  DirtyBases = true;
  RebuildBases();
  DetectVectors();
}

std::string TVexAbstract::GoodBasesRC() {
  return ReverseComplement(GoodBases());
}

void TVexAbstract::Ulimination() {
  // Works on a copy, because Bases returns a reference to the cache. A lower-case u becomes a
  // capital T as well.
  std::string b = Bases();
  for (char& c : b)
    if (c == 'U' || c == 'u') c = 'T';
  SetBases(b);
}

std::int32_t TVexAbstract::Search(const std::string& SearchStr, std::int32_t Offset) {
  return PosFrom(SearchStr, Bases(), Offset);
}

// ---- Vectors --------------------------------------------------------------------------

void TVexAbstract::VectorsClear() {
  for (std::int32_t i = 1; i <= FNrOfBases; ++i) setVector(i, false);
  for (RDetectedVector* v : {&Vectors.Right, &Vectors.Left}) {
    // The value -1 marks a side without a vector; the tests for positions above 0 in CleanFromTo
    // depend on it.
    v->Starts = -1;
    v->Ends = -1;
    v->Name.clear();
    v->Value.clear();
  }
}

void TVexAbstract::DetectVectors() {
  // Without a detector the stored vector positions stay unchanged.
  if (Vectors.Detector != nullptr) Vectors.Detector->DetectVectors(*this);
}

std::string TVexAbstract::DetectedVectors() const {
  std::string result;
  if (LeftVectorExists()) result = Vectors.Left.Name;
  if (RightVectorExists()) {
    if (!result.empty()) result += ", ";
    result += Vectors.Right.Name;
  }
  return result;
}

std::string TVexAbstract::VectorAtBase(std::int32_t BasePos) const {
  // Where the two vectors overlap, the left one is named.
  if (Vectors.Left.Starts <= BasePos && BasePos <= Vectors.Left.Ends) return Vectors.Left.Name;
  if (Vectors.Right.Starts <= BasePos && BasePos <= Vectors.Right.Ends) return Vectors.Right.Name;
  return {};
}

void TVexAbstract::CleanFromTo(std::int32_t& iFrom, std::int32_t& iTo) const {
  const std::int32_t start = GoodQVStart();
  const std::int32_t last = LastGoodBase();
  const RDetectedVector& l = Vectors.Left;
  const RDetectedVector& r = Vectors.Right;
  // With Keep the vectors belong to the range, otherwise it begins and ends beside them, and it
  // does not go beyond the good region. For region 10..90, left vector 5..20 and right vector
  // 80..95 the range is 10..90 with Keep and 21..79 without.
  if (Vectors.Keep) {
    iFrom = (l.Starts > 0 && l.Starts >= start) ? l.Starts : start;
    iTo = (r.Ends > 0 && r.Ends <= last) ? r.Ends : last;
  } else {
    iFrom = (l.Ends > 0 && l.Ends >= start) ? l.Ends + 1 : start;
    iTo = (r.Starts > 0 && r.Starts <= last) ? r.Starts - 1 : last;
  }
}

std::string TVexAbstract::GoodBasesNoVector() {
  std::int32_t from = 0;
  std::int32_t to = 0;
  CleanFromTo(from, to);
  return CopyRangeAnsi(Bases(), from, to);
}

bool TVexAbstract::BaseIsStriked(std::int32_t BasePos) const {
  // With Keep only the bases beyond the outer edge of a vector are struck, otherwise the vector
  // too: a left vector 5..20 strikes 1..4 or 1..20. A side without a vector strikes nothing.
  if (Vectors.Keep)
    return (LeftVectorExists() && BasePos < Vectors.Left.Starts) ||
           (RightVectorExists() && BasePos > Vectors.Right.Ends);
  return (LeftVectorExists() && BasePos <= Vectors.Left.Ends) ||
         (RightVectorExists() && BasePos >= Vectors.Right.Starts);
}

}  // namespace vexil
