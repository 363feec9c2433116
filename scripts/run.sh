#!/usr/bin/env bash
# Builds Vesmark and starts it. With a display, Vesmark.exe runs under Wine;
# without one (or before the window program exists), vesmark-convert
# converts the sample bitmap, shows the first lines of the result and the
# commands that show the rest.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
say() { echo "run: $*"; }
# A path for commands shown to the user: from where they started this.
shown() { if [ "$here" = "$PWD" ]; then echo "$1"; else echo "$PWD/$1"; fi; }
scripts/install-deps.sh
if [ -n "${DISPLAY:-}" ]; then
  say "building Vesmark.exe for 32-bit Windows in build/win32 (the first build takes longest)"
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 -j "${VESMARK_JOBS:-$(nproc)}" --target Vesmark
  if [ -f build/win32/ui/Vesmark.exe ]; then
    prefix=${WINEPREFIX:-$PWD/build/win32/wineprefix}
    [ -f "$prefix/.vesmark-ready" ] || say "preparing the Wine prefix $prefix (the first time only, about 10 s)"
    scripts/wine-prefix.sh "$prefix"
    say "starting Vesmark.exe under Wine on display $DISPLAY; closing its window ends it"
    WINEPREFIX=$prefix WINEDEBUG=-all exec wine build/win32/ui/Vesmark.exe
  fi
fi
[ -n "${DISPLAY:-}" ] || say "no display (DISPLAY is not set): converting the sample bitmap on the command line instead"
say "building vesmark-convert in build/native"
cmake --preset native >/dev/null
cmake --build --preset native -j "${VESMARK_JOBS:-$(nproc)}" --target vesmark-convert
convert=$(shown build/native/cli/vesmark-convert)
sample=$(shown samples/logo.bmp)
out=$(mktemp -d)/logo.pcb
build/native/cli/vesmark-convert samples/logo.bmp -o "$out"
echo "First lines of $out:"
head -n 24 "$out"
echo "..."
cat <<EOT

The whole file ($(wc -l <"$out") lines) is $out. To look at it:
  $convert $sample -o $out --preview ${out%.pcb}.svg
      draws it into ${out%.pcb}.svg for a web browser, with a scale bar in mm
  $convert $sample -o $out --stats
      counts its segments by kind, the motif's pixels and the board size
EOT
