#!/usr/bin/env bash
# The release files that scripts/package.sh writes into dist/, checked the
# way a user meets them: the zip unpacked and its programs run under Wine
# (the window program through the window tests, on a private X server), the
# Debian package read by dpkg-deb and lintian and its converter run, the
# manual page against --help, and a second build of the same sources in
# another folder, which must give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }
ok() { echo "package test: $*"; }

bash scripts/package.sh >"$work/package.log" 2>&1 || { cat "$work/package.log" >&2; fail "scripts/package.sh failed"; }
version=$(sed -n 's/^project(Vesmark VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
arch=$(dpkg --print-architecture)
zip=$root/dist/vesmark-$version-win32.zip
deb=$root/dist/vesmark-convert_$version-1_$arch.deb
[ "$(ls dist | LC_ALL=C sort | tr '\n' ' ')" = "SHA256SUMS $(basename "$zip") $(basename "$deb") " ] ||
  fail "dist/ holds $(ls dist | tr '\n' ' ')"
(cd dist && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"

# gz_is_plain FILE: a gzip stream without a file name or a time in its header.
gz_is_plain() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 1f8b080000000000 ]; }
# options TEXT-FILE: the option names (-o, --pitch, ...) a text names, one a line.
options() { grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' "$1" | sed 's/^[^-]*//' | LC_ALL=C sort -u; }

# The zip: exactly the four files, dated the commit, Windows line ends on the texts.
names=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
[ "$names" = "LICENSE.txt README.txt Vesmark.exe vesmark-convert.exe " ] || fail "the zip holds $names"
# A zip time has two-second steps: the commit's time, rounded either way.
stamps=$(for e in $((epoch / 2 * 2)) $(((epoch + 1) / 2 * 2)); do TZ=UTC date -d "@$e" +%Y%m%d.%H%M%S; done | tr '\n' ' ')
unzip -Z -T "$zip" | awk -v s=" $stamps" '$1 ~ /^[-d]/ && index(s, " " $7 " ") == 0 {bad = 1; print "  " $0} END {exit bad}' >&2 ||
  fail "zip entries not dated the commit ($stamps)"
z=$work/zip
mkdir -p "$z"
unzip -q "$zip" -d "$z"
for t in README.txt LICENSE.txt; do
  if grep -qv $'\r$' "$z/$t"; then fail "$t has lines without CR LF"; fi
done
tr -d '\r' <"$z/LICENSE.txt" | sed -n "1,$(wc -l <LICENSE)p" | cmp -s - LICENSE || fail "LICENSE.txt does not begin with LICENSE"
build/package/native/cli/vesmark-convert --help >"$work/help.txt"
tr -d '\r' <"$z/README.txt" >"$work/README.txt"
while IFS= read -r line; do
  grep -qxF "  $line" "$work/README.txt" || [ -z "$line" ] || fail "README.txt lacks the --help line: $line"
done <"$work/help.txt"
grep -qx 'Using the file in Quorvix' "$work/README.txt" || fail "README.txt lacks the section on Quorvix"
options "$work/help.txt" >"$work/help-options"
options "$work/README.txt" | LC_ALL=C comm -23 - "$work/help-options" >"$work/unknown"
[ ! -s "$work/unknown" ] || fail "README.txt names options that --help does not: $(tr '\n' ' ' <"$work/unknown")"
ok "the zip holds exactly $names"

# Its programs: no link time, only system DLLs, then run under Wine.
for exe in Vesmark.exe:OFF vesmark-convert.exe:ON; do
  name=${exe%%:*}
  i686-w64-mingw32-objdump -p "$z/$name" >"$work/headers"
  grep -q $'^Time/Date\t\tThu Jan  1 00:00:00 1970$' "$work/headers" || fail "$name has a link time"
  cmake -DOBJDUMP=i686-w64-mingw32-objdump -DEXE="$z/$name" -DCONSOLE="${exe#*:}" -P tests/ui/check-imports.cmake \
    >"$work/imports" 2>&1 || { cat "$work/imports" >&2; fail "$name imports a DLL that not every Windows has"; }
done
prefix=$root/build/win32/wineprefix
scripts/wine-prefix.sh "$prefix"
# wine_run OUT ERR EXE ARGS...: a Windows console program, its output without CR.
wine_run() {
  local out=$1 err=$2
  shift 2
  WINEPREFIX=$prefix WINEDEBUG=-all wine "$@" >"$out.raw" 2>"$err" </dev/null
  tr -d '\r' <"$out.raw" >"$out"
}
wine_run "$work/version" "$work/err" "$z/vesmark-convert.exe" --version || fail "vesmark-convert.exe --version failed"
[ "$(cat "$work/version")" = "vesmark-convert $version" ] || fail "vesmark-convert.exe --version says $(cat "$work/version")"

# The Debian package: its files, owners, times and fields.
dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | awk '{print $1, $2, $6}' >"$work/contents"
cat >"$work/expected" <<EOF
drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/vesmark-convert
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/vesmark-convert/
-rw-r--r-- root/root ./usr/share/doc/vesmark-convert/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/vesmark-convert/copyright
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/vesmark-convert
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/vesmark-convert.1.gz
EOF
diff -u "$work/expected" "$work/contents" >&2 || fail "the package's files differ from the expected ones"
dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | awk '{print $4 "T" $5}' | sort -u >"$work/times"
[ "$(cat "$work/times")" = "$(TZ=UTC date -d "@$epoch" +%Y-%m-%dT%H:%M:%S)" ] || fail "the package's files are not dated the commit"
field() { dpkg-deb -f "$deb" "$1"; }
for f in "Package vesmark-convert" "Version $version-1" "Architecture $arch" "Section electronics" "Priority optional" \
         "Maintainer The Vesmark developers <vesmark@example.org>"; do
  [ "$(field "${f%% *}")" = "${f#* }" ] || fail "control field ${f%% *} is \"$(field "${f%% *}")\", not \"${f#* }\""
done
field Description | sed -n 1p | grep -x >/dev/null 'convert pictures into Quorvix PCB files' || fail "the description's first line"
[ "$(field Installed-Size)" -gt 0 ] || fail "no Installed-Size"
d=$work/deb
dpkg-deb -x "$deb" "$d"
# Depends names the package of every shared library the converter needs: the
# package that holds it for the converter's architecture (with i386 multiarch
# for Wine, libc6-i386 and libc6:i386 hold a libm.so.6 too).
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for lib in $(objdump -p "$d/usr/bin/vesmark-convert" | awk '$1 == "NEEDED" {print $2}'); do
  owner=$(dpkg -S "*/$multiarch/$lib" | sed -n '1s/:.*//p')
  field Depends | tr ',' '\n' | grep "^ *$owner " >/dev/null || fail "Depends lacks $owner, which holds $lib"
done
for gz in "$d/usr/share/man/man1/vesmark-convert.1.gz" "$d/usr/share/doc/vesmark-convert/changelog.Debian.gz"; do
  gz_is_plain "$gz" || fail "$(basename "$gz") carries a name or a time"
done
copyright=$d/usr/share/doc/vesmark-convert/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
awk 'on; prev == "" && $0 == "License: Expat" {on = 1} {prev = $0}' "$copyright" | sed 's/^ //; s/^\.$//' >"$work/license"
sed -n '/^Permission/,$p' LICENSE | cmp -s - "$work/license" || fail "the copyright file's license is not LICENSE's"
ok "the package holds the expected files and fields; Depends: $(field Depends)"

# lintian: no error and no warning; its one warning that does not apply to a
# package made outside Debian's archive is overridden by the package, with the
# reason (packaging/debian/lintian-overrides).
lintian --pedantic --show-overrides "$deb" >"$work/lintian" 2>&1 || true
grep -E '^[EW]: ' "$work/lintian" >&2 && fail "lintian has errors or warnings"
grep -qE '^O: vesmark-convert: initial-upload-closes-no-bugs' "$work/lintian" || fail "the override is not used"
ok "lintian: no error, no warning; overridden: $(grep -oE '^O: [^ ]+ [^ ]+' "$work/lintian" | awk '{print $3}' | tr '\n' ' ')"

# The converters of both packages convert the sample as the tests' build does.
native=$d/usr/bin/vesmark-convert
[ "$("$native" --version)" = "vesmark-convert $version" ] || fail "the package's converter says $("$native" --version)"
mkdir -p "$work/native" "$work/win"
cp samples/logo.bmp "$work/native/"
cp samples/logo.bmp "$work/win/"
for opts in "" "--pitch 4 --layout --format 4.30" "--pitch 3 --elongate all --no-vertical-segments"; do
  # shellcheck disable=SC2086
  (cd "$work/native" && "$native" logo.bmp -o logo.pcb $opts >out) || fail "the package's converter failed ($opts)"
  # shellcheck disable=SC2086
  (cd "$work/win" && wine_run out err "$z/vesmark-convert.exe" logo.bmp -o logo.pcb $opts) ||
    fail "vesmark-convert.exe failed ($opts): $(cat "$work/win/err")"
  [ -z "$opts" ] && { cmp "$work/native/logo.pcb" samples/logo.pcb || fail "the package's converter: not samples/logo.pcb"; }
  cmp "$work/native/logo.pcb" "$work/win/logo.pcb" || fail "vesmark-convert.exe and the Linux converter differ ($opts)"
  cmp "$work/native/out" "$work/win/out" || fail "vesmark-convert.exe and the Linux converter print differently ($opts)"
done
# PNG, which each build reads its own way (libpng on Linux, the system's
# codecs on Windows), with its transparency and a size in millimetres.
cp samples/logo.png "$work/native/"
cp samples/logo.png "$work/win/"
# The outline's geometry works with doubles: both builds round them alike.
for opts in "--pitch 4" "--pitch 2 --width 12 --no-alpha" "--pitch 7 --width 25 --outline" \
            "--pitch 2 --width 8 --outline --stats"; do
  # shellcheck disable=SC2086
  (cd "$work/native" && "$native" logo.png -o logo.pcb $opts >out 2>err) ||
    fail "the package's converter failed on PNG ($opts): $(cat "$work/native/err")"
  # shellcheck disable=SC2086
  (cd "$work/win" && wine_run out err "$z/vesmark-convert.exe" logo.png -o logo.pcb $opts) ||
    fail "vesmark-convert.exe failed on PNG ($opts): $(cat "$work/win/err")"
  cmp "$work/native/logo.pcb" "$work/win/logo.pcb" || fail "vesmark-convert.exe and the Linux converter differ on PNG ($opts)"
  for f in out err; do
    tr -d '\r' <"$work/win/$f" | cmp -s "$work/native/$f" - ||
      fail "vesmark-convert.exe and the Linux converter print differently on PNG ($opts, std$f)"
  done
done
ok "both converters write the same files, the sample as samples/logo.pcb, and read PNG alike, with outlines too"

# The window program from the zip through the window tests of Vesmark.exe:
# it starts with its two windows, shows its errors under its title, ends
# when closed, and has its version information, manifest and icon.
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target ui_program_test ui_exe_test >"$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log" >&2; fail "building the window tests failed"; }
# The console runs above started Wine without a display; its server must end
# first, or the window program would find no display through it.
WINEPREFIX=$prefix wineserver -w
VESMARK_EXE_PATH="$z/Vesmark.exe" scripts/with-display.sh "$prefix" bash -c '
  set -e
  for t in tests/ui/ui_program_test.exe tests/ui/ui_exe_test.exe; do
    build/win32/wine-run.sh "build/win32/$t" --gtest_brief=1
  done' >"$work/window.log" 2>&1 || { cat "$work/window.log" >&2; fail "the zip's Vesmark.exe fails the window tests"; }
grep -q 'PASSED' "$work/window.log" || { cat "$work/window.log" >&2; fail "the window tests ran no test"; }
ok "the zip's Vesmark.exe passes the window tests of the program and its resources"

# The manual page: its sections, the same options as --help, and examples
# that print what the page says they print.
zcat "$d/usr/share/man/man1/vesmark-convert.1.gz" >"$work/page.1"
for s in NAME SYNOPSIS DESCRIPTION OPTIONS '"EXIT STATUS"' EXAMPLES; do
  grep -qx "\.SH $s" "$work/page.1" || fail "the manual page has no section $s"
done
sed -e 's/\\f[BIRP]//g; s/\\[,/]//g; s/\\-/-/g; s/\\(mu/x/g' "$work/page.1" >"$work/page.txt"
# (Commands of other programs in the examples name their own options.)
awk '!/^\$ / || /^\$ vesmark-convert /' "$work/page.txt" >"$work/page-own.txt"
options "$work/page-own.txt" >"$work/page-options"
diff -u "$work/help-options" "$work/page-options" >&2 || fail "the manual page and --help name different options"
mkdir -p "$work/examples/bin"
ln -s "$native" "$work/examples/bin/vesmark-convert"
# Each block of the examples is one example: its "$ " lines are the commands,
# run in a folder of their own, and the others what they print.
awk -v dir="$work/examples" '
  /^\.SH / {on = $0 == ".SH EXAMPLES"}
  on && /^\.nf$/ {n++; f = dir "/" n; printf "" > (f ".cmd"); printf "" > (f ".expected"); block = 1; next}
  on && /^\.fi$/ {block = 0}
  block && /^\$ / {print substr($0, 3) > (f ".cmd"); next}
  block && !/^\.R[SE]$/ {print > (f ".expected")}
  END {print n + 0}' "$work/page.txt" >"$work/examples/count"
examples=$(cat "$work/examples/count")
[ "$examples" -gt 0 ] || fail "the manual page shows no example"
for i in $(seq "$examples"); do
  run=$work/examples/run$i
  mkdir -p "$run"
  cp samples/logo.bmp "$run/logo.bmp"
  cp docs/preview/joins.bmp "$run/joins.bmp"
  cp samples/logo.png "$run/logo.png"
  cp samples/logo.svg "$run/logo.svg"
  (cd "$run" && PATH="$work/examples/bin:$PATH" bash -e "$work/examples/$i.cmd" >"$run.out" 2>&1) ||
    fail "the manual page's example fails: $(cat "$work/examples/$i.cmd"): $(cat "$run.out")"
  diff -u "$work/examples/$i.expected" "$run.out" >&2 || fail "the manual page's example prints otherwise: $(cat "$work/examples/$i.cmd")"
done
ok "the manual page names the options of --help ($(wc -l <"$work/help-options")), and its $examples examples print what it says"

# The same sources in another folder, later, with another umask, time zone
# and locale, give the same bytes.
other=$work/a/longer/folder/than/the/first/vesmark
mkdir -p "$other"
umask 077
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
  [ -e "$f" ] && printf '%s\0' "$f"
done | tar --null -T - -cf - | tar -xf - -C "$other"
(cd "$other" && SOURCE_DATE_EPOCH=$epoch TZ=Pacific/Auckland LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8 \
  bash scripts/package.sh) >"$work/package2.log" 2>&1 || { cat "$work/package2.log" >&2; fail "the second build failed"; }
diff -u dist/SHA256SUMS "$other/dist/SHA256SUMS" >&2 || fail "a build in another folder gives other bytes"
ok "a build of the same sources in $other gives the same SHA256SUMS"
