#!/usr/bin/env bash
# Checks that every #include "..." of the program points down its floors, the
# same order the libraries link in (CMakeLists.txt). A file's floor is the
# folder it stands in, nothing else:
#
#   floor      folders                                   may include
#   platform   platform/                                 platform
#   dsp        platform/dsp/                             + dsp
#   device     platform/device/                          + dsp device
#   radio      platform/radio/                           + dsp device radio
#   engine     engine/                                   platform engine
#   colour     colour/                                   platform dsp colour
#   frontend   platform/frontend/                        + dsp device radio engine frontend
#   formats    store/formats/                            platform formats
#   console    console/                                  platform engine console
#   screens    shell/ interface/ store/ display/ print/  platform engine formats console screens
#   common     app/common/                               the floors below but frontend and the screens
#   quavel     app/quavel/                               every floor but the other programs
#   pic        app/pic/                                  common, colour and below, no screens
#   monitor    app/monitor/                              common, colour and below, no screens
#
# A file in a folder of the program that is in no floor is refused too, so a
# new folder is given its floor here before anything in it passes. Nothing of
# the program includes tests/ or bench/. Headers not in the tree (libraries')
# are not checked. Prints one line per include that points up and exits 1
# when there is one.
#
# Usage: scripts/check-includes.sh [source folder]   (default: this checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The floor of a file of the tree from its folder; "other" for tests,
# benchmarks and the rest, "none" for a program folder without a floor.
floor_of() {
  case ${1%/*} in
    platform) echo platform ;;
    platform/dsp) echo dsp ;;
    platform/device) echo device ;;
    platform/radio) echo radio ;;
    platform/frontend) echo frontend ;;
    engine) echo engine ;;
    colour) echo colour ;;
    store/formats) echo formats ;;
    console) echo console ;;
    shell | interface | store | display | print) echo screens ;;
    app/common) echo common ;;
    app/quavel) echo quavel ;;
    app/pic) echo pic ;;
    app/monitor) echo monitor ;;
    platform/* | engine/* | colour/* | store/* | console/* | shell/* | interface/* | display/* | print/* | app | app/*)
      echo none ;;
    *) echo other ;;
  esac
}

# The floors a file of floor $1 may include.
allowed() {
  case $1 in
    platform) echo "platform" ;;
    dsp) echo "platform dsp" ;;
    device) echo "platform dsp device" ;;
    radio) echo "platform dsp device radio" ;;
    frontend) echo "platform dsp device radio engine frontend" ;;
    engine) echo "platform engine" ;;
    colour) echo "platform dsp colour" ;;
    formats) echo "platform formats" ;;
    console) echo "platform engine console" ;;
    screens) echo "platform engine formats console screens" ;;
    common) echo "platform dsp device radio engine formats common" ;;
    quavel) echo "platform dsp device radio frontend engine formats console screens common quavel" ;;
    pic) echo "platform dsp device radio engine colour formats common pic" ;;
    monitor) echo "platform dsp device radio engine colour formats common monitor" ;;
  esac
}

status=0
while IFS= read -r file; do
  floor=$(floor_of "$file")
  [ "$floor" = other ] && continue
  if [ "$floor" = none ]; then
    echo "$file: stands in ${file%/*}/, which is in no floor"
    status=1
    continue
  fi
  may=" $(allowed "$floor") "
  while IFS=: read -r line header; do
    [ -f "$header" ] || continue
    target=$(floor_of "$header")
    case $may in
      *" $target "*) ;;
      *)
        echo "$file:$line: includes $header ($target is not below $floor)"
        status=1
        ;;
    esac
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(find platform engine colour console shell interface store display print app \
  -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)

[ $status -eq 0 ] && echo "includes point down the floors"
exit $status
