#!/bin/sh
# Makes a Wine prefix ready for the tests: Tahoma and the other Wine fonts
# where Wine looks for them, and unmanaged windows (no 2 s wait per hide
# without a window manager). Safe to call from parallel tests.
set -e
prefix=$1
mkdir -p "$prefix"
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/.vesmark-ready" ] && exit 0
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1 </dev/null
mkdir -p "$prefix/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null
wineserver -w
touch "$prefix/.vesmark-ready"
