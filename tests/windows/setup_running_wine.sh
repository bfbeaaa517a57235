#!/usr/bin/env bash
# The setup and the uninstaller while the game runs from the install folder, under wine: both
# find the running game before they change anything. Silent (/S), both end with exit code 2 and
# leave the files, the Start-menu entry and the uninstall entry as they were: the uninstaller
# run in place (_?=), which hands back its exit code, and also run as the entry runs it (/S
# alone: it returns at once and goes on from a copy of itself). With their pages, both ask in
# German to close the game: in the setup Abbrechen cancels it with everything as it was; in the
# uninstaller Wiederholen after the game's close removes the game. The folder page of this
# reinstall shows the folder as it was installed, without a backslash at its end.
# Usage: setup_running_wine.sh SETUP.exe
# WINEPREFIX, when set, names a prepared prefix to copy.
set -euo pipefail

SETUP=$1

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
# shellcheck source=setup_lib.sh
. "$(dirname "$0")/setup_lib.sh"
require_tools Xvfb xdotool xclip wine wineserver winepath tesseract convert import
[ -f "$SETUP" ] || fail "no setup $SETUP"

start_setup_display mox-setup-running
wine "$SETUP" /S || fail "the silent setup ended with exit code $?"
installed_paths
UNINSTALLER_WIN="$INSTALL_WIN\\Deinstallieren.exe"
{ [ -f "$INSTALL/Mox.exe" ] && [ -f "$LINK" ]; } || fail "the silent setup installed no game or no Start-menu entry"

# What the setup and the uninstaller may change: the files with their sizes and times (but the
# game's own, which it writes while it runs), the folders, the Start-menu entry and the
# uninstall entry.
snapshot() {
  { find "$INSTALL" -type f -not -name '*.sav*' -not -name mox.lock -printf '%P %s %T@\n' | sort
    find "$INSTALL" -type d -printf '%P/\n' | sort
    stat -c '%n %s %Y' "$LINK" 2>/dev/null || echo "no Start-menu entry"
    wine reg query "$KEY" 2>/dev/null | tr -d '\r' | sort; } > "$SCRATCH/$1"
}
unchanged() {
  snapshot now
  diff "$SCRATCH/before" "$SCRATCH/now" > "$SCRATCH/changes" ||
    fail "$1 changed the install: $(head -5 "$SCRATCH/changes")"
}

# The game runs from the install folder, as the Start-menu entry starts it (close_game ends
# it by the name of GAME).
export GAME=$INSTALL/Mox.exe
start_game wine "$INSTALL_WIN\\Mox.exe"
click_cell 0 0
snapshot before

rc=0; wine "$SETUP" /S || rc=$?
[ "$rc" -eq 2 ] || fail "the silent setup with the game running ended with exit code $rc, not 2"
unchanged "the silent setup with the game running"

rc=0; wine "$UNINSTALLER_WIN" /S "_?=$INSTALL_WIN" || rc=$?
[ "$rc" -eq 2 ] || fail "the silent uninstall with the game running ended with exit code $rc, not 2"
unchanged "the silent uninstall with the game running"

# As the entry's QuietUninstallString runs it: the copy it goes on from (Au_.exe, in this
# prefix) ends within 30 s.
uninstaller_copy_runs() {
  local pid
  for pid in $(pgrep -f '\\Au_\.exe' || true); do
    tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
wine "$UNINSTALLER_WIN" /S || fail "the silent uninstaller did not start its copy (exit code $?)"
for _ in $(seq 300); do
  uninstaller_copy_runs || break
  sleep 0.1
done
! uninstaller_copy_runs || fail "the uninstaller's copy still runs after 30 s"
unchanged "the silent uninstall (as the entry runs it) with the game running"

# The windows of a setup or uninstaller whose title starts with $1, oldest first: its pages,
# then a box over them.
nsis_windows() {
  xdotool search --onlyvisible --name "^$1" 2>/dev/null | sort -n || true
}
# Waits up to 20 s for the pages of a setup or uninstaller titled $1: NSIS_WIN.
wait_nsis() {
  for _ in $(seq 200); do
    NSIS_WIN=$(nsis_windows "$1" | head -1)
    if [ -n "$NSIS_WIN" ]; then sleep 0.5; return 0; fi
    sleep 0.1
  done
  fail "no window \"$1\" within 20 s"
}
# Waits up to 20 s for a box over the pages NSIS_WIN: NSIS_BOX.
wait_nsis_box() {
  for _ in $(seq 200); do
    NSIS_BOX=$(nsis_windows "$1" | { grep -vx "$NSIS_WIN" || true; } | tail -1)
    if [ -n "$NSIS_BOX" ]; then sleep 0.5; return 0; fi
    sleep 0.1
  done
  fail "no box of \"$1\" within 20 s"
}
press() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key --clearmodifiers "$2"
  sleep 1
}
# The box of $1 read off the screen: the German question, with both ways out.
check_question() {
  BOX=$NSIS_BOX box_text
  for words in "Sprengflur l.uft noch" "Wiederholen" "Abbrechen beendet die $1"; do
    grep -Eq "$words" <<<"$BOX_TEXT" || fail "the box of the $1 does not say '$words': $BOX_TEXT"
  done
}

# The setup with its pages: Weiter, Weiter, the folder page, Installieren; then the question.
(wine "$SETUP"; echo $? > "$SCRATCH/setup.rc") &
wait_nsis "Installation von $TITLE"
press "$NSIS_WIN" Return
press "$NSIS_WIN" Return
xdotool key --clearmodifiers ctrl+a ctrl+c
sleep 0.5
FOLDER=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)
[ "$FOLDER" = "$INSTALL_WIN" ] || fail "the folder page of the reinstall shows '$FOLDER', not '$INSTALL_WIN'"
press "$NSIS_WIN" Return
wait_nsis_box "Installation von $TITLE"
check_question Installation
# Abbrechen (Escape): the box goes and the page says that the setup was cancelled. Its window
# is then ended by force: under wine it takes no input for a while after a box has gone.
press "$NSIS_BOX" Escape
for _ in $(seq 50); do
  window_shown "$NSIS_BOX" || break
  sleep 0.1
done
! window_shown "$NSIS_BOX" || fail "the box stayed after Abbrechen"
BOX=$NSIS_WIN box_text
grep -q "Abbruch der Installation" <<<"$BOX_TEXT" || fail "the setup's page after Abbrechen says: $BOX_TEXT"
wine taskkill /f /im "$(basename "$SETUP")" >/dev/null 2>&1 || fail "taskkill found no setup"
unchanged "the setup cancelled with the game running"

# The uninstaller with its pages: Deinstallieren, the question; the game closed, Wiederholen.
wine "$UNINSTALLER_WIN" || fail "the uninstaller did not start its copy (exit code $?)"
wait_nsis "Deinstallation von $TITLE"
press "$NSIS_WIN" Return
wait_nsis_box "Deinstallation von $TITLE"
check_question Deinstallation
close_game taskkill
press "$NSIS_BOX" Return
for _ in $(seq 300); do
  wine reg query "$KEY" >/dev/null 2>&1 || break
  sleep 0.1
done
! wine reg query "$KEY" >/dev/null 2>&1 || fail "the uninstall entry is still there 30 s after Wiederholen"
[ "$(nsis_windows "Deinstallation von $TITLE" | wc -l)" -eq 1 ] ||
  fail "a second box came up in the uninstall: $(BOX=$(nsis_windows "Deinstallation von $TITLE" | tail -1) box_text; echo "$BOX_TEXT")"
press "$NSIS_WIN" Return
[ ! -e "$LINK" ] || fail "the uninstall left the Start-menu entry"
LEFT=$(names_in "$INSTALL")
[ "$LEFT" = "hscore.sav save.sav " ] || fail "after the uninstall the folder holds: $LEFT"

echo "PASS: with the game running, silent setup and uninstall ended with exit code 2 and changed nothing, the setup asked and was cancelled, the uninstall asked and removed the game once it was closed"
