#!/usr/bin/env bash
# The window's processor cost, as an operator's machine without graphics
# acceleration pays it: the program in a window on a virtual X server (Xvfb)
# with OpenGL from Mesa's software rasteriser (llvmpipe), idle on each kind of
# screen and while a picture is received in real time. For each it prints the
# share of one core used by the program and by the X server over a stretch of
# wall time, from /proc/PID/stat.
#
# Usage: bench/window_cpu.sh [path/to/build] [seconds per screen]   (default: ./build 10)
# Needs Xvfb (and quavel-pic for the received picture).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-10}
quavel=$build/quavel
pic=$build/quavel-pic
command -v Xvfb >/dev/null || { echo "window_cpu: Xvfb is not installed" >&2; exit 2; }

work=$(mktemp -d)
display=:$((400 + $$ % 500))
Xvfb "$display" -screen 0 1400x1100x24 -nolisten tcp 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
cd "$work"

# The test card as a 36-second SSTV picture and as a fax, sent by the program
# into recordings.
"$pic" import --sstv "$here/docs/test-card.png" card
"$pic" import "$here/docs/test-card.png" cardfax
printf '%s\n' '2 L "card" <Enter> T 2 Q Q Q' > send.txt
QUAVEL_DISPLAY=headless QUAVEL_KEYS=send.txt QUAVEL_RX=silence QUAVEL_TX=card36.wav "$quavel" >/dev/null 2>&1
printf '%s\n' '1 L "cardfax" <Enter> T Q Q Q' > send.txt
QUAVEL_DISPLAY=headless QUAVEL_KEYS=send.txt QUAVEL_RX=silence QUAVEL_TX=fax.wav "$quavel" >/dev/null 2>&1

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# measure NAME KEYS [VAR=VALUE...]: the window on the screen the keys lead to.
measure() {
  local name=$1 keys=$2
  shift 2
  printf '%s\n' "$keys" > keys.txt
  env DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe QUAVEL_DISPLAY=window \
    QUAVEL_KEYS=keys.txt QUAVEL_TX=none ${QUAVEL_BENCH_ENV:-} "$@" "$quavel" W1AW >/dev/null 2>&1 &
  local pid=$!
  sleep "${settle:-3}"  # the script's keys, the first frames
  local p0 x0 p1 x1
  p0=$(cpu_ticks $pid) x0=$(cpu_ticks $xvfb)
  sleep "$seconds"
  p1=$(cpu_ticks $pid) x1=$(cpu_ticks $xvfb)
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null || true
  awk -v n="$name" -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v t="$ticks" -v s="$seconds" \
    'BEGIN { printf "%-28s program %5.1f %%   X server %5.1f %%\n", n, 100 * p / t / s, 100 * x / t / s }'
}

echo "share of one core over ${seconds} s (window on Xvfb; OpenGL, where SDL would use it, by llvmpipe)"
measure "main menu" "" QUAVEL_RX=silence
measure "fax menu" "1" QUAVEL_RX=silence
measure "fax picture screen" "1 2 {q}" QUAVEL_RX=silence
measure "SSTV menu" "2" QUAVEL_RX=silence
measure "SSTV picture screen" "2 1 {q}" QUAVEL_RX=silence
measure "receiving 36 s SSTV" "2 2" QUAVEL_RX=card36.wav QUAVEL_PACE=realtime
settle=12 measure "receiving fax" "1 2" QUAVEL_RX=fax.wav QUAVEL_PACE=realtime
measure "tune meter (redraws)" "2 T" QUAVEL_RX=card36.wav
