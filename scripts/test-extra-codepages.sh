#!/usr/bin/env bash
# The native conversion to each supported ANSI code page, and the upper case of
# Windows file names, against the Windows build's own (WideCharToMultiByte and
# LCMapStringEx under Wine) for every UTF-16 unit; and the committed tables are
# what scripts/make-tables.sh would write from them now.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/make-tables.sh --check
