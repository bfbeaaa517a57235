#!/usr/bin/env bash
# save.sav is a newer version's file, under wine: Mox.exe starts a new game without a box, its
# first autosave with a game to write keeps the file aside (save.sav.bak, byte for byte) and
# writes the game, so that Mox.exe ended at once after play (taskkill /f, as a crash or a
# forced log-off ends it) keeps the flags set an autosave interval before.
# Usage: newer_save_wine.sh PORTABLE-DIR
# WINEPREFIX, when set, names a prepared prefix to copy.
set -euo pipefail

PORTABLE=$1
INTERVAL_S=3

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
require_tools Xvfb xdotool wine wineserver

make_scratch mox-newer-save-wine
extra_cleanup() { stop_wine_display; }
start_wine_display "$SCRATCH" || fail "no X server"

copy_portable_game "$PORTABLE"
new_save "$SCRATCH/newer.sav" ratio=5 cells=3 version=$((SAVE_VERSION + 1))
printf 'abc' >>"$SCRATCH/newer.sav"
cp "$SCRATCH/newer.sav" "$SAVE"

start_game wine "$GAME"
[ -z "$(game_windows | sed -n 2p)" ] || fail "a box came at the start"

FLAGGED=("-3 -2" "3 -2" "0 3")
for cell in "${FLAGGED[@]}"; do
  # shellcheck disable=SC2086 # two numbers
  click_cell $cell 3
  sleep 0.3
done
# shellcheck disable=SC2086 # two numbers
wait_saved_flag ${FLAGGED[2]} "the first autosave"
[ -f "$SAVE.bak" ] || fail "the first autosave kept no save.sav.bak"
cmp -s "$SCRATCH/newer.sav" "$SAVE.bak" || fail "save.sav.bak is not the newer version's file"
sleep $((INTERVAL_S + 1))

wine taskkill /f /im Mox.exe >/dev/null 2>&1 || fail "taskkill found no Mox.exe"
wait_game_gone "Mox.exe still runs after taskkill /f"
disk_game || fail "the game on disk does not load"
field_bytes "$DISK_GAME"
for cell in "${FLAGGED[@]}"; do
  # shellcheck disable=SC2086 # two numbers
  cell_state $cell
  [ "$STATE" = flagged ] || fail "the flag at ($cell) was lost with the forced end"
done
cmp -s "$SCRATCH/newer.sav" "$SAVE.bak" || fail "save.sav.bak changed after the first autosave"
echo "PASS: Mox.exe under wine: a newer version's save.sav kept aside by the first autosave," \
  "the game written, the flags on disk after a forced end"
