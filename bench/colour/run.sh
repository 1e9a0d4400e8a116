#!/usr/bin/env bash
# Colour reception benchmark: makes the HF channel recordings of the colour
# corpus once (Martin 1, PD 120, and Scottie 1 and Robot 36 made by the
# program's own sender; cached in BUILD/colour-cache, fixed seed), then
# receives and scores every recording.   bench/colour/run.sh [BUILD_DIR]   (default: build)
# QUAVEL_COLOUR_PICTURES=DIR also writes every received picture there;
# QUAVEL_SHARED=DIR names the shared folder (default: beside the checkout);
# QUAVEL_COLOUR_SEED=N makes and scores another set of HF recordings (in
# BUILD/colour-cache-N), to check a change on recordings it was not tuned on.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shared=${QUAVEL_SHARED:-$root/../shared}
corpus=$shared/corpus/modes
hfchannel=$shared/tools/hfchannel.py
seed=${QUAVEL_COLOUR_SEED:-23}
cache=$build/colour-cache
[ "$seed" = 23 ] || cache=$cache-$seed
python=/usr/bin/python3
[ -x "$python" ] || python=python3
[ -f "$corpus/manifest.json" ] || { echo "no colour corpus at $corpus" >&2; exit 2; }
cmake --build "$build" --target quavel_colour_quality -j4 >/dev/null
mkdir -p "$cache"
[ -f "$cache/m_robot36.flac" ] || "$build/bench/quavel_colour_quality" write "$corpus" "$cache"
if "$python" -c 'import numpy, scipy, soundfile' 2>/dev/null; then
  for clean in "$corpus/m_martin1.flac" "$corpus/m_pd120.flac" "$cache/m_scottie1.flac" "$cache/m_robot36.flac"; do
    stem=$(basename "$clean" .flac)
    for preset in good moderate poor; do
      out=$cache/$stem.$preset.flac
      [ -f "$out" ] || "$python" "$hfchannel" "$clean" "$out" --preset "$preset" --seed "$seed" >/dev/null
    done
  done
else
  echo "no python3-numpy/scipy/soundfile: the HF rows are left out" >&2
fi
"$build/bench/quavel_colour_quality" "$corpus" "$cache"
