#!/usr/bin/env bash
# Installs what building and testing Vesmark needs on Debian 12, as root.
# Only missing packages are installed; a machine that has them all is left alone.
set -euo pipefail

# Everything a script or test calls that a minimal Debian 12
# (debootstrap --variant=minbase) lacks.
packages=(
  cmake ninja-build g++ pkg-config libgtest-dev googletest            # native build and tests
  libpng-dev                                                           # PNG input (native)
  libjpeg62-turbo-dev libgif-dev librsvg2-dev libcairo2-dev            # JPEG, GIF and SVG input (native)
  librsvg2-bin                                                         # rsvg-convert: the SVG tests' pictures
  libjpeg-turbo-progs libimage-exiftool-perl                           # djpeg, cjpeg, exiftool: the JPEG fixtures
  libboost-dev                                                         # Boost.Geometry (header-only): --outline
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686  # 32-bit Windows
  libz-mingw-w64-dev                                                   # PNG checks of the Windows build
  wine wine32:i386 fonts-wine xvfb x11-apps xauth                     # running it under Wine on an X server
  imagemagick fonts-dejavu-core                                        # test pictures (their text in DejaVu), screenshots
  chromium                                                             # opening a preview in a browser
  clang libclang-rt-14-dev llvm                                        # fuzzing, readable stacks in its reports
  libxml2-utils python3 time git                                       # xmllint, the big-bitmap test, commit times
  tmux                                                                 # a terminal that rewraps, for the status line
  dpkg-dev help2man zip unzip lintian                                  # scripts/package.sh and its test
)
if [ "${VESMARK_BENCH:-0}" = 1 ]; then packages+=(libbenchmark-dev potrace time hyperfine netpbm); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}; run this as root (or install them)" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then dpkg --add-architecture i386; fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
