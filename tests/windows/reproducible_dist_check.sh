#!/usr/bin/env bash
# The Windows downloads rebuilt bit for bit: the source archive that `make windows` left in
# DIST-DIR is unpacked in another folder and built there again with its own `make windows`,
# later and under another umask, with the cached Qt of the same key and ccache (the whole Qt
# build is left out). Mox.exe, the zip and the setup it makes must be the same bytes as those
# in DIST-DIR; the first file that differs is named.
# Usage: reproducible_dist_check.sh DIST-DIR QT-PREFIX
set -euo pipefail
DIST=$1
QT_PREFIX=$2
# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
require_tools xz tar make unzip cmp sha256sum
ARCHIVE=$DIST/Mox-win64-source.tar.xz
[ -f "$ARCHIVE" ] || fail "no $ARCHIVE"
# Without the cached Qt the rebuild would build Qt first, most of an hour.
[ -f "$QT_PREFIX/.complete" ] || { echo "SKIP: no cached Qt at $QT_PREFIX"; exit 77; }
make_scratch mox-dist-again

tar -xJf "$ARCHIVE" -C "$SCRATCH"
SRC=$SCRATCH/Mox-win64-source/mox
[ -f "$SRC/Makefile" ] || fail "the archive holds no mox/Makefile"
start=$SECONDS
# A second apart at least: a time of the build would differ.
sleep 1
(cd "$SRC" && umask 0002 && make --no-print-directory windows) > "$SCRATCH/make.log" 2>&1 ||
  fail "make windows in the unpacked archive failed: $(tail -5 "$SCRATCH/make.log")"
grep -qF "cached Qt for Windows" "$SCRATCH/make.log" ||
  fail "the rebuild did not take the cached Qt: $(grep -m1 'build-qt-windows' "$SCRATCH/make.log")"
AGAIN=$SRC/dist

# The first difference, named: Mox.exe, then the zip's entries, then the setup.
cmp -s "$DIST/Mox-win64/Mox.exe" "$AGAIN/Mox-win64/Mox.exe" ||
  fail "Mox.exe built again differs ($(cmp "$DIST/Mox-win64/Mox.exe" "$AGAIN/Mox-win64/Mox.exe" | head -1))"
if ! cmp -s "$DIST/Mox-win64.zip" "$AGAIN/Mox-win64.zip"; then
  entries=$(diff <(zipinfo -l "$DIST/Mox-win64.zip" | sed '1d;$d') <(zipinfo -l "$AGAIN/Mox-win64.zip" | sed '1d;$d') |
    sed -n '2p' || true)
  fail "Mox-win64.zip built again differs; first entry that differs: ${entries:-none, the headers of the zip}"
fi
SETUP=$(cd "$DIST" && ls Mox-Sprengflur-*-setup.exe)
[ -f "$AGAIN/$SETUP" ] || fail "the rebuild made no $SETUP"
cmp -s "$DIST/$SETUP" "$AGAIN/$SETUP" || fail "$SETUP built again differs"

echo "PASS: Mox.exe, Mox-win64.zip and $SETUP rebuilt from the source archive elsewhere are the same bytes" \
  "(Mox.exe sha256 $(sha256sum < "$DIST/Mox-win64/Mox.exe" | cut -c1-16)...; $((SECONDS - start)) s)"
