#!/usr/bin/env bash
# Runs a program on a private Xvfb with Qt's X11 platform, optionally with the desktop's font
# resolution set as a desktop sets it (Xft.dpi in the root window's resources), which Qt turns
# into a display scale.
# Usage: on_xvfb.sh [--xft-dpi DPI] PROGRAM [ARGUMENTS...]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
DPI=""
if [ "${1:-}" = --xft-dpi ]; then
  DPI=$2
  shift 2
fi
for tool in Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/mox-on-xvfb.XXXXXX")
XVFB_PID=""
HOLD_PID=""
cleanup() {
  [ -n "$HOLD_PID" ] && kill "$HOLD_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
# shellcheck source=../../tools/xvfb.sh
. "$HERE/../../tools/xvfb.sh"
# Large enough for the window at scale 3.
start_xvfb "$SCRATCH" 2048x1536x24
if [ -n "$DPI" ]; then
  # Xvfb starts afresh, without the root's properties, when its last client leaves: a client
  # stays connected until the end.
  xprop -root -spy RESOURCE_MANAGER >"$SCRATCH/hold" 2>&1 &
  HOLD_PID=$!
  # It writes the property's state once it is connected.
  for _ in $(seq 100); do
    [ -s "$SCRATCH/hold" ] && break
    sleep 0.05
  done
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$DPI"
  xprop -root RESOURCE_MANAGER | grep -q "Xft.dpi" || { echo "Xft.dpi was not set" >&2; exit 1; }
fi
"$@"
