#!/usr/bin/env bash
# Lays out the portable Windows game: OUT/Mox-win64/ with Mox.exe, the tiles, the game's licence
# and the licence texts of the statically linked Qt, and zips it to OUT/Mox-win64.zip.
# Usage: tools/windows-dist.sh BUILD-DIR QT-PREFIX OUT-DIR
set -euo pipefail
build=$1 qt=$2 out=$3
top=$(cd "$(dirname "$0")/.." && pwd)
folder=$out/Mox-win64

rm -rf "$folder" "$out/Mox-win64.zip"
mkdir -p "$out"
cmake --install "$build" --prefix "$folder" --strip >/dev/null
# The game loads images/<P>x<P>/ for the display's scale: every set must be in the folder.
cmake -DIMAGES="$folder/images" -P "$top/cmake/TileSets.cmake"
cp "$top/LICENSE" "$folder/LICENSE.txt"
mkdir -p "$folder/licenses/Qt"
for f in "$qt/licenses/"*.txt; do
  case $(basename "$f") in LicenseRef-Qt-Commercial.txt) continue ;; esac
  cp "$f" "$folder/licenses/Qt/"
done
# The third-party code of Qt that a Windows build of Core, Gui and Widgets contains.
for name in zlib libpng pcre2 harfbuzz-ng freetype double-conversion md4c tinycbor easing icc \
            pixman blake2 rfc6234; do
  cp -r "$qt/licenses/3rdparty/$name" "$folder/licenses/Qt/$name"
done
cat > "$folder/licenses/README.txt" <<'EOF'
Mox - Sprengflur is free software under the GNU General Public License, version 3 or later
(LICENSE.txt beside Mox.exe). Mox.exe contains the Qt libraries (Qt Core, Gui and Widgets with the
code they bundle: zlib, libpng, PCRE2, HarfBuzz, FreeType, double-conversion, md4c and others),
linked statically and used under the GNU GPL version 3; their licence texts are in the folder Qt,
those of the bundled code in its subfolders.
EOF
# Text files read with Notepad: Windows line ends.
for f in "$folder/LICENSE.txt" "$folder/licenses/README.txt"; do sed -i 's/\r*$/\r/' "$f"; done
(cd "$out" && zip -qrX Mox-win64.zip Mox-win64)
echo "windows-dist: $out/Mox-win64.zip ($(du -h "$out/Mox-win64.zip" | cut -f1))"
