#pragma once
// The root of the sample classes: one sample as a 1-based array of base cells and, for trace
// files, a 1-based array of trace samples, with the trimmed region, cached base strings, the
// trimming engine and the editing operations that keep bases and peaks pointing at each other.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "VexilDNA.h"
#include "VexilGraphics.h"

namespace vexil {

class TVectorDetector;
class TVexAbstract;

enum TMismStat : std::uint8_t {
  msNormal = 0,    // no mismatch
  msUnsolved = 1,  // a mismatch against the consensus that nobody resolved
  msSolved = 2,    // a mismatch resolved by an edit
};

// One base. The binary sample record stores the cell array with exactly this layout, so the
// padding is spelled out and stays 0.
struct RCell {
  char Base = 0;                     // @0  #0 in a reset cell
  std::uint8_t QV = 0;               // @1  0..100
  TMismStat MismStatus = msNormal;   // @2
  bool Trimmed = false;              // @3  lies in a trimmed (low-quality) end
  char OrigBase = 0;                 // @4  letter before the first manual edit; #0 if none
  std::uint8_t Pad5[3] = {0, 0, 0};  // @5
  std::int32_t EditPtr = 0;          // @8  index into the assembler's edit log; 0 if none
  bool Bookmark = false;             // @12
  bool Vector = false;               // @13 belongs to a detected vector
  std::uint8_t Pad14[2] = {0, 0};    // @14
  TColor ColorB = 0;                 // @16 background colour
  TColor ColorT = 0;                 // @20 text colour
  std::int32_t Ptr2Smpl = 0;         // @24 trace sample of this base's peak; 0 if none
};

// One trace sample: the four intensities and the base whose peak it is (0 if none).
struct RSample {
  std::uint16_t SampleA = 0;  // @0
  std::uint16_t SampleC = 0;  // @2
  std::uint16_t SampleG = 0;  // @4
  std::uint16_t SampleT = 0;  // @6
  std::int32_t Ptr2Base = 0;  // @8
};

static_assert(sizeof(bool) == 1 && sizeof(char) == 1);
static_assert(sizeof(RCell) == 28);
static_assert(sizeof(RSample) == 12);
static_assert(offsetof(RCell, Ptr2Smpl) == 24);
static_assert(offsetof(RSample, Ptr2Base) == 8);
inline constexpr std::size_t kCellRecordSize = 28;
inline constexpr std::size_t kSampleRecordSize = 12;

// Field by field in the stored layout, little-endian. Booleans are written as 0 or 1 and read
// as "not 0"; padding bytes travel as they are. The loads read exactly 28 / 12 bytes at p.
void AppendCell(std::string& out, const RCell& cell);
RCell LoadCell(const void* p);
void AppendSample(std::string& out, const RSample& sample);
RSample LoadSample(const void* p);

// The cell array, field by field: each field of RCell in a column of its own, and a column
// that holds nothing but zeros takes no memory. A plain sequence so costs its letters; a trace
// adds its quality values, trimmed flags and peak indexes; edits, mismatches, bookmarks,
// vector flags, colours and the padding of a stored record take room only in the samples
// that have them. The array is 1-based like the record: element 0 exists whenever the array
// does, and only a stored record gives it anything but zeros. Indexes are below size().
class TCellArray {
 public:
  std::size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  void clear();                   // no element, and the memory given back
  void resize(std::size_t Size);  // kept cells keep their fields, new cells are zero

  RCell Get(std::size_t Index) const;
  void Set(std::size_t Index, const RCell& Value);
  void Reset(std::size_t Index);  // every field zero but the padding

  char Base(std::size_t Index) const { return FBase.Get(Index); }
  void SetBase(std::size_t Index, char Value) { FBase.Set(Index, Value, FSize); }
  std::uint8_t QV(std::size_t Index) const { return FQV.Get(Index); }
  void SetQV(std::size_t Index, std::uint8_t Value) { FQV.Set(Index, Value, FSize); }
  TMismStat Mismatch(std::size_t Index) const {
    return static_cast<TMismStat>(FMismatch.Get(Index));
  }
  void SetMismatch(std::size_t Index, TMismStat Value) {
    FMismatch.Set(Index, static_cast<std::uint8_t>(Value), FSize);
  }
  bool Trimmed(std::size_t Index) const { return Flag(Index, kTrimmed); }
  void SetTrimmed(std::size_t Index, bool Value) { SetFlag(Index, kTrimmed, Value); }
  bool Bookmark(std::size_t Index) const { return Flag(Index, kBookmark); }
  bool Vector(std::size_t Index) const { return Flag(Index, kVector); }
  void SetVector(std::size_t Index, bool Value) { SetFlag(Index, kVector, Value); }
  char OrigBase(std::size_t Index) const { return FOrigBase.Get(Index); }
  void SetOrigBase(std::size_t Index, char Value) { FOrigBase.Set(Index, Value, FSize); }
  std::int32_t EditPtr(std::size_t Index) const { return FEditPtr.Get(Index); }
  void SetEditPtr(std::size_t Index, std::int32_t Value) { FEditPtr.Set(Index, Value, FSize); }
  void SetColorB(std::size_t Index, TColor Value) { FColorB.Set(Index, Value, FSize); }
  void SetColorT(std::size_t Index, TColor Value) { FColorT.Set(Index, Value, FSize); }
  std::int32_t Ptr2Smpl(std::size_t Index) const { return FPtr2Smpl.Get(Index); }
  void SetPtr2Smpl(std::size_t Index, std::int32_t Value) { FPtr2Smpl.Set(Index, Value, FSize); }

  // The letters of cells From..To appended to Out (nothing when To < From).
  void AppendBases(std::string& Out, std::size_t From, std::size_t To) const;
  // Letter i of Text is the letter of cell i + 1, for every letter of Text.
  bool HoldsBases(std::string_view Text) const;
  // Letter i of Value into cell i + 1, for every letter of Value.
  void SetBases(std::string_view Value);
  // Cells From..Last move up one place, to From+1..Last+1, whole; cell From stays as it was.
  void MoveUp(std::size_t From, std::size_t Last);
  // Cells From+1..Last move down one place, to From..Last-1, whole; cell Last stays.
  void MoveDown(std::size_t From, std::size_t Last);
  void Swap(std::size_t A, std::size_t B);
  // Cells 1..size()-1 in reverse order, whole; element 0 becomes zero.
  void ReverseCells();

 private:
  // A column that holds no element reads as all zero; it takes its memory, a value for every
  // cell, at the first value other than zero written into it.
  template <typename T>
  class TColumn {
   public:
    bool Held() const { return !FValues.empty(); }
    T Get(std::size_t Index) const { return FValues.empty() ? T{} : FValues[Index]; }
    void Set(std::size_t Index, T Value, std::size_t Size) {
      if (FValues.empty()) {
        if (Value == T{}) return;
        FValues.resize(Size);
      }
      FValues[Index] = Value;
    }
    std::vector<T>& Values() { return FValues; }
    const std::vector<T>& Values() const { return FValues; }

   private:
    std::vector<T> FValues;
  };
  using TPadding = std::array<std::uint8_t, 5>;  // Pad5, then Pad14

  static constexpr std::uint8_t kTrimmed = 1;
  static constexpr std::uint8_t kBookmark = 2;
  static constexpr std::uint8_t kVector = 4;
  bool Flag(std::size_t Index, std::uint8_t Bit) const { return (FFlags.Get(Index) & Bit) != 0; }
  void SetFlag(std::size_t Index, std::uint8_t Bit, bool Value) {
    const std::uint8_t old = FFlags.Get(Index);
    FFlags.Set(Index, Value ? std::uint8_t(old | Bit) : std::uint8_t(old & ~Bit), FSize);
  }
  // The same on every column that holds its elements.
  template <typename Op>
  void ForEachColumn(Op op);

  std::size_t FSize = 0;
  TColumn<char> FBase;
  TColumn<std::uint8_t> FQV;
  TColumn<std::uint8_t> FMismatch;  // the stored byte, whatever it is
  TColumn<std::uint8_t> FFlags;     // kTrimmed, kBookmark, kVector
  TColumn<char> FOrigBase;
  TColumn<std::int32_t> FEditPtr;
  TColumn<TColor> FColorB;
  TColumn<TColor> FColorT;
  TColumn<std::int32_t> FPtr2Smpl;
  TColumn<TPadding> FPadding;
};

// The trace array, 1-based like the record: the four intensities of every trace sample and,
// for the few samples that are a base's peak, that base. The links are kept in sample order,
// only for the samples that have one (about one in ten on a trace), and the intensities take
// their memory at the first value other than zero. A job that never reads the intensities
// again may drop them (DropLevels): they then read as 0 and writes leave them so, while the
// sample count and every link stay whole. Indexes are below size().
class TTraceArray {
 public:
  std::size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  void clear();                   // no element, the memory given back, the intensities kept again
  void resize(std::size_t Size);  // kept samples keep their values, new samples are zero

  RSample Get(std::size_t Index) const;
  void Set(std::size_t Index, const RSample& Value);
  std::int32_t Ptr2Base(std::size_t Index) const;
  void SetPtr2Base(std::size_t Index, std::int32_t Value);
  void SetLevel(std::size_t Index, std::uint16_t RSample::*Channel, std::uint16_t Value);
  // Values[i] into that channel of sample i + 1, for every sample but 0; 0 where Values ends.
  void FillChannel(std::uint16_t RSample::*Channel, const std::vector<std::uint16_t>& Values);

  bool LevelsDropped() const { return FLevelsDropped; }
  void DropLevels();

  // Count zero samples before sample At; the samples from At on move up by Count.
  void InsertZeros(std::size_t At, std::size_t Count);
  // Op(Base) on the link of every sample from From on that has one, in sample order; a link
  // that Op sets to 0 is gone.
  template <typename Op>
  void ForEachLink(std::size_t From, Op op) {
    auto at = LinkAt(From);
    for (auto it = at; it != FLinks.end(); ++it) op(it->second);
    FLinks.erase(std::remove_if(at, FLinks.end(), [](const RLink& l) { return l.second == 0; }),
                 FLinks.end());
  }
  // Samples 1..size()-1 in reverse order, as the other strand reads them: the A and T, the C
  // and G intensities swap. Element 0 becomes zero.
  void Mirror();

 private:
  using RLink = std::pair<std::int32_t, std::int32_t>;  // sample, base (never 0)
  using TLevels = std::array<std::uint16_t, 4>;         // A, C, G, T
  std::vector<RLink>::iterator LinkAt(std::size_t Index);
  std::vector<RLink>::const_iterator LinkAt(std::size_t Index) const;
  static std::size_t ChannelOf(std::uint16_t RSample::*Channel);

  std::size_t FSize = 0;
  std::vector<TLevels> FLevels;  // empty while every intensity is 0, or once dropped
  bool FLevelsDropped = false;
  std::vector<RLink> FLinks;
};

struct RDetectedVector {
  std::int32_t Starts = -1;  // first base of the vector; -1 when none
  std::int32_t Ends = -1;    // last base; -1 when none
  std::string Name;
  std::string Value;  // the recognition sequence found (8-bit)
};

struct RVectors {
  bool Show = true;  // colour vector bases
  TColor Color = 0xFEF800;
  TVectorDetector* Detector = nullptr;  // not owned
  bool Keep = true;                     // vector bases stay when the sample is cleaned
  RDetectedVector Left;
  RDetectedVector Right;
};

using TChanged = std::function<void(TVexAbstract& Sender)>;

class TVexAbstract {
 public:
  TVexAbstract();
  virtual ~TVexAbstract() = default;
  TVexAbstract(const TVexAbstract&) = default;
  TVexAbstract& operator=(const TVexAbstract&) = default;

  // Back to the created state; keeps the file kind, MetaData, OnChange and an existing trace
  // array's element 0 (so HasChroma stays true). Overrides call this one first.
  virtual void Clear();

  // ---- Counts ----
  std::int32_t NrOfBases() const { return FNrOfBases; }
  void SetNrOfBases(std::int32_t Value);  // keeps cells, new cells zero; marks nothing dirty
  std::int32_t NrOfSamples() const { return FSamples; }
  void SetNrOfSamples(std::int32_t Value);
  bool HasChroma() const { return !Chroma.empty(); }
  // The trace intensities are given back, for a job that never reads them again; the sample
  // count and the links between bases and samples stay, and so do the edits that keep them.
  void DropTraceLevels() { Chroma.DropLevels(); }
  bool TraceLevelsKept() const { return !Chroma.LevelsDropped(); }

  // ---- Per-cell accessors (1-based; out of range reads give zero, writes do nothing) ----
  char getBase(std::int32_t Index) const;
  void setBase(std::int32_t Index, char Value);
  char getOrigBase(std::int32_t Index) const;
  void setOrigBase(std::int32_t Index, char Value);
  std::uint8_t getBaseQV(std::int32_t Index) const;
  void setBaseQV(std::int32_t Index, std::int32_t Value);  // above 100 stores 100, below 0 stores 0
  TMismStat getMismatch(std::int32_t Index) const;
  virtual void setMismatch(std::int32_t Index, TMismStat Value);
  bool getBookmark(std::int32_t Index) const;
  bool getVector(std::int32_t Index) const;
  void setVector(std::int32_t Index, bool Value);
  bool getBaseGr(std::int32_t Index) const;  // Trimmed
  void setBaseGr(std::int32_t Index, bool Value);
  void setColorB(std::int32_t Index, TColor Value);
  void setColorT(std::int32_t Index, TColor Value);
  std::int32_t getEditPtr(std::int32_t Index) const;
  void setEditPtr(std::int32_t Index, std::int32_t Value);
  std::int32_t Base2Smpl(std::int32_t Index) const;
  void setBase2Smpl(std::int32_t Index, std::int32_t Value);
  // Ptr2Base of the sample := BaseIndex, then Ptr2Smpl of the cell := SampleIndex.
  void LinkBase2Smpl(std::int32_t BaseIndex, std::int32_t SampleIndex);
  RSample getSample(std::int32_t SampleIndex) const;
  void setSample(std::int32_t SampleIndex, const RSample& Value);
  RCell Cell(std::int32_t Index) const;
  void setCell(std::int32_t Index, const RCell& Value);
  void CellReset(std::int32_t BasePos);  // padding untouched; marks nothing dirty
  void CellResetAll();
  // Letter i of Value into cell i; NrOfBases is not changed (letters beyond it are dropped).
  void SetBases(const std::string& Value);
  // Keeps the letter from before the first edit in OrigBase, then sets the letter.
  void ManualEditBase(std::int32_t Index, char Value);

  // ---- Trimmed region ----
  std::int32_t GoodQVStart() const;   // first untrimmed cell, -1 when none
  std::int32_t LastGoodBase() const;  // last untrimmed cell, -1 when none
  void SetGoodQVStart(std::int32_t Value);
  void SetLastGoodBase(std::int32_t Value);
  std::int32_t GoodQVStaSmpl() const;  // peak of GoodQVStart; 0 when no cell is untrimmed
  std::int32_t GoodQVEndSmpl() const;  // peak of LastGoodBase; 0 when no cell is untrimmed

  // ---- Cached base strings; OnChange fires at the first read after a change ----
  // Reading GoodBases first after a letter change rebuilds both caches without firing.
  const std::string& Bases();
  const std::string& GoodBases();
  const TChanged& OnChange() const { return FChanged; }
  void SetOnChange(TChanged Value) { FChanged = std::move(Value); }

  bool Reversed() const { return FReversed; }
  void SetReversed(bool Value) { FReversed = Value; }

  const std::string& Comment() const { return FComment; }
  // Stores a single "> ..." header line, or an empty text.
  void SetComment(const std::string& Value);

  // ---- Trimming and statistics ----
  void TrimEngine();
  std::int32_t GoodBasesNr() const;   // at least 1
  double GoodBasesPercent() const;    // 0 for a sample without bases (PercentOfTotal)
  std::int32_t AverageQVAll() const;  // 0 for a sample without bases
  std::int32_t AverageQV() const;
  std::int32_t AveragePeakHeight() const;  // 100 without traces, 0 without bases

  // ---- Samples and bases ----
  bool SampleHasBaseAssigned(std::int32_t Sample) const;
  std::int32_t Sample2BaseI(std::int32_t Sample) const;
  char Sample2Base(std::int32_t Sample) const;
  std::uint8_t QVAtSample(std::int32_t Sample) const;
  std::int32_t Sample2BaseApprox(std::int32_t Sample) const;

  // ---- Editing ----
  std::int32_t CanInsertBase(std::int32_t AtBase) const;  // the new peak sample, or -1
  bool InsertBase(char NewBase, std::int32_t QV, std::int32_t AtBase);
  void AppendBaseAtBeg(char NewBase, std::int32_t QV);
  void AppendBaseAtEnd(char NewBase, std::int32_t QV);
  void ReplaceBase(char NewBase, std::int32_t QV, std::int32_t Position);
  void ReplaceBase2Gap(std::int32_t Position);
  void RemoveBase(std::int32_t BasePos);
  bool RemoveBasePossible(std::int32_t BasePos) const;
  void RemoveAllGaps();
  // NewMiddle is the good region as the aligner returned it, "^" where it put a gap. Every gap
  // that can go in goes in; the result is the first column where one could not ("Cannot
  // insert gap at column " and it, for the caller to tell), 0 when all went in.
  std::int32_t ReinsertGoodBases(const std::string& NewMiddle);
  void SwapCells(std::int32_t Cell1, std::int32_t Cell2);  // trace pointers keep the old indices
  void Reverse();
  std::string GoodBasesRC();
  void Ulimination();                                                      // U and u become T
  std::int32_t Search(const std::string& SearchStr, std::int32_t Offset);  // 1-based, 0 absent

  // ---- Vectors ----
  void VectorsClear();
  void DetectVectors();
  bool LeftVectorExists() const { return Vectors.Left.Starts > 0; }
  bool RightVectorExists() const { return Vectors.Right.Starts > 0; }
  std::string DetectedVectors() const;
  std::string VectorAtBase(std::int32_t BasePos) const;
  void CleanFromTo(std::int32_t& iFrom, std::int32_t& iTo) const;
  std::string GoodBasesNoVector();
  bool BaseIsStriked(std::int32_t BasePos) const;

  std::string MetaData;
  std::string ParentFileName;
  REngTrim EngTrim1;
  REngTrim EngTrim2;  // carried and stored, never trimmed with
  RVectors Vectors;

 protected:
  bool ValidBase(std::int32_t Index) const {
    return Index >= 1 && static_cast<std::size_t>(Index) < CellsMX.size();
  }
  bool ValidSample(std::int32_t Index) const {
    return Index >= 1 && static_cast<std::size_t>(Index) < Chroma.size();
  }
  // Both caches rebuilt from the cells, without firing OnChange.
  void RebuildBases();
  void RebuildGoodBases();
  // Sizes both arrays for a new import with every cell and trace sample in them empty, and no
  // array at all for a count of 0, as in a new sample: nothing of an earlier import (a peak
  // link, a flag, a trace value) survives into the next one.
  void ResetArrays(std::int32_t Bases, std::int32_t Samples);
  // Values[i] into that channel of trace sample i + 1, for every trace sample; 0 where Values
  // ends.
  void FillTraceChannel(std::uint16_t RSample::*Channel, const std::vector<std::uint16_t>& Values);

  bool FReversed = false;
  TBioFileType FParentObj = bfNone;
  bool DirtyBases = true;
  bool DirtyGoodBases = true;
  bool FQVExist = false;
  TCellArray CellsMX;  // element 0 carries nothing
  std::string FBases_;
  std::string FGoodBases;
  // The good region is the whole sample and FBases_ holds its letters: GoodBases gives FBases_
  // and FGoodBases stays empty, so an untrimmed sample (every plain sequence, a reference)
  // keeps its letters once, not twice.
  bool FGoodIsAll = false;
  std::string FComment;
  std::int32_t FSamples = 0;
  std::int32_t FNrOfBases = 0;
  TChanged FChanged;
  TTraceArray Chroma;  // element 0 carries nothing

 private:
  void FieldReset();
  void ShiftPeakPointers(std::int32_t FromSample, std::int32_t Delta);
};

}  // namespace vexil
