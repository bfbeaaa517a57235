#!/usr/bin/env bash
# The Windows setup under wine, in a prefix of its own, as a player uses it: a silent install
# (/S) puts the portable folder's files into %LOCALAPPDATA%\Programs\Mox-Sprengflur, a Start-menu
# shortcut to Mox.exe there and the uninstall entry; the game started from the shortcut's target
# plays, and its close leaves the saves beside it (with a kept copy of a save it could not read);
# a silent uninstall removes the program, its tiles, the shortcut and the entry, and leaves the
# player's files as they were.
# Usage: setup_wine.sh SETUP.exe PORTABLE-DIR VERSION
# WINEPREFIX, when set, names a prepared prefix to copy.
set -euo pipefail

SETUP=$1
PORTABLE=$2
VERSION=$3

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
# shellcheck source=setup_lib.sh
. "$(dirname "$0")/setup_lib.sh"
require_tools Xvfb xdotool wine wineserver winepath strings
[ -f "$SETUP" ] || fail "no setup $SETUP"

start_setup_display mox-setup-wine
# The value of NAME under the uninstall key, or nothing.
key_value() {
  wine reg query "$KEY" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z]* *//p"
}

# Install.
wine "$SETUP" /S || fail "the silent setup ended with exit code $?"
installed_paths
[ -d "$INSTALL" ] || fail "nothing installed in $INSTALL_WIN"
# Every file of the portable folder, unchanged, and the uninstaller beside them.
diff -r "$PORTABLE" "$INSTALL" >"$SCRATCH/install.diff" || true
[ "$(cat "$SCRATCH/install.diff")" = "Only in $INSTALL: Deinstallieren.exe" ] ||
  fail "the installed files differ from the portable folder: $(head -5 "$SCRATCH/install.diff")"
TILES=$(find "$INSTALL/images" -name '*.bmp' | wc -l)

[ -f "$LINK" ] || fail "no Start-menu entry \"$TITLE\""
# The target is stored as a Windows path, in the shortcut's link information.
TARGET_WIN=$(strings -a "$LINK" | grep -i -m1 '^[A-Z]:\\.*\.exe$' || true)
[ "${TARGET_WIN,,}" = "${INSTALL_WIN,,}\\mox.exe" ] || fail "the shortcut points to '$TARGET_WIN'"

[ "$(key_value DisplayName)" = "$TITLE" ] || fail "uninstall entry: DisplayName '$(key_value DisplayName)'"
[ "$(key_value DisplayVersion)" = "$VERSION" ] || fail "uninstall entry: DisplayVersion '$(key_value DisplayVersion)'"
[ -n "$(key_value Publisher)" ] || fail "uninstall entry: no Publisher"
ICON=$(key_value DisplayIcon)
[ "${ICON,,}" = "${INSTALL_WIN,,}\\mox.exe,0" ] || fail "uninstall entry: DisplayIcon '$ICON'"
UNINSTALL_WIN=$(key_value QuietUninstallString)
[ "${UNINSTALL_WIN,,}" = "\"${INSTALL_WIN,,}\\deinstallieren.exe\" /s" ] ||
  fail "uninstall entry: QuietUninstallString '$UNINSTALL_WIN'"
# The size "Apps" shows, in KiB: that of the installed files.
SIZE=$(( $(key_value EstimatedSize) ))
ACTUAL=$(du -sk --apparent-size "$INSTALL" | cut -f1)
{ [ "$SIZE" -ge $((ACTUAL * 9 / 10)) ] && [ "$SIZE" -le $((ACTUAL * 11 / 10 + 4)) ]; } ||
  fail "uninstall entry: EstimatedSize $SIZE KiB for $ACTUAL KiB installed"

# Play: a save the game cannot read is there first, so its close keeps it aside.
game_files "$INSTALL"
printf 'not a saved game' > "$INSTALL/save.sav"
GAME=$INSTALL/Mox.exe
start_game wine "$TARGET_WIN"
click_cell 0 0
sleep 1
close_game taskkill
check_game_files
[ "$(cat "$INSTALL/save.sav.bak" 2>/dev/null)" = "not a saved game" ] ||
  fail "the unreadable save was not kept as save.sav.bak"
mkdir "$SCRATCH/saves"
cp "$INSTALL"/save.sav "$INSTALL"/hscore.sav "$INSTALL"/save.sav.bak "$SCRATCH/saves/"

# Uninstall. The uninstaller runs on from a copy of itself and returns at once: the entry's
# removal, its last step, says it is done.
UNINSTALL_EXE=${UNINSTALL_WIN#\"}
wine "${UNINSTALL_EXE%%\"*}" /S || fail "the silent uninstall ended with exit code $?"
for _ in $(seq 300); do
  [ -z "$(key_value DisplayName)" ] && break
  sleep 0.1
done
[ -z "$(key_value DisplayName)" ] || fail "the uninstall entry is still there after 30 s"
for gone in Mox.exe Deinstallieren.exe Liesmich.txt LICENSE.txt images licenses mox.lock; do
  [ ! -e "$INSTALL/$gone" ] || fail "the uninstall left $gone"
done
[ ! -e "$LINK" ] || fail "the uninstall left the Start-menu entry"
for kept in save.sav hscore.sav save.sav.bak; do
  cmp -s "$SCRATCH/saves/$kept" "$INSTALL/$kept" || fail "the uninstall changed or removed $kept"
done
[ "$(find "$INSTALL" -mindepth 1 -maxdepth 1 | wc -l)" -eq 3 ] || fail "after the uninstall: $(names_in "$INSTALL")"

echo "PASS: $TILES tiles installed and removed; $OPENED cells opened; save.sav, hscore.sav and save.sav.bak kept in $INSTALL_WIN"
