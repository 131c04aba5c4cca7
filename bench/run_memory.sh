#!/usr/bin/env bash
# Peak memory of whole programs on large inputs: Swaptrel converting one large FASTA file to
# FASTA, and sorlocon assembling six reads against a 10 Mb reference. Each run is a process of
# its own under /usr/bin/time; the report gives the median seconds, the largest peak resident
# memory and the programs' exit codes. bench_MemoryInputs writes the inputs from fixed seeds.
#
#   bash bench/run_memory.sh [BUILD_DIR [RUNS [WORKLOAD...]]]
#
# BUILD_DIR defaults to build, RUNS to 3, the workloads to fasta50M and longref10M (also
# fasta100M and longref27M). SWAPTREL and SORLOCON name other binaries, for figures of an older build. On a
# machine others use, take the medians of several runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
shift $(($# < 2 ? $# : 2))
workloads=("$@")
if ((${#workloads[@]} == 0)); then workloads=(fasta50M longref10M); fi
swaptrel=${SWAPTREL:-$build/apps/converter/Swaptrel}
sorlocon=${SORLOCON:-$build/apps/assembler/sorlocon}
inputs=$build/bench/bench_MemoryInputs
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time not found (apt-get install time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-12s %10s %10s %s\n' workload seconds peak_MB "exit codes"
for w in "${workloads[@]}"; do
  case $w in
    fasta50M | fasta100M)
      mb=${w#fasta}
      mb=${mb%M}
      "$inputs" fasta "$mb" "$work/$w.fasta"
      cmd=("$swaptrel" --InputFile="$work/$w.fasta" --OutputFolder="$work/out" --OutputFormat=FASTA)
      ;;
    longref10M | longref27M)
      set +e
      "$inputs" "$w" "$work/$w"
      code=$?
      set -e
      if ((code == 2)); then
        echo "$w: skipped (test data missing)"
        continue
      fi
      ((code == 0)) || exit 1
      cmd=("$sorlocon" --InputFolder="$work/$w/reads" --Reference="$work/$w/reference.fasta"
        --OutputFolder="$work/out")
      ;;
    *)
      echo "unknown workload: $w" >&2
      exit 1
      ;;
  esac
  seconds=()
  codes=()
  peak=0
  for ((r = 0; r < runs; r++)); do
    rm -rf "$work/out"
    mkdir "$work/out"
    set +e
    /usr/bin/time -f '%e %M' -o "$work/time" "${cmd[@]}" >/dev/null 2>&1 </dev/null
    codes+=($?)
    set -e
    read -r s kb < <(tail -n 1 "$work/time")
    seconds+=("$s")
    mb=$((kb / 1024))
    ((mb > peak)) && peak=$mb
  done
  median=$(printf '%s\n' "${seconds[@]}" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
  printf '%-12s %10s %10s %s\n' "$w" "$median" "$peak" "${codes[*]}"
  rm -rf "$work/$w" "$work/$w.fasta"
done
