#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds everything and runs the whole test suite.
#   bash scripts/test.sh            normal build in build/
#   bash scripts/test.sh --sanitize AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

# staden-io-lib-utils: io_lib's scf_dump and convert_trace, the independent reader of the SCF
# tests and the yardstick of bench/startup_swaptrel.sh. clang-format: the check that every
# source follows the project's format (scripts/check-format.sh).
packages=(g++ cmake make googletest libgtest-dev libsimde-dev libbenchmark-dev qt6-base-dev fonts-dejavu-core clang libclang-rt-14-dev clang-format desktop-file-utils locales staden-io-lib-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Root installs itself; anyone else through sudo where sudo may be used here (without a
# password, or with a terminal to ask on). Otherwise the commands are named for root to run.
sudo_cmd=()
as_root_possible=true
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
    sudo_cmd=(sudo)
  else
    as_root_possible=false
  fi
fi
need_locale=false
locale -a 2>/dev/null | grep -qiE '^(de_DE|fr_FR)\.utf-?8$' || need_locale=true
if ! $as_root_possible && { ((${#missing[@]})) || $need_locale; }; then
  {
    echo "This system lacks what the tests need, and installing it takes root (sudo cannot be used here)."
    echo "Run as root, then run this script again:"
    if ((${#missing[@]})); then echo "  apt-get update && apt-get install -y ${missing[*]}"; fi
    if $need_locale; then echo "  localedef -i de_DE -f UTF-8 de_DE.UTF-8"; fi
  } >&2
  exit 1
fi
if ((${#missing[@]})); then
  # dpkg's output (over a thousand lines on a fresh system) goes to a log, not over the results.
  apt_log=$(mktemp "${TMPDIR:-/tmp}/vexil-apt-XXXXXX.log")
  echo "Installing ${#missing[@]} packages (${missing[*]}); the output goes to $apt_log"
  if ! { "${sudo_cmd[@]}" apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"; } >"$apt_log" 2>&1; then
    tail -n 20 "$apt_log" >&2
    echo "The install failed; the whole output is in $apt_log" >&2
    exit 1
  fi
fi
# The number formatting is tested under a locale that writes "1,5"; a fresh system has none.
if $need_locale; then
  echo "Making the locale de_DE.UTF-8"
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

build=build
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  extra=(-DVEXIL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DVEXIL_BENCH=OFF)
fi
jobs=$(nproc)
cmake -S . -B "$build" "${extra[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$jobs"
