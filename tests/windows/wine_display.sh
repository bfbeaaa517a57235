# shellcheck shell=bash
# Sourced by the tests that run Windows programs in a real window: a wine prefix of their own
# whose wine server talks to a private Xvfb. A prefix that is already in use may have started
# its desktop without a display, and wine then draws every window of that server nowhere.
# start_wine_display SCRATCH-DIR [SCREEN]: exports WINEPREFIX and DISPLAY and sets XVFB_PID; the
# prefix named by WINEPREFIX before the call, when there is one, is copied instead of prepared;
# SCREEN is the X screen's WIDTHxHEIGHT (1280x1024 when not given).
# stop_wine_display: ends the prefix's wine server and the X server.
# copy_portable_game PORTABLE-DIR: a copy of the portable folder in SCRATCH to play in: GAME_DIR,
# GAME (its Mox.exe), and SAVE and HSCORE (game_files).
# set_wine_dpi DPI: Windows' display scale for the prefix, as its display settings write it
# (96 is 100 %, 120 is 125 %, 144 is 150 %); programs started afterwards take it.

start_wine_display() {
  local scratch=$1 screen=${2:-1280x1024} template=${WINEPREFIX:-}
  export WINEPREFIX=$scratch/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ -n "$template" ] && [ -f "$template/system.reg" ]; then
    # Hard links make the copy cheap; the registry files, which wine rewrites, are real copies.
    cp -al "$template" "$WINEPREFIX"
    rm -f "$WINEPREFIX"/*.reg
    cp "$template"/*.reg "$WINEPREFIX/"
  else
    wineboot -i >/dev/null 2>&1
  fi
  # Windows' dialog font: wine's own Tahoma (Debian's fonts-wine). A prefix that has not found it
  # falls back to a math font whose tall lines push line-edit text out of sight.
  cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  # shellcheck source=../e2e/e2e_lib.sh
  . "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e_lib.sh"
  start_xvfb "$scratch" "${screen}x24" || return 1
  # Windows programs use their own platform plugin, not the X one that start_xvfb names.
  unset QT_QPA_PLATFORM
}

stop_wine_display() {
  wineserver -k 2>/dev/null || true
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}

set_wine_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}

copy_portable_game() {
  GAME_DIR=$SCRATCH/Mox-win64
  cp -r "$1" "$GAME_DIR"
  GAME=$GAME_DIR/Mox.exe
  game_files "$GAME_DIR"
}
