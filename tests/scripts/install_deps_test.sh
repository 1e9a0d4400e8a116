#!/usr/bin/env bash
# The tools the tests need beside the program are installed by
# scripts/install-deps.sh: each tool's package is in its list, and where the
# tool is installed, that package is the one that holds it.
#
# Usage: install_deps_test.sh scripts/install-deps.sh
set -euo pipefail
script=$1

# The package list as the script has it (the words of its packages=( ... )).
listed=$(sed -n '/^packages=(/,/^)/p' "$script" | sed 's/#.*//' | tr -s ' \t()' '\n\n' | grep -v '^packages=$' | grep .)

status=0
while read -r tool package; do
  if ! grep -qx "$package" <<<"$listed"; then
    echo "$script does not install $package ($tool)"
    status=1
  fi
  if [ -e "$tool" ] && command -v dpkg >/dev/null; then
    owner=$(dpkg -S "$tool" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
    if [ -n "$owner" ] && [ "$owner" != "$package" ]; then
      echo "$tool comes from $owner, not $package"
      status=1
    fi
  fi
done <<'TOOLS'
/usr/bin/Xvfb xvfb
/usr/bin/xdotool xdotool
/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz xfonts-base
/usr/bin/pulseaudio pulseaudio
/usr/bin/paplay pulseaudio-utils
/usr/bin/rigctld libhamlib-utils
/usr/bin/chromium chromium
TOOLS
[ "$status" -eq 0 ] && echo "every tool the tests need is installed by $script"
exit "$status"
