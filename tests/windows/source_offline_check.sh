#!/usr/bin/env bash
# The source archive of the Windows game rebuilds without the network: unpacked, with the
# network cut (unshare -n), mox/tools/build-qt-windows.sh --prepare-only takes qt6-base/ from
# beside mox/, checks it against its .dsc, unpacks it and applies the patch, up to Qt's
# configure step (the 40-minute build itself is left out). A tarball changed by one byte is
# refused with a message that names the .dsc, and nothing is prepared.
# Usage: source_offline_check.sh SOURCE-ARCHIVE
set -euo pipefail
ARCHIVE=$1
# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
require_tools unshare xz dpkg-source patch
[ -f "$ARCHIVE" ] || fail "no $ARCHIVE"
unshare -n true 2>/dev/null || { echo "SKIP: unshare -n is not permitted here"; exit 77; }
make_scratch mox-source-offline

tar -xJf "$ARCHIVE" -C "$SCRATCH"
SRC=$SCRATCH/Mox-win64-source
{ [ -d "$SRC/mox" ] && compgen -G "$SRC/qt6-base/*.dsc" >/dev/null; } || fail "the archive holds no mox/ and qt6-base/*.dsc"

# prepare CASE: the preparation from the unpacked archive, offline, in a cache of its own.
prepare() {
  local rc=0
  (cd "$SRC/mox" && XDG_CACHE_HOME=$SCRATCH/cache-$1 unshare -n tools/build-qt-windows.sh --prepare-only) \
    > "$SCRATCH/$1.out" 2> "$SCRATCH/$1.err" || rc=$?
  return $rc
}

prepare intact || fail "the offline preparation failed: $(tail -5 "$SCRATCH/intact.err")"
TREE=$(cat "$SCRATCH/intact.out")
[ -f "$TREE/CMakeLists.txt" ] || fail "no unpacked Qt in '$TREE'"
VERSION=$(sed -n 's/^Version: //p' "$SRC"/qt6-base/*.dsc)
[ "$(dpkg-parsechangelog -l "$TREE/debian/changelog" -S Version)" = "$VERSION" ] ||
  fail "the prepared tree is not $VERSION of the archive"
PATCHED=$(sed -n 's|^+++ b/||p' "$SRC"/qt6-base/*.patch)
ADDED=$(sed -n 's/^+\([^+].*\)/\1/p' "$SRC"/qt6-base/*.patch | head -1)
grep -qxF "$ADDED" "$TREE/$PATCHED" || fail "the patch is not applied to $PATCHED"
grep -q "applying" "$SCRATCH/intact.err" || fail "the preparation did not say that it applied the patch"

# One byte of the Debian tarball changed.
DEBIAN_TAR=$(ls "$SRC"/qt6-base/*.debian.tar.*)
printf 'x' | dd of="$DEBIAN_TAR" bs=1 seek=100 conv=notrunc status=none
! prepare changed || fail "a changed tarball was prepared"
grep -qF "$(basename "$SRC"/qt6-base/*.dsc)" "$SCRATCH/changed.err" ||
  fail "the refusal does not name the .dsc: $(tail -3 "$SCRATCH/changed.err")"
! compgen -G "$SCRATCH/cache-changed/mox/prepare-*/src" >/dev/null || fail "a changed tarball left a prepared tree"

echo "PASS: Qt $VERSION prepared from the archive without the network, patch applied to $PATCHED; a changed tarball refused"
