#!/bin/sh
# A short headless run of quavel's main job, needing no display and no radio:
# the test card (docs/test-card.png) is turned into a fax picture and an SSTV
# picture, sent through the simulated interface into WAV recordings, received
# back from those recordings, saved, and kept as PNGs. Screen dumps (PNG and
# text) of every step land in ./demo-output.
# Usage: scripts/demo.sh path/to/quavel [station label words...]
set -eu

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/quavel [station label]" >&2
  exit 2
fi
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
pic=$(dirname "$binary")/quavel-pic
shift
[ $# -gt 0 ] || set -- DEMO
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(pwd)/demo-output
rm -rf "$out"
mkdir -p "$out"
cd "$out"

run() {  # run KEYS RX TX LABEL...: one headless run of the program
  printf '%s\n' "$1" > keys.txt
  rx=$2 tx=$3
  shift 3
  QUAVEL_DISPLAY=headless QUAVEL_KEYS=keys.txt QUAVEL_PORT=0378 \
    QUAVEL_RX="$rx" QUAVEL_TX="$tx" "$binary" "$@"
}

echo "1. the test card as a fax picture pair (card.a, card.b) and an SSTV picture (card.stv)"
"$pic" import "$here/docs/test-card.png" card
"$pic" import --sstv "$here/docs/test-card.png" card

echo "2. send both: the fax picture to fax-sent.wav, the SSTV picture (36 s) to sstv-sent.wav"
run '{shot 1-main-menu.png} {screen 1-main-menu.txt} 1 L "card" <Enter> {shot 2-fax-loaded.png} T Q Q Q' silence fax-sent.wav "$@"
run '2 L "card" <Enter> T {screen 3-transmit-options.txt} 2 {shot 4-sstv-sent.png} Q Q Q' silence sstv-sent.wav "$@"

echo "3. receive both back from the recordings and save them (fax-rx.a/.b, sstv-rx.stv)"
run '1 2 {q} {shot 5-fax-received.png} S "fax-rx" <Enter> Q Q' fax-sent.wav none "$@"
run '2 2 {q} {shot 6-sstv-received.png} S "sstv-rx" <Enter> Q Q' sstv-sent.wav none "$@"

echo "4. keep the received pictures as PNG"
"$pic" export fax-rx fax-received.png
"$pic" export sstv-rx.stv sstv-received.png

echo "done: screens, recordings and pictures are in $out"
ls -1 "$out"
