# shellcheck shell=bash
# quietly CMD...: runs a command (a build, most often) with its output kept
# aside; when it fails, the end of that output goes to stderr, so that a
# compiler's error is seen, and the caller fails with it. Sourced.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "failed ($status): $*" >&2
  fi
  rm -f "$log"
  return "$status"
}
