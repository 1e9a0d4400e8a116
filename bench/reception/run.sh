#!/usr/bin/env bash
# Reception quality benchmark: makes the noisy and faded recordings once
# (cached in BUILD/reception-cache, fixed seeds), then receives and scores
# every one.   bench/reception/run.sh [BUILD_DIR]   (default: build)
# QUAVEL_RECEPTION_SEED=N makes and scores another set of recordings (in
# BUILD/reception-cache-N), to check a change on recordings it was not tuned on.
# QUAVEL_RECEPTION_RULES=1 also prints how often each of the converter's sync
# rules made a reading, summed per condition. QUAVEL_RECEPTION_TUNE=1 adds the
# mistuned, whistled and clicked cases (Robot 36, Scottie 1, fax; made once,
# a few minutes).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
corpus=$root/../shared/corpus
hfchannel=$root/../shared/tools/hfchannel.py
seed=${QUAVEL_RECEPTION_SEED:-13}
cache=$build/reception-cache
[ "$seed" = 13 ] || cache=$cache-$seed
python=/usr/bin/python3
[ -x "$python" ] || python=python3
if ! "$python" -c 'import numpy, scipy, soundfile' 2>/dev/null; then
  echo "the benchmark needs python3-numpy python3-scipy python3-soundfile: run scripts/install-deps.sh" >&2
  exit 2
fi
[ -f "$corpus/manifest.json" ] || { echo "no corpus at $corpus" >&2; exit 2; }
cmake --build "$build" --target quavel_reception -j8 >/dev/null
mkdir -p "$cache"
[ -f "$cache/fax.wav" ] || "$build/bench/quavel_reception" write-fax "$cache/fax.wav"
"$python" "$root/bench/reception/make_recordings.py" "$hfchannel" "$cache" \
  "$corpus/r8bw_wedge8.wav" "$corpus/r36_rose.wav" "$corpus/s1_logo.wav" "$corpus/s2_bars-wedge16.wav" "$cache/fax.wav"
"$build/bench/quavel_reception" score "$corpus" "$cache" ${QUAVEL_RECEPTION_RULES:+--rules}
