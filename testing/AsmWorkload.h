#pragma once
// Whole assembly jobs for the outcome tests and the benchmarks: the input of each workload is
// built on disk (simulated reads, or real BRCA1 traces with a long reference made of the
// gene inside seeded random flanks), the job runs as sorlocon sets it up, and everything it
// produces is folded into a text that two runs can compare byte for byte.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vexil::testing {

enum class TWorkload {
  wlPlate,        // 96 simulated reads x 800 bases of a 20 kb target
  wlReads500,     // 500 simulated reads x 1,000 bases, 10x of a 50 kb target
  wlLongRef85k,   // 6 BRCA1 exon-11 reads, the BRCA1 mRNA inside an 85 kb reference
  wlLongRef1M,    // the same reads with a 1 Mb reference
  wlTwoLong100k,  // two 100 kb sequences, the second starting 20 kb into the first
  wlReads1000,    // 1,000 simulated reads x 1,000 bases, 10x of a 100 kb target
  wlReads2000,    // 2,000 simulated reads x 1,000 bases, 10x of a 200 kb target
  wlReads5000,    // 5,000 simulated reads x 1,000 bases, 10x of a 500 kb target
  wlReads10000,   // 10,000 simulated reads x 1,000 bases, 10x of a 1 Mb target
  wlReads20000,   // 20,000 simulated reads x 1,000 bases, 10x of a 2 Mb target
  wlLongRef10M,   // the BRCA1 reads with a 10 Mb reference (a memory workload)
  wlLongRef27M,   // the BRCA1 reads with a 27 Mb reference (a chromosome arm)
};

// The workload's short name ("plate", "reads500", "longref85k", "longref1M", "twolong100k",
// "reads1000", "reads2000", "reads5000", "reads10000", "reads20000", "longref10M", "longref27M");
// false for an unknown name.
const char* WorkloadName(TWorkload W);
bool WorkloadByName(const std::string& Name, TWorkload& W);

struct RWorkloadInput {
  std::vector<std::string> Samples;  // full paths, in the order sorlocon lists them
  std::string Reference;             // empty: none
};

// The reads of a simulated workload (plate and the readsN ones) as Folder/reads.fasta with
// their quality values in Folder/reads.fasta.qual, for another assembler to be run on them.
// False, with Why set, for a workload of real traces or sequences.
bool WriteWorkloadFasta(TWorkload W, const std::filesystem::path& Folder, std::string& Why);

// Writes the workload's files into Folder. False, with Why set, when the workload needs the
// shared test data and it is not there.
bool MakeWorkload(TWorkload W, const std::filesystem::path& Folder, RWorkloadInput& Input,
                  std::string& Why);

// A long reference as the workloads build it: Gene at Offset inside seeded random bases,
// Length in all.
std::string GeneInRandomFlanks(const std::string& Gene, std::int32_t Length, std::int32_t Offset,
                               std::uint64_t Seed);
// The sequence of an EMBL entry (the lines between "SQ" and "//"), upper-cased.
std::string EmblSequence(const std::string& Text);

struct RJobOutcome {
  bool Assembled = false;  // StartAssembly's result
  bool ContigSaved = false;
  // Every line in order (screen name, offset, orientation, bases, quality values, trimmed
  // flags), then every contig piece file by name with its bytes.
  std::string Result;
  // The job's log as Log.txt would hold it, without its date and elapsed-time lines and with
  // the input and output folders written as <in> and <out>.
  std::string Log;
  std::int32_t ContigPieces = 0;
  std::int64_t ContigBases = 0;  // bases of all pieces
  // The job's own time, from its start to the contig saved: loading and assembly, not the
  // making of Result and Log above.
  double JobSeconds = 0;
};

// Runs one job on the input, set up as sorlocon sets it up, with the given number of
// threads (0: one per processor); the contig goes to OutFolder.
RJobOutcome RunJob(const RWorkloadInput& Input, const std::filesystem::path& InFolder,
                   const std::filesystem::path& OutFolder, std::int32_t Threads);

// 64-bit FNV-1a.
std::uint64_t Digest(const std::string& Text);

}  // namespace vexil::testing
