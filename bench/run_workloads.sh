#!/usr/bin/env bash
# Runs each workload of bench_Workloads in a process of its own, on one core with one thread
# and on two cores with two threads, several times, and prints the median seconds, the
# largest peak memory and whether a contig was made.
#
#   bash bench/run_workloads.sh [--cpus=A,B] [BUILD_DIR [RUNS [WORKLOAD...]]]
#
# BUILD_DIR defaults to build, RUNS to 5, the workloads to all of them (plate, reads500,
# longref85k, longref1M, twolong100k). The one-thread runs are pinned to core A, the
# two-thread runs to A and B (taskset); --cpus, else BENCH_CPUS, names them, 0,1 by default:
# on a machine others use, pick cores that are idle. BENCH_WORKLOADS names another
# bench_Workloads binary, for figures of an older build. Take the medians of several runs.
set -euo pipefail
cd "$(dirname "$0")/.."
cpus=${BENCH_CPUS:-0,1}
if [[ ${1:-} == --cpus=* ]]; then
  cpus=${1#--cpus=}
  shift
elif [[ ${1:-} == --cpus ]]; then
  cpus=${2:?--cpus needs a list such as 2,3}
  shift 2
fi
if ! [[ $cpus =~ ^[0-9]+,[0-9]+$ ]]; then
  echo "run_workloads.sh: the cores are two numbers such as 2,3, not '$cpus'" >&2
  exit 2
fi
cpu1=${cpus%%,*}
build=${1:-build}
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
workloads=("$@")
if ((${#workloads[@]} == 0)); then workloads=(plate reads500 longref85k longref1M twolong100k); fi
bin=${BENCH_WORKLOADS:-$build/bench/bench_Workloads}

echo "cores: $cpu1 for one thread, $cpus for two"
printf '%-12s %-8s %10s %10s %s\n' workload threads seconds peak_MB "contig (runs)"
for w in "${workloads[@]}"; do
  for threads in 1 2; do
    pin=$cpu1
    ((threads == 2)) && pin=$cpus
    seconds=()
    peak=0
    made=yes
    for ((r = 0; r < runs; r++)); do
      set +e
      line=$(taskset -c "$pin" "$bin" "$w" "$threads" 2>/dev/null)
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
    done
    median=$(printf '%s\n' "${seconds[@]}" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
    printf '%-12s %-8s %10s %10s %s\n' "$w" "$threads" "$median" "$peak" "$made ($runs)"
  done
done
