// Writes the inputs of the memory workloads (bench/run_memory.sh), from fixed seeds, so that
// every machine and every build measures the same files:
//
//   bench_MemoryInputs fasta MEGABASES FILE   one FASTA record of MEGABASES million random
//                                             bases, 70 to a row, CR LF line ends
//   bench_MemoryInputs longref10M FOLDER      the six BRCA1 reads in FOLDER/reads and a 10 Mb
//                                             reference, FOLDER/reference.fasta
//   bench_MemoryInputs longref27M FOLDER      the same with a 27 Mb reference (a chromosome
//                                             arm, beyond 2^29 / 20 letters)
//
// Exit 0 when written, 1 on a usage or write error, 2 when the shared test data is missing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AsmWorkload.h"
#include "ReadSimulator.h"

namespace {

using vexil::testing::TReadSimulator;

int WriteRandomFasta(long megabases, const std::string& file) {
  if (megabases <= 0 || megabases > 1000) {
    std::fprintf(stderr, "MEGABASES must lie in 1..1000\n");
    return 1;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << ">random_" << megabases << "Mb seeded random bases\r\n";
  TReadSimulator::TRng rng(50);
  // A million bases at a time: the generator itself stays small beside the programs measured.
  constexpr std::int32_t kChunk = 1000000;
  for (long c = 0; c < megabases; ++c) {
    const std::string bases = TReadSimulator::RandomBases(rng, kChunk);
    for (std::size_t i = 0; i < bases.size(); i += 70) {
      out.write(bases.data() + i,
                static_cast<std::streamsize>(std::min<std::size_t>(70, bases.size() - i)));
      out.write("\r\n", 2);
    }
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "fasta" && argc == 4) return WriteRandomFasta(std::atol(argv[2]), argv[3]);
  if ((what == "longref10M" || what == "longref27M") && argc == 3) {
    vexil::testing::RWorkloadInput input;
    std::string why;
    const auto workload = what == "longref10M" ? vexil::testing::TWorkload::wlLongRef10M
                                               : vexil::testing::TWorkload::wlLongRef27M;
    if (!vexil::testing::MakeWorkload(workload, argv[2], input, why)) {
      std::fprintf(stderr, "%s: skipped: %s\n", what.c_str(), why.c_str());
      return 2;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: %s fasta MEGABASES FILE | longref10M FOLDER | longref27M FOLDER\n",
               argv[0]);
  return 1;
}
