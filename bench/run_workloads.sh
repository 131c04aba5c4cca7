#!/usr/bin/env bash
# Runs each workload of bench_Workloads in a process of its own, on one core with one thread
# and on two cores (taskset -c 0,1) with two threads, several times, and prints the median
# seconds, the largest peak memory and whether a contig was made.
#
#   bash bench/run_workloads.sh [--peer] [BUILD_DIR [RUNS [WORKLOAD...]]]
#
# BUILD_DIR defaults to build, RUNS to 5, the workloads to all of them (plate, reads500,
# longref85k, longref1M, twolong100k, reads1000, reads2000, reads5000). BENCH_WORKLOADS names
# another bench_Workloads binary, for figures of an older build. On a machine others use, take
# the medians of several runs. Each line ends with the digests of the last run's result and
# log (size:FNV-1a), which stay those of the recorded outcomes. --peer then also runs the peer
# assembler on the simulated workloads asked for (bench/run_peer.sh, same cores, alternated).
set -euo pipefail
cd "$(dirname "$0")/.."
peer=no
if [ "${1:-}" = "--peer" ]; then
  peer=yes
  shift
fi
build=${1:-build}
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
workloads=("$@")
if ((${#workloads[@]} == 0)); then workloads=(plate reads500 longref85k longref1M twolong100k reads1000 reads2000 reads5000); fi
bin=${BENCH_WORKLOADS:-$build/bench/bench_Workloads}

printf '%-12s %-8s %10s %10s %-14s %s\n' workload threads seconds peak_MB "contig (runs)" "result / log digests"
for w in "${workloads[@]}"; do
  for threads in 1 2; do
    cpus=0
    ((threads == 2)) && cpus=0,1
    seconds=()
    peak=0
    digests=""
    made=yes
    for ((r = 0; r < runs; r++)); do
      set +e
      line=$(taskset -c "$cpus" "$bin" "$w" "$threads" 2>/dev/null)
      code=$?
      set -e
      if ((code == 2)); then
        echo "$w: skipped (test data missing)"
        continue 3
      fi
      ((code == 0)) || made=no
      s=$(sed -n 's/.* seconds=\([0-9.]*\).*/\1/p' <<<"$line")
      m=$(sed -n 's/.* peak_MB=\([0-9]*\).*/\1/p' <<<"$line")
      seconds+=("$s")
      ((m > peak)) && peak=$m
      digests="$(sed -n 's/.* result=\([^ ]*\) log=\([^ ]*\).*/\1 \2/p' <<<"$line")"
    done
    median=$(printf '%s\n' "${seconds[@]}" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
    printf '%-12s %-8s %10s %10s %-14s %s\n' "$w" "$threads" "$median" "$peak" "$made ($runs)" "$digests"
  done
done
if [ "$peer" = yes ]; then
  simulated=()
  for w in "${workloads[@]}"; do
    case "$w" in plate | reads*) simulated+=("$w") ;; esac
  done
  if ((${#simulated[@]})); then
    echo
    BENCH_WORKLOADS="$bin" bash bench/run_peer.sh "$build" "$runs" "${simulated[@]}"
  fi
fi
