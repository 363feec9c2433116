#!/usr/bin/env bash
# Headless Chromium loads a file and takes a screenshot of it, in a fresh
# profile of its own.
#   scripts/browser-shot.sh FILE PNG WIDTH,HEIGHT [ZOOM]
# The window is WIDTH x HEIGHT CSS pixels, ZOOM device pixels each (default 1).
# The browser: $VESMARK_CHROMIUM, or chromium on PATH. Exits 77 when there is
# none, 1 when it fails (its output on stderr).
set -euo pipefail
file=$(realpath "$1")
png=$2
window=$3
zoom=${4:-1}

if [ -n "${VESMARK_CHROMIUM:-}" ] && ! [ -x "$VESMARK_CHROMIUM" ]; then
  echo "browser-shot: VESMARK_CHROMIUM=$VESMARK_CHROMIUM is not a program" >&2
  exit 1
fi
browser=${VESMARK_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$browser" ]; then
  echo "browser-shot: no chromium on PATH and VESMARK_CHROMIUM not set (Debian: apt-get install chromium)" >&2
  exit 77
fi

profile=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$profile" "$log"' EXIT
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --hide-scrollbars "--user-data-dir=$profile"
       "--force-device-scale-factor=$zoom" "--window-size=$window" "--screenshot=$png")
# Chromium's sandbox refuses to run as root; a user keeps it.
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
rm -f "$png"
if ! timeout 300 "$browser" "${flags[@]}" "file://$file" >"$log" 2>&1 || ! [ -s "$png" ]; then
  echo "browser-shot: $browser wrote no screenshot of $file; its output:" >&2
  cat "$log" >&2
  exit 1
fi
