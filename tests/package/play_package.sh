#!/usr/bin/env bash
# The game played from its Debian package: installed with dpkg, started by an unprivileged user
# through the desktop entry's command under Xvfb, one click, a normal close, the saves checked in
# that user's data folder, a second start that must restore the field, a game played by root whose
# files must go to root's data folder and not into the package's, then removal of the package,
# which must leave nothing of it in /usr.
#
# It wants root and a machine where the package is not installed yet, and it leaves the machine
# as it found it: the test runs in a mount namespace of its own, where /usr, /var and /etc are
# throwaway layers (overlayfs on a tmpfs) over the machine's. Everything dpkg and the package's
# triggers write, dpkg's database included, goes into those layers and is gone when the test
# ends, however it ends (a failure, a kill). Where no such layers can be made (no overlayfs, no
# right to mount, as in an unprivileged container) the test is skipped, unless
# MOX_PACKAGE_INSTALL_HERE=1 asks for the install into the machine itself; then the package is
# removed again at the end, also when a step fails midway.
# Usage: MOX_SAVE_LAYOUT=FILE play_package.sh PACKAGE.deb WM-CLOSE-HELPER (FILE as e2e_lib.sh
# reads it, from write_save_layout)
set -euo pipefail

DEB=$1
WM_CLOSE=$2
PACKAGE=mox-sprengflur
PLAYER=nobody
PLAYER_GROUP=nogroup

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the package needs root"
  exit 77
fi
# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
require_tools Xvfb xdotool import compare setpriv dpkg unshare

# The layers: made in a tmpfs outside the three folders, mounted in the namespace only.
if [ -z "${MOX_PACKAGE_LAYERS:-}" ] && [ "${MOX_PACKAGE_INSTALL_HERE:-}" != 1 ]; then
  LAYERS=$(mktemp -d /tmp/mox-package-layers.XXXXXX)
  rc=0
  MOX_PACKAGE_LAYERS=$LAYERS unshare --mount --propagation private bash "$0" "$@" || rc=$?
  rmdir "$LAYERS"
  exit $rc
fi
if [ -n "${MOX_PACKAGE_LAYERS:-}" ]; then
  if ! mount -t tmpfs mox-package-layers "$MOX_PACKAGE_LAYERS" 2>/dev/null; then
    echo "SKIP: no throwaway layers for the install here (MOX_PACKAGE_INSTALL_HERE=1 installs into this machine)"
    exit 77
  fi
  for dir in usr var etc; do
    mkdir "$MOX_PACKAGE_LAYERS/$dir" "$MOX_PACKAGE_LAYERS/$dir.work"
    if ! mount -t overlay overlay -o "lowerdir=/$dir,upperdir=$MOX_PACKAGE_LAYERS/$dir,workdir=$MOX_PACKAGE_LAYERS/$dir.work" "/$dir"; then
      echo "SKIP: no overlay over /$dir here (MOX_PACKAGE_INSTALL_HERE=1 installs into this machine)"
      exit 77
    fi
  done
  # The scratch folder too, so that not even it outlives a killed test.
  export TMPDIR=$MOX_PACKAGE_LAYERS/tmp
  mkdir -m 1777 "$TMPDIR"
  echo "== installing into throwaway layers over /usr, /var and /etc"
fi

[ -f "$DEB" ] || fail "no package at $DEB"
[ -x "$WM_CLOSE" ] || fail "no close helper at $WM_CLOSE"
# Removing a copy the machine's owner installed is not this test's business.
if dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q 'installed'; then
  fail "$PACKAGE is installed on this machine already; remove it first (dpkg -r $PACKAGE)"
fi

make_scratch mox-package
chmod 755 "$SCRATCH"
INSTALLED=""
extra_cleanup() {
  if [ -n "$INSTALLED" ]; then
    dpkg --purge "$PACKAGE" >/dev/null 2>&1 || echo "cleanup: dpkg --purge $PACKAGE failed" >&2
  fi
}

echo "== dpkg -i $DEB"
INSTALLED=yes
dpkg -i "$DEB" || fail "dpkg -i failed"
dpkg -L "$PACKAGE" >"$SCRATCH/files"

# The command the desktop entry starts, found the way a desktop session finds it.
ENTRY=/usr/share/applications/$PACKAGE.desktop
EXEC=$(sed -n 's/^Exec=//p' "$ENTRY")
[ -n "$EXEC" ] || fail "$ENTRY has no Exec line"
case $EXEC in *%*) fail "Exec=$EXEC takes arguments the game does not read" ;; esac

# A scratch home for the player; the data folder is the default one below it.
PLAYER_HOME=$SCRATCH/home
mkdir -m 700 "$PLAYER_HOME" "$SCRATCH/runtime"
chown "$PLAYER:$PLAYER_GROUP" "$PLAYER_HOME" "$SCRATCH/runtime"
DATA=$PLAYER_HOME/.local/share/mox-sprengflur

start_xvfb "$SCRATCH" 1280x1024x24 || fail "no X server"

# The command line that runs the shell command given after it as a login shell of the player: a
# clean environment (no XDG_DATA_HOME) and the PATH that Debian's /etc/profile gives users. Each
# step execs the next, so the process id of a background job ends up as the game's own.
AS_PLAYER=(setpriv --reuid="$PLAYER" --regid="$PLAYER_GROUP" --clear-groups
  env -i HOME="$PLAYER_HOME" USER="$PLAYER" LOGNAME="$PLAYER" SHELL=/bin/sh
  XDG_RUNTIME_DIR="$SCRATCH/runtime" DISPLAY="$DISPLAY" QT_QPA_PLATFORM="$QT_QPA_PLATFORM"
  sh -l -c)

"${AS_PLAYER[@]}" "cd" || fail "$PLAYER cannot enter $PLAYER_HOME: the folder for temporary files (TMPDIR) must be open to all"
COMMAND=$("${AS_PLAYER[@]}" "command -v ${EXEC%% *}") || fail "the player's PATH has no command \"${EXEC%% *}\" (Exec=$EXEC)"
echo "Exec=$EXEC is $COMMAND"

# Starts the game as the player through the desktop entry's command and waits for its window.
start_player_game() {
  start_game "${AS_PLAYER[@]}" "cd && exec $EXEC"
  # The window belongs to the installed program, run by the player.
  [ "$(readlink "/proc/$GAME_PID/exe")" = "/usr/lib/$PACKAGE/Mox" ] ||
    fail "the window's process runs $(readlink "/proc/$GAME_PID/exe"), not /usr/lib/$PACKAGE/Mox"
  [ "$(stat -c %U "/proc/$GAME_PID")" = "$PLAYER" ] || fail "the game does not run as $PLAYER"
}

# What the player sees: writes the screen's picture of the middle cell, cell (0, 0) of the
# 32-pixel tiles the game starts with, to $1.
shoot_middle_cell() {
  cell_centre 0 0
  import -window root -crop "${START_PITCH}x$START_PITCH+$((SX - START_PITCH / 2))+$((SY - START_PITCH / 2))" +repage "$1"
}

# The name of the installed 32-pixel tile that $1 shows pixel for pixel, or nothing.
tile_shown() {
  local tile
  for tile in "/usr/lib/$PACKAGE/images/32x32/"*.bmp; do
    if [ "$(compare -metric AE "$1" "$tile" null: 2>&1)" = 0 ]; then
      basename "$tile" .bmp
      return
    fi
  done
}

# First run: open the cell in the middle of the field, then close.
game_files "$DATA"
start_player_game
# A.bmp is the covered cell: the tiles were found beside the program the link leads to.
shoot_middle_cell "$SCRATCH/before.png"
[ "$(tile_shown "$SCRATCH/before.png")" = A ] ||
  fail "the middle cell of a fresh field does not show the installed covered tile (A.bmp)"
click_cell 0 0
sleep 1
shoot_middle_cell "$SCRATCH/after.png"
OPENED_TILE=$(tile_shown "$SCRATCH/after.png")
case $OPENED_TILE in
  [0-8]) ;;
  *) fail "the middle cell shows \"${OPENED_TILE:-no installed tile}\" after the click, not an open cell (0.bmp to 8.bmp)" ;;
esac
close_game window
check_game_files
[ "$(stat -c %U "$SAVE")" = "$PLAYER" ] || fail "save.sav does not belong to $PLAYER"
keep_game_files

# Second run: no input at all; the field is restored and saved again unchanged.
start_player_game
close_game window
check_restored
echo "played: the middle cell showed the installed tiles A.bmp, then $OPENED_TILE.bmp; $OPENED cells opened, high score $HIGH, field restored, saves in ${DATA#"$PLAYER_HOME"/} of the player's home"

# Root may write into the package's folder, but the installed game keeps its files in root's own
# data folder all the same: files there would belong to no package and outlive its removal.
PROGRAM_DIR=/usr/lib/$PACKAGE
ROOT_DATA_HOME=$SCRATCH/root-data
ROOT_DATA=$ROOT_DATA_HOME/mox-sprengflur
mkdir -m 700 "$SCRATCH/root-runtime"
game_files "$ROOT_DATA"
start_game env -i HOME="$SCRATCH/root-home" XDG_DATA_HOME="$ROOT_DATA_HOME" \
  XDG_RUNTIME_DIR="$SCRATCH/root-runtime" DISPLAY="$DISPLAY" QT_QPA_PLATFORM="$QT_QPA_PLATFORM" \
  "$COMMAND"
[ "$(stat -c %U "/proc/$GAME_PID")" = root ] || fail "the game does not run as root"
click_cell 0 0
sleep 1
close_game window
check_game_files
IN_PROGRAM_DIR=$(find "$PROGRAM_DIR" -maxdepth 1 \( -name '*.sav*' -o -name '*.tmp' \))
[ -z "$IN_PROGRAM_DIR" ] || fail "root's game left files in $PROGRAM_DIR: $IN_PROGRAM_DIR"
echo "played as root: $OPENED cells opened, saves in root's data folder, none in $PROGRAM_DIR"

# Removal: every path the package brought is gone, but for folders other packages still use.
echo "== dpkg -r $PACKAGE"
dpkg -r "$PACKAGE" || fail "dpkg -r failed"
INSTALLED=""
LEFT=()
while IFS= read -r path; do
  case $path in /usr/*) ;; *) continue ;; esac
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -d "$path" ] && [ ! -L "$path" ] && dpkg -S "$path" >/dev/null 2>&1; then
    continue
  fi
  LEFT+=("$path")
done <"$SCRATCH/files"
[ ${#LEFT[@]} -eq 0 ] || fail "left in /usr after dpkg -r: ${LEFT[*]}"
[ ! -e "$PROGRAM_DIR" ] || fail "$PROGRAM_DIR is still there after dpkg -r: $(ls -A "$PROGRAM_DIR")"
echo "PASS: installed, played as $PLAYER from $COMMAND, saved, restored, played as root, removed without a trace in /usr"
