// Writes the fuzz corpus of the targets whose inputs the project writes itself: SFF read
// records, the binary sample record, the project file and the vector list. Every file comes
// from the project's own writers, so a fuzz run starts from real structure instead of the
// few hand-made seeds. The output is the same on every run and machine (fixed seeds, names
// and dates), so the committed corpus can be checked against the writers of the day.
//
//   vexil_fuzz_corpus FOLDER           writes FOLDER/<target>/<file>, replacing those folders
//   vexil_fuzz_corpus --check FOLDER   lists what differs from FOLDER; exit 1 when anything does
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "AsmJobEx.h"
#include "ReadSffSample.h"
#include "ReadSimulator.h"
#include "SmplVexEx.h"
#include "StreamBuff.h"
#include "VectorProcessing.h"
#include "VexilAnsi.h"
#include "VexilDNA.h"
#include "VexilGccBugs.h"
#include "VexilTPU.h"
#include "VexilTestUtil.h"

namespace {

namespace fs = std::filesystem;
using vexil::testing::TReadSimulator;

// "<target>/<file>" -> bytes. The target folders are named after the fuzz targets.
using TCorpus = std::map<std::string, std::string>;

// The first part of each corpus key must be one of these names: Write creates only these folders,
// and ReadCorpus looks only into them, so a file under another name would have no folder to go to.
const char* const kTargets[] = {"ReadSffSample", "SampleRecord", "ProjectFile", "VectorDB"};

// Where a file lay while it was written; the corpus names "/data/run" instead.
const std::string kDataFolder = "/data/run";
// 2026-01-02 12:00, so that no record carries the time it was made.
constexpr vexil::TDateTime kFixedDate = 46024.5;

// The search goes on behind the inserted text, so a replacement that itself contains the searched
// text cannot loop forever. An empty search text would match at every position and is turned away
// first.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// ---- SFF read records ---------------------------------------------------------------------

struct SffRead {
  std::string name;
  std::string bases;
  std::uint8_t qvFrom = 20;  // quality values run from qvFrom by qvStep, wrapping below 64
  std::uint8_t qvStep = 3;
  // SFF clip positions count from 1, and 0 means that this clip is not set.
  std::uint16_t clipQualLeft = 0, clipQualRight = 0, clipAdaptLeft = 0, clipAdaptRight = 0;
};

std::string Bases(TReadSimulator::TRng& rng, std::int32_t n) {
  return TReadSimulator::RandomBases(rng, n);
}

// Fills the record field by field, lengths included, since Write gets no other source for them.
// FlowValues must hold one entry per flow, and FlowIndex and QVs one entry per base.
vexil::TSFFRead MakeSffRead(const SffRead& r, std::uint16_t flows) {
  vexil::TSFFRead rec;
  rec.Name = r.name;
  // The length counts bytes of the single-byte code page, not of the UTF-8 text: "café_read" has
  // 10 bytes in UTF-8 but a NameLength of 9.
  rec.NameLength = static_cast<std::uint16_t>(vexil::TextToAnsi(r.name).size());
  // The 16 fixed header bytes and the name are rounded up to a multiple of 8. A name of 8 bytes
  // gives (16 + 8 + 7) / 8 * 8 = 24, one of 9 bytes gives 32.
  rec.HdrLength = static_cast<std::uint16_t>((16 + rec.NameLength + 7) / 8 * 8);
  rec.FlowsPerRead = flows;
  rec.NoOfBases = static_cast<std::uint32_t>(r.bases.size());
  rec.SetBases(r.bases);
  rec.ClipQualLeft = r.clipQualLeft;
  rec.ClipQualRight = r.clipQualRight;
  rec.ClipAdaptLeft = r.clipAdaptLeft;
  rec.ClipAdaptRight = r.clipAdaptRight;
  // The product is reduced before 20 is added, so values lie in 20..369; flow 4 gives 388 % 350 +
  // 20 = 58.
  for (std::uint16_t f = 0; f < flows; ++f)
    rec.FlowValues.push_back(static_cast<std::uint16_t>(20 + f * 97 % 350));
  for (std::size_t i = 0; i < r.bases.size(); ++i) {
    rec.FlowIndex.push_back(static_cast<std::uint8_t>(1 + i % 4));
    // From 41 by 1, the 23rd base gets 63 and the 24th starts again at 0.
    rec.QVs.push_back(static_cast<std::uint8_t>((r.qvFrom + i * r.qvStep) % 64));
  }
  return rec;
}

// The target's input: flows per read (2 bytes, big-endian), the switches byte, the records.
std::string SffInput(const std::string& folder, std::uint16_t flows, std::uint8_t switches,
                     const std::vector<SffRead>& reads) {
  const std::string path = folder + "/reads.sff";
  {
    // The stream lives in its own block, so it is flushed and destroyed before the file is read
    // back below.
    vexil::TWriteCachedStream out(path, 256);
    for (const SffRead& r : reads) {
      vexil::TSFFRead rec = MakeSffRead(r, flows);
      if (!rec.Write(out)) throw std::runtime_error("SFF record not written: " + r.name);
    }
    out.FlushCache();
  }
  std::string bytes;
  // High byte first, as the fuzz target puts it together again: 400 flows become the bytes 0x01
  // and 0x90.
  bytes += static_cast<char>(flows >> 8);
  bytes += static_cast<char>(flows & 0xFF);
  bytes += static_cast<char>(switches);
  return bytes + vexil::ReadWholeFile(path);
}

// All reads here draw their bases from one generator in the order written. A read that is added,
// removed, resized or moved therefore changes the bases of the reads after it, and Check then
// reports those files too.
void AddSff(TCorpus& corpus, const std::string& folder) {
  TReadSimulator::TRng rng(454);
  // These are the bits of the target's switches byte. Without kReadAll the target skips the data
  // of records 0, 2, 4 and so on; kClamp turns on DoChecking.
  constexpr std::uint8_t kReadAll = 1, kClamp = 2;
  auto add = [&](const std::string& name, std::uint16_t flows, std::uint8_t switches,
                 const std::vector<SffRead>& reads) {
    corpus["ReadSffSample/" + name] = SffInput(folder, flows, switches, reads);
  };
  add("one_read.bin", 8, kReadAll | kClamp, {{"READ0001", Bases(rng, 24)}});
  // In EMPTYGOOD the quality clip starts at 15 and ends at 6, so no base is left between the two.
  // ADAPTCLIP sets only the adapter clip, and its right end, 28, is the last base.
  add("clipped_reads.bin", 16, kReadAll | kClamp,
      {{"QUALCLIP", Bases(rng, 30), 10, 2, 3, 20},
       {"ADAPTCLIP", Bases(rng, 28), 30, 1, 0, 0, 5, 28},
       {"EMPTYGOOD", Bases(rng, 20), 15, 5, 15, 6, 2, 19}});
  // With kReadAll off, the target counts from 0 and so skips the data of SKIP1 and SKIP3 but must
  // still land on the start of the record behind each.
  add("skip_even.bin", 12, kClamp,
      {{"SKIP1", Bases(rng, 18)},
       {"KEEP2", Bases(rng, 22)},
       {"SKIP3", Bases(rng, 9)},
       {"KEEP4", Bases(rng, 15)}});
  // Without kClamp the target leaves DoChecking off, so the qualities of HIGHQV, 41 to 63 and then
  // 0, 1, 2, are read with no clamping asked for.
  add("raw_qualities.bin", 4, kReadAll,
      {{"HIGHQV", Bases(rng, 26), 41, 1}, {"LOWQV", Bases(rng, 12), 0, 2}});
  // 400 flows do not fit in one byte, so this input has a high byte other than 0 in its flow
  // count. The second read has a quality step of 0, which gives 35 for all its bases.
  add("flows400.bin", 400, kReadAll | kClamp,
      {{"GVAQ2LX01A0001", Bases(rng, 100), 25, 1, 5, 95},
       {"GVAQ2LX01A0002", Bases(rng, 60), 35, 0, 4, 0, 0, 52}});
  add("long_names.bin", 4, kReadAll | kClamp,
      {{std::string(200, 'N') + "AME", Bases(rng, 10)}, {"caf\xc3\xa9_read", Bases(rng, 11)}});
  // With 0 flows per read FlowValues stays empty, while FlowIndex and QVs still have one entry for
  // each of the kSffMaxBases bases.
  add("most_bases.bin", 0, kReadAll | kClamp,
      {{"LONGREAD", Bases(rng, vexil::kSffMaxBases), 30, 1, 0, 3000, 0, 3000}});
}

// ---- Sample records and project files ----------------------------------------------------

std::string RecordBytes(vexil::TVexObjEx& vex) {
  vexil::TVexilStream s;
  vex.WriteToStream(s);
  return s.Bytes();
}

// A line as the corpus keeps it: the folder it was loaded from named kDataFolder, fixed dates.
void Normalise(vexil::TVexObjEx& vex, const std::string& folder) {
  // The work folder is a temporary one, so its name must not stay in the bytes: Check would then
  // report a difference although the writers had not changed.
  vex.ParentFileName = Replaced(vex.ParentFileName, folder, kDataFolder);
  vex.Log.AssignData(Replaced(vex.Log.GetData(), folder, kDataFolder));
  vex.DateAdd = vex.DateModify = kFixedDate;
}

// The reference name is a plain field of the job file; the loader sets it without a file.
class TCorpusJob : public vexil::TAsmJob {
 public:
  void NameReference(const std::string& Name) { FReferenceName = Name; }
};

// Call this after StartAssembly and before the job is saved or its lines are turned into records.
// It changes the lines, the name lists and the log in place.
void NormaliseJob(TCorpusJob& job, vexil::TRamLog& log, const std::string& folder) {
  for (std::int32_t i = 0; i < job.Count(); ++i) Normalise(*job.GetLine(i), folder);
  for (auto* list : {&job.SmplUnAssem, &job.SmplInvalid})
    for (std::string& name : *list) name = Replaced(name, folder, kDataFolder);
  if (!job.Reference().empty()) job.NameReference(Replaced(job.Reference(), folder, kDataFolder));
  // The job log holds the clock (start time, duration); keep its shape, not its times.
  log.Clear();
  log.AddBold("    SEQUENCE ASSEMBLY STARTED");
  log.AddInfo(" Loading samples...");
  log.AddPath("    " + kDataFolder + "/r1.scf");
  log.AddWarn(" One sample could not be assembled.");
  log.AddInfo(" All samples assembled.");
}

// The contig line the job builds carries the clock too.
std::string ProjectBytes(TCorpusJob& job, const std::string& folder, const std::string& name) {
  // AddSmallJobs saves without calling NormaliseJob, so the dates of a contig line made by
  // BuildContigLine are fixed only here.
  for (std::int32_t i = 0; i < job.Count(); ++i)
    job.GetLine(i)->DateAdd = job.GetLine(i)->DateModify = kFixedDate;
  const std::string path = folder + "/" + name;
  if (!job.SaveToFile(path)) throw std::runtime_error("project not written: " + name);
  return vexil::ReadWholeFile(path);
}

// Two overlapping simulated reads (one from the reverse strand) with traces, and one read of
// other bases that finds no partner.
void AddAssembled(TCorpus& corpus, const std::string& folder) {
  TReadSimulator::TRng rng(17);
  const std::string g = TReadSimulator::RandomBases(rng, 160);
  // r1 covers bases 0..99 of g and r2 bases 60..159, so they share the 40 bases 60..99. The braces
  // are evaluated from left to right, so the 70 bases of the third read are drawn after g.
  const vexil::testing::RSimRead reads[] = {
      vexil::testing::ExactRead("r1", g.substr(0, 100)),
      vexil::testing::ExactRead("r2", vexil::ReverseComplement(g.substr(60, 100))),
      vexil::testing::ExactRead("odd", TReadSimulator::RandomBases(rng, 70))};
  std::vector<std::string> files;
  for (const auto& r : reads) {
    files.push_back(folder + "/" + r.Name + ".scf");
    TReadSimulator::WriteReadAsScf(r, files.back(), 3);
  }
  vexil::TRamLog log;
  TCorpusJob job;
  job.Log = &log;
  job.ProjName = folder + "/Project.SorloProj";
  job.ContigPrefix = "Contig - ";
  job.ContigExt = ".FASTA";
  job.MetaData = "run 7, caf\xc3\xa9";
  job.AutoSaveContig = false;
  job.CopyFiles = false;
  job.LoadSamples(files);
  // Only the name is stored, as no such file is written here. NormaliseJob moves it to kDataFolder
  // with the others.
  job.SmplInvalid.push_back(folder + "/broken.scf");
  // Exactly the two overlapping reads must have gone in. If the assembler joined fewer or took the
  // third as well, the files below would no longer hold what their names say, so the run stops
  // with the job's log.
  if (!job.StartAssembly(false) || job.InputLines() != 2)
    throw std::runtime_error("the simulated reads did not assemble:\n" + log.GetText());
  const std::int32_t contig = job.ContigLine();
  // The edit is given the base that stands in the column now as well as the new one, so CellBase
  // has to be read for the same column and line.
  job.EditContigBase(30, job.CellBase(30, contig), 'N');
  job.EditContigBase(70, job.CellBase(70, contig), 'G');
  job.SetRulerOffset(10);
  NormaliseJob(job, log, folder);
  corpus["ProjectFile/assembled.SorloProj"] = ProjectBytes(job, folder, "assembled.SorloProj");
  const char* names[] = {"assembled_forward.vex", "assembled_reverse.vex", "assembled_contig.vex"};
  // The records are taken after NormaliseJob and ProjectBytes, so paths and dates are already
  // fixed. The bound of 3 keeps the index inside names should the job hold more lines.
  for (std::int32_t i = 0; i < job.Count() && i < 3; ++i)
    corpus["SampleRecord/" + std::string(names[i])] = RecordBytes(*job.GetLine(i));
}

// The file name is only a label under kDataFolder; no such file is needed. Since path and dates
// are fixed from the start, these lines need no Normalise.
std::unique_ptr<vexil::TVexObjEx> ScratchLine(const std::string& bases, const std::string& name) {
  auto v = std::make_unique<vexil::TVexObjEx>();
  v->BuildFromScratch(bases, kDataFolder + "/" + name + ".fasta", ">" + name, "");
  v->DateAdd = v->DateModify = kFixedDate;
  return v;
}

// Lines built in code, without traces: with a reference, without a contig, with many edits.
void AddSmallJobs(TCorpus& corpus, const std::string& folder) {
  TReadSimulator::TRng rng(23);
  const std::string g = TReadSimulator::RandomBases(rng, 60);
  {
    vexil::TRamLog log;
    TCorpusJob job;
    job.Log = &log;
    auto ref = ScratchLine(g, "reference");
    ref->IsReference = true;
    job.AddLine(std::move(ref));
    job.NameReference(kDataFolder + "/reference.fasta");
    // Each offset equals the place in g where the piece was cut, so equal bases share a column
    // with the reference. The pieces cover 0..39 and 25..59 and overlap in 25..39.
    job.AddLine(ScratchLine(g.substr(0, 40), "left"))->SetAsmOffset(0);
    job.AddLine(ScratchLine(g.substr(25, 35), "right"))->SetAsmOffset(25);
    job.ProjName = kDataFolder + "/Reference.SorloProj";
    job.BuildContigLine();
    job.EditContigBase(10, job.CellBase(10, job.ContigLine()), 'T');
    log.AddInfo(" Reference: " + kDataFolder + "/reference.fasta");
    corpus["ProjectFile/reference.SorloProj"] = ProjectBytes(job, folder, "reference.SorloProj");
  }
  {
    vexil::TRamLog log;
    TCorpusJob job;
    job.Log = &log;
    job.AddLine(ScratchLine(g.substr(0, 30), "a"));
    // The two lines are separate halves of g and BuildContigLine is not called, so the project is
    // saved without a contig. The offset of -4 puts this line's start left of column 0.
    job.AddLine(ScratchLine(g.substr(30, 30), "b"))->SetAsmOffset(-4);
    job.SmplUnAssem = {kDataFolder + "/a.fasta", kDataFolder + "/b.fasta"};
    job.MetaData = "[organism=unknown]";
    log.AddError(" The samples do not overlap.");
    corpus["ProjectFile/no_contig.SorloProj"] = ProjectBytes(job, folder, "no_contig.SorloProj");
  }
  {
    vexil::TRamLog log;
    TCorpusJob job;
    job.Log = &log;
    VEXIL_GCC_BUG_105651_BEGIN
    for (std::int32_t i = 0; i < 3; ++i)
      job.AddLine(
             ScratchLine(g.substr(static_cast<std::size_t>(i) * 5, 40), "s" + std::to_string(i)))
          ->SetAsmOffset(i * 5);
    VEXIL_GCC_BUG_105651_END
    job.BuildContigLine();
    // Seven columns, 2, 8, 14, 20, 26, 32 and 38, are set to G, T, -, A, C, G and T: column 14
    // gives 14 % 5 = 4, the gap.
    for (std::int32_t c = 2; c < 40; c += 6)
      job.EditContigBase(c, job.CellBase(c, job.ContigLine()), "ACGT-"[c % 5]);
    job.SetRulerOffset(-3);
    job.SetQVTreshold(31);
    job.EngScor = {2, -3, -5};
    job.EngAsm = {12, 90, 15};
    job.IsBatchMode = true;
    job.KeepVector = false;
    job.BaseColorGap = 0x123456;
    job.ColorBookmarkB = 0xABCDEF;
    corpus["ProjectFile/edits.SorloProj"] = ProjectBytes(job, folder, "edits.SorloProj");
  }
}

// Records of samples in states an import alone does not give.
void AddSampleRecords(TCorpus& corpus) {
  TReadSimulator::TRng rng(5);
  {
    auto v = ScratchLine(TReadSimulator::RandomBases(rng, 40), "edited");
    // Bases 1..5 and 35..40 get quality 8 and bases 6..34 get 36..64, which agrees with the good
    // range of 6 to 34 set below.
    for (std::int32_t i = 1; i <= v->NrOfBases(); ++i)
      v->setBaseQV(i, i < 6 || i > 34 ? 8 : 30 + i);
    v->SetGoodQVStart(6);
    v->SetLastGoodBase(34);
    v->ReplaceBase('N', 12, 10);
    v->AppendBaseAtBeg('G', 15);
    v->AppendBaseAtEnd('-', 0);
    v->setMismatch(20, vexil::msUnsolved);
    v->setMismatch(21, vexil::msSolved);
    v->setVector(2, true);
    v->setEditPtr(10, 3);
    v->setColorB(11, 0x00FF00);
    v->setColorT(11, 0x0000FF);
    // c is a copy, so the bookmark reaches the sample only through setCell.
    vexil::RCell c = v->Cell(15);
    c.Bookmark = true;
    v->setCell(15, c);
    v->Log.AddWarn("  edited by hand");
    corpus["SampleRecord/edited.vex"] = RecordBytes(*v);
  }
  {
    auto v = ScratchLine(TReadSimulator::RandomBases(rng, 25), "reference");
    v->IsReference = true;
    v->CommentEx = "second comment, caf\xc3\xa9";
    v->MetaData = "[organism=Escherichia coli]";
    v->Checked = true;
    v->Disabled = true;
    v->Vectors.Show = false;
    v->Vectors.Keep = false;
    v->Vectors.Color = 0x102030;
    corpus["SampleRecord/reference.vex"] = RecordBytes(*v);
  }
  {
    auto v = ScratchLine(TReadSimulator::RandomBases(rng, 12), "all_trimmed");
    // Bases count from 1, and the flag is set on each of the 12, so none is left unmarked.
    for (std::int32_t i = 1; i <= v->NrOfBases(); ++i) v->setBaseGr(i, true);
    v->Log.AddError("  The sample has no good bases left after trimming.");
    corpus["SampleRecord/all_trimmed.vex"] = RecordBytes(*v);
  }
  {
    // A contig line: "." where no sample covers it, gaps where a sample has an insertion.
    auto v = ScratchLine("....ACGTT-ACGGANNCA--TTACG...GGCATCA-TTG....", "contig");
    // ScratchLine builds an ordinary line; the record becomes a contig line only through the
    // fields set here.
    v->IsContig = true;
    v->ContigClass = 'C';
    v->Assembled = true;
    v->VeciniDepleated = true;
    v->SetAsmOffset(-7);
    corpus["SampleRecord/gapped_contig.vex"] = RecordBytes(*v);
  }
}

// ---- Vector lists -------------------------------------------------------------------------

std::string VectorList(const std::string& folder,
                       const std::vector<std::tuple<std::string, std::string, bool>>& entries) {
  // Each call writes the same vectors.db, so the bytes have to be read back before the next list
  // is made.
  vexil::TVectorDetector det;
  for (const auto& [name, value, active] : entries) det.Add(name, value, active);
  const std::string path = folder + "/vectors.db";
  det.SaveToFile(path);
  return vexil::ReadWholeFile(path);
}

// The second value of the first list starts at base 27 of that sample. Of the third, only the
// first 15 letters fit, at the sample's very end, and the other 6 would run past it.
void AddVectorLists(TCorpus& corpus, const std::string& folder) {
  // The fuzz target searches a fixed sample; some of these values lie in it.
  corpus["VectorDB/sample_entries.db"] =
      VectorList(folder, {{"Degenerated recognition seq", "TCAGAATTACW", false},
                          {"Sample recognition seq", "AGACGAAGTAA", true},
                          {"Sample recognition seq (reverse)", "CAGCGATGACGTGGGCAGAGA", true}});
  // GGGAAACCC is the start of the sample, bases 1..9. CCCACGTCA is the reverse complement of its
  // last nine, TGACGTGGG, and ACGTACGT lies at bases 13..20.
  corpus["VectorDB/found_both_ends.db"] =
      VectorList(folder, {{"left", "GGGAAACCC", true},
                          {"right (reverse)", "CCCACGTCA", true},
                          {"late", "ACGTACGT", true}});
  // By the IUPAC codes N stands for four bases and R, Y, M, W, S and K for two each. RAY thus
  // means 2 * 2 = 4 sequences and MRWSYK 2^6 = 64.
  corpus["VectorDB/ambiguity_codes.db"] = VectorList(folder, {{"N end", "ACGTN", true},
                                                              {"two codes", "RAY", true},
                                                              {"RNA", "AUGCU", true},
                                                              {"several", "MRWSYK", true}});
  // The first value lies in the sample but is switched off, while the last one lies there at bases
  // 23..34 and is active. The second entry has 255 characters in both fields, the largest count
  // one byte can hold.
  corpus["VectorDB/inactive_and_long.db"] =
      VectorList(folder, {{"off", "GGGAAACCC", false},
                          {std::string(255, 'n'), std::string(255, 'A'), true},
                          {"empty value", "", true},
                          {"caf\xc3\xa9 primer", "ACGTAGACGAAG", true}});
  // MID1 starts at base 3 of the sample; the values of MID2 and MID3 do not occur in it.
  corpus["VectorDB/mid_tags.db"] = VectorList(folder, {{"MID1", "GAAACCCTTTACGTA", true},
                                                       {"MID2", "ACGAGTGCGT", true},
                                                       {"MID3", "ACGCTCGACA", false}});
}

// ---- Writing and checking -----------------------------------------------------------------

// A corpus file the readers refuse would start the fuzzer from an error path: every file must
// read back whole with the reader its target calls.
void CheckReadable(const TCorpus& corpus, const std::string& folder) {
  for (const auto& [name, bytes] : corpus) {
    const std::string target = name.substr(0, name.find('/'));
    // Stays false for a target without a branch below, so a new target stops the run until its
    // reader is added here.
    bool ok = false;
    if (target == "SampleRecord") {
      vexil::TVexilStream in(bytes);
      vexil::TVexObjEx vex;
      // Bytes left over would mean that the reader stopped before the end of what the writer
      // wrote.
      ok = vex.ReadFromStream(in) == vexil::kVexReadOk && in.Remaining() == 0;
    } else if (target == "ProjectFile") {
      const std::string path = folder + "/check.SorloProj";
      ok = vexil::SaveStringToFile(path, bytes, true);
      vexil::TRamLog log;
      vexil::TAsmJob job;
      job.Log = &log;
      ok = ok && job.LoadFromFile(path);
    } else if (target == "VectorDB") {
      std::istringstream in(bytes);
      vexil::TVectorDetector det;
      det.LoadFromStream(in);
      // The list is an array of records of one size, so the file size shows whether the reader
      // kept every entry, the inactive and the empty ones included.
      ok = det.Count() > 0 &&
           bytes.size() == static_cast<std::size_t>(det.Count()) * sizeof(vexil::TVector);
    } else if (target == "ReadSffSample") {
      const std::string path = folder + "/check.sff";
      // The first three bytes are the target's own settings and not part of the SFF data.
      ok = vexil::SaveStringToFile(path, bytes.substr(3), true);
      vexil::TReadCachedStream in(path, 64);
      // One object reads all the records in turn, each with its data, even where the switches byte
      // makes the target skip it. The loop ends at the first refusal or at the end of the file.
      vexil::TSFFRead rec;
      // char may be signed, and the low byte of 400 flows, 0x90, would then be widened with ones
      // and give 65424. The casts to an unsigned byte prevent this.
      rec.FlowsPerRead =
          static_cast<std::uint16_t>(std::uint8_t(bytes[0]) << 8 | std::uint8_t(bytes[1]));
      while (ok && in.Position() < in.Size()) ok = rec.Read(in, true);
    }
    if (!ok) throw std::runtime_error("the readers refuse " + name);
  }
}

// Each builder that needs random bases seeds its own generator, so a change in one leaves the
// files of the others as they were. CheckReadable comes last because it has to see the whole
// corpus.
TCorpus MakeCorpus() {
  vexil::testing::TempDir work;
  TCorpus corpus;
  AddSff(corpus, work.str());
  AddAssembled(corpus, work.str());
  AddSmallJobs(corpus, work.str());
  AddSampleRecords(corpus);
  AddVectorLists(corpus, work.str());
  CheckReadable(corpus, work.str());
  return corpus;
}

TCorpus ReadCorpus(const fs::path& folder) {
  TCorpus found;
  for (const char* target : kTargets) {
    std::error_code ec;
    // A target folder that does not exist counts as empty, so Check lists its files as missing
    // instead of ending with an exception.
    if (!fs::is_directory(folder / target, ec)) continue;
    for (const auto& e : fs::directory_iterator(folder / target))
      found[std::string(target) + "/" + e.path().filename().string()] =
          vexil::ReadWholeFile(e.path().string());
  }
  return found;
}

// Compares in both directions: first each file made against the folder, then the folder for files
// nobody makes. A name is counted at most once, and one difference is enough for a result of 1.
int Check(const TCorpus& made, const fs::path& folder) {
  const TCorpus found = ReadCorpus(folder);
  int differences = 0;
  for (const auto& [name, bytes] : made) {
    const auto it = found.find(name);
    if (it == found.end() || it->second != bytes) {
      std::printf("%s %s\n", it == found.end() ? "missing:" : "differs:", name.c_str());
      ++differences;
    }
  }
  for (const auto& [name, bytes] : found)
    if (!made.count(name)) {
      std::printf("not made by the writers: %s\n", name.c_str());
      ++differences;
    }
  if (differences)
    std::printf("Write the corpus again: vexil_fuzz_corpus %s\n", folder.string().c_str());
  return differences ? 1 : 0;
}

// The target folders are removed whole, so files the writers no longer make disappear, and so does
// anything added there by hand. Other folders beside them are not touched.
void Write(const TCorpus& made, const fs::path& folder) {
  for (const char* target : kTargets) {
    fs::remove_all(folder / target);
    fs::create_directories(folder / target);
  }
  for (const auto& [name, bytes] : made)
    if (!vexil::SaveStringToFile((folder / name).string(), bytes, true))
      throw std::runtime_error("cannot write " + (folder / name).string());
  std::printf("%zu files in %s\n", made.size(), folder.string().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s [--check] FOLDER\n", argv[0]);
    return 2;
  }
  try {
    // The corpus is complete and has passed the readers before Write removes a folder, so an
    // exception up to here leaves the files on disk as they were.
    const TCorpus made = MakeCorpus();
    const fs::path folder = argv[argc - 1];
    if (check) return Check(made, folder);
    Write(made, folder);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    // Kept apart from the 1 that Check returns, so a caller can tell a failed run from a corpus
    // that differs.
    return 2;
  }
}
