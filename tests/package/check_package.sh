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
# Qt's Wayland platform, for the crisp native window on a Wayland desktop, and Qt's own texts
# in the player's language.
echo "== recommended packages"
RECOMMENDS=$(dpkg-deb -f "$DEB" Recommends)
for pkg in qt6-wayland qt6-translations-l10n; do
  grep -qE "(^|, )$pkg( |,|$)" <<<"$RECOMMENDS" || fail "the package does not recommend $pkg (Recommends: $RECOMMENDS)"
done
ENTRY=$SCRATCH/root/usr/share/applications/mox-sprengflur.desktop
echo "== desktop-file-validate ${ENTRY#"$SCRATCH/root"}"
desktop-file-validate "$ENTRY" || fail "desktop-file-validate rejected the desktop entry"

shopt -s nullglob
METAINFO=("$SCRATCH"/root/usr/share/metainfo/*.metainfo.xml)
[ ${#METAINFO[@]} -eq 1 ] || fail "expected one AppStream file in /usr/share/metainfo, found ${#METAINFO[@]}"
echo "== appstreamcli validate ${METAINFO[0]#"$SCRATCH/root"}"
appstreamcli validate --no-net "${METAINFO[0]}" || fail "appstreamcli rejected the AppStream file"
echo "PASS: lintian, desktop-file-validate and appstreamcli accept $(basename "$DEB"), its tile sets are complete, it recommends qt6-wayland"
