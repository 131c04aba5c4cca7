/*
 * Builds the input files of named assembly workloads, runs a complete job on them and reduces the
 * outcome to comparable text. MakeWorkload fills an RWorkloadInput either from the read simulator
 * or from stored traces plus a generated reference, and RunJob loads that input, assembles it and
 * gathers lines, contig files and log. Fixed seeds, sorted file lists and the removal of times and
 * folder names keep differences between runs down to the assembly itself. WriteWorkloadFasta is a
 * side path that exports simulated reads without running a job.
 */
#include "AsmWorkload.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "AsmJobEx.h"
#include "ReadSimulator.h"
#include "VectorProcessing.h"
#include "VexilDNAAsm.h"
#include "VexilLog.h"
#include "VexilTPU.h"
#include "VexilTestUtil.h"

namespace fs = std::filesystem;

namespace vexil::testing {

namespace {

struct RNamed {
  TWorkload W;
  const char* Name;
};
// Both name lookups read this table, so a new workload needs a row here as well as a case in
// SimulatedShape or MakeWorkload.
constexpr RNamed kNames[] = {{TWorkload::wlPlate, "plate"},
                             {TWorkload::wlReads500, "reads500"},
                             {TWorkload::wlLongRef85k, "longref85k"},
                             {TWorkload::wlLongRef1M, "longref1M"},
                             {TWorkload::wlTwoLong100k, "twolong100k"},
                             {TWorkload::wlReads1000, "reads1000"},
                             {TWorkload::wlReads2000, "reads2000"},
                             {TWorkload::wlReads5000, "reads5000"},
                             {TWorkload::wlReads10000, "reads10000"},
                             {TWorkload::wlReads20000, "reads20000"},
                             {TWorkload::wlLongRef10M, "longref10M"},
                             {TWorkload::wlLongRef27M, "longref27M"}};

// The reads of three patients, forward and reverse.
const char* const kBrcaReads[] = {"000256_11cF.scf", "000256_11cR.scf", "000310_11cF.scf",
                                  "000310_11cR.scf", "000416_11cF.scf", "000416_11cR.scf"};

// Wraps at 70 bases with CRLF line ends; empty Bases leave just the header line.
void WriteFasta(const fs::path& File, const std::string& Name, const std::string& Bases) {
  std::string text = ">" + Name + "\r\n";
  for (std::size_t i = 0; i < Bases.size(); i += 70) text += Bases.substr(i, 70) + "\r\n";
  WriteFileBytes(File, text);
}

// Compares file names alone, so the folder has no influence on the order.
std::vector<std::string> Sorted(std::vector<std::string> Files) {
  std::sort(Files.begin(), Files.end(), [](const std::string& a, const std::string& b) {
    return NameLess(fs::path(a).filename().string(), fs::path(b).filename().string());
  });
  return Files;
}

// The seed is fixed, so MakeWorkload and WriteWorkloadFasta give the simulator identical settings
// for the same workload.
RSimSettings SimulatedSettings(std::int32_t Reads, std::int32_t ReadLength,
                               std::int32_t RefLength) {
  RSimSettings st;
  st.Seed = 2026;
  st.RefLength = RefLength;
  st.ReadLength = ReadLength;
  st.NrOfReads = Reads;
  return st;
}

bool MakeSimulated(const fs::path& Folder, std::int32_t Reads, std::int32_t ReadLength,
                   std::int32_t RefLength, RWorkloadInput& Input) {
  TReadSimulator sim(SimulatedSettings(Reads, ReadLength, RefLength));
  Input.Samples = Sorted(sim.WriteScf(Folder.string()));
  return true;
}

// Reads, read length and target length of a simulated workload; false for the others.
bool SimulatedShape(TWorkload W, std::int32_t& Reads, std::int32_t& ReadLength,
                    std::int32_t& RefLength) {
  // Coverage is reads times length over target: the plate has 96 * 800 / 20000 = 3.84-fold, the
  // others 10-fold. The default case leaves the three numbers untouched.
  switch (W) {
    case TWorkload::wlPlate: Reads = 96, ReadLength = 800, RefLength = 20000; return true;
    case TWorkload::wlReads500: Reads = 500, ReadLength = 1000, RefLength = 50000; return true;
    case TWorkload::wlReads1000: Reads = 1000, ReadLength = 1000, RefLength = 100000; return true;
    case TWorkload::wlReads2000: Reads = 2000, ReadLength = 1000, RefLength = 200000; return true;
    case TWorkload::wlReads5000: Reads = 5000, ReadLength = 1000, RefLength = 500000; return true;
    case TWorkload::wlReads10000:
      Reads = 10000, ReadLength = 1000, RefLength = 1000000;
      return true;
    case TWorkload::wlReads20000:
      Reads = 20000, ReadLength = 1000, RefLength = 2000000;
      return true;
    default: return false;
  }
}

// Needs the EMBL entry and the six trace files under staden/mutations. When a trace is missing it
// stops midway, so Input and Folder may already hold earlier ones; use Input only after true.
bool MakeLongReference(const fs::path& Folder, std::int32_t Length, RWorkloadInput& Input,
                       std::string& Why) {
  const fs::path data = TestDataDir();
  const fs::path mutations = data / "staden" / "mutations";
  std::error_code ec;
  // The error_code form of exists reports a failed lookup as false instead of throwing, so an
  // unreadable folder ends in the same message.
  if (data.empty() || !fs::exists(mutations / "HS14680.embl", ec)) {
    Why = "shared test data not found (set VEXIL_TESTDATA): staden/mutations is needed";
    return false;
  }
  const std::string gene = EmblSequence(ReadFileBytes(mutations / "HS14680.embl"));
  const fs::path reads = Folder / "reads";
  fs::create_directories(reads);
  for (const char* name : kBrcaReads) {
    if (!fs::exists(mutations / name, ec)) {
      Why = std::string("test data file missing: staden/mutations/") + name;
      return false;
    }
    // Overwriting lets the same Folder be prepared again without an exception over files that
    // already exist.
    fs::copy_file(mutations / name, reads / name, fs::copy_options::overwrite_existing);
    Input.Samples.push_back((reads / name).string());
  }
  Input.Samples = Sorted(Input.Samples);
  // Centres the gene: one of 5,000 bases in a length of 85,000 starts after 40,000 bases of flank.
  const std::int32_t offset = (Length - static_cast<std::int32_t>(gene.size())) / 2;
  const fs::path ref = Folder / "reference.fasta";
  WriteFasta(ref, "BRCA1_in_" + std::to_string(Length / 1000) + "kb",
             GeneInRandomFlanks(gene, Length, offset, 85));
  Input.Reference = ref.string();
  return true;
}

// The lines of a log text without the start banner's date and the end banner's time.
std::string WithoutTimeLines(const std::string& Text) {
  std::string out;
  std::size_t start = 0;
  // The test is <= so that text after the last CRLF also counts as a line, even when empty. A text
  // ending in CRLF therefore yields one extra empty line, the same in every run.
  while (start <= Text.size()) {
    std::size_t end = Text.find("\r\n", start);
    if (end == std::string::npos) end = Text.size();
    const std::string line = Text.substr(start, end - start);
    const std::size_t first = line.find_first_not_of(' ');
    // Matches a date and time by shape: nine spaces, a digit, then '-' four places and ':'
    // thirteen places on, as in YYYY-MM-DD HH:MM:SS. The test on first comes before the indexing,
    // which keeps blank and short lines from being read out of range.
    const bool isDate = first == 9 && line.size() >= first + 19 &&
                        std::isdigit(static_cast<unsigned char>(line[first])) &&
                        line[first + 4] == '-' && line[first + 13] == ':';
    const bool isTime = line.rfind("            Time: ", 0) == 0 && line.size() > 5 &&
                        line.compare(line.size() - 5, 5, " sec.") == 0;
    // Kept lines are joined with a bare LF, so the result no longer has the log's CRLF.
    if (!isDate && !isTime) out += line + "\n";
    start = end + 2;
  }
  return out;
}

void ReplaceAll(std::string& Text, const std::string& What, const std::string& By) {
  // An empty search text matches at every position, and the loop would go on inserting without
  // end.
  if (What.empty()) return;
  // The search resumes behind the inserted text, so a replacement that contains What is not
  // replaced again.
  for (std::size_t at = Text.find(What); at != std::string::npos;
       at = Text.find(What, at + By.size()))
    Text.replace(at, What.size(), By);
}

}  // namespace

// Returns an empty string, not null, for a value without a row in the table.
const char* WorkloadName(TWorkload W) {
  for (const RNamed& n : kNames)
    if (n.W == W) return n.Name;
  return "";
}

// The match is exact, case included, and W keeps its value when no name fits.
bool WorkloadByName(const std::string& Name, TWorkload& W) {
  for (const RNamed& n : kNames)
    if (Name == n.Name) {
      W = n.W;
      return true;
    }
  return false;
}

// Length 100, Offset 40 and a gene of 30 give flanks of 40 and 30. A negative Offset counts as 0,
// and a gene that does not fit is kept whole, so the result can then be longer than Length.
std::string GeneInRandomFlanks(const std::string& Gene, std::int32_t Length, std::int32_t Offset,
                               std::uint64_t Seed) {
  TReadSimulator::TRng rng(Seed);
  const std::int32_t left = std::max(Offset, 0);
  const std::int32_t right = std::max(Length - left - static_cast<std::int32_t>(Gene.size()), 0);
  // One statement each: in one expression the order of the two draws would be the compiler's
  // (GCC draws the right flank first on x86-64, the left one first on arm64), and the
  // recorded outcomes were made with the right one first.
  const std::string rightFlank = TReadSimulator::RandomBases(rng, right);
  const std::string leftFlank = TReadSimulator::RandomBases(rng, left);
  return leftFlank + Gene + rightFlank;
}

std::string EmblSequence(const std::string& Text) {
  std::string seq;
  bool in = false;
  std::size_t start = 0;
  while (start < Text.size()) {
    std::size_t end = Text.find('\n', start);
    if (end == std::string::npos) end = Text.size();
    const std::string line = Text.substr(start, end - start);
    if (in && line.rfind("//", 0) == 0) break;
    // The flag is set only after this step, so letters of the SQ line itself are not taken for
    // bases. Keeping letters alone drops the blanks, position numbers and any CR: "acgtac gtac 10"
    // adds ACGTACGTAC.
    if (in)
      for (char c : line)
        if (std::isalpha(static_cast<unsigned char>(c)))
          seq.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (line.rfind("SQ", 0) == 0) in = true;
    start = end + 1;
  }
  return seq;
}

bool MakeWorkload(TWorkload W, const fs::path& Folder, RWorkloadInput& Input, std::string& Why) {
  // Clears what an earlier call left, since the makers below append samples and the two-sequence
  // case sets no reference.
  Input = RWorkloadInput();
  fs::create_directories(Folder);
  std::int32_t reads = 0, readLength = 0, refLength = 0;
  if (SimulatedShape(W, reads, readLength, refLength))
    return MakeSimulated(Folder, reads, readLength, refLength, Input);
  switch (W) {
    case TWorkload::wlLongRef85k: return MakeLongReference(Folder, 85000, Input, Why);
    case TWorkload::wlLongRef1M: return MakeLongReference(Folder, 1000000, Input, Why);
    case TWorkload::wlLongRef10M: return MakeLongReference(Folder, 10000000, Input, Why);
    case TWorkload::wlLongRef27M: return MakeLongReference(Folder, 27000000, Input, Why);
    case TWorkload::wlTwoLong100k: {
      TReadSimulator::TRng rng(100);
      const std::string a = TReadSimulator::RandomBases(rng, 100000);
      // SeqB is the last 80,000 bases of SeqA plus 20,000 new ones, so both are 100,000 long and
      // overlap exactly by 80,000.
      const std::string b = a.substr(20000) + TReadSimulator::RandomBases(rng, 20000);
      WriteFasta(Folder / "SeqA.fasta", "SeqA", a);
      WriteFasta(Folder / "SeqB.fasta", "SeqB", b);
      Input.Samples = {(Folder / "SeqA.fasta").string(), (Folder / "SeqB.fasta").string()};
      return true;
    }
    default: break;  // the simulated ones, above
  }
  Why = "unknown workload";
  return false;
}

// Writes both files from the same loop, so reads and qualities share names and order. Unlike
// MakeWorkload, it makes no trace files.
bool WriteWorkloadFasta(TWorkload W, const fs::path& Folder, std::string& Why) {
  std::int32_t reads = 0, readLength = 0, refLength = 0;
  if (!SimulatedShape(W, reads, readLength, refLength)) {
    Why = "not a workload of simulated reads";
    return false;
  }
  fs::create_directories(Folder);
  TReadSimulator sim(SimulatedSettings(reads, readLength, refLength));
  std::string fasta, qual;
  for (const RSimRead& r : sim.Reads()) {
    fasta += ">" + r.Name + "\n";
    qual += ">" + r.Name + "\n";
    for (std::size_t i = 0; i < r.Bases.size(); i += 70) fasta += r.Bases.substr(i, 70) + "\n";
    // Puts 25 values on a line and ends the last one with a newline: 30 values give lines of 25
    // and 5.
    for (std::size_t i = 0; i < r.QV.size(); ++i)
      qual += std::to_string(r.QV[i]) + ((i + 1) % 25 == 0 || i + 1 == r.QV.size() ? "\n" : " ");
  }
  WriteFileBytes(Folder / "reads.fasta", fasta);
  WriteFileBytes(Folder / "reads.fasta.qual", qual);
  return true;
}

// OutFolder should hold no contig files from earlier runs, because the pieces are found by name
// prefix and older ones would be counted too.
RJobOutcome RunJob(const RWorkloadInput& Input, const fs::path& InFolder, const fs::path& OutFolder,
                   std::int32_t Threads) {
  RJobOutcome outcome;
  fs::create_directories(OutFolder);
  const std::string out = WithTrailingDelimiter(OutFolder.string());
  // The job keeps pointers to the log and the detector, so both are declared outside its block and
  // outlive it.
  TRamLog log;
  TVectorDetector detector;
  // A steady clock is not moved by changes of the system time.
  const auto start = std::chrono::steady_clock::now();
  {
    TAsmJob job;
    job.ProjName = out + "Project.SorloProj";
    // The search for piece files below uses the same prefix; change both together.
    job.ContigPrefix = "Contig - ";
    job.ContigExt = ".FASTA";
    job.AutoSaveContig = true;
    job.AutoSaveProj = false;
    job.KeepTraceLevels = false;  // as sorlocon
    job.IsBatchMode = false;
    job.CopyFiles = true;
    job.MaximImport = 600;
    job.ShowVectors = false;
    job.SetQVTreshold(25);
    DefaultEngAsm(job.EngAsm);
    DefaultEngScor(job.EngScor);
    job.EngTrim.GoodBasesNr = 75;
    job.EngTrim.WindLength = 18;
    job.EngTrim.GoodQVTresh = 25;
    job.VectorDetector = &detector;
    job.KeepVector = false;
    job.NeighborThreads = Threads;
    log.SetVerbosity(1);
    job.Log = &log;

    job.ShowJobStartHeader();
    log.AddMsg(" ");
    log.AddMsg(" Loading samples...");
    job.SetReference(Input.Reference);
    job.LoadSamples(Input.Samples);
    // With fewer than two lines no assembly is started, and Assembled and ContigSaved stay false.
    if (job.Count() >= 2) outcome.Assembled = job.StartAssembly(false);
    outcome.ContigSaved = outcome.Assembled && job.ContigSaved();
    // Taken before the result text is built, so that work does not count as job time.
    outcome.JobSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::string& r = outcome.Result;
    for (std::int32_t i = 0; i < job.Count(); ++i) {
      TVexObjEx* v = job.GetLine(i);
      r += v->ScreenName() + " " + std::to_string(v->AsmOffset()) + " " +
           (v->Reversed() ? "R" : "F") + "\n";
      r += v->Bases() + "\n";
      std::string qv, gray;
      // Bases are numbered from 1 here, so the loop runs up to and including NrOfBases.
      for (std::int32_t b = 1; b <= v->NrOfBases(); ++b) {
        qv += std::to_string(v->getBaseQV(b)) + ",";
        gray.push_back(v->getBaseGr(b) ? 't' : '.');
      }
      r += qv + "\n" + gray + "\n";
    }
  }
  std::vector<std::string> pieces;
  // Directory iteration has no specified order, so the pieces are sorted before their bytes go
  // into Result.
  for (const auto& e : fs::directory_iterator(OutFolder))
    if (e.is_regular_file() && e.path().filename().string().rfind("Contig - ", 0) == 0)
      pieces.push_back(e.path().string());
  pieces = Sorted(pieces);
  for (const std::string& p : pieces) {
    const std::string bytes = ReadFileBytes(p);
    outcome.Result += "== " + fs::path(p).filename().string() + "\n" + bytes;
    ++outcome.ContigPieces;
    // Counts letters outside header lines only: ">c" followed by "AC-GT" adds 4, as the gap is no
    // letter. Either CR or LF ends a header.
    bool header = false;
    for (char c : bytes) {
      if (c == '>') header = true;
      if (c == '\n' || c == '\r')
        header = false;
      else if (!header && std::isalpha(static_cast<unsigned char>(c)))
        ++outcome.ContigBases;
    }
  }
  outcome.Log = WithoutTimeLines(log.GetText());
  // Folder names become fixed marks, so runs in different places can give equal text. The input
  // folder is replaced first, so an output folder inside it shows up under <in>/.
  for (std::string* text : {&outcome.Result, &outcome.Log}) {
    ReplaceAll(*text, WithTrailingDelimiter(InFolder.string()), "<in>/");
    ReplaceAll(*text, out, "<out>/");
  }
  return outcome;
}

// The xor comes before the multiplication, which is what makes it the 1a form. The product wraps
// modulo 2^64 by the rules for unsigned numbers, and reading the text as unsigned char keeps bytes
// from 0x80 up from being sign-extended.
std::uint64_t Digest(const std::string& Text) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (unsigned char ch : Text) h = (h ^ ch) * 0x100000001B3ULL;
  return h;
}

}  // namespace vexil::testing
