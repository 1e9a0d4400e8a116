#!/usr/bin/env bash
# Installs the Debian 12 packages QUAVEL needs to build, test and run.
# Run as root (or through sudo). Does nothing when everything is present.
set -euo pipefail
packages=(
  cmake g++ make pkg-config gzip
  libsdl2-dev          # window, keyboard, sound card
  libsndfile1-dev      # audio files in and out
  libpng-dev           # screen dumps and pictures as PNG
  zlib1g-dev           # the monitor's colour PNGs deflated at the fastest level
  libliquid-dev        # filter design for the converter's discriminator
  console-setup-linux  # the VGA bitmap fonts embedded at build time
  libgtest-dev         # unit and end-to-end tests
  libbenchmark-dev     # benchmarks
  libstb-dev           # image scaling in the picture tool
  libcli11-dev         # the options and help of quavel-pic and quavel-monitor
  nlohmann-json3-dev   # the monitor's JSON log and its ledger (gallery.jsonl)
  clang libclang-rt-14-dev  # the fuzz targets (libFuzzer with ASan and UBSan)
  xvfb xdotool         # the window's end-to-end test, under a virtual X server
  xfonts-base          # the fonts the start-up refusal's message box is drawn in, under Xvfb
  pulseaudio pulseaudio-utils  # the monitor-source test, on a private sound server
  dpkg-dev             # cpack -G DEB finds the package's library dependencies (dpkg-shlibdeps)
  libhamlib-dev        # keying the transmitter (push-to-talk)
  libhamlib-utils      # rigctld and rigctl: the keying tests' dummy rig, the operator's rig check
  python3-numpy python3-scipy python3-soundfile  # the HF channel model of the reception benchmark
  chromium             # the monitor's gallery page, rendered headless in its test
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
