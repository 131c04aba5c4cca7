#pragma once
// A seeded read simulator for assembly tests and benchmarks: a random (or given) reference,
// reads of a chosen length and coverage from both strands, errors that become more frequent
// towards both ends of each read with quality values to match, written as SCF files with
// synthetic traces through the project's own SCF writer. The same settings always give the
// same reads, on every machine.
#include <cstdint>
#include <string>
#include <vector>

namespace vexil::testing {

struct RSimSettings {
  std::uint64_t Seed = 1;
  std::string Reference;  // empty: a random reference of RefLength bases
  std::int32_t RefLength = 5000;
  std::int32_t ReadLength = 800;  // bases taken from the reference per read
  double Coverage = 2.0;          // read bases / reference bases; sets the number of reads
  std::int32_t NrOfReads = 0;     // above 0: this many reads, whatever the coverage
  double ReverseFraction = 0.5;   // share of reads from the reverse strand
  double ErrorMiddle = 0.002;     // error probability away from the ends
  double ErrorEnd = 0.25;         // error probability at the first and last base
  std::int32_t EndRamp = 60;      // bases over which the error falls from ErrorEnd
  bool EvenlySpaced = false;      // starts spread evenly instead of drawn at random
  std::string NamePrefix = "read";
};

struct RSimRead {
  std::string Name;              // file name without extension
  std::string Bases;             // as sequenced, in the read's own orientation
  std::vector<std::uint8_t> QV;  // one per base
  std::int32_t RefStart = 0;     // 0-based first reference base covered
  std::int32_t RefEnd = 0;       // 0-based, exclusive
  bool Reverse = false;          // taken from the reverse strand
  std::int32_t Errors = 0;       // substitutions, insertions and deletions made
};

class TReadSimulator {
 public:
  explicit TReadSimulator(const RSimSettings& Settings);

  const std::string& Reference() const { return FReference; }
  const std::vector<RSimRead>& Reads() const { return FReads; }

  // Every read as Folder/<Name>.scf; the full file names, in read order. Throws EWriteError
  // when a file cannot be written.
  std::vector<std::string> WriteScf(const std::string& Folder) const {
    return WriteReadsAsScf(FReads, Folder);
  }
  // The same for any reads.
  static std::vector<std::string> WriteReadsAsScf(const std::vector<RSimRead>& Reads,
                                                  const std::string& Folder);
  // One read with SamplesPerBase trace samples per base, a peak under each base in its
  // channel.
  static void WriteReadAsScf(const RSimRead& Read, const std::string& FileName,
                             std::uint32_t SamplesPerBase = 10);

  // A deterministic generator (SplitMix64), the same on every standard library.
  class TRng {
   public:
    explicit TRng(std::uint64_t seed) : FState(seed) {}
    std::uint64_t Next();
    double Uniform();                    // [0, 1)
    std::int32_t Below(std::int32_t n);  // 0..n-1; 0 for n <= 1
   private:
    std::uint64_t FState;
  };
  static std::string RandomBases(TRng& Rng, std::int32_t Length);

 private:
  std::string FReference;
  std::vector<RSimRead> FReads;
};

// An error-free read of the given bases: QV 40, with the first and last five bases at QV 5 so
// that trimming has low-quality ends to cut.
RSimRead ExactRead(const std::string& name, const std::string& bases);

}  // namespace vexil::testing
