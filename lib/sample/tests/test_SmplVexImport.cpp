#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "AbifBuilder.h"
#include "ByteOrder.h"
#include "OracleData.h"
#include "ReadABI.h"
#include "ReadGBK.h"
#include "ReadSCF.h"
#include "ReadSecv.h"
#include "SmplVexImport.h"
#include "VexilBitmap.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using testing::JValue;
using testing::Md5Hex;
using testing::OracleFileList;
using testing::OracleListed;
using testing::ReadJson;
using testing::RecordingNotifier;
using testing::TempDir;

// ---------------------------------------------------------------- fixtures

// An SCF object as a reader would leave it: bases with peaks and probabilities, and traces.
struct ScfBase {
  char base;
  std::uint32_t peak;
  std::uint8_t a = 0, c = 0, g = 0, t = 0;
};

void FillScf(TScfObj& scf, const std::vector<ScfBase>& bases, std::uint32_t samples,
             const std::string& version = "3.00") {
  scf.Clear();
  scf.H.SetVersionText(version);
  scf.SetNrOfSamples(samples);
  scf.SetNrOfBases(static_cast<std::uint32_t>(bases.size()));
  for (std::size_t i = 0; i < bases.size(); ++i) {
    TBase_v30& b = scf.BaseArray[i + 1];
    b.Base = bases[i].base;
    b.Ptr2Smpl = bases[i].peak;
    b.prob_A = bases[i].a;
    b.prob_C = bases[i].c;
    b.prob_G = bases[i].g;
    b.prob_T = bases[i].t;
  }
  for (std::uint32_t j = 0; j < samples; ++j) {
    scf.TraceA[j] = static_cast<std::uint16_t>(100 + j);
    scf.TraceC[j] = static_cast<std::uint16_t>(200 + j);
    scf.TraceG[j] = static_cast<std::uint16_t>(300 + j);
    scf.TraceT[j] = static_cast<std::uint16_t>(400 + j);
  }
}

// QVExist is read-only; an import with qualities is how a sample gets it. The fixtures set it.
class TestVex : public TVexImport {
 public:
  void SetQVExist(bool Value) { FQVExist = Value; }
};

// A sample with traces: n bases, base i peaking at sample 10 i, QV from the list (cycled).
std::unique_ptr<TestVex> TraceSample(const std::string& bases, const std::vector<int>& qvs,
                                     const std::string& fileName = "/data/run/read1.scf") {
  auto v = std::make_unique<TestVex>();
  const std::int32_t n = static_cast<std::int32_t>(bases.size());
  v->SetNrOfBases(n);
  v->SetNrOfSamples(10 * n + 10);
  for (std::int32_t s = 1; s <= v->NrOfSamples(); ++s)
    v->setSample(
        s, RSample{static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(2 * s), 7, 9, 0});
  for (std::int32_t i = 1; i <= n; ++i) {
    v->setBase(i, bases[static_cast<std::size_t>(i - 1)]);
    v->setBaseQV(i, qvs.empty() ? 40 : qvs[static_cast<std::size_t>(i - 1) % qvs.size()]);
    v->LinkBase2Smpl(i, 10 * i);
  }
  v->ParentFileName = fileName;
  v->SetComment("> read1");
  return v;
}

std::string ReadBytes(const std::string& path) {
  return testing::ReadFileBytes(path);
}

std::vector<std::string> LogContents(const TRamLog& log) {
  std::vector<std::string> out;
  for (int i = 0; i < log.Count(); ++i) out.push_back(log.GetLineContent(i));
  return out;
}

bool LogHas(const TRamLog& log, const std::string& text) {
  for (const auto& l : LogContents(log))
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// ---------------------------------------------------------------- construction and reset

TEST(VexImport, CreateAndClearReset) {
  TVexImport v;
  EXPECT_EQ(v.ParentObject(), bfNone);
  EXPECT_EQ(v.ParentVersion(), "");
  EXPECT_EQ(v.OrigLength, 0);
  EXPECT_FALSE(v.IsPart);
  EXPECT_EQ(v.Log.Count(), 0);
  EXPECT_EQ(v.ChromaDisplay, nullptr);

  v.SetParentVersion("3.00");
  v.SetParentObject(bfSCF);
  v.OrigLength = 9;
  v.IsPart = true;
  v.Log.AddInfo("x");
  v.BuildFromScratch("ACGT", "/a/b.fasta", "> b", "meta");
  v.Clear();
  EXPECT_EQ(v.ParentObject(), bfNone);
  EXPECT_EQ(v.ParentVersion(), "");
  EXPECT_EQ(v.OrigLength, 0);
  EXPECT_FALSE(v.IsPart);
  EXPECT_EQ(v.Log.Count(), 0);
  EXPECT_EQ(v.NrOfBases(), 0);
}

TEST(VexImport, NamesOfTheParentFile) {
  TVexImport v;
  v.ParentFileName = "/data/run 7/read.one.ab1";
  EXPECT_EQ(v.ShortName(), "read.one.ab1");
  EXPECT_EQ(v.ScreenName(), "read.one");
}

// ---------------------------------------------------------------- SCF import

TEST(VexImport, AssignScfFillsCellsTracesAndFinishes) {
  TScfObj scf;
  FillScf(scf,
          {{'A', 3, 20, 1, 2, 3},
           {'C', 5, 0, 30},
           {'G', 7, 0, 0, 40},
           {'T', 9, 0, 0, 0, 50},
           {'N', 11, 9, 9, 9, 9},
           {'a', 13, 60},
           {'G', 15, 0, 0, 200}},
          20);
  TVexImport v;
  v.EngTrim1.GoodQVTresh = 0;  // keep every base, the trimming is tested elsewhere
  ASSERT_TRUE(v.AssignScf(scf));
  EXPECT_EQ(v.ParentObject(), bfSCF);
  EXPECT_EQ(v.ParentVersion(), "3.00");
  EXPECT_EQ(v.NrOfBases(), 7);
  EXPECT_EQ(v.NrOfSamples(), 20);
  EXPECT_EQ(v.OrigLength, 7);
  EXPECT_EQ(v.Bases(), "ACGTNaG");
  // The called letter's probability; N and lower case get 0; above 100 is clamped.
  const std::vector<int> qv = {20, 30, 40, 50, 0, 0, 100};
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(v.getBaseQV(i), qv[i - 1]) << i;
    EXPECT_EQ(v.Base2Smpl(i), 2 * i + 1) << i;
    EXPECT_EQ(v.getSample(2 * i + 1).Ptr2Base, i) << i;
  }
  EXPECT_TRUE(v.QVExist());
  // Trace sample j + 1 is element j; both end samples are 1 in every channel.
  EXPECT_EQ(v.getSample(2).SampleA, 101);
  EXPECT_EQ(v.getSample(2).SampleT, 401);
  EXPECT_EQ(v.getSample(19).SampleG, 318);
  for (std::int32_t s : {1, 20}) {
    const RSample x = v.getSample(s);
    EXPECT_EQ(x.SampleA, 1);
    EXPECT_EQ(x.SampleC, 1);
    EXPECT_EQ(x.SampleG, 1);
    EXPECT_EQ(x.SampleT, 1);
  }
}

TEST(VexImport, AssignScfClampsPeaksIntoTheTrace) {
  // Peaks beyond the last sample go to it; a peak of 0 links nothing.
  TScfObj scf;
  FillScf(scf, {{'A', 0, 10}, {'C', 5, 0, 10}, {'G', 4000000000u, 0, 0, 10}}, 8);
  TVexImport v;
  ASSERT_TRUE(v.AssignScf(scf));
  EXPECT_EQ(v.Base2Smpl(1), 0);
  EXPECT_EQ(v.Base2Smpl(2), 5);
  EXPECT_EQ(v.Base2Smpl(3), 8);
  EXPECT_EQ(v.getSample(8).Ptr2Base, 3);

  // No samples at all with 3 bases: nothing is linked, nothing written out of range.
  FillScf(scf, {{'A', 1, 10}, {'C', 2, 0, 10}, {'G', 3, 0, 0, 10}}, 0);
  TVexImport w;
  ASSERT_TRUE(w.AssignScf(scf));
  EXPECT_EQ(w.NrOfSamples(), 0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(w.Base2Smpl(i), 0);
  EXPECT_EQ(w.Bases(), "ACG");
}

TEST(VexImport, ScfFromVersion310TakesTheByteAsAnErrorPercentage) {
  // -10 log10(byte / 100), rounded, clamped to 0..100; 0 stays 0.
  struct Case {
    std::uint8_t prob;
    int qv;
  };
  const std::vector<Case> cases = {{0, 0}, {1, 20}, {10, 10}, {50, 3}, {100, 0}, {200, 0}, {2, 17}};
  std::vector<ScfBase> bases;
  for (const auto& c : cases) bases.push_back({'A', 2, c.prob});
  for (const std::string version : {"3.10", "3.20"}) {
    TScfObj scf;
    FillScf(scf, bases, 10, version);
    TVexImport v;
    ASSERT_TRUE(v.AssignScf(scf));
    for (std::size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(v.getBaseQV(static_cast<std::int32_t>(i + 1)), cases[i].qv)
          << version << " prob " << int(cases[i].prob);
  }
  TScfObj scf;
  FillScf(scf, bases, 10, "3.00");
  TVexImport v;
  ASSERT_TRUE(v.AssignScf(scf));
  EXPECT_EQ(v.getBaseQV(3), 10);  // stored as it stands before 3.10
  EXPECT_EQ(v.getBaseQV(5), 100);
}

TEST(VexImport, AssignScfTakesTheReadersLogIndented) {
  TScfObj scf;
  FillScf(scf, {{'A', 1, 10}, {'C', 2, 0, 10}, {'G', 3, 0, 0, 10}}, 5);
  scf.Log.AddWarn("repaired something");
  TVexImport v;
  ASSERT_TRUE(v.AssignScf(scf));
  ASSERT_GE(v.Log.Count(), 1);
  EXPECT_EQ(v.Log.Lines()[0], "#5# repaired something");
}

// ---------------------------------------------------------------- ABIF import

TAbiObj AbiWith(const std::string& bases, std::size_t nQV, std::uint32_t samples,
                const std::string& fwo = "GATC") {
  TAbiObj abi;
  abi.H.NrOfSamples = samples;
  for (TSide* s : {&abi.Side1, &abi.Side2}) {
    s->NrOfBases = static_cast<std::uint32_t>(bases.size());
    s->BaseArray = bases;
    s->NrOfPtrs = s->NrOfBases;
    s->Ptr2Smpl.assign(1, 0);
    for (std::size_t i = 1; i <= bases.size(); ++i)
      s->Ptr2Smpl.push_back(static_cast<std::uint16_t>(2 * i));
    s->QVData.NrOfQV = static_cast<std::uint32_t>(nQV);
    s->QVData.QvMX.assign(1, 0);
    for (std::size_t i = 1; i <= nQV; ++i)
      s->QVData.QvMX.push_back(static_cast<std::uint16_t>(i % 60 + 2));
  }
  abi.Side2.BaseArray[0] = 'T';  // tells the sides apart
  TAbiTrace* tr[4] = {&abi.Trace1, &abi.Trace2, &abi.Trace3, &abi.Trace4};
  for (int k = 0; k < 4; ++k) {
    tr[k]->Name = fwo[static_cast<std::size_t>(k)];
    for (std::uint32_t j = 0; j < samples; ++j)
      tr[k]->Points.push_back(static_cast<std::uint16_t>(1000 * (k + 1) + j));
    tr[k]->NumberOf = samples;
  }
  return abi;
}

TEST(VexImport, AssignAbiKeepsEveryLetterAndGivesQV0WhereNoneExists) {
  // 500 letters, 480 quality values: all 500 letters are taken (no NUL letter reaches the
  // sample), 481..500 get QV 0.
  std::string bases;
  for (int i = 0; i < 500; ++i) bases += "ACGT"[i % 4];
  const TAbiObj abi = AbiWith(bases, 480, 1200);
  TVexImport v;
  ASSERT_TRUE(v.AssignAbi(abi, true));
  EXPECT_EQ(v.NrOfBases(), 500);
  EXPECT_EQ(v.Bases(), bases);
  EXPECT_EQ(v.Bases().find('\0'), std::string::npos);
  EXPECT_EQ(v.getBaseQV(480), 480 % 60 + 2);
  for (int i = 481; i <= 500; ++i) EXPECT_EQ(v.getBaseQV(i), 0) << i;
  EXPECT_EQ(v.Base2Smpl(500), 1000);
  EXPECT_EQ(v.ParentObject(), bfABI);
  EXPECT_EQ(v.OrigLength, 500);
}

TEST(VexImport, AssignAbiChoosesTheSideAndMapsTracesByLetter) {
  TAbiObj abi = AbiWith("ACGTACGTAC", 10, 40, "GATC");
  TVexImport edited, called;
  ASSERT_TRUE(edited.AssignAbi(abi, true));
  ASSERT_TRUE(called.AssignAbi(abi, false));
  EXPECT_EQ(edited.getBase(1), 'A');
  EXPECT_EQ(called.getBase(1), 'T');
  // FWO_ "GATC": trace 1 is G, 2 is A, 3 is T, 4 is C; value j goes to sample j + 1.
  const RSample s = edited.getSample(5);
  EXPECT_EQ(s.SampleG, 1004);
  EXPECT_EQ(s.SampleA, 2004);
  EXPECT_EQ(s.SampleT, 3004);
  EXPECT_EQ(s.SampleC, 4004);
  EXPECT_EQ(edited.getSample(40).SampleA, 1);  // the end samples
  EXPECT_EQ(edited.getSample(1).SampleC, 1);

  // An unknown letter is not taken; of two equal letters the later wins.
  abi = AbiWith("ACGTACGTAC", 10, 40, "GAXG");
  TVexImport w;
  ASSERT_TRUE(w.AssignAbi(abi, true));
  EXPECT_EQ(w.getSample(5).SampleG, 4004);
  EXPECT_EQ(w.getSample(5).SampleA, 2004);
  EXPECT_EQ(w.getSample(5).SampleT, 0);
  EXPECT_EQ(w.getSample(5).SampleC, 0);
}

TEST(VexImport, AssignAbiClampsPeaksAndSetsQVExist) {
  TAbiObj abi = AbiWith("ACGTA", 5, 6);
  abi.Side1.Ptr2Smpl = {0, 0, 3, 60000, 6, 7};
  for (auto& q : abi.Side1.QVData.QvMX) q = 1;  // no QV above 1
  abi.Side1.QVData.QvMX[5] = 300;
  TVexImport v;
  ASSERT_TRUE(v.AssignAbi(abi, true));
  EXPECT_EQ(v.Base2Smpl(1), 0);
  EXPECT_EQ(v.Base2Smpl(2), 3);
  EXPECT_EQ(v.Base2Smpl(3), 6);
  EXPECT_EQ(v.Base2Smpl(5), 6);
  EXPECT_EQ(v.getBaseQV(5), 100);
  EXPECT_TRUE(v.QVExist());

  abi.Side1.QVData.QvMX[5] = 1;
  TVexImport w;
  ASSERT_TRUE(w.AssignAbi(abi, true));
  EXPECT_FALSE(w.QVExist());
}

// ---------------------------------------------------------------- text imports

TEST(VexImport, AssignSecvAndGbkAndBuildFromScratch) {
  TSimpleSeqObj s;
  s.FileName = "/x/rec.seq";
  s.FileType = bfSEQ;
  s.SetComment("> rec");
  s.SetBases("ACGTTGCA");
  s.IsPart = true;
  s.Log.AddHint("read");
  TVexImport v;
  ASSERT_TRUE(v.AssignSecv(s));
  EXPECT_EQ(v.ParentFileName, "/x/rec.seq");
  EXPECT_EQ(v.ParentObject(), bfSEQ);
  EXPECT_EQ(v.Comment(), "> rec");
  EXPECT_TRUE(v.IsPart);
  EXPECT_EQ(v.Bases(), "ACGTTGCA");
  EXPECT_EQ(v.NrOfSamples(), 0);
  EXPECT_FALSE(v.QVExist());
  EXPECT_EQ(v.OrigLength, 8);
  EXPECT_EQ(v.GoodQVStart(), 1);  // no qualities: everything is kept
  EXPECT_EQ(v.LastGoodBase(), 8);
  EXPECT_TRUE(LogHas(v.Log, "read"));

  TGbkObj g;
  g.SetFileName("/x/rec.gb");
  g.Fields.ORIGIN = "ggattc";
  g.Fields.DEFINITION = "thing";
  g.IsPart = true;
  TVexImport w;
  ASSERT_TRUE(w.AssignGBK(g));
  EXPECT_EQ(w.ParentObject(), bfGBK);
  EXPECT_EQ(w.ParentFileName, "/x/rec.gb");
  EXPECT_EQ(w.Bases(), "ggattc");
  EXPECT_EQ(w.Comment(), g.Comment());
  EXPECT_TRUE(w.IsPart);

  // Over a sample with traces and qualities: nothing of the old one stays.
  auto x = TraceSample("ACGTACGT", {50});
  x->BuildFromScratch("GGA", "/y/n.txt", "> n", "m=1");
  EXPECT_EQ(x->Bases(), "GGA");
  EXPECT_EQ(x->NrOfSamples(), 0);
  EXPECT_FALSE(x->QVExist());
  EXPECT_EQ(x->getBaseQV(1), 0);
  EXPECT_EQ(x->Base2Smpl(1), 0);
  EXPECT_EQ(x->MetaData, "m=1");
  EXPECT_EQ(x->ParentObject(), bfNone);
  EXPECT_EQ(x->OrigLength, 3);

  TVexImport e;
  e.BuildFromScratch("", "", "", "");
  EXPECT_EQ(e.NrOfBases(), 0);
  EXPECT_EQ(e.NrOfSamples(), 0);
}

// ---------------------------------------------------------------- importing again

// Everything an import decides about a sample, as one text: counts, every cell and trace
// sample byte for byte, the strings, the flags and the detected vectors.
std::string SampleState(TVexImport& v) {
  std::string out = std::to_string(v.NrOfBases()) + "/" + std::to_string(v.NrOfSamples()) + "/" +
                    std::to_string(v.HasChroma()) + "|" + v.Bases() + "|" + v.Comment() + "|" +
                    v.ParentFileName + "|" + v.ParentVersion() + "|" +
                    std::to_string(v.ParentObject()) + std::to_string(v.IsPart) +
                    std::to_string(v.Reversed()) + std::to_string(v.QVExist()) + "|" +
                    std::to_string(v.OrigLength) + "/" + std::to_string(v.GoodQVStart()) + "/" +
                    std::to_string(v.LastGoodBase()) + "|" + std::to_string(v.Vectors.Left.Starts) +
                    "/" + std::to_string(v.Vectors.Right.Starts) + v.Vectors.Left.Name + "|";
  for (std::int32_t i = 0; i <= v.NrOfBases(); ++i) AppendCell(out, v.Cell(i));
  for (std::int32_t j = 0; j <= v.NrOfSamples(); ++j) AppendSample(out, v.getSample(j));
  return out;
}

// Peaks and trace samples point at each other: a sample's base has that sample as its peak.
int BrokenLinks(const TVexImport& v) {
  int broken = 0;
  for (std::int32_t j = 1; j <= v.NrOfSamples(); ++j) {
    const std::int32_t b = v.getSample(j).Ptr2Base;
    if (b != 0 && (b > v.NrOfBases() || v.Base2Smpl(b) != j)) ++broken;
  }
  return broken;
}

// A random SCF object as a reader leaves it: peaks anywhere (beyond the trace too), letters
// with and without qualities, traces of the sample count.
void RandomScf(TScfObj& scf, std::mt19937& rng) {
  const std::uint32_t samples = std::uniform_int_distribution<std::uint32_t>(0, 3000)(rng);
  const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 400)(rng);
  std::vector<ScfBase> bases;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t q = static_cast<std::uint8_t>(rng() % 120);
    bases.push_back(
        {"ACGTNa-"[rng() % 7], static_cast<std::uint32_t>(rng() % (samples + 20)), q, q, q, q});
  }
  FillScf(scf, bases, samples, rng() % 4 ? "3.00" : "3.10");
  for (TWordTrace* t : {&scf.TraceA, &scf.TraceC, &scf.TraceG, &scf.TraceT})
    for (auto& x : *t) x = static_cast<std::uint16_t>(rng());
}

// A random ABIF object: traces shorter or longer than the sample count, letters that repeat
// or name no base, sides of different lengths.
TAbiObj RandomAbi(std::mt19937& rng) {
  const std::uint32_t samples = std::uniform_int_distribution<std::uint32_t>(0, 3000)(rng);
  std::string bases(std::uniform_int_distribution<std::size_t>(0, 400)(rng), 'A');
  for (char& c : bases) c = "ACGTN"[rng() % 5];
  std::string fwo = "GATC";
  if (rng() % 3 == 0) fwo[rng() % 4] = "ACGTX"[rng() % 5];
  TAbiObj abi = AbiWith(bases, rng() % (bases.size() + 1), samples, fwo);
  for (TAbiTrace* t : {&abi.Trace1, &abi.Trace2, &abi.Trace3, &abi.Trace4}) {
    t->Points.resize(std::uniform_int_distribution<std::size_t>(0, samples + 50)(rng));
    for (auto& x : t->Points) x = static_cast<std::uint16_t>(rng());
  }
  for (TSide* side : {&abi.Side1, &abi.Side2})
    for (std::size_t i = 1; i < side->Ptr2Smpl.size(); ++i)
      side->Ptr2Smpl[i] = static_cast<std::uint16_t>(rng() % (samples + 20));
  return abi;
}

// A sample that was imported, edited and reversed before: the next import into it gives
// exactly what a new sample gets, and every peak and trace sample point at each other.
TEST(VexImport, ImportIntoAUsedSampleGivesWhatANewOneGets) {
  std::mt19937 rng(16);
  TScfObj scf;
  TVexImport used;
  int imports = 0;
  for (int round = 0; round < 60; ++round) {
    TVexImport fresh;
    const int kind = round % 5;
    bool ok = false, okFresh = false;
    if (kind == 0 || kind == 1) {
      RandomScf(scf, rng);
      ok = used.AssignScf(scf);
      okFresh = fresh.AssignScf(scf);
    } else if (kind == 2 || kind == 3) {
      const TAbiObj abi = RandomAbi(rng);
      ok = used.AssignAbi(abi, kind == 2);
      okFresh = fresh.AssignAbi(abi, kind == 2);
    } else {
      TSimpleSeqObj secv;
      secv.FileName = "/x/r.fasta";
      secv.FileType = bfFAS;
      secv.IsPart = rng() % 2;
      secv.SetBases(std::string(rng() % 300, 'C'));
      ok = used.AssignSecv(secv);
      okFresh = fresh.AssignSecv(secv);
    }
    ASSERT_TRUE(ok && okFresh) << round;
    ++imports;
    used.Log.Clear();  // the log gathers every import's lines by design
    fresh.Log.Clear();
    ASSERT_EQ(SampleState(used), SampleState(fresh)) << "import " << round << " of kind " << kind;
    ASSERT_EQ(BrokenLinks(used), 0) << round;
    // Use the sample before the next import: edits, a reversal, a found vector.
    if (used.NrOfBases() > 3) {
      used.InsertBase('G', 30, 2);
      used.AppendBaseAtEnd('T', 20);
      used.Reverse();
      used.IsPart = true;
      used.setVector(1, true);
      used.Vectors.Left.Starts = 1;
    }
  }
  EXPECT_EQ(imports, 60);
}

// The trace channels are copied in bulk; the result is the one of the plain point-by-point
// copy (value j of a trace into sample j + 1, 0 where the trace ends, the later of two
// traces of one letter winning) on random readers and on the real files.
TEST(VexImport, BulkTraceFillEqualsThePointByPointCopy) {
  const auto expectPlain = [](TVexImport& v, const std::vector<const TWordTrace*>& traces,
                              const std::string& letters, const std::string& what) {
    const std::int32_t n = v.NrOfSamples();
    for (std::int32_t j = 2; j < n; ++j) {  // the two end samples are set to 1 by every import
      std::uint16_t want[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < traces.size(); ++k) {
        const std::size_t at = std::string("ACGT").find(letters[k]);
        if (at == std::string::npos) continue;
        const TWordTrace& t = *traces[k];
        want[at] =
            static_cast<std::size_t>(j - 1) < t.size() ? t[static_cast<std::size_t>(j - 1)] : 0;
      }
      const RSample got = v.getSample(j);
      ASSERT_EQ(got.SampleA, want[0]) << what << " sample " << j;
      ASSERT_EQ(got.SampleC, want[1]) << what << " sample " << j;
      ASSERT_EQ(got.SampleG, want[2]) << what << " sample " << j;
      ASSERT_EQ(got.SampleT, want[3]) << what << " sample " << j;
    }
  };
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    TScfObj scf;
    RandomScf(scf, rng);
    TVexImport v;
    ASSERT_TRUE(v.AssignScf(scf));
    expectPlain(v, {&scf.TraceA, &scf.TraceC, &scf.TraceG, &scf.TraceT}, "ACGT", "random SCF");
    const TAbiObj abi = RandomAbi(rng);
    TVexImport w;
    ASSERT_TRUE(w.AssignAbi(abi, true));
    const std::string letters = {abi.Trace1.Name, abi.Trace2.Name, abi.Trace3.Name,
                                 abi.Trace4.Name};
    expectPlain(w, {&abi.Trace1.Points, &abi.Trace2.Points, &abi.Trace3.Points, &abi.Trace4.Points},
                letters, "random ABIF " + letters);
  }

  VEXIL_REQUIRE_TESTDATA(root);
  int files = 0;
  for (const OracleListed& listed : OracleFileList(root)) {
    const std::string path = (root / listed.path).string();
    if (listed.kind == "scf") {
      TScfObj scf;
      TVexImport v;
      if (!scf.LoadFromFile(path) || !v.AssignScf(scf)) continue;
      expectPlain(v, {&scf.TraceA, &scf.TraceC, &scf.TraceG, &scf.TraceT}, "ACGT", path);
      ++files;
    } else if (listed.kind == "abif") {
      TAbiObj abi;
      TVexImport v;
      if (!abi.LoadFromFile(path, false) || !v.AssignAbi(abi, true)) continue;
      const std::string letters = {abi.Trace1.Name, abi.Trace2.Name, abi.Trace3.Name,
                                   abi.Trace4.Name};
      expectPlain(v,
                  {&abi.Trace1.Points, &abi.Trace2.Points, &abi.Trace3.Points, &abi.Trace4.Points},
                  letters, path);
      ++files;
    }
  }
  EXPECT_GE(files, 30);
}

// ---------------------------------------------------------------- ImportChromatogram

TEST(VexImport, ImportChromatogramRefusesOtherExtensions) {
  TVexImport v;
  EXPECT_FALSE(v.ImportChromatogram("/x/notes.txt"));
  ASSERT_EQ(v.Log.Count(), 1);
  EXPECT_EQ(v.Log.Lines()[0], "#6#Unsupported file!  /x/notes.txt");  // the log keeps one line
}

TEST(VexImport, DamagedFilesFailWithTheReadersReason) {
  TempDir dir;
  std::mt19937 rng(5);
  // A valid ABIF and a valid SCF, then cut and flipped copies: false or true, never a crash,
  // and a failure always carries at least one reader line.
  const std::string abif =
      testing::AbifBuilder::Typical("ACGTACGTACGTACGTACGTACGTACGTAC", 400).Build();
  auto good = TraceSample("ACGTACGTACGTACGTACGTAC", {30});
  ASSERT_TRUE(good->ExportToSCF(dir / "good.scf", false));
  const std::string scf = ReadBytes(dir / "good.scf");
  for (const auto& [name, bytes] :
       {std::pair{std::string("x.ab1"), abif}, std::pair{std::string("x.scf"), scf}}) {
    TVexImport ok;
    testing::WriteFileBytes(dir / name, bytes);
    EXPECT_TRUE(ok.ImportChromatogram(dir / name)) << name << ok.Log.GetText();
    for (int k = 0; k < 60; ++k) {
      std::string bad = bytes;
      if (k % 2 == 0)
        bad.resize(rng() % bytes.size());
      else
        for (int f = 0; f < 4; ++f) bad[rng() % bad.size()] = static_cast<char>(rng());
      testing::WriteFileBytes(dir / name, bad);
      TVexImport v;
      const bool result = v.ImportChromatogram(dir / name);
      if (!result) {
        EXPECT_GE(v.Log.Count(), 1) << name << " case " << k;
      } else {
        EXPECT_LE(v.GoodQVStart(), v.LastGoodBase());
        EXPECT_GE(v.NrOfBases(), 1);
      }
    }
  }
  // A text file named .scf: refused with the reader's reason in the sample's log.
  testing::WriteFileBytes(dir / "text.scf", "This is a fake trace file");
  TVexImport v;
  EXPECT_FALSE(v.ImportChromatogram(dir / "text.scf"));
  EXPECT_GE(v.Log.Count(), 1);
  EXPECT_EQ(v.Log.Lines()[0].substr(3, 1), " ");  // indented by one
  TVexImport missing;
  EXPECT_FALSE(missing.ImportChromatogram(dir / "missing.ab1"));
  EXPECT_GE(missing.Log.Count(), 1);
}

// ---------------------------------------------------------------- SCF export

TEST(VexImport, ExportToSCFDropsGapsKeepsTracesAndFillsTheCalledProbability) {
  TempDir dir;
  auto v = TraceSample("A-Ct", {33, 44, 55, 66});
  v->SetQVExist(true);
  ASSERT_TRUE(v->ExportToSCF(dir / "out.scf", false));
  EXPECT_EQ(v->LastExportName(), dir / "out.scf");
  TScfObj back;
  ASSERT_TRUE(back.LoadFromFile(dir / "out.scf")) << back.Log.GetText();
  EXPECT_EQ(back.H.VersionText(), "3.00");
  EXPECT_EQ(back.H.SampleSize, 2u);
  EXPECT_EQ(back.H.ClipLeft, 0u);
  EXPECT_EQ(back.H.ClipRight, 0u);
  ASSERT_EQ(back.NrOfBases(), 3u);
  EXPECT_EQ(back.Bases(), "ACt");
  EXPECT_EQ(back.NrOfSamples(), 50u);
  const TBase_v30& a = back.BaseArray[1];
  EXPECT_EQ(a.Ptr2Smpl, 10u);
  EXPECT_EQ(std::vector<int>({a.prob_A, a.prob_C, a.prob_G, a.prob_T}),
            std::vector<int>({33, 0, 0, 0}));
  const TBase_v30& c = back.BaseArray[2];
  EXPECT_EQ(c.Ptr2Smpl, 30u);  // the gap's trace samples stay
  EXPECT_EQ(std::vector<int>({c.prob_A, c.prob_C, c.prob_G, c.prob_T}),
            std::vector<int>({0, 55, 0, 0}));
  const TBase_v30& n = back.BaseArray[3];
  EXPECT_EQ(std::vector<int>({n.prob_A, n.prob_C, n.prob_G, n.prob_T}),
            std::vector<int>({0, 0, 0, 0}));
  // Trace element j is sample j + 1.
  EXPECT_EQ(back.TraceA[0], 1);
  EXPECT_EQ(back.TraceC[49], 100);
  EXPECT_EQ(back.Comments, "> read1 ");
}

TEST(VexImport, CleanScfExportWritesTheKeptRegion) {
  TempDir dir;
  std::vector<int> qvs(30, 40);
  for (int i = 0; i < 5; ++i) qvs[i] = qvs[29 - i] = 2;
  std::string bases;
  for (int i = 0; i < 30; ++i) bases += "ACGT"[i % 4];
  auto v = TraceSample(bases, qvs);
  v->SetQVExist(true);
  v->EngTrim1 = {50, 4, 20};
  v->TrimEngine();
  ASSERT_EQ(v->GoodQVStart(), 6);
  ASSERT_EQ(v->LastGoodBase(), 25);
  ASSERT_TRUE(v->ExportToSCF(dir / "clean.scf", true));
  TVexImport back;
  ASSERT_TRUE(back.ImportChromatogram(dir / "clean.scf"));
  EXPECT_EQ(back.Bases(), bases.substr(5, 20));
  EXPECT_EQ(back.NrOfSamples(), 250 - 60 + 1);  // from base 6's peak to base 25's
  EXPECT_EQ(back.Base2Smpl(1), 1);
  EXPECT_EQ(back.Base2Smpl(20), 191);

  // Without quality values Clean writes the whole sample.
  auto w = TraceSample("ACGTACGT", {0});
  w->TrimEngine();
  ASSERT_TRUE(w->ExportToSCF(dir / "whole.scf", true));
  TScfObj scf;
  ASSERT_TRUE(scf.LoadFromFile(dir / "whole.scf"));
  EXPECT_EQ(scf.Bases(), "ACGTACGT");
}

TEST(VexImport, CleanExportOfASampleWithoutGoodBasesWritesNothingAndFails) {
  TempDir dir;
  RecordingNotifier notes;
  auto v = TraceSample("ACGTACGTAC", {40}, dir / "read.scf");
  v->SetQVExist(true);
  for (int i = 1; i <= 10; ++i) v->setBaseGr(i, true);  // everything trimmed
  ASSERT_EQ(v->GoodQVStart(), -1);
  std::int32_t left = 99;
  EXPECT_FALSE(v->ExportToSCF(dir / "a.scf", true));
  EXPECT_EQ(v->ExportToSCF(true), "");
  EXPECT_FALSE(v->ExportAs(dir / "b.fasta", true, left));
  EXPECT_EQ(left, 0);
  EXPECT_FALSE(v->ExportAsFASTA(true, left));
  EXPECT_FALSE(v->ExportAsSecv(dir / "c.seq", true, left));
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_EQ(v->LastExportName(), "");
  EXPECT_EQ(notes.Messages.size(), 5u);
  for (const auto& m : notes.Messages) EXPECT_EQ(m.kind, TMsgKind::mkError);
  EXPECT_TRUE(LogHas(v->Log, "no good bases"));
  // Not clean, the whole sample is still written.
  EXPECT_TRUE(v->ExportToSCF(dir / "a.scf", false));

  // CloneAndTrim of such a sample is an empty sample, never a read out of range.
  auto c = v->CloneAndTrim();
  EXPECT_EQ(c->NrOfBases(), 0);
  EXPECT_EQ(c->NrOfSamples(), 0);
}

// The SCF reader refuses files of 2 bases or fewer, so a clean SCF export that would keep so
// few writes nothing, on every route to the SCF writer; text exports of the same region stay.
TEST(VexImport, CleanScfExportKeepingTwoBasesOrFewerWritesNothing) {
  struct Case {
    std::string bases;  // the whole sample
    int first, last;    // the kept region (1-based); first 0: nothing kept
    bool qv;            // without quality values Clean keeps the whole sample
    int records;        // base records a clean SCF would hold
  };
  const Case cases[] = {
      {"ACGTACGTAC", 0, 0, true, 0}, {"ACGTACGTAC", 5, 5, true, 1}, {"ACGTACGTAC", 4, 5, true, 2},
      {"ACGTACGTAC", 4, 6, true, 3}, {"ACG-TACGTA", 3, 5, true, 2},  // the gap writes no record
      {"AC", 0, 0, false, 2},        {"ACG", 0, 0, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bases + " kept " + std::to_string(c.first) + ".." + std::to_string(c.last));
    TempDir dir;
    RecordingNotifier notes;
    auto v = TraceSample(c.bases, {40}, dir / "read.scf");
    v->SetParentObject(bfSCF);
    v->SetQVExist(c.qv);
    if (c.qv)
      for (int i = 1; i <= v->NrOfBases(); ++i)
        v->setBaseGr(i, i < c.first || i > c.last || c.first == 0);
    const bool writes = c.records >= 3;
    std::int32_t left = 0;
    const std::vector<std::pair<std::string, bool>> routes = {
        {"ExportToSCF(name)", v->ExportToSCF(dir / "a.scf", true)},
        {"ExportToSCF()", !v->ExportToSCF(true).empty()},
        {"ExportAs", v->ExportAs(dir / "b.scf", true, left)},
        {"ExportBack", v->ExportBack(true, left)},
    };
    for (const auto& [route, ok] : routes) EXPECT_EQ(ok, writes) << route;
    if (writes) {
      for (const char* name : {"a.scf", "read (2).scf", "b.scf", "read (3).scf"}) {
        TScfObj back;
        EXPECT_TRUE(back.LoadFromFile(dir / name)) << name;
        EXPECT_EQ(back.NrOfBases(), 3u);
      }
      EXPECT_TRUE(notes.Messages.empty());
      continue;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
    EXPECT_EQ(v->LastExportName(), "");
    ASSERT_EQ(notes.Messages.size(), 4u);
    for (const auto& m : notes.Messages) EXPECT_EQ(m.kind, TMsgKind::mkError);
    const std::string why = c.records == 0 ? "no good bases" : "too few for an SCF file";
    EXPECT_NE(notes.Messages[0].text.find(why), std::string::npos) << notes.Messages[0].text;
    EXPECT_TRUE(LogHas(v->Log, why));
    // The same region as text, and the whole sample as SCF, are still written.
    if (c.records > 0) {
      EXPECT_TRUE(v->ExportAs(dir / "kept.fasta", true, left));
      EXPECT_EQ(left, c.records);
    }
    // The whole sample as SCF is written when it holds enough bases to be read back.
    const bool wholeFits =
        std::count_if(c.bases.begin(), c.bases.end(), [](char b) { return b != '-'; }) >= 3;
    EXPECT_EQ(v->ExportToSCF(dir / "whole.scf", false), wholeFits);
    if (!wholeFits) {
      EXPECT_NE(
          notes.Messages.back().text.find("The sample has only 2 bases: too few for an SCF file"),
          std::string::npos)
          << notes.Messages.back().text;
    }
  }
}

// ---------------------------------------------------------------- never over the source

TEST(VexImport, ExportsNeverWriteOverTheSourceFile) {
  TempDir dir;
  // Long enough for the default trimming to keep more than the 2 bases a clean SCF needs.
  auto src = TraceSample("ACGTACGTACGTACGTACGTACGTACGTACGTACGTACGT", {40});
  ASSERT_TRUE(src->ExportToSCF(dir / "read.scf", false));
  const std::string original = ReadBytes(dir / "read.scf");

  TVexImport v;
  ASSERT_TRUE(v.ImportChromatogram(dir / "read.scf"));
  v.ReplaceBase('G', 40, 1);  // an edit, so a write over the source would show
  // Named after the source: the SCF itself would be the target.
  const std::string used = v.ExportToSCF(false);
  EXPECT_EQ(used, dir / "read (2).scf");
  EXPECT_EQ(v.LastExportName(), used);
  EXPECT_EQ(ReadBytes(dir / "read.scf"), original);
  EXPECT_TRUE(LogHas(v.Log, "read (2).scf"));
  // Again: "(2)" exists now and was not asked for, so "(3)".
  EXPECT_EQ(v.ExportToSCF(true), dir / "read (3).scf");
  // An explicit name that is the source.
  EXPECT_TRUE(v.ExportToSCF(dir / "read.scf", false));
  EXPECT_EQ(v.LastExportName(), dir / "read (4).scf");
  std::int32_t left = 0;
  EXPECT_TRUE(v.ExportAs(dir.str() + "/./read.scf", false, left));  // the source by another path
  EXPECT_TRUE(fs::equivalent(v.LastExportName(), dir / "read (5).scf"));
  EXPECT_EQ(ReadBytes(dir / "read.scf"), original);
  EXPECT_TRUE(v.ExportBack(false, left));
  EXPECT_EQ(ReadBytes(dir / "read.scf"), original);

  // Text samples: ExportBack would write onto the file itself.
  testing::WriteFileBytes(dir / "plain.seq", "ACGTACGT");
  TSimpleSeqObj s;
  ASSERT_TRUE(s.LoadFromFile(dir / "plain.seq"));
  TVexImport t;
  ASSERT_TRUE(t.AssignSecv(s));
  t.ReplaceBase('T', 0, 1);
  ASSERT_TRUE(t.ExportBack(false, left));
  EXPECT_EQ(t.LastExportName(), dir / "plain (2).seq");
  EXPECT_EQ(ReadBytes(dir / "plain.seq"), "ACGTACGT");
  EXPECT_EQ(ReadBytes(dir / "plain (2).seq"), "TCGTACGT");
  EXPECT_EQ(left, 8);
}

TEST(VexImport, DerivedNamesDoNotReplaceExistingFiles) {
  TempDir dir;
  auto v = TraceSample("ACGTACGT", {40}, dir / "read.ab1");
  testing::WriteFileBytes(dir / "read.FASTA", "keep me");
  testing::WriteFileBytes(dir / "read.scf", "keep me too");
  std::int32_t left = 0;
  ASSERT_TRUE(v->ExportAsFASTA(false, left));
  EXPECT_EQ(v->LastExportName(), dir / "read (2).FASTA");
  EXPECT_EQ(left, 8);
  EXPECT_EQ(v->ExportToSCF(false), dir / "read (2).scf");
  EXPECT_EQ(ReadBytes(dir / "read.FASTA"), "keep me");
  EXPECT_EQ(ReadBytes(dir / "read.scf"), "keep me too");
  // A name the caller gives is the one written.
  ASSERT_TRUE(v->ExportAs(dir / "read.FASTA", false, left));
  EXPECT_EQ(v->LastExportName(), dir / "read.FASTA");
  EXPECT_EQ(ReadBytes(dir / "read.FASTA"), "> read1 \r\nACGTACGT");
}

// ---------------------------------------------------------------- text exports

TEST(VexImport, ExportAsChoosesByExtensionAndReturnsTheWritersResult) {
  TempDir dir;
  RecordingNotifier notes;
  auto v = TraceSample("AC-GTTA", {40});
  std::int32_t left = -1;
  EXPECT_FALSE(v->ExportAs(dir / "x.doc", false, left));
  EXPECT_EQ(left, -1);  // set only by the text exports
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_TRUE(v->ExportAs(dir / "x.scf", false, left));
  EXPECT_TRUE(v->ExportAs(dir / "x.fasta", false, left));
  EXPECT_EQ(left, 6);
  EXPECT_EQ(ReadBytes(dir / "x.fasta"), "> read1 \r\nACGTTA");
  EXPECT_TRUE(v->ExportAs(dir / "x.seq", false, left));
  EXPECT_EQ(ReadBytes(dir / "x.seq"), "ACGTTA");
  EXPECT_TRUE(v->ExportAs(dir / "x.txt", false, left));
  EXPECT_EQ(ReadBytes(dir / "x.txt"), "ACGTTA");
  // A text write that cannot happen is a failure, not a success.
  EXPECT_FALSE(v->ExportAs(dir / "no/such/folder/x.fasta", false, left));
  EXPECT_FALSE(fs::exists(dir / "no"));
  EXPECT_EQ(v->LastExportName(), "");
}

TEST(VexImport, MakeSecvAndCleanTextExport) {
  auto v = TraceSample("AAACG-TACCC", {2, 2, 2, 40, 40, 40, 40, 40, 2, 2, 2});
  v->SetQVExist(true);
  v->EngTrim1 = {50, 2, 20};
  v->TrimEngine();
  v->MetaData = "[org=x]";
  ASSERT_EQ(v->GoodQVStart(), 4);
  ASSERT_EQ(v->LastGoodBase(), 8);
  auto s = v->MakeSecv("/o/x.fasta", true);
  EXPECT_EQ(s->Bases(), "CGTA");
  EXPECT_EQ(s->Comment(), "> read1");
  EXPECT_EQ(s->MetaData, "[org=x]");
  EXPECT_EQ(s->FileName, "/o/x.fasta");
  EXPECT_EQ(v->MakeSecv("/o/x.fasta", false)->Bases(), "AAACGTACCC");
  TempDir dir;
  std::int32_t left = 0;
  ASSERT_TRUE(v->ExportAsSecv(dir / "c.fasta", true, left));
  EXPECT_EQ(left, 4);
  EXPECT_EQ(ReadBytes(dir / "c.fasta"), "> read1 [org=x]\r\nCGTA");
}

// ---------------------------------------------------------------- CloneAndTrim and Assign

TEST(VexImport, CloneAndTrimKeepsTheRegionAndRebasesThePointers) {
  // Kept bases 11..20, base 11 at sample 101 and base 20 at 208.
  auto v = TraceSample(std::string(30, 'A'), {40});
  for (int i = 1; i <= 30; ++i) v->LinkBase2Smpl(i, i <= 11 ? 10 * i - 9 : 101 + (i - 11) * 12);
  ASSERT_EQ(v->Base2Smpl(11), 101);
  ASSERT_EQ(v->Base2Smpl(20), 209);
  v->LinkBase2Smpl(20, 208);
  for (int i = 1; i <= 30; ++i) v->setBaseGr(i, i < 11 || i > 20);
  v->SetQVExist(true);
  v->EngTrim1 = {10, 2, 30};
  v->Log.AddInfo("line");
  v->SetReversed(true);
  auto c = v->CloneAndTrim();
  EXPECT_EQ(c->ParentFileName, "/data/run/read1_Trimmed.scf");
  EXPECT_EQ(c->NrOfBases(), 10);
  EXPECT_EQ(c->NrOfSamples(), 108);
  EXPECT_EQ(c->Base2Smpl(1), 1);
  EXPECT_EQ(c->Base2Smpl(10), 108);
  EXPECT_EQ(c->getSample(1).Ptr2Base, 1);
  EXPECT_EQ(c->getSample(108).Ptr2Base, 10);
  EXPECT_EQ(c->getSample(13).Ptr2Base, 2);
  EXPECT_EQ(c->getSample(2).Ptr2Base, 0);
  EXPECT_EQ(c->getSample(1).SampleA, 101);  // sample 101 copied whole
  EXPECT_TRUE(c->QVExist());
  EXPECT_TRUE(c->Reversed());
  EXPECT_EQ(c->Comment(), "> read1");
  EXPECT_EQ(c->EngTrim1.GoodQVTresh, 30);
  EXPECT_EQ(c->Log.GetText(), "line");
  EXPECT_EQ(c->GoodQVStart(), 1);

  // A sample without traces: cells copied as they are, no trace.
  TVexImport t;
  t.BuildFromScratch("ACGTACGT", "x.fasta", "> x", "");
  for (int i = 1; i <= 8; ++i) t.setBaseGr(i, i < 3 || i > 6);
  auto ct = t.CloneAndTrim();
  EXPECT_EQ(ct->Bases(), "GTAC");
  EXPECT_EQ(ct->NrOfSamples(), 0);
  EXPECT_EQ(ct->ParentFileName, "x_Trimmed.scf");
}

// The fields SmplVexImport.h lists beside Assign are copied, and those it names as left are not.
TEST(VexImport, AssignCopiesTheFieldsItsHeaderLists) {
  auto v = TraceSample("ACGTAC", {10, 20, 30, 40, 50, 60});
  v->SetQVExist(true);
  v->MetaData = "meta";
  v->SetParentVersion("3.00");
  v->SetParentObject(bfSCF);
  v->IsPart = true;
  v->OrigLength = 77;
  v->EngTrim2.WindLength = 5;
  v->Log.AddWarn("w");
  v->SetReversed(true);
  RCell cell = v->Cell(3);
  cell.Bookmark = true;
  v->setCell(3, cell);
  TVexImport c;
  c.MetaData = "mine";
  c.Assign(*v);
  EXPECT_EQ(c.Bases(), "ACGTAC");
  EXPECT_EQ(c.NrOfSamples(), v->NrOfSamples());
  EXPECT_EQ(c.getSample(35).SampleC, 70);
  EXPECT_EQ(c.getBaseQV(4), 40);
  EXPECT_TRUE(c.getBookmark(3));
  EXPECT_EQ(c.Base2Smpl(6), 60);
  EXPECT_EQ(c.OrigLength, 77);
  EXPECT_TRUE(c.QVExist());
  EXPECT_TRUE(c.Reversed());
  EXPECT_EQ(c.EngTrim2.WindLength, 5);
  EXPECT_EQ(c.Log.GetText(), "w");
  EXPECT_EQ(c.ParentFileName, v->ParentFileName);
  // Not copied: MetaData stays the target's own; version, kind and IsPart are reset.
  EXPECT_EQ(c.MetaData, "mine");
  EXPECT_EQ(c.ParentVersion(), "");
  EXPECT_EQ(c.ParentObject(), bfNone);
  EXPECT_FALSE(c.IsPart);
  c.Assign(c);  // to itself: unchanged
  EXPECT_EQ(c.Bases(), "ACGTAC");
}

// ---------------------------------------------------------------- reports

std::unique_ptr<TVexImport> ReportSample() {
  auto v = TraceSample("ACGTACGTAC", {40});
  v->SetQVExist(true);
  v->TrimEngine();
  v->SetComment("> name");
  return v;
}

TEST(VexImportReport, PropertiesTextExactBytes) {
  auto v = ReportSample();
  const std::string quality =
      "QUALITY INFO:\r\n  Number of bases: 10\r\n  Quality value info: present\r\n"
      "  Average quality (before trimming): 40\r\n  Average quality (after trimming): 40 (very "
      "good)\r\n"
      "  Average peak height: " +
      std::to_string(v->AveragePeakHeight());
  // No log: no details block either.
  EXPECT_EQ(v->GetPropertiesSimple(), quality);
  v->Log.AddMsg("x");
  EXPECT_EQ(v->GetPropertiesSimple(), quality + "\r\n\r\nLOG: \r\nx\r\n\r\nDETAILS:\r\n  > name");
  EXPECT_EQ(v->GetPropertiesName(), "FILE: \r\n  read1.scf\r\n\r\n  " + v->GetPropertiesSimple());
  // A log longer than the details block goes second.
  v->Log.AddMsg("a much longer second line");
  EXPECT_EQ(
      v->GetPropertiesSimple(),
      quality + "\r\n\r\nDETAILS:\r\n  > name\r\n\r\nLOG: \r\nx\r\na much longer second line");
  // ">" and "> " comments never give a details block.
  for (const char* c : {">", "> ", ""}) {
    v->SetComment(c);
    EXPECT_EQ(v->GetPropertiesSimple(), quality) << c;
  }
}

TEST(VexImportReport, PropertiesWithoutTracesOrQualities) {
  TVexImport t;
  t.BuildFromScratch("ACGT", "/a/x.fasta", "> x", "");
  EXPECT_EQ(t.GetPropertiesSimple(), "  No of bases: 4");
  auto v = TraceSample("ACGT", {0});
  EXPECT_EQ(v->GetPropertiesSimple(),
            "QUALITY INFO:\r\n  Number of bases: 4\r\n  Quality value info: missing!\r\n"
            "  Average peak height: " +
                std::to_string(v->AveragePeakHeight()));
  EXPECT_EQ(v->ShowEstimatedQuality(),
            "Sample quality cannot be estimated. QV info is not included.");
  EXPECT_EQ(v->ShowBasesAfterTrim(), "");
  // A bare LF inside the log becomes CR LF; an existing CR LF stays.
  v->Log.AddMsg("a");
  v->Log.AddMsg("b");
  v->SetComment("> n");
  const std::string text = v->GetPropertiesSimple();
  EXPECT_NE(text.find("LOG: \r\na\r\nb"), std::string::npos);
  EXPECT_EQ(text.find("\r\r"), std::string::npos);
}

TEST(VexImportReport, QualityClassBoundaries) {
  struct Case {
    int qv;
    const char* suffix;
  };
  for (const Case& c : std::vector<Case>{{0, " (very poor)"},
                                         {14, " (very poor)"},
                                         {15, " (poor)"},
                                         {24, " (poor)"},
                                         {25, " (good)"},
                                         {39, " (good)"},
                                         {40, " (very good)"},
                                         {59, " (very good)"},
                                         {60, " (excellent)"},
                                         {89, " (excellent)"},
                                         {90, " (incredibly good)"},
                                         {100, " (incredibly good)"}}) {
    auto v = TraceSample("ACGTACGT", {c.qv});
    v->SetQVExist(true);
    for (int i = 1; i <= 8; ++i) v->setBaseGr(i, false);
    EXPECT_EQ(v->ShowEstimatedQuality(),
              "Average quality (after trimming): " + std::to_string(c.qv) + c.suffix);
  }
  auto v = ReportSample();
  EXPECT_EQ(v->ShowQVExist(), "Quality value info: present");
  EXPECT_EQ(v->ShowBases(), "Number of bases: 10");
}

TEST(VexImportReport, BasesAfterTrimRoundsHalvesToEven) {
  struct Case {
    int good, total;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{400, 640, "Bases left after trimming: 400 (62%)"},
                                         {3, 8, "Bases left after trimming: 3 (38%)"},
                                         {1, 3, "Bases left after trimming: 1 (33%)"},
                                         {2, 3, "Bases left after trimming: 2 (67%)"},
                                         {8, 8, "Bases left after trimming: 8 (100%)"}}) {
    TestVex v;
    v.BuildFromScratch(std::string(static_cast<std::size_t>(c.total), 'A'), "", "", "");
    v.SetQVExist(true);
    for (int i = 1; i <= c.total; ++i) v.setBaseGr(i, i > c.good);
    EXPECT_EQ(v.ShowBasesAfterTrim(), c.text);
  }
}

// ---------------------------------------------------------------- development aids

TEST(VexImportAids, FakeChromaOnACGT) {
  TVexImport v;
  v.BuildFromScratch("ACGT", "/f/fake.fasta", "> fake", "");
  v.FakeChroma(1000, false);
  ASSERT_EQ(v.NrOfSamples(), 48);
  EXPECT_TRUE(v.QVExist());
  EXPECT_EQ(std::vector<int>({v.getBaseQV(1), v.getBaseQV(2), v.getBaseQV(3), v.getBaseQV(4)}),
            std::vector<int>({10, 30, 30, 10}));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(v.getSample(12 * i).Ptr2Base, i);
  const std::vector<int> rising = {199, 389, 565, 717, 841};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(v.getSample(8 + k).SampleA, rising[k]);   // A at 12: 8..12 rising
    EXPECT_EQ(v.getSample(17 - k).SampleA, rising[k]);  // 13..17 falling
    EXPECT_EQ(v.getSample(20 + k).SampleC, rising[k]);
    EXPECT_EQ(v.getSample(32 + k).SampleG, rising[k]);
    EXPECT_EQ(v.getSample(44 + k).SampleT, rising[k]);
  }
  EXPECT_EQ(v.getSample(12).SampleA, 841);
  EXPECT_EQ(v.getSample(13).SampleA, 841);
  EXPECT_EQ(v.getSample(48).SampleT, 841);  // the last flank is cut at 48
  EXPECT_EQ(v.getSample(12).SampleC, 0);

  // N and gaps: the fixed shape in T; any other letter in G. Random values stay 16-bit.
  TVexImport n;
  n.BuildFromScratch("N-R", "", "", "");
  n.FakeChroma(100, true);
  const std::vector<int> fixed = {10, 20, 30, 40, 50, 50, 40, 30, 20, 10};
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(n.getSample(8 + k).SampleT, fixed[static_cast<std::size_t>(k)]);
    EXPECT_EQ(n.getSample(20 + k).SampleT, fixed[static_cast<std::size_t>(k)]);
  }
  // The last base is not inside the good region, so its random offset is negative: the
  // values are clamped at 0 instead of wrapping round to about 65,400.
  for (int s = 1; s <= 36; ++s) EXPECT_LE(n.getSample(s).SampleG, 84) << s;
}

TEST(VexImportAids, DebugTextDump) {
  TempDir dir;
  TVexImport v;
  v.BuildFromScratch("AC", "/p/x.scf", "> x", "");
  v.SetNrOfSamples(3);
  v.LinkBase2Smpl(1, 1);
  v.LinkBase2Smpl(2, 3);
  ASSERT_TRUE(v.DebugToTxt(dir / "dump.txt"));
  EXPECT_EQ(
      ReadBytes(dir / "dump.txt"),
      std::string("Sample:   1\t2\t3\t\r\nBases :   A\t") + '\0' +
          "\tC\t\r\nBase pos: 1\t0\t2\t\r\nCellMX  : A\t \tC\t\r\n\r\nDetails:\r\n  NrOfBases 2\r\n"
          "  NrOfSamples 3\r\n  File /p/x.scf\r\n");
  EXPECT_FALSE(v.DebugToTxt(dir / "no/such/dump.txt"));
}

TEST(VexImportAids, DebugAndTracePictures) {
  TempDir dir;
  auto v = TraceSample("AC-GT", {40}, dir / "pic.scf");
  auto img = v->DebugToBmp(true, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->Width(), 3 * 60 + 20);
  EXPECT_EQ(img->Height(), 300);
  EXPECT_EQ(img->Pixel(1, 25), 0x00FF00u);  // the top of the "C" of "CellMX:", green
  EXPECT_EQ(img->Pixel(1, 45), 0x0078FFu);  // the "C" of "ChromMX:", orange
  ASSERT_TRUE(v->DebugToBmpSave("", false, 0));
  const std::string bmp = ReadBytes(dir / "pic.bmp");
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(LoadLE32(bmp.data() + 18), 200u);
  EXPECT_EQ(LoadLE32(bmp.data() + 22), 300u);
  EXPECT_EQ(LoadLE16(bmp.data() + 28), 24u);
  EXPECT_EQ(bmp.size(), 54u + 600u * 300u);

  ASSERT_TRUE(v->SaveChromaAsBmp(dir / "trace.bmp"));
  const std::string t = ReadBytes(dir / "trace.bmp");
  EXPECT_EQ(LoadLE32(t.data() + 18), 60u);
  EXPECT_EQ(t.size(), 54u + 180u * 300u);
  EXPECT_FALSE(v->SaveChromaAsBmp(dir / "no/such/x.bmp"));

  // No samples at all: a debug picture of 20 x 300, no crash; a trace picture of no width
  // is no picture, so nothing is written and the call fails.
  TVexImport e;
  EXPECT_EQ(e.DebugToBmp(true, 10)->Width(), 20);
  EXPECT_FALSE(e.SaveChromaAsBmp(dir / "empty.bmp"));
  EXPECT_FALSE(fs::exists(dir / "empty.bmp"));
  TSimpleSeqObj text;
  text.SetBases("ACGT");
  ASSERT_TRUE(e.AssignSecv(text));
  EXPECT_FALSE(e.SaveChromaAsBmp(dir / "text.bmp"));
  EXPECT_FALSE(fs::exists(dir / "text.bmp"));
}

// ---------------------------------------------------------------- real files

TEST(VexImportOracle, Md5OfKnownText) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("0,0,12,7"), Md5Hex("0,0,12,7"));
  EXPECT_EQ(Md5Hex("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
}

// One channel of the sample against the oracle's statistics of the file's channel: the
// sample holds 1 at both ends, so those two values are taken from the oracle's first and
// last values before the whole channel is compared.
void ExpectChannel(const TVexImport& v, std::uint16_t RSample::*ch, const JValue& stats,
                   bool signedValues, const std::string& what) {
  const std::int32_t n = v.NrOfSamples();
  ASSERT_EQ(n, stats["n"].Int()) << what;
  if (n == 0) return;
  EXPECT_EQ(v.getSample(1).*ch, 1) << what;
  EXPECT_EQ(v.getSample(n).*ch, 1) << what;
  std::string csv;
  for (std::int32_t s = 1; s <= n; ++s) {
    long long value = v.getSample(s).*ch;
    if (s == 1)
      value = stats["first10"].arr.front().Int();
    else if (s == n)
      value = stats["last10"].arr.back().Int();
    else if (signedValues)
      value = static_cast<std::int16_t>(v.getSample(s).*ch);
    if (s > 1) csv += ',';
    csv += std::to_string(value);
  }
  EXPECT_EQ(Md5Hex(csv), stats["md5_csv"].str) << what;
}

struct RealFile {
  fs::path path;      // the file as it lies in the test data
  fs::path json;      // the oracle's description of its content
  bool abif = false;  // otherwise SCF
};

std::vector<RealFile> RealFiles(const fs::path& root) {
  std::vector<RealFile> out;
  for (const OracleListed& listed : OracleFileList(root)) {
    const fs::path stem = root / "oracle" / listed.stem;
    const bool abif = listed.kind == "abif";
    if (abif || listed.kind == "scf")
      out.push_back({root / listed.path,
                     fs::path(stem.string() + (abif ? ".biopython.json" : ".iolib.json")), abif});
    // The SCF files the independent converter wrote: the same content in an SCF 3.00 layout.
    const fs::path conv = stem.string() + ".iolib.scf";
    if (fs::exists(conv)) out.push_back({conv, fs::path(stem.string() + ".iolib.json"), false});
  }
  return out;
}

// The SCF reader's repairs: a letter outside its set becomes N; a peak equal to the one
// before moves on by one, a peak beyond the trace goes to its end and 0 goes to 1.
std::string ScfLetters(std::string bases) {
  for (char& c : bases)
    if (!std::strchr("ABCDGHKMRSTUVWYabcdghkmrstuvwy", c)) c = 'N';
  return bases;
}

std::vector<long long> ScfPeaks(const std::vector<long long>& raw, long long n) {
  std::vector<long long> out;
  long long previous = 0;
  for (long long p : raw) {
    if (p == previous && previous < n) p = previous + 1;
    p = std::min(p, n);
    if (p == 0 && n > 0) p = 1;
    out.push_back(p);
    previous = p;
  }
  return out;
}

// Exports the sample as SCF and FASTA and reads both back: the same bases (gaps dropped).
void ExpectRoundTrips(TVexImport& v, const TempDir& dir) {
  std::string want = v.Bases();
  std::erase(want, '-');
  std::vector<long long> wantPeaks;
  for (std::int32_t i = 1; i <= v.NrOfBases(); ++i)
    if (v.getBase(i) != '-') wantPeaks.push_back(v.Base2Smpl(i));
  wantPeaks = ScfPeaks(wantPeaks, v.NrOfSamples());
  ASSERT_TRUE(v.ExportToSCF(dir / "rt.scf", false));
  TVexImport scf;
  ASSERT_TRUE(scf.ImportChromatogram(dir / "rt.scf")) << scf.Log.GetText();
  EXPECT_EQ(scf.Bases(), ScfLetters(want));
  EXPECT_EQ(scf.NrOfSamples(), v.NrOfSamples());
  for (std::int32_t i = 1, j = 0; i <= v.NrOfBases(); ++i) {
    if (v.getBase(i) == '-') continue;
    ++j;
    const char b = v.getBase(i);
    if (b == 'A' || b == 'C' || b == 'G' || b == 'T') {
      ASSERT_EQ(scf.getBaseQV(j), v.getBaseQV(i)) << i;
    }
    ASSERT_EQ(scf.Base2Smpl(j), wantPeaks[static_cast<std::size_t>(j - 1)]) << i;
  }
  std::int32_t left = 0;
  ASSERT_TRUE(v.ExportAs(dir / "rt.fasta", false, left));
  EXPECT_EQ(left, static_cast<std::int32_t>(want.size()));
  TSimpleSeqObj fasta;
  ASSERT_TRUE(fasta.LoadFromFile(dir / "rt.fasta"));
  TVexImport f;
  ASSERT_TRUE(f.AssignSecv(fasta));
  EXPECT_EQ(f.Bases(), want);

  // The kept region only.
  // (An SCF of 2 bases or fewer is refused by the reader, as a sample of the fallback
  // region may be.)
  if (v.QVExist() && v.GoodBasesNr() > 2) {
    ASSERT_TRUE(v.ExportToSCF(dir / "kept.scf", true));
    TVexImport k;
    ASSERT_TRUE(k.ImportChromatogram(dir / "kept.scf")) << k.Log.GetText();
    std::string kept = v.GoodBasesNoVector();
    std::erase(kept, '-');
    EXPECT_EQ(k.Bases(), ScfLetters(kept));
  }
}

TEST(VexImportOracle, RealTraceFilesImportAsTheIndependentReadersSeeThem) {
  VEXIL_REQUIRE_TESTDATA(root);
  const auto files = RealFiles(root);
  ASSERT_GE(files.size(), 40u) << "oracle layout not recognised";
  int imported = 0, refused = 0, roundTrips = 0;
  for (const RealFile& f : files) {
    SCOPED_TRACE(f.path.string());
    TempDir dir;
    // Files without an extension (ABI 373A) are opened through a copy that has one.
    std::string path = f.path.string();
    if (f.path.extension().empty()) {
      path = dir / (f.path.filename().string() + ".ab1");
      fs::copy_file(f.path, path);
    }
    TVexImport v;
    const bool ok = v.ImportChromatogram(path);
    const std::string name = f.path.filename().string();
    const JValue j = ReadJson(f.json);
    if (name == "fake.ab1" || name == "test.fsa" || name == "test_chromatogram_scf_v2.scf") {
      EXPECT_FALSE(ok);
      EXPECT_GE(v.Log.Count(), 1);  // the reader's reason
      ++refused;
      continue;
    }
    ASSERT_TRUE(ok) << v.Log.GetText();
    ++imported;
    EXPECT_EQ(v.ParentFileName, path);
    EXPECT_EQ(v.OrigLength, v.NrOfBases());
    EXPECT_EQ(v.Comment(), "> " + fs::path(path).stem().string());

    // The trimmed region lies inside the read and is the one the trimming engine gives.
    const std::int32_t s = v.GoodQVStart(), e = v.LastGoodBase();
    EXPECT_GE(s, 1);
    EXPECT_LE(s, e);
    EXPECT_LE(e, v.NrOfBases());
    v.TrimEngine();
    EXPECT_EQ(v.GoodQVStart(), s);
    EXPECT_EQ(v.LastGoodBase(), e);

    std::string bases;
    std::vector<long long> peaks, qvs;
    if (f.abif && j.Find("error") == nullptr) {
      bases = j["PBAS1"].str;  // the edited bases
      for (const auto& x : j["PLOC1"].arr) peaks.push_back(x.Int());
      for (const auto& x : j["PCON1"].arr) qvs.push_back(x.Int());
    } else {
      const JValue io =
          f.abif ? ReadJson(fs::path(f.json.string().substr(0, f.json.string().size() - 15) +
                                     ".iolib.json"))
                 : j;
      bases = io["bases"].str;
      for (const auto& x : io["peak_index"].arr) peaks.push_back(x.Int());
      if (f.abif) {
        std::replace(bases.begin(), bases.end(), '-', 'N');  // the converter's '-' is the file's N
        qvs.assign(bases.size(), 0);                         // no PCON in these files
      } else {
        const char* names[4] = {"prob_A", "prob_C", "prob_G", "prob_T"};
        for (std::size_t i = 0; i < bases.size(); ++i) {
          const int k = bases[i] == 'A'   ? 0
                        : bases[i] == 'C' ? 1
                        : bases[i] == 'G' ? 2
                        : bases[i] == 'T' ? 3
                                          : -1;
          qvs.push_back(k < 0 ? 0 : io[names[k]].arr[i].Int());
        }
      }
    }
    ASSERT_EQ(v.NrOfBases(), static_cast<std::int32_t>(bases.size()));
    // Letters outside the DNA set become N in the sample.
    std::string wantBases = f.abif ? bases : ScfLetters(bases);
    for (char& c : wantBases)
      if (!IsDnaChar(c)) c = 'N';
    EXPECT_EQ(v.Bases(), wantBases);
    const std::int32_t n = v.NrOfSamples();
    if (!f.abif) peaks = ScfPeaks(peaks, n);
    for (std::int32_t i = 1; i <= v.NrOfBases(); ++i) {
      ASSERT_EQ(v.getBaseQV(i), std::min<long long>(qvs[static_cast<std::size_t>(i - 1)], 100))
          << "QV " << i;
      ASSERT_EQ(v.Base2Smpl(i), std::min<long long>(peaks[static_cast<std::size_t>(i - 1)], n))
          << "peak " << i;
    }
    // Traces: FWO_ maps DATA 9..12 to letters in the ABIF; the SCF has its four channels.
    std::map<char, const JValue*> stats;
    if (f.abif && j.Find("error") == nullptr) {
      const std::string fwo = j["FWO_1"].str;
      for (int k = 0; k < 4; ++k)
        stats[fwo[static_cast<std::size_t>(k)]] =
            &j["DATA_channels"]["DATA" + std::to_string(9 + k)];
    }
    const JValue io =
        f.abif && j.Find("error") != nullptr
            ? ReadJson(
                  fs::path(f.json.string().substr(0, f.json.string().size() - 15) + ".iolib.json"))
            : JValue{};
    for (const char* letter : {"A", "C", "G", "T"})
      if (!stats.count(letter[0]))
        stats[letter[0]] = f.abif ? &io["traces"][letter] : &j["traces"][letter];
    ExpectChannel(v, &RSample::SampleA, *stats['A'], f.abif, "A");
    ExpectChannel(v, &RSample::SampleC, *stats['C'], f.abif, "C");
    ExpectChannel(v, &RSample::SampleG, *stats['G'], f.abif, "G");
    ExpectChannel(v, &RSample::SampleT, *stats['T'], f.abif, "T");

    ExpectRoundTrips(v, dir);
    if (!::testing::Test::HasFailure()) ++roundTrips;
  }
  EXPECT_EQ(refused, 3);
  EXPECT_GE(imported, 37);
  std::printf(
      "[ oracle ] %d real trace files imported and equal to the oracle, %d round trips, %d "
      "refused\n",
      imported, roundTrips, refused);
}

}  // namespace
}  // namespace vexil
