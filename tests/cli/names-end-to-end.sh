#!/usr/bin/env bash
# The converter itself, started as a user starts it, on file names: names that
# begin with "-" after "--", letters beyond the code page in the component
# name, and by system: on Linux names that are not UTF-8 (bytes, kept end to
# end), on Windows names that differ only in the case of their letters (one
# file). Each case runs in a fresh folder and then checks the whole folder:
# which files are there, that every input is as it was, what each output
# holds, the exit status and the message.
#
#   names-end-to-end.sh EXE [EMULATOR...]   (EXE ending in .exe: the Windows build)
set -u
exe=$(realpath -- "$1")
shift
run=("$@" "$exe")
windows=0
[[ $exe == *.exe ]] && windows=1
export LC_ALL=C.UTF-8  # code page 1252 on both builds
sep=/
((windows)) && sep='\'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Pictures a row of 2 and of 3 dark pixels: each output's record tells which input it came from.
convert -size 2x1 xc:black "BMP3:$work/w2.bmp" && convert -size 3x1 xc:black "BMP3:$work/w3.bmp" || {
  echo "ImageMagick's convert is needed" >&2
  exit 1
}
record() { printf '      (1000 1001 %d 1001 0 23)\r' $((999 + $1)); }

failures=0
fail() {
  echo "FAIL [$what]: $*" >&2
  failures=$((failures + 1))
}

# One case. Before "--": what to make first, each a folder NAME/ or an input
# NAME=WIDTH; after it, the arguments. Set by the caller beforehand:
#   what       the case, for the messages
#   code       the exit status expected
#   files      every path in the folder afterwards, one a line, "/" between folders
#   outputs    each output as PATH=WIDTH or PATH=WIDTH=COMPONENT (the component's
#              name as the file holds it, in code page 1252)
#   message    text expected in the output or the errors
check() {
  local made=()
  while [[ $1 != -- ]]; do made+=("$1"); shift; done
  shift
  local dir=$work/case spec path
  rm -rf "$dir" && mkdir "$dir"
  for spec in ${made:+"${made[@]}"}; do
    if [[ $spec == */ ]]; then
      mkdir -p -- "$dir/$spec"
    else
      path=${spec%=*}
      mkdir -p -- "$dir/$(dirname -- "$path")"
      cp -- "$work/w${spec##*=}.bmp" "$dir/$path"
    fi
  done
  local out rc
  out=$(cd "$dir" && "${run[@]}" "$@" 2>&1)
  rc=$?
  [[ $rc == "$code" ]] || fail "exit status $rc, not $code: $out"
  local listing
  listing=$(cd "$dir" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
  [[ $listing == "$(LC_ALL=C sort <<<"$files" | sed '/^$/d')" ]] ||
    fail "the folder holds"$'\n'"$listing"$'\n'"not"$'\n'"$files"
  for spec in ${made:+"${made[@]}"}; do
    [[ $spec == */ ]] && continue
    path=${spec%=*}
    cmp -s "$work/w${spec##*=}.bmp" "$dir/$path" || fail "the input $path is not as it was"
  done
  local o width component
  for o in ${outputs:+"${outputs[@]}"}; do
    path=${o%%=*} o=${o#*=}
    width=${o%%=*} component=
    [[ $o == *=* ]] && component=${o#*=}
    [[ -f $dir/$path ]] || { fail "no output $path"; continue; }
    grep -qaFx "$(record "$width")" "$dir/$path" || fail "$path does not hold the record of a row of $width"
    [[ -z $component ]] || grep -qaF "    (\"$component\" " "$dir/$path" ||
      fail "$path does not name the component $component"
  done
  [[ $out == *"$message"* ]] || fail "the message is not \"$message\": $out"
  [[ $out != *$'\xEF\xBF\xBD'* ]] || fail "a replacement character in the message: $out"
}

# "--" ends the options.
what='an input that begins with "-"' code=0 files=$'-dash.bmp\n-dash.pcb' outputs=(-dash.pcb=2=-dash) \
  message='to -dash.pcb'
check -dash.bmp=2 -- -- -dash.bmp
what='options before it still count' code=0 files=$'-dash.bmp\nout.pcb' outputs=(out.pcb=2) \
  message='to out.pcb'
check -dash.bmp=2 -- -o out.pcb --layout -- -dash.bmp
what='"-o" after it is an input' code=1 files=$'-dash.bmp\n-dash.pcb' outputs=(-dash.pcb=2=-dash) \
  message='3 files: 1 converted, 2 failed'
check -dash.bmp=2 -- -- -dash.bmp -o out.pcb
what='without it, a name that begins with "-" is an option' code=2 files=-dash.bmp outputs=() \
  message='unknown option -dash.bmp'
check -dash.bmp=2 -- -dash.bmp

# Letters beyond the code page: Windows' best fit, "?" where there is none, "??" beyond U+FFFF.
what='a component name beyond code page 1252' code=0 files=$'in.bmp\nŁódź.pcb' outputs=($'Łódź.pcb=2=L\xF3dz') \
  message='to Łódź.pcb'
check in.bmp=2 -- in.bmp -o Łódź.pcb
what='letters without a best fit, and one beyond U+FFFF' code=0 files=$'in.bmp\nЖ😀.pcb' outputs=('Ж😀.pcb=2=???') \
  message='to Ж😀.pcb'
check in.bmp=2 -- in.bmp -o Ж😀.pcb

if ((windows)); then
  # Names that differ only in case are one file: the second input of a batch fails.
  for pair in 'Äx äx' 'ABC abc' 'Σι σι' 'Жа жА' 'Łódź łÓDŹ'; do
    first=${pair% *} second=${pair#* }
    what="$first and $second in one batch" code=1 outputs=("o/$first.pcb=2")
    files=$'a\na/'"$first"$'.bmp\nb\nb/'"$second"$'.bmp\no\no/'"$first.pcb"
    message="vesmark-convert: b${sep}$second.bmp: \"o${sep}$second.pcb\" is also the target of an earlier input in this batch."
    check o/ "a/$first.bmp=2" "b/$second.bmp=3" -- "a${sep}$first.bmp" "b${sep}$second.bmp" -o o
  done
  what='sharp s is not SS to the file system' code=0 files=$'a\na/straße.bmp\nb\nb/STRASSE.bmp\no\no/STRASSE.pcb\no/straße.pcb' \
    outputs=($'o/straße.pcb=2=stra\xDFe' 'o/STRASSE.pcb=3=STRASSE') message='2 files: 2 converted, 0 failed'
  check o/ a/straße.bmp=2 b/STRASSE.bmp=3 -- "a${sep}straße.bmp" "b${sep}STRASSE.bmp" -o o
  what='a preview that is the output in other letters' code=1 files=in.bmp outputs=() \
    message='the preview "äx.pcb" would replace the output'
  check in.bmp=2 -- in.bmp -o Äx.pcb --preview äx.pcb
else
  # Names are bytes: those that are not UTF-8 are used as given, and shown with the byte escaped.
  what='an output named in Latin-1' code=0 files=$'caf\xE9.pcb\nin.bmp' outputs=($'caf\xE9.pcb=2=caf?') \
    message='to caf\xE9.pcb'
  check in.bmp=2 -- in.bmp -o $'caf\xE9.pcb'
  what='an input whose name is not UTF-8, and its default output' code=0 files=$'pic\xFF.bmp\npic\xFF.pcb' \
    outputs=($'pic\xFF.pcb=2=pic?') message='to pic\xFF.pcb'
  check $'pic\xFF.bmp=2' -- $'pic\xFF.bmp'
  what='a preview named in Latin-1' code=0 files=$'p\xE9.svg\npic\xFF.bmp\nx.pcb' outputs=(x.pcb=2=x) \
    message='to x.pcb'
  check $'pic\xFF.bmp=2' -- $'pic\xFF.bmp' -o x.pcb --preview $'p\xE9.svg'
  what='the byte E9 and the letter é are two names' code=0 \
    files=$'a\xE9.bmp\naé.bmp\nout\nout/a\xE9.pcb\nout/aé.pcb' \
    outputs=($'out/a\xE9.pcb=2=a?' $'out/aé.pcb=3=a\xE9') message='2 files: 2 converted, 0 failed'
  check out/ $'a\xE9.bmp=2' aé.bmp=3 -- $'a\xE9.bmp' aé.bmp -o out
  what='a missing input' code=1 files='' outputs=() \
    message='Cannot open file "missing\xE9.bmp". No such file or directory.'
  check -- $'missing\xE9.bmp'
  what='a missing folder' code=1 files=in.bmp outputs=() \
    message='Cannot create file "no\xE9/x.pcb". No such file or directory.'
  check in.bmp=2 -- in.bmp -o $'no\xE9/x.pcb'
  what='names that differ only in case are two files' code=0 files=$'a\na/Äx.bmp\nb\nb/äx.bmp\no\no/Äx.pcb\no/äx.pcb' \
    outputs=($'o/Äx.pcb=2=\xC4x' $'o/äx.pcb=3=\xE4x') message='2 files: 2 converted, 0 failed'
  check o/ a/Äx.bmp=2 b/äx.bmp=3 -- a/Äx.bmp b/äx.bmp -o o
fi

if ((failures)); then
  echo "$failures failed" >&2
  exit 1
fi
echo "all held"
