#!/usr/bin/env bash
# Builds a release into dist/, on Debian 12 for amd64:
#   vesmark-VERSION-win32.zip            Vesmark.exe, vesmark-convert.exe, README.txt, LICENSE.txt
#   vesmark-convert_VERSION-1_ARCH.deb   the converter, its manual page, copyright and changelog
#   SHA256SUMS                           of both
# Reproducible: the same sources give the same bytes in any folder at any
# time. Every time stamp is SOURCE_DATE_EPOCH (the last commit's time unless
# it is set), the build folder is mapped to "." in everything compiled, the
# PE files carry no link time, and the entries of the zip and the package go
# in a fixed order with fixed owners and permissions.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh

version=$(sed -n 's/^project(Vesmark VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
debian_version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
if [ "${debian_version%-*}" != "$version" ]; then
  echo "package: packaging/debian/changelog is at $debian_version, the project at $version; add a changelog entry" >&2
  exit 1
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { echo "package: not a git checkout; set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
umask 022
jobs=${VESMARK_JOBS:-$(nproc)}
arch=$(dpkg --print-architecture)
work=$root/build/package
zip_name=vesmark-$version-win32.zip
deb_name=vesmark-convert_${debian_version}_$arch.deb

rm -rf "$work" dist
mkdir -p "$work" dist
log=$work/build.log
# step WHAT COMMAND...: runs a step with its output in the log, shown only when it fails.
step() {
  echo "package: $1"
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "package: failed; the whole log is $log" >&2
    exit 1
  fi
}

# The converter for Linux with Debian's hardening flags, and the Windows
# programs, both with the optimisation the tests run (-O2, NDEBUG). The
# converter is built without debug information (-g0): it is stripped anyway,
# and so its build ID, a hash of the linked file, depends only on the code,
# not on a header of the C library that a security update touched without
# changing the code.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_APPEND=-g0 DEB_CXXFLAGS_MAINT_APPEND=-g0 \
  DEB_CPPFLAGS_MAINT_APPEND=-DNDEBUG dpkg-buildflags --export=sh)"
map="-ffile-prefix-map=$root=."
step "building vesmark-convert for Linux" \
  env CFLAGS="$CFLAGS $CPPFLAGS $map" CXXFLAGS="$CXXFLAGS $CPPFLAGS $map" LDFLAGS="$LDFLAGS" \
  cmake -S . -B "$work/native" -G Ninja -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF
step "  compiling" cmake --build "$work/native" -j "$jobs" --target vesmark-convert
# -s: stripped by the linker, which leaves the PE time stamp 0 (strip would set one).
step "building Vesmark.exe and vesmark-convert.exe for Windows" \
  env CFLAGS="$map" CXXFLAGS="$map" LDFLAGS="-Wl,--no-insert-timestamp -s" \
  cmake -S . -B "$work/win32" -G Ninja --toolchain "$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF
step "  compiling" cmake --build "$work/win32" -j "$jobs" --target Vesmark vesmark-convert
convert=$work/native/cli/vesmark-convert

# Text for Windows: CR LF line ends.
crlf() { sed 's/\r*$/\r/'; }
# The README's section on Quorvix, as plain text of 78 columns.
quorvix_section() {
  echo "Using the file in Quorvix"
  echo "-------------------------"
  awk '/^#+ Using the file in Quorvix$/ {on = 1; next} on && /^#/ {exit} on {print}' README.md | sed 's/`//g' |
    fmt -c -w 78
}

echo "package: $zip_name"
z=$work/zip
mkdir -p "$z"
install -m 0755 "$work/win32/ui/Vesmark.exe" "$work/win32/cli/vesmark-convert.exe" "$z/"
"$convert" --help >"$work/help.txt"
quorvix_section >"$work/quorvix.txt"
awk -v version="$version" -v help="$work/help.txt" -v quorvix="$work/quorvix.txt" '
  /^@HELP@$/ {while ((getline line < help) > 0) print "  " line; next}
  /^@QUORVIX@$/ {while ((getline line < quorvix) > 0) print line; next}
  {gsub(/@VERSION@/, version); print}' packaging/README-windows.txt | sed 's/ *$//' | crlf >"$z/README.txt"
cat LICENSE packaging/windows-notices.txt | crlf >"$z/LICENSE.txt"
chmod 0644 "$z/README.txt" "$z/LICENSE.txt"
touch -d "@$SOURCE_DATE_EPOCH" "$z"/*
# -X: no extra fields (owners, Unix times); -D: no folder entries; names in C order.
(cd "$z" && LC_ALL=C ls | zip -X -D -9 -q "$root/dist/$zip_name" -@)

echo "package: $deb_name"
deb=$work/deb
pkg=$deb/debian/vesmark-convert
doc=$pkg/usr/share/doc/vesmark-convert
install -d "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/share/man/man1" "$doc"
install -m 0755 "$convert" "$pkg/usr/bin/"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$pkg/usr/bin/vesmark-convert"
# The manual page from the program's own --help, with packaging/vesmark-convert.h2m for what --help does not hold.
VESMARK_CONVERT=$convert step "  the manual page" \
  help2man --no-info --section=1 --include=packaging/vesmark-convert.h2m --output="$work/vesmark-convert.1" \
  packaging/man-help.sh
gzip -9n <"$work/vesmark-convert.1" >"$pkg/usr/share/man/man1/vesmark-convert.1.gz"
gzip -9n <packaging/debian/changelog >"$doc/changelog.Debian.gz"
# The copyright file's license is LICENSE's text, in the file's format (" ." for an empty line).
{ cat packaging/debian/copyright; sed -n '/^Permission/,$p' LICENSE | sed 's/^$/./; s/^/ /'; } >"$doc/copyright"
chmod 0644 "$doc"/* "$pkg/usr/share/man/man1"/*
cp packaging/debian/control packaging/debian/changelog "$deb/debian/"
(
  cd "$deb"
  dpkg-shlibdeps -Tdebian/substvars -e debian/vesmark-convert/usr/bin/vesmark-convert
  dpkg-gencontrol -pvesmark-convert -Tdebian/substvars -Pdebian/vesmark-convert -fdebian/files
  cd debian/vesmark-convert
  find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums
) >>"$log" 2>&1 || { tail -n 20 "$log" >&2; echo "package: the package's control files failed; see $log" >&2; exit 1; }
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"
find "$pkg" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
step "  dpkg-deb" dpkg-deb --root-owner-group -Zxz --build "$pkg" "dist/$deb_name"

(cd dist && sha256sum "$zip_name" "$deb_name" >SHA256SUMS)
echo "package: dist/ holds, for the commit of $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'):"
sed 's/^/  /' dist/SHA256SUMS
