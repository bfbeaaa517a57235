#!/usr/bin/env bash
# The scalable icon drawn by librsvg, the SVG renderer of GNOME and of GTK's icon themes, at 256
# pixels is the 256-pixel bitmap of the same bomb: both come from one description in
# tools/artwork; they differ only in the rounding of the edges.
# Usage: scalable_icon.sh ICON-FOLDER
set -euo pipefail

ICONS=$1
for tool in rsvg-convert compare; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/mox-scalable-icon.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT

rsvg-convert -w 256 -h 256 "$ICONS/mox.svg" -o "$SCRATCH/drawn.png" || { echo "FAIL: librsvg cannot draw mox.svg"; exit 1; }
# The root mean square difference over all channels, 0 to 1; edges alone stay far below 0.03.
# compare's exit status is 1 for pictures that differ at all.
RMSE=$({ compare -metric RMSE "$SCRATCH/drawn.png" "$ICONS/mox-256.png" null: 2>&1 || true; } |
  sed -n 's/.*(\(.*\)).*/\1/p')
[ -n "$RMSE" ] || { echo "FAIL: the two pictures cannot be compared"; exit 1; }
if awk -v e="$RMSE" 'BEGIN { exit !(e < 0.03) }'; then
  echo "PASS: mox.svg drawn at 256 pixels differs from mox-256.png by $RMSE (root mean square)"
else
  echo "FAIL: mox.svg drawn at 256 pixels differs from mox-256.png by $RMSE (root mean square)"
  exit 1
fi
