#pragma once
// The sample as the assembler sees it: its place in the assembly matrix, the samples it
// overlaps, its role in the assembly and the colours every cell is drawn in.
#include <cstdint>
#include <string>
#include <vector>

#include "SmplVexImport.h"
#include "VexilGraphics.h"

namespace vexil {

class TVexObj : public TVexImport {
 public:
  TVexObj();
  ~TVexObj() override = default;
  TVexObj(const TVexObj&) = delete;
  TVexObj& operator=(const TVexObj&) = delete;

  // The inherited Clear, then the assembly state and the colour settings back to their
  // defaults. The letter colours are left as they are.
  void Clear() override;

  // ---- Neighbours (0-based list positions; EIndexError outside the list) ----
  // The list refers to other samples; it never owns them. No test for duplicates.
  void vAddVecin(TVexObj* Vecin);
  void vDeleteVecin(std::int32_t PozVecinuluiInLista);
  TVexObj* vGetPtr2Vecin(std::int32_t IndexInLista) const;
  std::string vGetShortNameOf(std::int32_t VecinPoz) const;
  // Screen names in list order, separated by ", "; empty without neighbours.
  std::string vGetAllNeighbors() const;

  // ---- Assembly position ----
  std::int32_t AsmOffset() const { return FAsmOffset; }
  void SetAsmOffset(std::int32_t Value) { FAsmOffset = Value; }
  // Matrix column of the last base.
  std::int32_t AsmEnd() const { return FAsmOffset + NrOfBases() - 1; }

  // ---- Colours ----
  // Background and text colour of every cell from its flags and the colour settings.
  void ComputeColor();
  bool CellHasLowQV(std::int32_t BasePos) const;
  // The colour a letter is drawn in (case-insensitive); $808080 for anything not a base.
  TColor LetterColor(char Letter) const;

  TColor RainbowTextClr() const { return FRainbowText; }
  void SetRainbowTextClr(TColor Value) { FRainbowText = Value; }
  bool RainbowBkg() const { return FRainbowBkg; }
  void SetRainbowBkg(bool Value) { FRainbowBkg = Value; }
  TColor ColorBookmarkT() const { return FBookmarkT; }
  void SetColorBookmarkT(TColor Value) { FBookmarkT = Value; }
  // Derived by ComputeColor.
  TColor AutoContigColor() const { return FAutoContigColor; }
  TColor ColorESolvedGray() const { return FColorESolvedGray; }

  // ---- Consensus statistics ("." marks a column without consensus) ----
  std::int32_t ContigStarts();  // first letter other than "."; 0 when none
  std::int32_t ContigEnds();    // last letter other than "."; 0 when none
  std::int32_t ContigNrOfBases();
  std::string ContigBases();   // ContigStarts..ContigEnds, inner "." included
  std::int32_t ContigCount();  // maximal runs of letters other than "."

  // ---- Mismatches ----
  std::int32_t MismatchesTotal() const;  // every msUnsolved cell
  // Untrimmed msUnsolved cells, the last base not counted.
  std::int32_t Mismatches() const;
  double MismatchesPercent() const;

  TColor ColorBkg = 0xE3E3E3;
  TColor ColorESolvedB = 0x3EE5E5;
  TColor ColorEErrorB = 0xAAAAF2;
  TColor ColorBookmarkB = 0x000000;
  TColor FontColor = 0x000000;  // offered to views
  TColor BaseColorC = 0;
  TColor BaseColorG = 0;
  TColor BaseColorA = 0;
  TColor BaseColorT = 0;
  TColor BaseColorN = 0;
  TColor BaseColorGap = 0;
  TColor ColorSelectedB = 0x008000;  // offered to views
  bool ShowLowQvBases = true;
  bool ShowMismatches = true;
  bool IsReference = false;
  bool IsContig = false;
  std::vector<TVexObj*> VeciniList;  // not owned
  bool VeciniDepleated = false;
  char ContigClass = '?';
  bool Assembled = false;

 private:
  void FieldReset();
  void CheckVecinIndex(std::int32_t Index) const;

  TColor FAutoContigColor = 0;
  TColor FColorESolvedGray = 0;
  TColor FRainbowText = 0x0078FF;
  bool FRainbowBkg = false;
  std::int32_t FAsmOffset = 0;
  TColor FBookmarkT = 0xFFFFFF;
};

}  // namespace vexil
