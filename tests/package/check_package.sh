#!/usr/bin/env bash
# Debian's own checkers on the built package: lintian on the .deb, desktop-file-validate on the
# desktop entry and appstreamcli on the AppStream file, both as shipped inside the package; and
# every tile set of cmake/TileSets.cmake in the package, complete.
# Usage: check_package.sh PACKAGE.deb
set -euo pipefail

DEB=$1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in lintian desktop-file-validate appstreamcli dpkg-deb cmake; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -f "$DEB" ] || fail "no package at $DEB"

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/mox-package-check.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT

# Errors and warnings fail; the package's own overrides (packaging/lintian-overrides) say why.
echo "== lintian $DEB"
lintian --fail-on error,warning --display-info \
  "$DEB" || fail "lintian reported errors or warnings"

dpkg-deb -x "$DEB" "$SCRATCH/root"
echo "== tile sets in /usr/lib/mox-sprengflur/images"
cmake -DIMAGES="$SCRATCH/root/usr/lib/mox-sprengflur/images" -P "$(dirname "$0")/../../cmake/TileSets.cmake" ||
  fail "the package lacks tiles"
# Qt's Wayland platform, for the crisp native window on a Wayland desktop, Qt's own texts in
# the player's language, and xdg-open, which the banner starts for the homepage.
echo "== recommended packages"
RECOMMENDS=$(dpkg-deb -f "$DEB" Recommends)
for pkg in qt6-wayland qt6-translations-l10n xdg-utils; do
  grep -qE "(^|, )$pkg( |,|$)" <<<"$RECOMMENDS" || fail "the package does not recommend $pkg (Recommends: $RECOMMENDS)"
done
# The icon in every size that docks and menus ask for, each of its size, and the scalable one.
echo "== icons in /usr/share/icons/hicolor"
HICOLOR=$SCRATCH/root/usr/share/icons/hicolor
for size in 16 24 32 48 64 128 256; do
  ICON=$HICOLOR/${size}x$size/apps/mox-sprengflur.png
  [ -f "$ICON" ] || fail "the package has no ${size}x$size icon"
  file -b "$ICON" | grep -q "^PNG image data, $size x $size," || fail "the ${size}x$size icon is $(file -b "$ICON")"
done
[ -f "$HICOLOR/scalable/apps/mox-sprengflur.svg" ] || fail "the package has no scalable icon"
grep -q '<svg ' "$HICOLOR/scalable/apps/mox-sprengflur.svg" || fail "the scalable icon is no SVG"
ENTRY=$SCRATCH/root/usr/share/applications/mox-sprengflur.desktop
echo "== desktop-file-validate ${ENTRY#"$SCRATCH/root"}"
desktop-file-validate "$ENTRY" || fail "desktop-file-validate rejected the desktop entry"

shopt -s nullglob
METAINFO=("$SCRATCH"/root/usr/share/metainfo/*.metainfo.xml)
[ ${#METAINFO[@]} -eq 1 ] || fail "expected one AppStream file in /usr/share/metainfo, found ${#METAINFO[@]}"
echo "== appstreamcli validate ${METAINFO[0]#"$SCRATCH/root"}"
appstreamcli validate --no-net "${METAINFO[0]}" || fail "appstreamcli rejected the AppStream file"
echo "PASS: lintian, desktop-file-validate and appstreamcli accept $(basename "$DEB"), its tile sets and icons are complete, it recommends qt6-wayland and xdg-utils"
