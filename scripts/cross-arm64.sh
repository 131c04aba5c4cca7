#!/usr/bin/env bash
# Cross-builds the console parts for 64-bit ARM (arm64) with Debian 12's cross compiler and
# runs the support and sample library tests and the assembler's recorded job outcomes under
# qemu-user, to show that the suite builds and gives the same results off x86. Installs what
# is missing (the arm64 architecture, the cross compiler, the arm64 GoogleTest, qemu-user).
#   bash scripts/cross-arm64.sh        build in build-arm64/ (JOBS=n: n parallel jobs, else one per core)
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "Adding the architecture arm64"
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
  "${sudo_cmd[@]}" apt-get update -qq
fi
packages=(cmake make g++-aarch64-linux-gnu libgtest-dev:arm64 qemu-user)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=build-arm64
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Optimised as the native build, without debug information, which only slows the build.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVEXIL_QT=OFF -DVEXIL_BENCH=OFF \
  -DVEXIL_FUZZ=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  "${launcher[@]}" >/dev/null
# The test programs of the two libraries, and the one with the assembler's recorded outcomes.
mapfile -t targets < <(sed -n 's/^vexil_add_gtest(\([A-Za-z0-9_]*\).*/\1/p' lib/support/tests/CMakeLists.txt \
  lib/sample/tests/CMakeLists.txt)
targets+=(test_ObjectPrecontig)
jobs=${JOBS:-$(nproc)}
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
# ctest runs every test program through qemu-aarch64 (the toolchain's emulator). The other
# programs' tests are not built here. The jobs of 1,000 and 2,000 reads take the paths of the
# 500-read job at a larger scale, and under emulation would take most of the pass.
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L '^(support|sample|align|traces|assembler)$' \
  -E '_NOT_BUILT$|^TPrecObjJob\.(Thousand|TwoThousand)ReadJob'
