#!/usr/bin/env bash
# Fault campaign of the write path, on copies of the real trace files:
#  1. PAIRS pairs of Swaptrel runs started at once into one fresh folder each ("x.ab1" and
#     "x.abi", two different traces, to SCF, with the log on). Each run must exit 0 and report
#     its own file; both files must stay, each byte for byte the conversion of its own input.
#  2. KILLS runs of sorlocon (two read pairs, so that one pair is copied into "Second contig")
#     into one output folder, each killed with SIGKILL at a random moment of its second half,
#     where the writes are. After every kill, no final name may show a part of a file; every
#     tenth kill is followed by a whole run, which must succeed and leave no temporary file.
# Lost: a reported output that is gone or holds another run's bytes. Truncated: a file under a
# final name that is not whole. Stray: a temporary file or staging folder left after a whole
# run, or any other file that no run reported.
#
#   bash scripts/stress_writes.sh [PAIRS] [KILLS]      (defaults 200 and 300)
#
# Binaries from build/ (or SWAPTREL, SORLOCON), data from ../shared/testdata (or
# VEXIL_TESTDATA). Exit 0 when every count is zero.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pairs=${1:-200}
kills=${2:-300}
data=${VEXIL_TESTDATA:-$here/../shared/testdata}
swaptrel=${SWAPTREL:-$here/build/apps/converter/Swaptrel}
sorlocon=${SORLOCON:-$here/build/apps/assembler/sorlocon}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data-home XDG_CONFIG_HOME=$work/config

lost=0 truncated=0 stray=0

# ---- 1. Swaptrel pairs -------------------------------------------------------------------
mkdir -p "$work/in" "$work/ref"
cp "$data/biopython/3730.ab1" "$work/in/x.ab1"
cp "$data/biopython/3100.ab1" "$work/in/x.abi"
for ext in ab1 abi; do
  mkdir -p "$work/ref/$ext"
  "$swaptrel" --InputFile="$work/in/x.$ext" --OutputFolder="$work/ref/$ext" --OutputFormat=SCF >/dev/null
done
for ((i = 1; i <= pairs; i++)); do
  out=$work/pairs/$i
  mkdir -p "$out"
  runs=()
  for ext in ab1 abi; do
    "$swaptrel" --InputFile="$work/in/x.$ext" --OutputFolder="$out" --OutputFormat=SCF --enable-WriteLog \
      >"$work/pairs/$i.$ext.out" 2>&1 &
    runs+=($!)
  done
  rcs=0
  for p in "${runs[@]}"; do wait "$p" || rcs=1; done
  reported=()
  for ext in ab1 abi; do
    path=$(sed -n 's/^Swaptrel\.     Output: //p' "$work/pairs/$i.$ext.out")
    if [ "$rcs" -ne 0 ] || [ -z "$path" ] || [ ! -f "$path" ]; then
      lost=$((lost + 1)); echo "pair $i: $ext: no output" >&2; continue
    fi
    reported+=("$(basename "$path")")
    other=abi
    [ "$ext" = abi ] && other=ab1
    if cmp -s "$path" "$work/ref/$ext/x.SCF"; then
      :
    elif cmp -s "$path" "$work/ref/$other/x.SCF"; then
      lost=$((lost + 1)); echo "pair $i: $ext: $path holds the other run's output" >&2
    else
      truncated=$((truncated + 1)); echo "pair $i: $ext: $path is not whole" >&2
    fi
  done
  [ "${#reported[@]}" -eq 2 ] && [ "${reported[0]}" = "${reported[1]}" ] && {
    lost=$((lost + 1)); echo "pair $i: both runs report ${reported[0]}" >&2; }
  for f in "$out"/* "$out"/.[!.]*; do
    [ -e "$f" ] || continue
    name=$(basename "$f")
    case " ${reported[*]} Swaptrel.Log " in *" $name "*) ;; *) stray=$((stray + 1)); echo "pair $i: stray $name" >&2 ;; esac
  done
  [ "$(grep -c '^File: ' "$out/Swaptrel.Log" 2>/dev/null || true)" -eq 2 ] || {
    lost=$((lost + 1)); echo "pair $i: the log lacks an entry" >&2; }
done
swaptrelLost=$lost swaptrelTruncated=$truncated swaptrelStray=$stray
echo "Swaptrel: $pairs pairs; lost $lost, truncated $truncated, stray $stray"

# ---- 2. Killed sorlocon runs -------------------------------------------------------------
lost=0 truncated=0 stray=0
in=$work/asm-in out=$work/asm-out
mkdir -p "$in" "$out"
for f in 000906_11cF.scf 000906_11cR.scf; do cp "$data/staden/mutations/$f" "$in/"; done
for f in "0001_31525103103397_(3sm1)_[16SF].ab1" "0002_31525103103397_(3sm1)_[16SR].ab1"; do
  cp "$data/seqflow16s/$f" "$in/"
done
"$sorlocon" --InputFolder="$in" --OutputFolder="$work/asm-ref" >/dev/null
refContig=$work/asm-ref/"Contig - Project.FASTA"
# The run's length, for the moments of the kills: the median of three whole runs.
times=()
for k in 1 2 3; do
  rm -rf "$work/asm-time"
  t0=$EPOCHREALTIME
  "$sorlocon" --InputFolder="$in" --OutputFolder="$work/asm-time" >/dev/null
  times+=("$(echo "$EPOCHREALTIME - $t0" | bc)")
done
runtime=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)

# Every file under a final name is whole: the contig as the reference, a copy as its read,
# the log to its last line.
check_whole() {
  local f name src
  if [ -e "$out/Contig - Project.FASTA" ] && ! cmp -s "$out/Contig - Project.FASTA" "$refContig"; then
    truncated=$((truncated + 1)); echo "kill $1: the contig is not whole" >&2
  fi
  if [ -e "$out/Log.txt" ] && ! tail -c 200 "$out/Log.txt" | grep -q "SEQUENCE ASSEMBLY DONE"; then
    truncated=$((truncated + 1)); echo "kill $1: Log.txt is not whole" >&2
  fi
  for f in "$out/Second contig"/*; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    src=$in/$(echo "$name" | sed -E 's/ \([0-9]+\)(\.[^.]*)$/\1/')
    cmp -s "$f" "$src" || { truncated=$((truncated + 1)); echo "kill $1: $name is not whole" >&2; }
  done
}

leftAfterKills=0
for ((i = 1; i <= kills; i++)); do
  delay=$(awk -v r="$RANDOM" -v t="$runtime" 'BEGIN { printf "%.4f", t * (0.5 + 0.55 * r / 32768) }')
  "$sorlocon" --InputFolder="$in" --OutputFolder="$out" >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  check_whole "$i"
  [ -z "$(find "$out" -name '.*.tmp' -print -quit)" ] || leftAfterKills=$((leftAfterKills + 1))
  if ((i % 10 == 0 || i == kills)); then
    rc=0
    "$sorlocon" --InputFolder="$in" --OutputFolder="$out" >"$work/whole.out" 2>&1 || rc=$?
    if [ "$rc" -ne 0 ] || ! cmp -s "$out/Contig - Project.FASTA" "$refContig"; then
      lost=$((lost + 1)); echo "after kill $i: the whole run failed ($rc)" >&2
    fi
    grep -q -e '\.tmp' -e 'Unsuported' "$work/whole.out" && {
      stray=$((stray + 1)); echo "after kill $i: a temporary file was listed" >&2; }
    check_whole "$i"
    n=$(find "$out" -name '.*.tmp' | wc -l)
    ((n == 0)) || { stray=$((stray + n)); find "$out" -name '.*.tmp' >&2; }
  fi
done
echo "sorlocon: $kills kills (run ${runtime}s, killed at 50-105 %); $leftAfterKills kills left a temporary file, which the next runs removed; lost $lost, truncated $truncated, stray $stray"
total=$((swaptrelLost + swaptrelTruncated + swaptrelStray + lost + truncated + stray))
[ "$total" -eq 0 ]
