#!/usr/bin/env bash
# Remakes platform/codepage_tables.inc and platform/uppercase_table.inc from
# Windows' own conversions: the Windows build's wintables.exe prints, under
# Wine, what WideCharToMultiByte gives for every UTF-16 unit in each supported
# code page and the upper case of every unit; the native maketables keeps
# where that differs from iconv (and from the unit itself) as compact runs.
#   scripts/make-tables.sh           write the tables (then build and commit them)
#   scripts/make-tables.sh --check   change nothing; fail unless the native
#                                    conversions equal Windows' for every unit and
#                                    the committed tables are what this would write
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/quietly.sh
check=0
[ "${1:-}" = --check ] && check=1

cmake --preset native >/dev/null && quietly cmake --build --preset native -j "${VESMARK_JOBS:-6}" --target maketables
cmake --preset win32 >/dev/null && quietly cmake --build --preset win32 -j "${VESMARK_JOBS:-6}" --target wintables

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The build's own wrapper: its Wine prefix, and Wine's helpers off our pipes.
build/win32/wine-run.sh build/win32/tools/wintables.exe >"$tmp/windows.txt"

if [ $check = 0 ]; then
  build/native/tools/maketables "$tmp/windows.txt" platform
  echo "make-tables: wrote platform/codepage_tables.inc and platform/uppercase_table.inc"
  exit 0
fi
build/native/tools/maketables --check "$tmp/windows.txt"
quietly build/native/tools/maketables "$tmp/windows.txt" "$tmp"
for f in codepage_tables.inc uppercase_table.inc; do
  if ! cmp -s "$tmp/$f" "platform/$f"; then
    echo "make-tables: platform/$f is not what Windows' conversions give now; run scripts/make-tables.sh" >&2
    exit 1
  fi
done
echo "make-tables: the committed tables are current"
