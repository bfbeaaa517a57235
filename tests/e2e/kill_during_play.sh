#!/usr/bin/env bash
# The game killed (SIGKILL: a crash, a power cut, the OOM killer) at random moments of a scripted
# game loses at most the last autosave interval of play. Each run loads what the kill before it
# left, flags covered cells at known times (a right click a quarter of a second) and is killed
# after 1 to 7 seconds. After each kill save.sav is whole, and the game on disk (save.sav with
# the journal beside it, as SAVED-GAME reads it the way the start does) holds every flag set up
# to the kill less the interval (3 s) and ALLOWANCE_MS for the write and a late timer on a busy
# machine; what it holds is a beginning of the play, never a mix. The next start loads it
# without an error box and leaves no temporary file. The figures of the runs close the output.
# Usage: kill_during_play.sh MOX-EXECUTABLE WM-CLOSE-HELPER SAVED-GAME [KILLS [SEED]]
# MOX_E2E_KILLS in the environment overrides KILLS.
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
SAVED_GAME=$3
KILLS=${MOX_E2E_KILLS:-${4:-6}}
SEED=${5:-$$}
RANDOM=$SEED
INTERVAL_MS=3000
ALLOWANCE_MS=1000
CLICK_EVERY_MS=250

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool
scratch_game_on_xvfb "$MOX" mox-kill

temporary_files() {
  find "$GAME_DIR" -maxdepth 1 -name '*.~*.tmp' | grep -c . || true
}

# The game the next start loads, into $1.
game_on_disk() {
  "$SAVED_GAME" "$GAME_DIR" "$1" || fail "the game on disk does not load"
}

# A start after a kill: the field it left loads (an error box would come with the window) and
# no temporary file of a killed write is left.
start_after_kill() {
  local text
  start_game
  if [ "$(game_windows | grep -c .)" -gt 1 ]; then
    text=$(box_text_or_nothing)
    fail "the save.sav that kill $1 left did not load: a box came up${text:+: $text}"
  fi
  [ "$(temporary_files)" -eq 0 ] || fail "temporary files left after the start: $(ls "$GAME_DIR")"
}

# The field the kills are played on: the middle opened and saved by a normal close.
first_saved_game
FIRST_HIGH=$HIGH

# The cells in view, each run begins elsewhere among them.
VIEW=()
for j in $(seq -4 4); do
  for i in $(seq -7 7); do
    VIEW+=("$i $j")
  done
done

LOST_MS=() LOST_CLICKS=() LEFT_BEHIND=0
for run in $(seq "$KILLS"); do
  LEFT=$(temporary_files)
  LEFT_BEHIND=$((LEFT_BEHIND + LEFT))
  game_on_disk "$SCRATCH/loaded.sav"
  start_after_kill $((run - 1))

  # The cells this run flags or unflags, in order: covered or flagged in the loaded field.
  CELLS=() BEFORE=()
  field_bytes "$SCRATCH/loaded.sav"
  for k in $(seq 0 $((${#VIEW[@]} - 1))); do
    cell=${VIEW[$(((k + run * 37) % ${#VIEW[@]}))]}
    # shellcheck disable=SC2086 # two numbers
    cell_state $cell
    if [ "$STATE" != open ]; then
      CELLS+=("$cell")
      BEFORE+=("$STATE")
    fi
    [ ${#CELLS[@]} -lt 32 ] || break
  done

  START=$(now_us)
  KILL_AT=$((START + 1000000 + (RANDOM % 6000) * 1000))
  NEXT=$START
  TIMES=()
  while :; do
    NOW=$(now_us)
    if [ "$NOW" -ge "$KILL_AT" ]; then
      kill -KILL "$GAME_PID"
      KILLED=$(now_us)
      break
    fi
    if [ "$NOW" -ge "$NEXT" ] && [ ${#TIMES[@]} -lt ${#CELLS[@]} ]; then
      # shellcheck disable=SC2086
      click_cell ${CELLS[${#TIMES[@]}]} 3
      TIMES+=("$(now_us)")
      NEXT=$((NEXT + CLICK_EVERY_MS * 1000))
    fi
    sleep 0.01
  done
  wait "$GAME_PID" 2>/dev/null || true
  GAME_PID=""

  # What the file holds: the flags of the first SAVED clicks, none after them.
  check_save_layout "$SAVE"
  game_on_disk "$SCRATCH/on_disk.sav"
  check_save_layout "$SCRATCH/on_disk.sav"
  whole_high_score "$HSCORE" || fail "kill $run: hscore.sav is not whole"
  [ "$(save_field "$HSCORE" high)" -ge "$FIRST_HIGH" ] || fail "kill $run: the high score went down"
  SAVED=0 CHANGE=0
  field_bytes "$SCRATCH/on_disk.sav"
  for k in $(seq 0 $((${#TIMES[@]} - 1))); do
    # shellcheck disable=SC2086
    cell_state ${CELLS[$k]}
    if [ "$STATE" != "${BEFORE[$k]}" ]; then
      [ "$SAVED" -eq "$k" ] || fail "kill $run: click $((k + 1)) is saved, click $((SAVED + 1)) before it is not"
      SAVED=$((k + 1))
      if [ "$STATE" = flagged ]; then CHANGE=$((CHANGE + 1)); else CHANGE=$((CHANGE - 1)); fi
    fi
  done
  FLAGS=$(($(save_field "$SCRATCH/on_disk.sav" flags) - $(save_field "$SCRATCH/loaded.sav" flags)))
  [ "$FLAGS" -eq "$CHANGE" ] || fail "kill $run: the flag count changed by $FLAGS, the cells by $CHANGE"
  [ "$SAVED" -gt 0 ] || cmp -s "$SCRATCH/on_disk.sav" "$SCRATCH/loaded.sav" ||
    fail "kill $run: save.sav changed, but holds none of the run's clicks"

  # Every click up to the kill less the interval and the allowance is saved.
  DUE=0
  for t in "${TIMES[@]}"; do
    [ $((KILLED - t)) -gt $(((INTERVAL_MS + ALLOWANCE_MS) * 1000)) ] && DUE=$((DUE + 1))
  done
  LOST=0
  [ "$SAVED" -eq "${#TIMES[@]}" ] || LOST=$(((KILLED - TIMES[SAVED]) / 1000))
  echo "kill $run after $(((KILLED - START) / 1000)) ms: ${#TIMES[@]} clicks, $SAVED saved" \
    "($DUE due), $((${#TIMES[@]} - SAVED)) lost = $LOST ms of play; the kill before left $LEFT" \
    "temporary files"
  [ "$SAVED" -ge "$DUE" ] || fail "kill $run: $SAVED clicks saved, $DUE were played more than $(((INTERVAL_MS + ALLOWANCE_MS) / 1000)) s before the kill"
  LOST_MS+=("$LOST")
  LOST_CLICKS+=($((${#TIMES[@]} - SAVED)))
done

# The last kill's field loads too, and a normal close saves it.
LEFT=$(temporary_files)
LEFT_BEHIND=$((LEFT_BEHIND + LEFT))
start_after_kill "$KILLS"
close_game sigterm
check_save_layout "$SAVE"

summary() {
  printf '%s\n' "$@" | awk -v unit="$1" 'NR > 1 { s += $1; if ($1 > m) m = $1 }
    END { printf "at most %d %s, on average %.1f %s", m, unit, s / (NR - 1), unit }'
}
echo "PASS: $KILLS kills (seed $SEED), every save.sav loaded; play lost: $(summary ms "${LOST_MS[@]}")," \
  "$(summary clicks "${LOST_CLICKS[@]}"); $LEFT_BEHIND temporary files left by kills, none after a start"
