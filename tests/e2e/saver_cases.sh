#!/usr/bin/env bash
# The real game's writer in the cases that used to cost players their game or their disk:
#   large-field       a field of 10^7 cells played for a while: the autosaves write what
#                     changed (the journal beside save.sav), not the whole field each time, and
#                     the close leaves save.sav whole with no journal
#   newer-save        save.sav is a newer version's file: the first autosave keeps it aside
#                     (save.sav.bak) and writes the game, so a kill after play keeps the play
#   folder-removed    the game's folder is removed during play: the next autosave makes it
#   folder-renamed    again and writes the game there (also renamed away, not removed)
#   little-memory     the address space capped a little above what the game uses: the autosave
#                     still writes (no write starts a thread), and no box comes
# After the kill or the close, the game on disk (SAVED-GAME reads it as the next start does)
# holds the flags set more than an autosave interval before.
# Usage: saver_cases.sh MOX-EXECUTABLE WM-CLOSE-HELPER SAVED-GAME CASE
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
SAVED_GAME=$3
CASE=$4
INTERVAL_S=3

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool prlimit
if [ "$CASE" = little-memory ] && [ -n "${MOX_E2E_SANITIZED:-}" ]; then
  echo "SKIP: an address-space cap does not apply to a sanitizer build"
  exit 77
fi
scratch_game_on_xvfb "$MOX" "mox-saver-$CASE"

CELLS=$((10 * 1000 * 1000))
case $CASE in
  large-field)
    new_save "$SAVE" ratio=5 cells=$CELLS
    head -c "$CELLS" /dev/zero | tr '\0' '\020' >>"$SAVE"
    ;;
  newer-save)
    new_save "$SCRATCH/newer.sav" ratio=5 cells=3 version=$((SAVE_VERSION + 1))
    printf 'abc' >>"$SCRATCH/newer.sav"
    cp "$SCRATCH/newer.sav" "$SAVE"
    ;;
esac

start_game
[ -z "$(game_windows | sed -n 2p)" ] || fail "a box came at the start: $(box_text_or_nothing)"
# The cells flagged, around the centre of the view: covered in every field of this test.
FLAGGED=("-3 -2" "3 -2" "-3 2" "3 2" "0 -3" "0 3")
flag_cells() {
  local cell
  for cell in "$@"; do
    # shellcheck disable=SC2086 # two numbers
    click_cell $cell 3
    sleep 0.3
  done
}

case $CASE in
  large-field)
    SAVE_ID=$(stat -c '%i %Y %s' "$SAVE")
    WRITTEN_BEFORE=$(awk '/^write_bytes:/ {print $2}' "/proc/$GAME_PID/io")
    ;;
  folder-removed | folder-renamed)
    click_cell 1 1 3
    sleep $((INTERVAL_S + 1))
    [ -f "$SAVE" ] || fail "no save.sav after the first autosave"
    if [ "$CASE" = folder-removed ]; then
      rm -rf "$GAME_DIR"
    else
      mv "$GAME_DIR" "$SCRATCH/moved"
    fi
    ;;
  little-memory)
    VM_KB=$(awk '/^VmSize:/ {print $2}' "/proc/$GAME_PID/status")
    prlimit --pid "$GAME_PID" --as=$(((VM_KB + 8 * 1024) * 1024)) || fail "prlimit could not cap the game"
    ;;
esac

flag_cells "${FLAGGED[@]}"
sleep $((INTERVAL_S + 2))
[ -z "$(game_windows | sed -n 2p)" ] || fail "a box came during play: $(box_text_or_nothing)"

if [ "$CASE" = large-field ]; then
  MORE=("-2 -1" "2 -1" "-2 1" "2 1" "-1 0" "1 0")
  flag_cells "${MORE[@]}"
  FLAGGED+=("${MORE[@]}")
  sleep $((INTERVAL_S + 2))
  WRITTEN=$(($(awk '/^write_bytes:/ {print $2}' "/proc/$GAME_PID/io") - WRITTEN_BEFORE))
  [ "$(stat -c '%i %Y %s' "$SAVE")" = "$SAVE_ID" ] || fail "an autosave rewrote save.sav"
  JOURNAL=$(stat -c %s "$GAME_DIR/save.journal")
  # Two rounds of six flags: twelve pages at most, with their record heads.
  [ "$JOURNAL" -le $((12 * 4300)) ] || fail "the journal holds $JOURNAL bytes for twelve flags"
  [ "$WRITTEN" -le $((2 * 1024 * 1024)) ] || fail "the game wrote $WRITTEN bytes for twelve flags"
  close_game window
  [ ! -e "$GAME_DIR/save.journal" ] || fail "the close left the journal"
  check_save_layout "$SAVE"
  "$SAVED_GAME" "$GAME_DIR" "$SCRATCH/on_disk.sav" || fail "the game on disk does not load"
  cmp -s "$SAVE" "$SCRATCH/on_disk.sav" || fail "save.sav alone is not the whole game after the close"
else
  kill -KILL "$GAME_PID"
  wait "$GAME_PID" 2>/dev/null || true
  GAME_PID=""
  [ -d "$GAME_DIR" ] || fail "the folder was not made again"
  "$SAVED_GAME" "$GAME_DIR" "$SCRATCH/on_disk.sav" || fail "the game on disk does not load"
fi

field_bytes "$SCRATCH/on_disk.sav"
for cell in "${FLAGGED[@]}"; do
  # shellcheck disable=SC2086 # two numbers
  cell_state $cell
  [ "$STATE" = flagged ] || fail "cell ($cell) is $STATE on disk, not flagged"
done
if [ "$CASE" = newer-save ]; then
  cmp -s "$SCRATCH/newer.sav" "$SAVE.bak" || fail "the newer save.sav was not kept as save.sav.bak"
  grep -q "save.sav.bak" "$SCRATCH/game.log" || fail "no note named save.sav.bak"
fi
echo "PASS: $CASE${WRITTEN:+: $WRITTEN bytes written to the disk for twelve flags on $CELLS cells, journal $JOURNAL bytes}"
