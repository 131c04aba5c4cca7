// One whole assembly job per run, to be measured as a process: prints the seconds the job
// took, the peak memory of the process and the digests of what it produced.
//
//   bench_Workloads WORKLOAD [THREADS]
//   bench_Workloads --fasta WORKLOAD FOLDER   (the simulated reads as FASTA + quality file)
//
// WORKLOAD is plate, reads500, longref85k, longref1M, twolong100k, reads1000, reads2000,
// reads5000, reads10000, reads20000 or longref10M; THREADS (default 0: one
// per processor) is the job's NeighborThreads. Pin the process (taskset -c 0,1) to measure
// it on two cores; bench/run_workloads.sh runs every workload that way.
#include <sys/resource.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AsmWorkload.h"
#include "VexilTestUtil.h"

namespace {

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vexil::testing;
  TWorkload w{};
  // bench_Workloads --fasta WORKLOAD FOLDER: the reads of a simulated workload as FASTA with a
  // quality file, for a peer assembler (bench/run_peer.sh).
  if (argc == 4 && std::string(argv[1]) == "--fasta") {
    std::string why;
    if (!WorkloadByName(argv[2], w) || !WriteWorkloadFasta(w, argv[3], why)) {
      std::fprintf(stderr, "%s: %s\n", argv[2], why.empty() ? "unknown workload" : why.c_str());
      return 1;
    }
    return 0;
  }
  if (argc < 2 || !WorkloadByName(argv[1], w)) {
    std::fprintf(stderr,
                 "usage: %s "
                 "plate|reads500|longref85k|longref1M|twolong100k|reads1000|reads2000|reads5000|"
                 "reads10000|reads20000|longref10M [threads]\n",
                 argv[0]);
    return 1;
  }
  const int threads = argc > 2 ? std::atoi(argv[2]) : 0;
  TempDir in, out;
  RWorkloadInput input;
  std::string why;
  if (!MakeWorkload(w, in.path(), input, why)) {
    std::fprintf(stderr, "%s: skipped: %s\n", argv[1], why.c_str());
    return 2;
  }
  const RJobOutcome o = RunJob(input, in.path(), out.path(), threads);
  const double seconds = o.JobSeconds;
  std::printf("%s threads=%d seconds=%.3f peak_MB=%.0f assembled=%d pieces=%d contig_bases=%" PRId64
              " result=%zu:%016" PRIx64 " log=%zu:%016" PRIx64 "\n",
              argv[1], threads, seconds, PeakRssMb(), o.Assembled ? 1 : 0, o.ContigPieces,
              o.ContigBases, o.Result.size(), Digest(o.Result), o.Log.size(), Digest(o.Log));
  return o.Assembled ? 0 : 3;
}
