#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   bash scripts/fuzz.sh            60 s a target
#   bash scripts/fuzz.sh --smoke    10 s a target (CI)
#   FUZZ_SECONDS=600 bash scripts/fuzz.sh
# New inputs go to build-fuzz/corpus/; fuzz/seeds and fuzz/corpus (written by
# build/fuzz/tools/vexil_fuzz_corpus) are only read.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
[ "${1:-}" = "--smoke" ] && seconds=10
cmake -S . -B build-fuzz -DVEXIL_FUZZ=ON -DBUILD_TESTING=OFF -DVEXIL_BENCH=OFF -DVEXIL_QT=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)"
shopt -s nullglob
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  # The hand-made seeds, and the corpus the project's writers made (fuzz/tools), read only.
  inputs=()
  for dir in fuzz/seeds fuzz/corpus; do
    [ -d "$dir/${name#fuzz_}" ] && inputs+=("$dir/${name#fuzz_}")
  done
  echo "== $name (${seconds}s)"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
    -print_final_stats=0 "$corpus" "${inputs[@]}" 2>&1 | tail -n 3
done
