#!/bin/sh
# vesmark-convert as help2man reads it, for the manual page: the usage's
# continuation lines joined to its first line (help2man takes one line for
# the synopsis) and an "Options:" heading before the first option, so that
# the options get a section of their own. Everything else is the program's
# own --help and --version, so a new option reaches the page unedited.
#   VESMARK_CONVERT=path/to/vesmark-convert help2man ... packaging/man-help.sh
set -eu
bin=${VESMARK_CONVERT:?set VESMARK_CONVERT to the vesmark-convert to describe}
if [ "${1:-}" != --help ]; then exec "$bin" "$@"; fi
"$bin" --help | awk '
  NR == 1 { usage = $0; next }
  !joined && /^[ \t]+[^ \t]/ { sub(/^[ \t]+/, " "); usage = usage $0; next }
  !joined { print usage; joined = 1 }
  !options && /^  -/ { print "Options:"; options = 1 }
  { print }
'
