#!/usr/bin/env bash
# Runs sorlocon's job (bench_Workloads) and a peer assembler on the same simulated reads, one
# after the other in each round, on the same two cores (taskset -c 0,1) with two threads
# each, and prints the median seconds and the largest peak memory of both and their ratio.
#
#   bash bench/run_peer.sh [BUILD_DIR [RUNS [WORKLOAD...]]]
#
# The peer is MIRA (Debian's mira-assembler), run as a Sanger de-novo genome assembly of the
# reads as FASTA with their quality file, its read clipping off (the simulated reads' quality
# values would otherwise make it clip every read away, and sorlocon's job trims by its own
# settings); when it is not installed the script says so and stops. BUILD_DIR defaults to build, RUNS to 3, the workloads to reads1000 reads2000
# reads5000 (reads10000 and reads20000 when named). PEER_CPUS names other cores ("0,1" by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
shift $(($# < 2 ? $# : 2))
workloads=("$@")
if ((${#workloads[@]} == 0)); then workloads=(reads1000 reads2000 reads5000); fi
bin=${BENCH_WORKLOADS:-$build/bench/bench_Workloads}
cpus=${PEER_CPUS:-0,1}
if ! command -v mira >/dev/null 2>&1; then
  echo "The peer assembler (mira, Debian package mira-assembler) is not installed: nothing to compare."
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

printf '%-10s %12s %10s %12s %10s %8s\n' workload sorlocon_s MB peer_s MB ratio
declare -A ownSeconds=()
for w in "${workloads[@]}"; do
  "$bin" --fasta "$w" "$work/$w"
  cat >"$work/$w/manifest.conf" <<MANIFEST
project = peer
job = genome,denovo,accurate
parameters = -GE:not=2 -NW:cmrnl=no:cac=warn -CL:gbcdc=no SANGER_SETTINGS -CL:pec=no:bsqc=no:mbc=no:emlc=no:pvlc=no
readgroup = reads
technology = sanger
data = reads.fasta
MANIFEST
  own=() peer=()
  ownMb=0 peerMb=0
  for ((r = 0; r < runs; r++)); do
    line=$(taskset -c "$cpus" "$bin" "$w" 2)
    own+=("$(sed -n 's/.* seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
    m=$(sed -n 's/.* peak_MB=\([0-9]*\).*/\1/p' <<<"$line")
    ((m > ownMb)) && ownMb=$m
    rm -rf "$work/$w/peer_assembly"
    start=$(date +%s.%N)
    (cd "$work/$w" && /usr/bin/time -f '%M' -o rss.txt taskset -c "$cpus" mira manifest.conf >mira.log 2>&1)
    peer+=("$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.3f", b - a}')")
    m=$(($(tail -1 "$work/$w/rss.txt") / 1024))
    ((m > peerMb)) && peerMb=$m
  done
  o=$(printf '%s\n' "${own[@]}" | median)
  p=$(printf '%s\n' "${peer[@]}" | median)
  ownSeconds[$w]=$o
  printf '%-10s %12s %10s %12.1f %10s %8.1fx\n' "$w" "$o" "$ownMb" "$p" "$peerMb" "$(awk -v p="$p" -v o="$o" 'BEGIN {print p / o}')"
done
# The job's time per doubling of the reads, t(b) / t(a) taken to the power 1 / log2(b / a).
growth() {
  local a=$1 b=$2
  [ -n "${ownSeconds[reads$a]:-}" ] && [ -n "${ownSeconds[reads$b]:-}" ] || return 0
  awk -v a="$a" -v b="$b" -v ta="${ownSeconds[reads$a]}" -v tb="${ownSeconds[reads$b]}" \
    'BEGIN {printf "growth %d -> %d reads: %.2fx per doubling (time ~ reads^%.2f)\n", a, b, exp(log(tb / ta) / (log(b / a) / log(2))), log(tb / ta) / log(b / a)}'
}
growth 1000 2000
growth 2000 5000
growth 1000 5000
growth 5000 10000
growth 10000 20000
growth 5000 20000
