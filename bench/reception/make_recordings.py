#!/usr/bin/python3
"""Makes the reception benchmark's recordings: each clean recording given on
the command line, through white noise at 20, 10 and 5 dB SNR (over the whole
band the file holds, 0 to rate/2; signal peak 0.3 of full scale) and through
the HF channel model's presets good, moderate, poor and flutter, with fixed
seeds (QUAVEL_RECEPTION_SEED, default 13, picks another set). Files already
in the cache are kept.

With QUAVEL_RECEPTION_TUNE=1, also for Robot 36, Scottie 1 and the fax: one
steady path at 30 dB ("steady") and the "good" preset, each mistuned by -150
to +150 Hz in 25 Hz steps ("steady+25", "good-150"), with a steady carrier
10 dB under the signal at 1000, 1500, 1800 and 2300 Hz ("good-cw1800") and
with 10 clicks a second ("steady-clicks").

  make_recordings.py HFCHANNEL_PY CACHE_DIR CLEAN.wav...
"""
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import soundfile as sf

NOISE = {"snr20": 20.0, "snr10": 10.0, "snr5": 5.0}
PRESETS = ["good", "moderate", "poor", "flutter"]
SEED = int(os.environ.get("QUAVEL_RECEPTION_SEED", "13"))
TUNE_STEMS = ["r36_rose", "s1_logo", "fax"]
TUNE_PATHS = {"steady": ["--preset", "good", "--paths", "1", "--spread", "0", "--snr", "30"],
              "good": ["--preset", "good"]}
TUNE_OFFSETS = [f for f in range(-150, 151, 25) if f != 0]
WHISTLES = [1000, 1500, 1800, 2300]


def tune_conditions():
    """The tuning cases: condition name -> hfchannel options."""
    cases = {}
    for path, options in TUNE_PATHS.items():
        if path == "steady":
            cases[path] = options
        for f in TUNE_OFFSETS:
            cases[f"{path}{f:+d}"] = options + ["--offset", str(f)]
        for hz in WHISTLES:
            cases[f"{path}-cw{hz}"] = options + ["--cw-hz", str(hz), "--cw-db", "-10"]
        cases[f"{path}-clicks"] = options + ["--clicks", "10"]
    return cases


def white_noise(src, dst, snr_db, seed):
    x, rate = sf.read(src, dtype="float64", always_2d=True)
    x = x.mean(axis=1)
    s = x * (0.3 / np.max(np.abs(x)))
    ps = np.mean(s * s)
    sigma = np.sqrt(ps / 10 ** (snr_db / 10))
    n = sigma * np.random.default_rng(seed).standard_normal(len(s))
    sf.write(dst, np.clip(s + n, -1, 32767 / 32768), rate, subtype="PCM_16")


def main():
    hfchannel, cache = sys.argv[1], Path(sys.argv[2])
    cache.mkdir(parents=True, exist_ok=True)
    for k, clean in enumerate(sys.argv[3:]):
        stem = Path(clean).stem
        for name, snr in NOISE.items():
            out = cache / f"{stem}.{name}.wav"
            if not out.exists():
                white_noise(clean, out, snr, SEED * 100 + k * 10 + int(snr))
        for preset in PRESETS:
            out = cache / f"{stem}.{preset}.wav"
            if not out.exists():
                subprocess.run([sys.executable, hfchannel, clean, str(out), "--preset", preset,
                                "--seed", str(SEED + k)], check=True, stdout=subprocess.DEVNULL)
        if os.environ.get("QUAVEL_RECEPTION_TUNE") != "1" or stem not in TUNE_STEMS:
            continue
        for name, options in tune_conditions().items():
            out = cache / f"{stem}.{name}.wav"
            if not out.exists():
                subprocess.run([sys.executable, hfchannel, clean, str(out)] + options + ["--seed", str(SEED + k)],
                               check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
