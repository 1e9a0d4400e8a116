#!/usr/bin/env bash
# The include check on small trees: each include that points up a floor is
# reported with its file and line, and the includes that point down pass.
# Usage: check_includes_test.sh path/to/check-includes.sh
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# tree FILE INCLUDE: a fresh tree where FILE's third line includes INCLUDE
tree() {
  rm -rf "$work/tree" && mkdir -p "$work/tree"
  for header in shell/menu.h console/program.h engine/engine.h platform/files.h platform/device/device.h \
    platform/dsp/stage.h platform/radio/keyer.h platform/frontend/window.h store/formats/memory_image.h \
    store/ask_line.h display/frames.h app/common/station.h app/quavel/run.h app/pic/tool.h \
    app/monitor/log.h colour/decoder.h tests/support/rig.h; do
    mkdir -p "$work/tree/$(dirname "$header")" && : > "$work/tree/$header"
  done
  mkdir -p "$work/tree/$(dirname "$1")"
  printf '// a file\n#include <vector>\n#include "%s"\n' "$2" > "$work/tree/$1"
}

expect() {  # expect pass|fail FILE INCLUDE
  tree "$2" "$3"
  local out rc=0
  out=$(bash "$check" "$work/tree" 2>&1) || rc=$?
  if [ "$1" = fail ]; then
    if [ $rc -ne 1 ] || ! grep -q "^$2:3: includes $3 " <<<"$out"; then
      echo "FAILED: $2 including $3 should be refused at line 3; got ($rc): $out"
      failures=$((failures + 1))
    fi
  elif [ $rc -ne 0 ]; then
    echo "FAILED: $2 including $3 should pass; got ($rc): $out"
    failures=$((failures + 1))
  fi
}

expect fail engine/fax.cpp shell/menu.h
expect fail engine/fax.cpp console/program.h
expect fail engine/fax.cpp platform/device/device.h
expect fail platform/files.cpp app/quavel/run.h
expect fail platform/files.cpp platform/device/device.h
expect fail platform/files.cpp platform/dsp/stage.h
expect fail platform/dsp/stage.cpp platform/device/device.h
expect fail platform/device/device.cpp platform/radio/keyer.h
expect fail platform/device/device.cpp platform/frontend/window.h
expect fail platform/frontend/window.cpp console/program.h
expect fail engine/fax.cpp platform/frontend/window.h
expect fail store/formats/memory_image.cpp console/program.h
expect fail store/formats/memory_image.cpp store/ask_line.h
expect fail console/console.cpp shell/menu.h
expect fail display/frames.cpp app/pic/tool.h
expect fail shell/menu.cpp tests/support/rig.h
expect fail app/common/station.cpp platform/frontend/window.h
expect fail app/common/station.cpp app/monitor/log.h
expect fail app/monitor/log.cpp shell/menu.h
expect fail app/monitor/log.cpp console/program.h
expect fail app/monitor/log.cpp app/pic/tool.h
expect fail app/pic/tool.cpp display/frames.h
expect fail app/pic/tool.cpp tests/support/rig.h
expect fail colour/decoder.cpp engine/engine.h
expect fail colour/decoder.cpp platform/device/device.h
expect fail engine/fax.cpp colour/decoder.h
expect fail shell/menu.cpp colour/decoder.h
expect fail app/quavel/run.cpp colour/decoder.h

expect pass engine/fax.cpp platform/files.h
expect pass store/formats/memory_image.cpp platform/files.h
expect pass platform/device/device.cpp platform/dsp/stage.h
expect pass platform/radio/keyer.cpp platform/device/device.h
expect pass console/console.cpp engine/engine.h
expect pass shell/menu.cpp store/formats/memory_image.h
expect pass store/ask_line.cpp display/frames.h
expect pass store/ask_line.cpp console/program.h
expect pass display/frames.cpp store/ask_line.h
expect pass platform/frontend/window.cpp platform/device/device.h
expect pass platform/frontend/window.cpp engine/engine.h
expect pass app/common/station.cpp engine/engine.h
expect pass app/monitor/log.cpp app/common/station.h
expect pass app/monitor/log.cpp store/formats/memory_image.h
expect pass app/quavel/run.cpp platform/frontend/window.h
expect pass colour/decoder.cpp platform/dsp/stage.h
expect pass app/monitor/log.cpp colour/decoder.h
expect pass app/pic/tool.cpp colour/decoder.h
expect pass app/quavel/run.cpp shell/menu.h
expect pass engine/fax.cpp stb_image.h
expect pass tests/engine/fax_test.cpp app/quavel/run.h

# A file in a program folder that is in no floor is refused, whatever it includes.
tree platform/extra/thing.cpp platform/files.h
rc=0
out=$(bash "$check" "$work/tree" 2>&1) || rc=$?
if [ $rc -ne 1 ] || ! grep -q "^platform/extra/thing.cpp: stands in platform/extra/, which is in no floor" <<<"$out"; then
  echo "FAILED: a file outside every floor should be refused; got ($rc): $out"
  failures=$((failures + 1))
fi

[ $failures -eq 0 ] && echo "all cases as expected"
exit $(( failures > 0 ))
