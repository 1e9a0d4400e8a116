#!/usr/bin/env bash
# Installs what is missing, builds, and runs QUAVEL: in a window when a display
# is reachable, otherwise a short headless demo whose screen dumps land in
# ./demo-output. Arguments are passed on as the station label.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QUAVEL_DISPLAY:-window}" = window ]; then
  exec "$here/build/quavel" "$@"
fi
exec "$here/scripts/demo.sh" "$here/build/quavel" "$@"
