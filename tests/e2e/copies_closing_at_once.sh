#!/usr/bin/env bash
# Copies of the game in one folder that close at the same moment, as a logout ends them all: each
# starts on an empty folder and plays a field of its own (copy C sets C flags in row C - 5, then
# opens the middle), then one `kill -TERM` reaches all of them. Every copy's field survives, all
# but one as kept copies (save.sav.bak, save.sav.bak.2 ...), and hscore.sav holds the largest
# score. A field kept twice, or an older state of a field that an autosave wrote and a later
# close kept aside, may lie beside them: they are counted, not refused.
# Usage: copies_closing_at_once.sh MOX-EXECUTABLE COPIES [RUNS]
# MOX_E2E_RUNS in the environment overrides RUNS.
set -euo pipefail

MOX=$1
COPIES=$2
RUNS=${MOX_E2E_RUNS:-${3:-5}}

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"
require_tools Xvfb xdotool
scratch_game_on_xvfb "$MOX" "mox-copies-$COPIES"
PIDS=()
extra_cleanup() { [ ${#PIDS[@]} -eq 0 ] || kill -KILL "${PIDS[@]}" 2>/dev/null || true; }

# The window of each copy: WINDOWS, in the order of PIDS.
wait_copy_windows() {
  local deadline=$(($(now_us) + 30000000)) pid id
  WINDOWS=()
  for pid in "${PIDS[@]}"; do
    id=""
    while [ -z "$id" ]; do
      [ "$(now_us)" -lt "$deadline" ] || fail "copy $pid showed no window within 30 s"
      kill -0 "$pid" 2>/dev/null || fail "copy $pid ended before showing its window"
      id=$(xdotool search --all --onlyvisible --pid "$pid" --name "^$TITLE\$" 2>/dev/null | head -n1 || true)
      [ -n "$id" ] || sleep 0.1
    done
    WINDOWS+=("$id")
  done
  # Let the first paints finish before any input.
  sleep 1
}

# The copies' windows open on top of each other: each is moved to a place of its own, side by
# side, the third below the first two.
place_windows() {
  local k
  for k in "${!WINDOWS[@]}"; do
    xdotool windowmove --sync "${WINDOWS[$k]}" $((k % 2 * 600)) $((k / 2 * 500))
  done
}

play_in() {
  WID=${WINDOWS[$1]}
  window_geometry
}

# The file that holds copy C's whole field: C flags, those of row C - 5, the middle open.
holds_field_of() {
  local c=$1 file=$2 k
  [ "$(save_field "$file" flags)" -eq "$c" ] || return 1
  field_bytes "$file"
  cell_state 0 0
  [ "$STATE" = open ] || return 1
  for k in $(seq 0 $((c - 1))); do
    cell_state $((k - 7)) $((c - 5))
    [ "$STATE" = flagged ] || return 1
  done
}

TWICE=0 OLDER=0 WITH_EXTRA=0
for run in $(seq "$RUNS"); do
  rm -f "$GAME_DIR"/save.sav* "$GAME_DIR"/hscore.sav*
  PIDS=()
  for _ in $(seq "$COPIES"); do
    (cd "$SCRATCH" && exec "$GAME") >>"$SCRATCH/game.log" 2>&1 &
    PIDS+=($!)
  done
  wait_copy_windows
  place_windows

  for c in $(seq "$COPIES"); do
    play_in $((c - 1))
    for k in $(seq 0 $((c - 1))); do
      click_cell $((k - 7)) $((c - 5)) 3
    done
  done
  # The last moves come just before the end, so that the closes have something to write.
  for c in $(seq "$COPIES"); do
    play_in $((c - 1))
    click_cell 0 0
  done
  sleep 0.2
  kill -TERM "${PIDS[@]}"
  for pid in "${PIDS[@]}"; do
    STATUS=0
    wait "$pid" || STATUS=$?
    [ "$STATUS" -eq 0 ] || fail "run $run: a copy ended with exit code $STATUS"
  done
  PIDS=()

  FILES=("$GAME_DIR"/save.sav*)
  for file in "${FILES[@]}"; do
    check_save_layout "$file"
  done
  HIGHEST=0
  for c in $(seq "$COPIES"); do
    FOUND=""
    for file in "${FILES[@]}"; do
      if holds_field_of "$c" "$file"; then
        FOUND=$file
        break
      fi
    done
    [ -n "$FOUND" ] || fail "run $run: the field of copy $c is lost; there are $(ls "$GAME_DIR" | tr '\n' ' ')"
    POINTS=$(save_field "$FOUND" points)
    [ "$POINTS" -le "$HIGHEST" ] || HIGHEST=$POINTS
  done
  whole_high_score "$HSCORE" || fail "run $run: no whole hscore.sav"
  [ "$(save_field "$HSCORE" high)" -eq "$HIGHEST" ] ||
    fail "run $run: hscore.sav holds $(save_field "$HSCORE" high), the highest score played was $HIGHEST"
  # Beyond one file a copy: the same field twice (a copy whose close saved more than once,
  # each time after another copy), or an older state of it.
  SAME=0
  for k in "${!FILES[@]}"; do
    for other in "${FILES[@]:k+1}"; do
      if cmp -s "${FILES[$k]}" "$other"; then
        SAME=$((SAME + 1))
        break
      fi
    done
  done
  EXTRA=$((${#FILES[@]} - COPIES))
  TWICE=$((TWICE + SAME)) OLDER=$((OLDER + EXTRA - SAME))
  [ "$EXTRA" -eq 0 ] || WITH_EXTRA=$((WITH_EXTRA + 1))
  echo "run $run: $COPIES fields kept in ${#FILES[@]} files, high score $HIGHEST"
done
echo "PASS: $RUNS runs of $COPIES copies closing at once: every field kept, hscore.sav the highest" \
  "score each time; more files than copies in $WITH_EXTRA runs: $TWICE fields kept twice," \
  "$OLDER older states"
