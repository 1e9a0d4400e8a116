#!/usr/bin/env bash
# The programs installed as a user gets them: `cmake --install` into a
# scratch prefix, and the Debian package `cpack -G DEB` makes, unpacked into
# another. Each must hold the programs, every manual page of docs/man and the
# desktop entry; the installed programs must run from there (quavel-pic
# --help, quavel headless to its main menu); the package must declare the
# libraries the programs need.
#
# Usage: tests/scripts/install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

# check_tree ROOT: the installed files under ROOT, and the programs run.
check_tree() {
  local root=$1
  for program in quavel quavel-pic quavel-monitor; do
    [ -x "$root/bin/$program" ] || fail "$root/bin/$program missing"
  done
  for page in "$source"/docs/man/*.1; do
    local name
    name=$(basename "$page")
    [ -f "$root/share/man/man1/$name.gz" ] || fail "manual page $name missing under $root"
    gzip -dc "$root/share/man/man1/$name.gz" | cmp -s - "$page" || fail "manual page $name differs"
  done
  local desktop=$root/share/applications/quavel.desktop
  [ -f "$desktop" ] || fail "desktop entry missing under $root"
  grep -qx 'Exec=quavel' "$desktop" || fail "the desktop entry does not start quavel"
  grep -qx 'Type=Application' "$desktop" || fail "the desktop entry is no application"

  "$root/bin/quavel-pic" --help | grep -q '^usage: quavel-pic' || fail "quavel-pic --help from $root"
  "$root/bin/quavel-monitor" --help | grep -q '^usage: quavel-monitor' || fail "quavel-monitor --help from $root"
  local run=$scratch/run
  rm -rf "$run" && mkdir -p "$run"
  printf '%s\n' '{screen menu.txt} Q' > "$run/keys.txt"
  (cd "$run" && env -i QUAVEL_DISPLAY=headless QUAVEL_KEYS=keys.txt QUAVEL_RX=silence QUAVEL_TX=none \
     "$root/bin/quavel" W1AW) || fail "quavel from $root did not end normally"
  grep -q 'QUAVEL CRT FACSIMILE PROGRAM' "$run/menu.txt" || fail "quavel from $root did not show its menu"
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix"

if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  (cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
  deb=$(ls "$scratch"/package/quavel_*.deb)
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libsdl2 libsndfile1 libpng16 libliquid1 libstdc++6 libhamlib4; do
    case $depends in *"$library"*) ;; *) fail "the package does not depend on $library: $depends" ;; esac
  done
  dpkg-deb -x "$deb" "$scratch/unpacked"
  check_tree "$scratch/unpacked/usr"
else
  echo "install test: dpkg-dev missing, the package is not checked"
fi
echo "installed and packaged: programs, manual pages, desktop entry"
