#!/usr/bin/env bash
# Runs the examples of README.md and docs/*.md as a reader would type them.
# An example is an indented block whose first line starts with "$ ": its
# "$ " lines are the commands, the other lines what they print (standard
# output and standard error together, in order). Each block runs in a
# folder of its own that holds copies of the sample pictures logo.bmp,
# logo.png, logo.svg and joins.bmp, with the converter under test on PATH as
# vesmark-convert. A block right after a line "<!-- not run: REASON -->" is
# left out (a Windows prompt, files a reader has and the test has not).
# And every link between these files leads to a file and a heading that
# exist, so that text moved from one place to another takes its links along;
# and --help begins and ends as these files say.
#   docs_examples_test.sh VESMARK-CONVERT SOURCE-DIR WORKDIR
set -euo pipefail
program=$1
src=$2
work=$3
rm -rf "$work"
mkdir -p "$work/bin" "$work/blocks"
ln -s "$program" "$work/bin/vesmark-convert"

# Each block becomes N.where (file:line), N.cmd and N.expected.
for md in "$src/README.md" "$src"/docs/*.md; do
  awk -v dir="$work/blocks" -v name="${md#"$src"/}" '
    function indent(s) { match(s, /^ */); return RLENGTH }
    BEGIN { n = 0; while ((getline c < (dir "/count")) > 0) n = c; close(dir "/count") }
    function done() { if (f != "") { close(f ".where"); close(f ".cmd"); close(f ".expected") } f = "" }
    block && (indent($0) < depth || $0 ~ /^ *$/) { block = 0; done() }
    block {
      line = substr($0, depth + 1)
      if (f == "") next
      if (line ~ /^\$ /) print substr(line, 3) > (f ".cmd"); else print line > (f ".expected")
      next
    }
    /^    +\$ / && blank_before {
      block = 1; depth = indent($0); f = ""
      if (skip) { skip = 0; next }
      n++; f = dir "/" n
      print name ":" NR > (f ".where")
      printf "" > (f ".expected")
      print substr($0, depth + 3) > (f ".cmd")
      next
    }
    /^ *$/ { blank_before = 1; next }
    { blank_before = 0; skip = $0 ~ /^<!-- not run: .* -->$/ }
    END { done(); print n > (dir "/count") }' "$md"
done

count=$(cat "$work/blocks/count")
[ "$count" -gt 0 ] || { echo "docs examples: no example found" >&2; exit 1; }
failed=0
for i in $(seq "$count"); do
  b=$work/blocks/$i
  run=$work/run$i
  mkdir -p "$run"
  cp "$src/samples/logo.bmp" "$src/samples/logo.png" "$src/samples/logo.svg" "$src/docs/preview/joins.bmp" "$run/"
  if ! (cd "$run" && PATH="$work/bin:$PATH" LC_ALL=C.UTF-8 bash -e "$b.cmd" >"$b.out" 2>&1); then
    echo "docs examples: $(cat "$b.where"): a command failed:" >&2
    sed 's/^/  $ /' "$b.cmd" >&2
    sed 's/^/  /' "$b.out" >&2
    failed=1
  elif ! diff -u "$b.expected" "$b.out" >"$b.diff"; then
    echo "docs examples: $(cat "$b.where"): prints otherwise (- the text, + the program):" >&2
    sed 's/^/  /' "$b.diff" >&2
    failed=1
  fi
done
# --help starts, after its usage, with the command most users need: the
# quick start's, which ran above; and it ends with where to read more, files
# that exist.
help=$("$program" --help)
first=$(sed '1,/^$/d' <<<"$help" | head -n 1)
command=${first#Most often: }
if [ "$command" = "$first" ] || ! grep -qF "\$ $command" "$src/README.md"; then
  echo "docs examples: --help does not start with the quick start's command: $first" >&2
  failed=1
fi
last=$(awk -v RS= 'END { print }' <<<"$help")
for doc in $(grep -oE '[A-Za-z/]+\.md' <<<"$last"); do
  [ -e "$src/$doc" ] || { echo "docs examples: --help ends with $doc, which does not exist" >&2; failed=1; }
done
grep -q '^More: ' <<<"$last" || { echo "docs examples: --help does not end with where to read more" >&2; failed=1; }

# A heading's anchor as GitHub makes it: lower case, without punctuation,
# blanks as hyphens.
python3 - "$src" <<'EOF' || failed=1
import glob, os, re, sys
src = sys.argv[1]
def anchors(path):
    text = open(path, encoding="utf-8").read()
    return {re.sub(r"[^\w\- ]", "", m.group(1).strip().lower()).replace(" ", "-")
            for m in re.finditer(r"^#+ (.*)$", text, re.M)}
bad = 0
for md in [os.path.join(src, "README.md")] + sorted(glob.glob(os.path.join(src, "docs", "*.md"))):
    for m in re.finditer(r"\]\(([^)\s]+)\)", open(md, encoding="utf-8").read()):
        link = m.group(1)
        if re.match(r"[a-z]+:", link):
            continue
        path, _, anchor = link.partition("#")
        target = os.path.normpath(os.path.join(os.path.dirname(md), path)) if path else md
        if not os.path.exists(target) or (anchor and anchor not in anchors(target)):
            print(f"docs examples: {os.path.relpath(md, src)}: the link {link} leads nowhere", file=sys.stderr)
            bad = 1
sys.exit(bad)
EOF
[ "$failed" -eq 0 ] || exit 1
echo "docs examples: $count examples print what the text says, every link leads somewhere, --help starts and ends as they say"
