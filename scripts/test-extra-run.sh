#!/usr/bin/env bash
# scripts/run.sh without a display, as a newcomer meets it: it converts the
# sample, shows the file's first lines, and the commands it shows for the
# rest work, from the repository and from any other folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "run test: $*" >&2; exit 1; }

for from in "$root" "$work"; do
  (cd "$from" && env -u DISPLAY bash "$root/scripts/run.sh") >"$work/out" 2>&1 || { cat "$work/out" >&2; fail "run.sh failed"; }
  grep -q '^run: no display' "$work/out" || fail "run.sh does not say that there is no display"
  pcb=$(sed -n 's/^First lines of \(.*\):$/\1/p' "$work/out")
  [ -f "$pcb" ] || fail "run.sh names no file it wrote: $(cat "$work/out")"
  cmp -s "$pcb" samples/logo.pcb || fail "$pcb is not the sample's conversion"
  sed -n '/^First lines of /,/^\.\.\.$/p' "$work/out" | sed '1d;$d' >"$work/shown"
  head -n 24 "$pcb" | cmp -s - "$work/shown" || fail "the lines shown are not the file's first 24"
  grep -q "^The whole file (.*) is $pcb\. To look at it:$" "$work/out" || fail "run.sh does not say where the whole file is"
  for option in --preview --stats; do
    command=$(grep -E "^  [^ ].* $option( |$)" "$work/out") || fail "run.sh shows no $option command"
    rm -f "$pcb"
    (cd "$from" && eval "$command") >"$work/command-out" 2>&1 || fail "the shown command fails: $command: $(cat "$work/command-out")"
    cmp -s "$pcb" samples/logo.pcb || fail "the shown command does not write the file again: $command"
  done
  svg=${pcb%.pcb}.svg
  [ -s "$svg" ] && grep -q '^<svg ' "$svg" || fail "the --preview command wrote no preview to $svg"
  grep -q '^  segments: 76 ' "$work/command-out" || fail "the --stats command shows no statistics: $(cat "$work/command-out")"
  rm -rf "$(dirname "$pcb")"
done
echo "run test: without a display, run.sh converts the sample and its --preview and --stats commands work"
