#!/usr/bin/env bash
# Checks that every C++ source and header follows the project's .clang-format, as Debian 12's
# clang-format (version 14) writes it: prints each place that differs and exits 1, 0 when none
# does. Other versions of clang-format lay some lines out otherwise, so with none or another
# one the check is skipped (exit 77).
#   bash scripts/check-format.sh          check
#   bash scripts/check-format.sh --fix    format the files in place
set -euo pipefail
cd "$(dirname "$0")/.."
# Only ever the project's own tree: a copy of this script elsewhere must not format what lies
# around it.
if [ ! -f .clang-format ] || [ ! -f CMakeLists.txt ] || [ ! -d lib/support ]; then
  echo "check-format.sh: $PWD is not the project's tree (run the script from its scripts/ folder)" >&2
  exit 2
fi
tool=
for t in clang-format-14 clang-format; do
  if command -v "$t" >/dev/null 2>&1 && "$t" --version | grep -q 'version 14\.'; then
    tool=$t
    break
  fi
done
if [ -z "$tool" ]; then
  echo "check-format.sh: clang-format 14 (Debian 12's clang-format) is not installed: not checked"
  exit 77
fi
# The tracked files; without git (a source archive), every source outside the build folders.
# A clone that another user owns is read all the same (safe.directory).
if command -v git >/dev/null 2>&1 && git -c safe.directory='*' rev-parse --git-dir >/dev/null 2>&1; then
  mapfile -t files < <(git -c safe.directory='*' ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o -path ./.git -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
if [ "${1:-}" = "--fix" ]; then
  "$tool" -i "${files[@]}"
  exit 0
fi
if ! out=$("$tool" --dry-run --Werror "${files[@]}" 2>&1); then
  awk '/error:/ && n++ < 40' <<<"$out"
  places=$(grep -c 'error:' <<<"$out" || true)
  echo "check-format.sh: $places places differ from the project's format (the first 40 above);" \
    "bash scripts/check-format.sh --fix formats them"
  exit 1
fi
echo "check-format.sh: ${#files[@]} files follow the project's format"
