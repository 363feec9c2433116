#!/usr/bin/env bash
# A batch never fails because of its own parallelism: with -j 1024 under a
# limit of open files (the 1024 a Linux user commonly has, under which Wine
# runs the Windows build; a tighter one natively, where threads hold none),
# every input is converted.
#
#   file-limit.sh EXE [EMULATOR...]   (EXE ending in .exe: the Windows build)
set -u
exe=$(realpath -- "$1")
shift
run=("$@" "$exe")
if [[ $exe == *.exe ]]; then limit=1024 inputs=1100; else limit=64 inputs=300; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 60x40 xc:white -fill black -draw "rectangle 5,5 50,30" "BMP3:$work/one.bmp" || {
  echo "ImageMagick's convert is needed" >&2
  exit 1
}
mkdir "$work/out"
for ((k = 0; k < inputs; ++k)); do cp "$work/one.bmp" "$work/in$k.bmp"; done
rm "$work/one.bmp"
cd "$work" || exit 1
out=$( (ulimit -n "$limit" && "${run[@]}" in*.bmp -o out --preview out -j 1024 -q) 2>&1)
rc=$?
made=$(find out -type f | wc -l)
if ((rc != 0 || made != 2 * inputs)); then
  echo "FAIL: exit status $rc, $made of $((2 * inputs)) files, under a limit of $limit open files" >&2
  sort <<<"$out" | uniq -c | sort -rn | head -5 >&2
  exit 1
fi
echo "$inputs inputs at -j 1024 under a limit of $limit open files: all converted"
