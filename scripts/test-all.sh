#!/usr/bin/env bash
# Builds and runs every test of both flavours: native (Linux) and win32
# (through Wine on a private X server). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tests make files with names outside ASCII, and Wine spells Unix file
# names in the locale's character set: run them in a UTF-8 locale, also where
# none is set.
case "$(locale charmap 2>/dev/null)" in UTF-8) ;; *) export LC_ALL=C.UTF-8 ;; esac
scripts/install-deps.sh
jobs=${VESMARK_JOBS:-$(nproc)}

echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

echo "== native tests with address and undefined-behaviour sanitizers"
cmake --preset native-asan >/dev/null
cmake --build --preset native-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset native-asan -j "$jobs"

echo "== win32 build and tests (Wine, Xvfb)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
scripts/with-display.sh "$PWD/build/win32/wineprefix" ctest --preset win32 -j "$jobs"
echo "== fuzz targets, ${VESMARK_FUZZ_SECONDS:-60} s each"
scripts/fuzz.sh "${VESMARK_FUZZ_SECONDS:-60}"

for extra in scripts/test-extra-*.sh; do
  [ -e "$extra" ] || continue
  echo "== $extra"
  "$extra"
done
WINEPREFIX=$PWD/build/win32/wineprefix wineserver -k 2>/dev/null || true
echo "== all tests passed"
