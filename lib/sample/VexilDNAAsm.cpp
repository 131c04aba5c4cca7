#include "VexilDNAAsm.h"

#include <filesystem>

#include "SmplVex.h"
#include "VexilErrors.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"

namespace vexil {

void DefaultEngAsm(REngAsm& value) {
  value.WordSize = 20;
  value.IdentProc = 80;
  value.MinOverlap = 25;
}

void TNeighborProbe::Prepare(TVexObj& Sample, std::int32_t WordSize) {
  Good = UpperCaseAscii(Sample.GoodBases());
  GoodRC = ReverseComplement(Good);
  Words.Build(Good, WordSize);
}

bool ProbesAreNeighbors(const TNeighborProbe& A, const TNeighborProbe& B, const REngScor& Scores,
                        const REngAsm& Params) {
  // One pass per orientation of B: the first common word decides whether the costly overlap
  // test runs; its answer ends the pass either way.
  if (A.Words.WordSize() != Params.WordSize) return false;
  for (const std::string* other : {&B.Good, &B.GoodRC}) {
    if (A.Words.FirstCommonWindow(*other) == 0) continue;
    if (SequencesOverlap(A.Good, *other, Scores, Params)) return true;
  }
  return false;
}

bool SamplesAreNeighbors(TVexObj& SampleA, TVexObj& SampleB, const REngScor& Scores, const REngAsm& Params) {
  TNeighborProbe a, b;
  a.Prepare(SampleA, Params.WordSize);
  b.Prepare(SampleB, Params.WordSize);
  if (!ProbesAreNeighbors(a, b, Scores, Params)) return false;
  SampleA.vAddVecin(&SampleB);
  SampleB.vAddVecin(&SampleA);
  return true;
}

std::int32_t FindWordOrientation(const std::string& Seq, const std::string& Other, std::int32_t WordSize) {
  if (WordSize < 1 || Other.size() < static_cast<std::size_t>(WordSize)) return 0;
  const TWordIndex words(UpperCaseAscii(Seq), WordSize);
  const std::string other = UpperCaseAscii(Other);
  if (words.FirstCommonWindow(other) != 0) return 1;
  if (words.FirstCommonWindow(ReverseComplement(other)) != 0) return -1;
  return 0;
}

bool IsSupportedFile(const std::string& FileName) {
  return IsAbiFile(FileName) || IsScfFile(FileName) || IsFastaFile(FileName) || IsSeqFile(FileName) ||
         IsTxtFile(FileName) || IsGbkFile(FileName);
}

bool IsProjectFile(const std::string& FileName) {
  const std::string name = std::filesystem::path(FileName).filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  return EqualIgnoringCase(std::string_view(name).substr(dot), ".SorloProj");
}

bool IsMultiGbkFile(const std::string& FileName) {
  return IsGbkFile(FileName) && GbkRecordCount(FileName) > 1;
}

bool IsMultiFastaFile(const std::string& FileName) {
  if (!IsFastaFile(FileName)) return false;
  try {
    return CountFastaRecords(ReadWholeFile(FileName)) > 1;
  } catch (const EVexilError&) {
    return false;
  }
}

}  // namespace vexil
