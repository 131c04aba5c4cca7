#include "ObjectPrecontig.h"

#include <algorithm>

#include "Alignments.h"
#include "AlignmentsAsm.h"
#include "SmplVex.h"
#include "VexilDNAAsm.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"

namespace vexil {

namespace {

// Characters from..from+count-1 of s (0-based), clipped to the string.
std::string Part(const std::string& s, std::int64_t from, std::int64_t count) {
  if (count <= 0 || from < 0 || from >= static_cast<std::int64_t>(s.size())) return {};
  return s.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
}

}  // namespace

void TPrecObj::DefinePrecontig(TVexObj& unVex) {
  ParentName = unVex.ScreenName();
  unVex.Assembled = true;
  // The neighbours' word length decides which words the precontig is asked for: pieces of 16
  // letters and words of that length.
  FText.Assign(UpperCaseAscii(unVex.GoodBases()),
               AsmblParam.WordSize >= static_cast<std::int32_t>(TGrowingText::kLongWord)
                   ? TGrowingText::kLongWord
                   : TGrowingText::kWord);
  AssembledList.push_back(ParentName);
}

std::int32_t TPrecObj::WordOrientation(const std::string& Other, std::int32_t WordSize) const {
  if (WordSize < static_cast<std::int32_t>(FText.WordLength()))
    return FindWordOrientation(Bases(), Other, WordSize);
  if (Other.size() < static_cast<std::size_t>(WordSize)) return 0;
  const std::size_t w = static_cast<std::size_t>(WordSize);
  auto shares = [&](const std::string& seq) {
    return FText.FirstOccurringStart(seq, w) < seq.size();
  };
  const std::string other = UpperCaseAscii(Other);
  if (shares(other)) return 1;
  if (shares(ReverseComplement(other))) return -1;
  return 0;
}

bool TPrecObj::OverlapVex(TVexObj& unVex, bool Reverse) {
  const std::string S = UpperCaseAscii(Reverse ? unVex.GoodBasesRC() : unVex.GoodBases());
  std::string AP, AS = S;
  std::int32_t StartP = 0, EndP = 0, StartS = 0, EndS = 0;
  LocalAlignment(FText, AP, AS, StartP, Scores, EndS, EndP, StartS, Workers);
  const std::int64_t lenP = static_cast<std::int64_t>(FText.Size());
  const std::int64_t lenS = static_cast<std::int64_t>(S.size());
  auto partP = [&](std::int64_t from, std::int64_t count) {
    if (count <= 0 || from < 0 || from >= lenP) return std::string();
    return FText.Part(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
  };

  // Left of the aligned stretch: the longer head leads, the facing parts are compared.
  const std::int64_t headP = StartP - 1, headS = StartS - 1;
  const std::int64_t h = std::min(headP, headS);
  const std::string leadS = headS > headP ? Part(S, 0, headS - headP) : std::string();
  const std::string leftP = partP(StartP - 1 - h, h);
  const std::string leftS = Part(S, StartS - 1 - h, h);

  // Right of it: the facing parts are compared, the rest of the longer tail trails.
  const std::int64_t tailP = lenP - EndP, tailS = lenS - EndS;
  const std::int64_t t = std::min(tailP, tailS);
  const std::string rightP = partP(EndP, t);
  const std::string rightS = Part(S, EndS, t);
  const std::string trailS = tailS > tailP ? Part(S, EndS + t, lenS) : std::string();

  const std::string X = leftP + AP + rightP;
  const std::string Y = leftS + AS + rightS;
  const std::size_t L = std::min(X.size(), Y.size());
  std::string C;
  C.reserve(leadS.size() + L + trailS.size());
  C += leadS;
  std::int64_t M = 0;
  for (std::size_t i = 0; i < L; ++i) {
    const char c = ConsensusChar(X[i], Y[i]);
    if (c == 'E' || c == 'X') ++M;
    C.push_back(c);
  }
  if (L == 0) return false;
  const float identity =
      static_cast<float>(static_cast<std::int64_t>(L) - M) * 100.0f / static_cast<float>(L);
  if (!(identity >= static_cast<float>(AsmblParam.IdentProc) &&
        static_cast<std::int64_t>(L) >= AsmblParam.MinOverlap))
    return false;

  // lead + consensus + trail: the precontig's own lead (letters before the compared part) and
  // trail stay where they are; the compared part gives way to the sample's lead, the
  // consensus and the sample's trail.
  C += trailS;
  // Whatever can fail comes before the splice: the room for the new text, the composite's
  // name and its slot, and the turn of the sample. A merge that fails on the way leaves the
  // precontig as it was.
  const std::size_t from = static_cast<std::size_t>(StartP - 1 - h),
                    to = static_cast<std::size_t>(EndP + t);
  FText.Reserve(FText.Size() - (to - from) + C.size());
  std::string name = unVex.ScreenName();
  const bool known = IndexOfComposit(name) >= 0;
  if (!known) AssembledList.reserve(AssembledList.size() + 1);
  if (Reverse) unVex.Reverse();
  FText.Replace(from, to, C);
  if (!known) AssembledList.push_back(std::move(name));
  return true;
}

bool TPrecObj::SubStringAlignment(TVexObj& unVex) {
  std::string S = PlacementText(unVex);
  const std::int32_t offset = TPlacementIndex(Bases()).Place(S);
  RefusedGap = ApplyPlacement(unVex, offset, S);
  return true;
}

std::string TPrecObj::PlacementText(TVexObj& unVex) {
  return UpperCaseAscii(unVex.GoodBases());
}

std::int32_t TPrecObj::ApplyPlacement(TVexObj& unVex, std::int32_t Offset,
                                      const std::string& Gapped) const {
  unVex.SetAsmOffset(Offset);
  const std::int32_t refused = unVex.ReinsertGoodBases(Gapped);
  unVex.SetAsmOffset(unVex.AsmOffset() - unVex.GoodQVStart() + 1);
  return refused;
}

void TPrecObj::AddComposit(const std::string& CompositName) {
  if (IndexOfComposit(CompositName) < 0) AssembledList.push_back(CompositName);
}

std::int32_t TPrecObj::IndexOfComposit(const std::string& CompositName) const {
  if (FIndexed > AssembledList.size()) {
    FIndexOf.clear();
    FIndexed = 0;
  }
  for (; FIndexed < AssembledList.size(); ++FIndexed)
    FIndexOf.emplace(LowerCaseAscii(AssembledList[FIndexed]), static_cast<std::int32_t>(FIndexed));
  const auto it = FIndexOf.find(LowerCaseAscii(CompositName));
  return it == FIndexOf.end() ? -1 : it->second;
}

void TPrecObj::DeleteComposit(const std::string& CompositName) {
  const std::int32_t i = IndexOfComposit(CompositName);
  if (i < 0) {
    ShowErrorBox("Can't delete this Composite because it doesn't exist!!! CRLF[" + CompositName +
                 "]");
    return;
  }
  AssembledList.erase(AssembledList.begin() + i);
  FIndexOf.clear();  // the names behind it moved up
  FIndexed = 0;
}

std::string TPrecObj::UrmatorulComposit() const {
  if (AssembledList.empty()) {
    ShowBugReport("TPrecObj.UrmatorulComposit", "AssembledList.Count <= 0");
    return {};
  }
  return AssembledList.front();
}

bool TPrecObj::CanMergeVex(const TVexObj& unVex) const {
  for (std::size_t k = 0; k < unVex.VeciniList.size(); ++k) {
    const std::string n = unVex.vGetShortNameOf(static_cast<std::int32_t>(k));
    for (const std::string& a : AssembledList)
      if (a == n) return true;
  }
  return false;
}

}  // namespace vexil
