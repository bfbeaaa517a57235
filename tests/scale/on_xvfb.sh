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
# Large enough for the window at scale 3.
start_xvfb "$SCRATCH" 2048x1536x24 || fail "no X server"
[ -z "$DPI" ] || set_xft_dpi "$DPI"
"$@"
