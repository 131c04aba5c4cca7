#!/usr/bin/env bash
# Builds sorlocon and its demo reads when needed, then assembles the demo reads and says where
# the contig is. Uses build/ when it is configured (scripts/test.sh does that), otherwise a
# console-only build in build-demo/.
#   bash scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ -f build/CMakeCache.txt ]; then
  build=build
else
  build=build-demo
  missing=()
  for p in g++ cmake make; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
  fi
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVEXIL_BENCH=OFF \
      -DVEXIL_QT=OFF >/dev/null
fi
echo "Building sorlocon and the demo reads in $build/ ..."
if ! cmake --build "$build" --target sorlocon sorlo_demo -j "$(nproc)" >"$build/demo-build.log" 2>&1; then
  cat "$build/demo-build.log" >&2
  exit 1
fi

samples="$root/$build/samples/demo"
out="$root/$build/samples/demo-output"
mkdir -p "$out"
status=0
"$build/apps/assembler/sorlocon" --InputFolder="$samples" --OutputFolder="$out" --FileType='*.scf' ||
  status=$?
echo
if [ "$status" -eq 0 ]; then
  echo "Contig: $out/Contig - Project.FASTA"
  echo "Log:    $out/Log.txt"
else
  echo "sorlocon ended with exit code $status (see above)." >&2
fi
exit "$status"
