#!/usr/bin/env bash
# Start-up cost of a command-line conversion: whole Swaptrel processes converting one ABIF
# file to FASTA, alternated with io_lib's `convert_trace -out_format pln` on the same file
# (Debian staden-io-lib-utils), which does the same work: read the trace, write the bases.
# Each pair runs both programs back to back; the report gives the median wall time of each
# and their ratio. A warm-up pair is run first and not counted.
#
#   bash bench/startup_swaptrel.sh [SWAPTREL] [INPUT.ab1] [PAIRS]
#
# Defaults: build/apps/converter/Swaptrel, ../shared/testdata/biopython/3100.ab1, 40 pairs.
set -euo pipefail
# EPOCHREALTIME follows the locale's decimal separator; the arithmetic below needs ".".
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
swaptrel=${1:-$here/build/apps/converter/Swaptrel}
input=${2:-$here/../shared/testdata/biopython/3100.ab1}
pairs=${3:-40}
converter=${CONVERT_TRACE:-convert_trace}

command -v "$converter" >/dev/null || { echo "convert_trace not found (apt-get install staden-io-lib-utils)" >&2; exit 2; }
[[ -x $swaptrel ]] || { echo "Swaptrel not found: $swaptrel" >&2; exit 2; }
[[ -f $input ]] || { echo "input not found: $input" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bare=$(basename "${input%.*}")

# Microseconds of one process, output removed afterwards so every run writes the same name.
run_swaptrel() {
  local t0=$EPOCHREALTIME
  "$swaptrel" --InputFile="$input" --OutputFolder="$work" --OutputFormat=FASTA >/dev/null 2>&1 </dev/null
  local t1=$EPOCHREALTIME
  rm -f "$work/$bare.FASTA"
  echo $(( ${t1/./} - ${t0/./} ))
}
run_convert_trace() {
  local t0=$EPOCHREALTIME
  "$converter" -out_format pln <"$input" >"$work/ct.pln" 2>/dev/null
  local t1=$EPOCHREALTIME
  rm -f "$work/ct.pln"
  echo $(( ${t1/./} - ${t0/./} ))
}

# The run must really convert, or the figures mean nothing.
"$swaptrel" --InputFile="$input" --OutputFolder="$work" --OutputFormat=FASTA >/dev/null </dev/null
[[ -s $work/$bare.FASTA ]] || { echo "Swaptrel wrote no output" >&2; exit 1; }
rm -f "$work/$bare.FASTA"
run_convert_trace >/dev/null

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

: >"$work/a" >"$work/b"
for ((i = 0; i < pairs; i++)); do
  run_swaptrel >>"$work/a"
  run_convert_trace >>"$work/b"
done
a=$(median <"$work/a")
b=$(median <"$work/b")
printf 'input:         %s\n' "$input"
printf 'pairs:         %d\n' "$pairs"
printf 'Swaptrel:      %6.2f ms (median)\n' "$(awk -v v="$a" 'BEGIN { print v / 1000 }')"
printf 'convert_trace: %6.2f ms (median)\n' "$(awk -v v="$b" 'BEGIN { print v / 1000 }')"
printf 'ratio:         %6.2fx\n' "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"
