#!/usr/bin/env bash
# tools/qt-licence-notices.sh on a small Qt-like tree: the notices follow what the build
# compiled. Bundled code that was compiled, included as a source (by path or through the
# include path) or embedded as data brings all its licence files, under .txt names; bundled
# code that nothing compiled or included (as pixman on Windows) brings none, nor does code
# compiled only into the build tools or the test library; public-domain code is listed
# without a folder; a notice of Qt's own code comes with the file it names when that is used,
# not when it is included only under #if (another platform's).
# Usage: licence_notices_check.sh TOOL
set -euo pipefail
TOOL=$1
# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
make_scratch mox-licence-notices
T=$SCRATCH/qt

put() { mkdir -p "$(dirname "$T/$1")"; printf '%s\n' "${2:-text of $1}" > "$T/$1"; }
# One key a line, as Qt writes these files.
attribution() { put "$1/qt_attribution.json" "$2"; }

put src/3rdparty/compiled/LICENSE
put src/3rdparty/compiled/docs/FTL.TXT
put src/3rdparty/compiled/a.c
attribution src/3rdparty/compiled '{
    "Id": "compiled",
    "Name": "Compiled Part",
    "LicenseFile": "LICENSE"
}'
put src/3rdparty/unused/LICENSE
put src/3rdparty/unused/b.c
put src/3rdparty/included/COPYING
put src/3rdparty/included/X_LICENSE
put src/3rdparty/included/inc.c
put src/3rdparty/viapath/LICENSE.md
put src/3rdparty/viapath/src/parser.c
put src/3rdparty/data/LICENSE.txt
put src/3rdparty/data/profile.icc
put src/3rdparty/public/p.c
attribution src/3rdparty/public '{
    "Id": "p",
    "Name": "Public Part",
    "License": "Public Domain"
}'
put src/3rdparty/testonly/LICENSE
put src/3rdparty/testonly/t.c
put src/gui/CMakeLists.txt 'qt_internal_add_resource(Gui "icc" FILES "../3rdparty/data/profile.icc")'
put src/gui/g.cpp
put src/corelib/text/UNICODE_LICENSE.txt
put src/corelib/text/MAC_LICENSE.txt
put src/corelib/text/tables.cpp
put src/corelib/text/mac_p.h
put src/corelib/text/text.cpp '#include "tables.cpp"
#include "../../3rdparty/included/inc.c"
#include <parser.c>
#ifdef Q_OS_MACOS
#  include "mac_p.h"
#endif'
attribution src/corelib/text '[
  {
    "Id": "ucd",
    "Name": "Unicode Data",
    "Files": "tables.cpp",
    "LicenseFile": "UNICODE_LICENSE.txt"
  },
  {
    "Id": "mac",
    "Name": "Mac Part",
    "Path": "mac_p.h",
    "LicenseFile": "MAC_LICENSE.txt"
  }
]'
put src/testlib/bench.cpp '#include "../3rdparty/testonly/t.c"'
put src/tools/moc/moc.cpp '#include "../../3rdparty/testonly/t.c"'
# As the build keeps it: sources relative to the tree among targets of other kinds.
printf '%s\n' src/3rdparty/compiled/a.c src/3rdparty/public/p.c src/gui/g.cpp src/corelib/text/text.cpp \
  src/testlib/bench.cpp src/tools/moc/moc.cpp src/corelib/all /elsewhere/build/qrc_x.cpp > "$SCRATCH/compiled.txt"

bash "$TOOL" "$T" "$SCRATCH/compiled.txt" "$SCRATCH/out" 2>"$SCRATCH/err" || fail "the tool failed: $(cat "$SCRATCH/err")"
FILES=$(cd "$SCRATCH/out" && find . -type f ! -name folders.txt ! -name public-domain.txt | sort | tr '\n' ' ')
WANTED="./compiled/FTL.TXT ./compiled/LICENSE.txt ./corelib-text/UNICODE_LICENSE.txt ./data/LICENSE.txt ./included/COPYING.txt ./included/X_LICENSE.txt ./viapath/LICENSE.md.txt "
[ "$FILES" = "$WANTED" ] || fail "notices: $FILES; wanted: $WANTED"
[ "$(cat "$SCRATCH/out/compiled/LICENSE.txt")" = "text of src/3rdparty/compiled/LICENSE" ] ||
  fail "a notice is not the source's file"
FOLDERS=$(cut -f1 "$SCRATCH/out/folders.txt" | tr '\n' ' ')
[ "$FOLDERS" = "compiled corelib-text data included viapath " ] || fail "folders.txt lists $FOLDERS"
grep -qx $'compiled\tCompiled Part' "$SCRATCH/out/folders.txt" || fail "folders.txt: no 'Compiled Part' for compiled/"
grep -qx $'corelib-text\tUnicode Data' "$SCRATCH/out/folders.txt" || fail "folders.txt: corelib-text/ is not 'Unicode Data' alone"
[ "$(cat "$SCRATCH/out/public-domain.txt")" = "Public Part" ] || fail "public-domain.txt: $(cat "$SCRATCH/out/public-domain.txt")"

# A compiled part without a licence file that is not in the public domain is an error.
rm "$T/src/3rdparty/compiled/LICENSE" "$T/src/3rdparty/compiled/docs/FTL.TXT"
! bash "$TOOL" "$T" "$SCRATCH/compiled.txt" "$SCRATCH/out2" 2>"$SCRATCH/err" ||
  fail "a compiled part without a notice went through"
grep -q "compiled has no licence file" "$SCRATCH/err" || fail "the error does not name the part: $(cat "$SCRATCH/err")"

echo "PASS: $(echo "$WANTED" | wc -w) notices in $(echo "$FOLDERS" | wc -w) folders, none for unused, test-only or other-platform code"
