#!/usr/bin/env bash
# Checks that every #include "..." of the program points down its floors, the
# same order the libraries link in (CMakeLists.txt):
#
#   programs   app/
#   screens    shell/ interface/ store/ display/ print/
#   console    console/
#   store      the store/ files of QUAVEL_STORE_FILES in CMakeLists.txt
#   engine     engine/
#   frontend   platform/frontend/
#   device     platform/device/
#   platform   platform/
#
# A file may include its own floor and the floors its floor stands on (see
# `allowed` below); nothing of the program includes tests/ or bench/. Headers
# not in the tree (libraries') are not checked. Prints one line per include
# that points up and exits 1 when there is one.
#
# Usage: scripts/check-includes.sh [source folder]   (default: this checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The store floor's files, as the build names them: "store/memory_image.cpp"
# stands for store/memory_image.* (its header too).
store_files=" $(sed -n 's/^set(QUAVEL_STORE_FILES \(.*\))$/\1/p' CMakeLists.txt 2>/dev/null | sed 's/\.cpp//g') "

# The floor of a file of the tree, or "other" (tests, benchmarks, ...).
floor_of() {
  case $store_files in
    *" ${1%.*} "*) echo store; return ;;
  esac
  case $1 in
    platform/frontend/*) echo frontend ;;
    platform/device/*) echo device ;;
    platform/*) echo platform ;;
    engine/*) echo engine ;;
    console/*) echo console ;;
    shell/* | interface/* | store/* | display/* | print/*) echo screens ;;
    app/*) echo programs ;;
    *) echo other ;;
  esac
}

# The floors a file of floor $1 may include.
allowed() {
  case $1 in
    platform) echo "platform" ;;
    device) echo "platform device" ;;
    frontend) echo "platform device frontend" ;;
    engine) echo "platform engine" ;;
    store) echo "platform store" ;;
    console) echo "platform engine console" ;;
    screens) echo "platform engine store console screens" ;;
    programs) echo "platform device frontend engine store console screens programs" ;;
  esac
}

status=0
while IFS= read -r file; do
  floor=$(floor_of "$file")
  [ "$floor" = other ] && continue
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
done < <(find platform engine console shell interface store display print app \
  -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)

[ $status -eq 0 ] && echo "includes point down the floors"
exit $status
