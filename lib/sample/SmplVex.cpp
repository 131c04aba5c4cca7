/*
 * Colours the cells of a sample and answers questions about its neighbours, its consensus and its
 * mismatches. ComputeColor combines each cell's flags, mismatch state and quality with the colour
 * settings and writes a background and a text colour back into the cell, so it has to run again
 * after one of those inputs changes. The consensus methods scan the string from Bases(), which is
 * rebuilt when an edit has made it stale, while the mismatch counts read the cells directly.
 */
#include "SmplVex.h"

#include <algorithm>

#include "VexilErrors.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

constexpr TColor kClrTrimmedVectorMix = 0xC0C0C0;
constexpr std::uint8_t kTrimmedVectorAlpha = 90;
constexpr std::uint8_t kSolvedGrayPercent = 80;
constexpr TColor kClrRefUnsolved = 0xAA22CC;
constexpr TColor kClrRefTrimmed = 0xCC99CC;
constexpr TColor kClrTrimmed = 0xC0C0C0;
constexpr TColor kClrLowQV = 0xD0D0E4;
constexpr TColor kClrReference = 0xE9A0E9;
constexpr TColor kClrOtherLetter = 0x808080;

}  // namespace

TVexObj::TVexObj() {
  FieldReset();
}

void TVexObj::Clear() {
  TVexImport::Clear();
  FieldReset();
}

// Shared by the constructor and Clear, so both give the same state. FAutoContigColor and
// FColorESolvedGray are not set here because ComputeColor derives them.
void TVexObj::FieldReset() {
  FAsmOffset = 0;
  IsReference = false;
  IsContig = false;
  Assembled = false;
  VeciniList.clear();
  VeciniDepleated = false;
  ContigClass = '?';
  ShowLowQvBases = true;
  FRainbowText = 0x0078FF;
  FRainbowBkg = false;
  ShowMismatches = true;
  ColorEErrorB = 0xAAAAF2;
  ColorESolvedB = 0x3EE5E5;
  ColorSelectedB = 0x008000;
  ColorBookmarkB = 0x000000;
  FBookmarkT = 0xFFFFFF;
  ColorBkg = 0xE3E3E3;
  FontColor = 0x000000;
}

// ---- Neighbours -----------------------------------------------------------------------

void TVexObj::CheckVecinIndex(std::int32_t Index) const {
  if (Index < 0 || static_cast<std::size_t>(Index) >= VeciniList.size())
    throw EIndexError("List index out of bounds (" + std::to_string(Index) + ")");
}

void TVexObj::vAddVecin(TVexObj* Vecin) {
  VeciniList.push_back(Vecin);
}

void TVexObj::vDeleteVecin(std::int32_t PozVecinuluiInLista) {
  CheckVecinIndex(PozVecinuluiInLista);
  VeciniList.erase(VeciniList.begin() + PozVecinuluiInLista);
}

TVexObj* TVexObj::vGetPtr2Vecin(std::int32_t IndexInLista) const {
  CheckVecinIndex(IndexInLista);
  return VeciniList[static_cast<std::size_t>(IndexInLista)];
}

std::string TVexObj::vGetShortNameOf(std::int32_t VecinPoz) const {
  const TVexObj* v = vGetPtr2Vecin(VecinPoz);
  // A null entry in the list gives an empty name.
  return v ? v->ScreenName() : std::string();
}

std::string TVexObj::vGetAllNeighbors() const {
  std::string result;
  for (std::size_t i = 0; i < VeciniList.size(); ++i) {
    if (i) result += ", ";
    if (VeciniList[i]) result += VeciniList[i]->ScreenName();
  }
  return result;
}

// ---- Colours --------------------------------------------------------------------------

TColor TVexObj::LetterColor(char Letter) const {
  if (Letter >= 'a' && Letter <= 'z') Letter = static_cast<char>(Letter - 'a' + 'A');
  switch (Letter) {
    case 'C': return BaseColorC;
    case 'G': return BaseColorG;
    case 'A': return BaseColorA;
    case 'T': return BaseColorT;
    case 'N': return BaseColorN;
    case '-': return BaseColorGap;
    default: return kClrOtherLetter;
  }
}

bool TVexObj::CellHasLowQV(std::int32_t BasePos) const {
  // Trimmed cells never count as low quality; they have a colour of their own.
  if (!ValidBase(BasePos) || BasePos > NrOfBases() || getBaseGr(BasePos)) return false;
  // An N is low even in a sample without quality values. Otherwise the limit itself still passes:
  // with a threshold of 20, QV 19 is low and 20 is not.
  return getBase(BasePos) == 'N' || (FQVExist && getBaseQV(BasePos) < EngTrim1.GoodQVTresh);
}

void TVexObj::ComputeColor() {
  FColorESolvedGray = ScaleColor(ColorESolvedB, kSolvedGrayPercent);
  if (IsContig) {
    std::int32_t r = 0, g = 0, b = 0;
    // The contig background is ColorBkg shifted towards blue. The default 0xE3E3E3 has 227 in each
    // channel and becomes 215, 215, 245, which is 0xF5D7D7. The limits 0 and 255 keep a channel
    // from spilling into its neighbour when the three are joined.
    SplitColor(ColorBkg, r, g, b);
    r = std::max(r - 12, 0);
    g = std::max(g - 12, 0);
    b = std::min(b + 18, 255);
    FAutoContigColor = static_cast<TColor>(r + g * 256 + b * 65536);
  }

  for (std::int32_t i = 1; i <= NrOfBases(); ++i) {
    const RCell c = Cell(i);
    const TColor letter = LetterColor(c.Base);
    TColor bkg;
    // The order of these tests is the priority: a bookmark hides a vector, a vector hides a
    // mismatch, and a mismatch hides trimming. With ShowMismatches off, a mismatch cell falls
    // through to the later tests.
    if (FRainbowBkg)
      bkg = letter;
    else if (c.Bookmark)
      bkg = ColorBookmarkB;
    else if (c.Vector && Vectors.Show)
      bkg = c.Trimmed ? BlendColors(Vectors.Color, kClrTrimmedVectorMix, kTrimmedVectorAlpha)
                      : Vectors.Color;
    else if (ShowMismatches && c.MismStatus == msSolved)
      bkg = c.Trimmed ? FColorESolvedGray : ColorESolvedB;
    else if (ShowMismatches && c.MismStatus == msUnsolved)
      bkg = IsReference ? kClrRefUnsolved : ColorEErrorB;
    else if (c.Trimmed)
      bkg = IsReference ? kClrRefTrimmed : kClrTrimmed;
    else if (ShowLowQvBases && CellHasLowQV(i))
      bkg = kClrLowQV;
    else if (IsReference)
      bkg = kClrReference;
    else
      bkg = IsContig ? FAutoContigColor : ColorBkg;

    TColor text;
    // Here the bookmark comes before the rainbow, so in rainbow mode a bookmarked cell keeps its
    // letter background but takes the bookmark text colour.
    if (c.Bookmark)
      text = FBookmarkT;
    else if (FRainbowBkg)
      text = FRainbowText;
    else
      text = letter;
    setColorB(i, bkg);
    setColorT(i, text);
  }
}

// ---- Consensus statistics -------------------------------------------------------------

std::int32_t TVexObj::ContigStarts() {
  // Example for the consensus methods: "..AC.G." starts at 3, ends at 6, has 3 bases, gives "AC.G"
  // and counts 2 contigs.
  const std::string& b = Bases();
  const std::size_t p = b.find_first_not_of('.');
  return p == std::string::npos ? 0 : static_cast<std::int32_t>(p + 1);
}

std::int32_t TVexObj::ContigEnds() {
  const std::string& b = Bases();
  const std::size_t p = b.find_last_not_of('.');
  return p == std::string::npos ? 0 : static_cast<std::int32_t>(p + 1);
}

std::int32_t TVexObj::ContigNrOfBases() {
  const std::string& b = Bases();
  return static_cast<std::int32_t>(b.size() -
                                   static_cast<std::size_t>(std::count(b.begin(), b.end(), '.')));
}

std::string TVexObj::ContigBases() {
  const std::int32_t s = ContigStarts();
  // Without this return a string of dots would ask substr for position -1, which throws.
  if (s == 0) return {};
  const std::int32_t e = ContigEnds();
  return Bases().substr(static_cast<std::size_t>(s - 1), static_cast<std::size_t>(e - s + 1));
}

std::int32_t TVexObj::ContigCount() {
  const std::string& b = Bases();
  std::int32_t count = 0;
  bool inRun = false;
  for (char c : b) {
    if (c == '.') {
      if (inRun) ++count;
      inRun = false;
    } else {
      inRun = true;
    }
  }
  // A run that reaches the end of the string has no dot behind it to close it.
  if (inRun) ++count;
  return count;
}

// ---- Mismatches -----------------------------------------------------------------------

std::int32_t TVexObj::MismatchesTotal() const {
  std::int32_t n = 0;
  for (std::int32_t i = 1; i <= NrOfBases(); ++i)
    if (getMismatch(i) == msUnsolved) ++n;
  return n;
}

std::int32_t TVexObj::Mismatches() const {
  std::int32_t n = 0;
  for (std::int32_t i = 1; i < NrOfBases(); ++i)
    if (!getBaseGr(i) && getMismatch(i) == msUnsolved) ++n;
  return n;
}

double TVexObj::MismatchesPercent() const {
  // Trimmed cells are left out of the count but not out of the total.
  return PercentOfTotal(Mismatches(), NrOfBases());
}

}  // namespace vexil
