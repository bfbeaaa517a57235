#!/usr/bin/env bash
# Runs a Windows test program under wine in a real window on a private X server, with Qt's
# windows platform: what the program paints goes through Windows' own backing store.
# Usage: on_display.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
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
# Wine passes no QT_* variable on to the program: the platform is chosen by argument.
program=$1
shift
wine "$program" -platform windows "$@"
