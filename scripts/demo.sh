#!/bin/sh
# A short headless run of quavel: shows the main menu, enters the fax menu,
# returns and quits, leaving PNG screen shots and text dumps of each screen
# in ./demo-output. Needs no display.
# Usage: scripts/demo.sh path/to/quavel [station label words...]
set -eu

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/quavel [station label]" >&2
  exit 2
fi
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
out=$(pwd)/demo-output
mkdir -p "$out"

cat > "$out/keys.txt" <<'KEYS'
{shot 1-main-menu.png}  {screen 1-main-menu.txt}
1
{shot 2-fax-menu.png}   {screen 2-fax-menu.txt}
Q
{shot 3-main-menu.png}  {screen 3-main-menu.txt}
Q
KEYS

status=0
(cd "$out" && QUAVEL_DISPLAY=headless QUAVEL_KEYS=keys.txt QUAVEL_PORT=0378 \
   QUAVEL_RX=silence QUAVEL_TX=none "$binary" "$@") || status=$?

echo "quavel ended with status $status; screens written to $out:"
ls -1 "$out"
exit "$status"
