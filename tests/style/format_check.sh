#!/usr/bin/env bash
# The tree's C++ sources are formatted as .clang-format says: any file that
# clang-format would change is named, with the first of its changes.
set -euo pipefail
repo=$1
cd "$repo"
command -v clang-format >/dev/null || { echo "skipped: clang-format is not installed"; exit 77; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' 2>/dev/null || find core qt win32 tests fuzz bench packaging -name '*.cpp' -o -name '*.h')
if ! clang-format --dry-run -Werror "${files[@]}" 2>"${TMPDIR:-/tmp}/format-$$.txt"; then
  grep -E "^[^ ].*: (error|warning):" "${TMPDIR:-/tmp}/format-$$.txt" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  head -n 12 "${TMPDIR:-/tmp}/format-$$.txt"
  rm -f "${TMPDIR:-/tmp}/format-$$.txt"
  echo "FAIL: run clang-format -i on these files" >&2
  exit 1
fi
rm -f "${TMPDIR:-/tmp}/format-$$.txt"
echo "${#files[@]} files formatted: ok"
