#!/usr/bin/env bash
# Runs a program on a private Xvfb with Qt's X11 platform, optionally with the desktop's font
# resolution set as a desktop sets it (Xft.dpi in the root window's resources), which Qt turns
# into a display scale.
# Usage: on_xvfb.sh [--xft-dpi DPI] PROGRAM [ARGUMENTS...]
set -euo pipefail
DPI=""
if [ "${1:-}" = --xft-dpi ]; then
  DPI=$2
  shift 2
fi
# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
require_tools Xvfb xdotool xprop
make_scratch mox-on-xvfb
HOLD_PID=""
extra_cleanup() {
  [ -n "$HOLD_PID" ] && kill "$HOLD_PID" 2>/dev/null
  return 0
}
# Large enough for the window at scale 3.
start_xvfb "$SCRATCH" 2048x1536x24 || fail "no X server"
if [ -n "$DPI" ]; then
  # Xvfb starts afresh, without the root's properties, when its last client leaves: a client
  # stays connected until the end. It writes the property's state once it is connected.
  xprop -root -spy RESOURCE_MANAGER >"$SCRATCH/hold" 2>&1 &
  HOLD_PID=$!
  for _ in $(seq 100); do
    [ -s "$SCRATCH/hold" ] && break
    sleep 0.05
  done
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$DPI"
  xprop -root RESOURCE_MANAGER | grep -q "Xft.dpi" || fail "Xft.dpi was not set"
fi
"$@"
