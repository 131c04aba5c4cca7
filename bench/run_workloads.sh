#!/usr/bin/env bash
# Runs each workload of bench_Workloads in a process of its own, on one core with one thread
# and on two cores with two threads (and on four with four, when four cores are named),
# several times, and prints the median seconds of the job (loading and assembly up to the
# contig saved), its speed-up over one thread, the largest peak memory, whether a contig was
# made and whether the digests of the result and the log are those recorded before the growth
# work (size:FNV-1a of the last run).
#
#   bash bench/run_workloads.sh [--cpus=A,B] [--peer] [BUILD_DIR [RUNS [WORKLOAD...]]]
#
# BUILD_DIR defaults to build, RUNS to 5, the workloads to all of them (plate, reads500,
# longref85k, longref1M, twolong100k, reads1000, reads2000, reads5000, reads10000,
# reads20000; a run of the last takes minutes, so give it few RUNS). The one-thread runs
# are pinned to core A, the two-thread runs to A and B (taskset); --cpus, else BENCH_CPUS,
# names them, 0,1 by default: on a machine others use, pick cores that are idle. With four
# cores (--cpus=A,B,C,D) the runs on all four with four threads follow. The runs of one round
# alternate between the thread counts, so that a change in the machine's load falls on all.
# BENCH_WORKLOADS names another bench_Workloads binary, for figures of an older build. Take
# the medians of several runs. --peer then also runs the peer assembler on the simulated
# workloads asked for (bench/run_peer.sh: the same two cores, the job and the peer alternated
# in each round) and prints their ratio, and the growth of the job's time per doubling of the
# reads from 1,000 to 20,000.
set -euo pipefail
cd "$(dirname "$0")/.."
cpus=${BENCH_CPUS:-0,1}
peer=no
while (($#)); do
  case "$1" in
    --cpus=*) cpus=${1#--cpus=}; shift ;;
    --cpus) cpus=${2:?--cpus needs a list such as 2,3}; shift 2 ;;
    --peer) peer=yes; shift ;;
    *) break ;;
  esac
done
if ! [[ $cpus =~ ^[0-9]+,[0-9]+(,[0-9]+,[0-9]+)?$ ]]; then
  echo "run_workloads.sh: the cores are two or four numbers such as 2,3 or 0,1,2,3, not '$cpus'" >&2
  exit 2
fi
IFS=, read -r -a cores <<<"$cpus"
cpu1=${cores[0]}
cpus2=${cores[0]},${cores[1]}
counts=(1 2)
((${#cores[@]} == 4)) && counts+=(4)
build=${1:-build}
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
workloads=("$@")
if ((${#workloads[@]} == 0)); then
  workloads=(plate reads500 longref85k longref1M twolong100k reads1000 reads2000 reads5000 reads10000 reads20000)
fi
bin=${BENCH_WORKLOADS:-$build/bench/bench_Workloads}

# The outcomes recorded from the code before the growth work: result and log digests.
declare -A recorded=(
  [plate]="346710:7e045e2ad7cafac6 30617:fa3362b748286058"
  [reads500]="2743888:6d59c0e0be619c88 191211:94cc42d7caff4eac"
  [longref85k]="699947:256db719c4be0479 3124:7e377a3e37759bf2"
  [longref1M]="8019953:3627713d9f6d6af0 3126:dad8bc31002f2f48"
  [twolong100k]="1403527:19c8c424f633bb15 1109:7e8e594a9a59b2e8"
  [reads1000]="5490572:05c951d4df1695d9 401973:071423e152641687"
  [reads2000]="10980024:7422f37afa53d069 802221:eefd7cb401553618"
  [reads5000]="27454318:fe4c3a0837bafbc3 2005079:4b601a080678679e"
  # Recorded when these two were added, from the code of that day.
  [reads10000]="54919755:061f1ea5d26d6317 4209301:defd1547fe4f49a4"
  [reads20000]="71886558:a68ec3bc7e101c13 9021011:baa851754e317c1c"
)

echo "cores: $cpu1 for one thread, $cpus2 for two${cores[3]:+, $cpus for four}; $runs runs each"
printf '%-12s %-8s %10s %8s %10s %-14s %s\n' workload threads seconds speed-up peak_MB "contig (runs)" "result / log digests"
for w in "${workloads[@]}"; do
  declare -A seconds=() peak=() digests=() made=()
  for t in "${counts[@]}"; do peak[$t]=0; made[$t]=yes; done
  skipped=no
  for ((r = 0; r < runs; r++)); do
    for t in "${counts[@]}"; do
      case $t in 1) pin=$cpu1 ;; 2) pin=$cpus2 ;; *) pin=$cpus ;; esac
      set +e
      line=$(taskset -c "$pin" "$bin" "$w" "$t" 2>/dev/null)
      code=$?
      set -e
      if ((code == 2)); then
        skipped=yes
        break 2
      fi
      ((code == 0)) || made[$t]=no
      seconds[$t]+="$(sed -n 's/.* seconds=\([0-9.]*\).*/\1/p' <<<"$line") "
      m=$(sed -n 's/.* peak_MB=\([0-9]*\).*/\1/p' <<<"$line")
      ((m > peak[$t])) && peak[$t]=$m
      digests[$t]="$(sed -n 's/.* result=\([^ ]*\) log=\([^ ]*\).*/\1 \2/p' <<<"$line")"
    done
  done
  if [ "$skipped" = yes ]; then
    echo "$w: skipped (test data missing)"
    continue
  fi
  one=""
  for t in "${counts[@]}"; do
    median=$(tr ' ' '\n' <<<"${seconds[$t]}" | sed '/^$/d' | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
    [ -z "$one" ] && one=$median
    speedup=$(awk -v a="$one" -v b="$median" 'BEGIN {printf "%.2fx", (b > 0) ? a / b : 0}')
    verdict="as recorded"
    [ "${digests[$t]}" = "${recorded[$w]:-}" ] || verdict="DIFFERS from ${recorded[$w]:-nothing recorded}"
    printf '%-12s %-8s %10s %8s %10s %-14s %s (%s)\n' "$w" "$t" "$median" "$speedup" "${peak[$t]}" "${made[$t]} ($runs)" "${digests[$t]}" "$verdict"
  done
  unset seconds peak digests made
done
if [ "$peer" = yes ]; then
  simulated=()
  for w in "${workloads[@]}"; do
    case "$w" in reads*) simulated+=("$w") ;; esac
  done
  if ((${#simulated[@]})); then
    echo
    BENCH_WORKLOADS="$bin" PEER_CPUS="$cpus2" bash bench/run_peer.sh "$build" "$runs" "${simulated[@]}"
  fi
fi
