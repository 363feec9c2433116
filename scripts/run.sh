#!/usr/bin/env bash
# Builds Vesmark and starts it. With a display, Vesmark.exe runs under Wine;
# without one (or before the window program exists), vesmark-convert
# converts the sample bitmap and shows the first lines of the result.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [ -n "${DISPLAY:-}" ]; then
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 -j "$(nproc)" >/dev/null
  if [ -f build/win32/ui/Vesmark.exe ]; then
    prefix=${WINEPREFIX:-$PWD/build/win32/wineprefix}
    scripts/wine-prefix.sh "$prefix"
    echo "Starting Vesmark.exe under Wine on display $DISPLAY"
    WINEPREFIX=$prefix WINEDEBUG=-all exec wine build/win32/ui/Vesmark.exe
  fi
fi
[ -n "${DISPLAY:-}" ] || echo "No display (DISPLAY is not set): converting the sample bitmap on the command line instead."
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target vesmark-convert >/dev/null
out=$(mktemp -d)/logo.pcb
build/native/cli/vesmark-convert samples/logo.bmp -o "$out"
echo "First lines of $out:"
head -n 24 "$out"
