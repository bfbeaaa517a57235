#!/usr/bin/env bash
# Rebuilds the artwork program and rewrites the committed artwork in images/ (every tile set of
# cmake/TileSets.cmake, the banner at 1x and 2x) and app/icons/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MOX_ARTWORK_BUILD:-$root/build-artwork}"
cmake -S "$root/tools" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target mox_artwork -j2
QT_QPA_PLATFORM=offscreen "$build/mox_artwork" "$root"
echo "Artwork written to $root/images and $root/app/icons"
