#!/usr/bin/env bash
# Colour reception benchmark: makes the HF channel recordings of the colour
# corpus once (cached in BUILD/colour-cache, fixed seed), then receives and
# scores every recording.   bench/colour/run.sh [BUILD_DIR]   (default: build)
# QUAVEL_COLOUR_PICTURES=DIR also writes every received picture there;
# QUAVEL_SHARED=DIR names the shared folder (default: beside the checkout).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shared=${QUAVEL_SHARED:-$root/../shared}
corpus=$shared/corpus/modes
hfchannel=$shared/tools/hfchannel.py
cache=$build/colour-cache
python=/usr/bin/python3
[ -x "$python" ] || python=python3
[ -f "$corpus/manifest.json" ] || { echo "no colour corpus at $corpus" >&2; exit 2; }
cmake --build "$build" --target quavel_colour_quality -j4 >/dev/null
mkdir -p "$cache"
if "$python" -c 'import numpy, scipy, soundfile' 2>/dev/null; then
  for stem in m_martin1 m_pd120; do
    for preset in good moderate poor; do
      out=$cache/$stem.$preset.flac
      [ -f "$out" ] || "$python" "$hfchannel" "$corpus/$stem.flac" "$out" --preset "$preset" --seed 23 >/dev/null
    done
  done
else
  echo "no python3-numpy/scipy/soundfile: the HF rows are left out" >&2
fi
"$build/bench/quavel_colour_quality" "$corpus" "$cache"
