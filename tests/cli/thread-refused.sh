#!/usr/bin/env bash
# A thread the system will not make (here the status line's, its stack too
# large for the memory the process may map) ends the run with a message and
# exit status 1, not with an abort; an output already there stays whole.
#
#   thread-refused.sh EXE
set -u
exe=$(realpath -- "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
convert -size 60x40 xc:white -fill black -draw "rectangle 5,5 50,30" BMP3:a.bmp || {
  echo "ImageMagick's convert is needed" >&2
  exit 1
}
cp a.bmp b.bmp
mkdir out
printf 'an earlier file\n' >out/a.pcb
# Threads get stacks of RLIMIT_STACK; the program itself runs within the
# limit of mapped memory (a build whose start needs more, such as one with
# the address sanitizer, cannot be tested so).
limits() { ulimit -v 400000 && ulimit -s 1000000; }
if ! (limits && "$exe" --version) >/dev/null 2>&1; then
  echo "the program does not start under these limits: not tested"
  exit 77
fi
(limits && "$exe" a.bmp b.bmp -o out --progress on) >stdout 2>stderr
rc=$?
fail() {
  echo "FAIL: $1 (exit status $rc)" >&2
  cat stderr >&2
  exit 1
}
if ((rc == 0)); then
  echo "a thread could still be made under these limits: not tested"
  exit 77
fi
((rc == 1)) || fail "not the exit status of a failure"
[[ $(cat stderr) == "vesmark-convert: The run stopped: "*. ]] || fail "not the program's message"
[[ $(cat out/a.pcb) == "an earlier file" ]] || fail "the earlier output changed"
[[ ! -e out/b.pcb && $(ls -A out | wc -l) == 1 ]] || fail "files were left in out/"
echo "a refused thread: $(cat stderr)"
