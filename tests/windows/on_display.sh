#!/usr/bin/env bash
# Runs a Windows test program under wine in a real window on a private X server, with Qt's
# windows platform: what the program paints goes through Windows' own backing store.
# With --dpi, at that display scale of Windows (wine's LogPixels: 144 is 150 %).
# Usage: on_display.sh [--dpi DPI] PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
DPI=""
if [ "${1:-}" = --dpi ]; then
  DPI=$2
  shift 2
fi
for tool in Xvfb wine wineserver; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/mox-wine-display.XXXXXX")
cleanup() {
  stop_wine_display
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
start_wine_display "$SCRATCH"
if [ -n "$DPI" ]; then
  set_wine_dpi "$DPI" || { echo "cannot set LogPixels" >&2; exit 1; }
fi
# Wine passes no QT_* variable on to the program: the platform is chosen by argument.
program=$1
shift
wine "$program" -platform windows "$@"
