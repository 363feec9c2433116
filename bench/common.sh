# What the benchmark scripts share: the pictures they make with ImageMagick,
# processors pinned with BENCH_CPUS, wall times, peak memory and figures.
# Sourced by them from the top of the tree; they call prepare first and keep
# their data in $work.
. scripts/quietly.sh
font=/usr/share/wine/fonts/tahoma.ttf
[ -f "$font" ] || font=DejaVu-Sans

logo() {  # logo SIZE FILE: large filled shapes and text, 24-bit
  local s=$1 f=$2
  [ -f "$f" ] && return
  /usr/bin/convert -size "${s}x${s}" xc:white -fill black \
    -draw "circle $((s*3/10)),$((s*3/10)) $((s*3/10)),$((s/20))" \
    -fill white -draw "circle $((s*3/10)),$((s*3/10)) $((s*3/10)),$((s*3/20))" -fill black \
    -draw "rectangle $((s*6/10)),$((s/10)) $((s*9/10)),$((s*3/10))" \
    -draw "polygon $((s*6/10)),$((s*6/10)) $((s*9/10)),$((s*6/10)) $((s*3/4)),$((s*4/10))" \
    -font "$font" -pointsize $((s/12)) -draw "text $((s/20)),$((s*8/10)) 'Vesmark PCB 0.94'" \
    -pointsize $((s/30)) -draw "text $((s/20)),$((s*9/10)) 'Bitmap to Quorvix PCB File Conversion Utility'" \
    -type TrueColor "BMP3:$f"
}
rgb_png() {  # rgb_png BMP PNG: the bitmap as an 8-bit RGB PNG
  [ -f "$2" ] || /usr/bin/convert "$1" -define png:color-type=2 -depth 8 "$2"
}
dither() {  # dither SIZE FILE: a grey ramp, Floyd-Steinberg to black and white, 24-bit
  local s=$1 f=$2
  [ -f "$f" ] && return
  /usr/bin/convert -size "${s}x${s}" gradient:white-black -rotate 90 -dither FloydSteinberg -monochrome \
    -type TrueColor "BMP3:$f"
}

# prepare TARGET...: the benchmark packages, a native build of the targets,
# $conv the converter and $data the folder the benchmarks keep their inputs in.
prepare() {
  VESMARK_BENCH=1 scripts/install-deps.sh
  cmake --preset native >/dev/null
  quietly cmake --build --preset native --target "$@"
  conv=$PWD/build/native/cli/vesmark-convert
  data=${BENCH_DIR:-$PWD/build/bench-data}
}

# prepare_win32: the Windows converter built, its Wine prefix ready and the
# Wine server up (so that it is not timed), $exe the program to run with wine.
prepare_win32() {
  cmake --preset win32 >/dev/null
  quietly cmake --build --preset win32 --target vesmark-convert
  export WINEPREFIX=$PWD/build/win32/wineprefix WINEDEBUG=-all
  [ -f "$WINEPREFIX/.vesmark-ready" ] || scripts/wine-prefix.sh "$WINEPREFIX" >/dev/null
  exe=$PWD/build/win32/cli/vesmark-convert.exe
  wine "$exe" --version >/dev/null
}

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

pin=()
[ -n "${BENCH_CPUS:-}" ] && pin=(taskset -c "$BENCH_CPUS")

# wall N CMD...: the median wall time in seconds of N runs (after one warm-up);
# with $prepare set, that command runs (through bash) before each of them, untimed
wall() {
  local n=$1 a q=() p=()
  shift
  set -- "${pin[@]}" "$@"
  if command -v hyperfine >/dev/null; then
    for a in "$@"; do q+=("$(printf '%q' "$a")"); done
    [ -n "${prepare:-}" ] && p=(--prepare "bash -c $(printf '%q' "$prepare")")
    # Its warnings (a slow first run, a command that fails) go to a log.
    hyperfine -N --style none --warmup 1 --runs "$n" "${p[@]}" --export-csv "$work/hyperfine.csv" -- "${q[*]}" \
      >/dev/null 2>>"$work/hyperfine.log"
    # command,mean,stddev,median,user,system,min,max; the command may hold commas
    awk -F, 'NR == 2 {print $(NF - 4)}' "$work/hyperfine.csv"
  else
    local i t0 t1
    [ -n "${prepare:-}" ] && bash -c "$prepare"
    "$@" >/dev/null 2>&1 || true
    for ((i = 0; i < n; i++)); do
      [ -n "${prepare:-}" ] && bash -c "$prepare"
      t0=$(date +%s%N)
      "$@" >/dev/null 2>&1 || true
      t1=$(date +%s%N)
      echo $(((t1 - t0) / 1000))
    done | median | awk '{printf "%.6f\n", $1 / 1e6}'
  fi
}
# peak CMD...: the peak resident memory in KiB of one run (after $prepare, if set)
peak() {
  [ -n "${prepare:-}" ] && bash -c "$prepare"
  /usr/bin/time -f '%M %U %S' -o "$work/time.out" "${pin[@]}" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/time.out" | cut -d' ' -f1
}
# cpu: the processor time (user + system, seconds) of the last peak run
cpu() { tail -n 1 "$work/time.out" | awk '{ printf "%.2f", $2 + $3 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "inf" }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# verdict VALUE LIMIT: whether VALUE <= LIMIT
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "holds" : "MISSED") }'; }

describe_machine() {
  echo "machine: $(nproc --all) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(uname -sr)${BENCH_CPUS:+; measured on processors $BENCH_CPUS only}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
}
