#!/usr/bin/env bash
# Copies of the game in one folder where no lock can be had (mox.lock a folder: wherever the
# folder can be held, a second start hands over instead), closing at the same moment, as a
# logout ends them all: each starts on an empty folder and plays a field of its own (copy C sets
# C flags in row C - 5, then opens the middle), then one `kill -TERM` reaches all of them. Every copy's field survives, all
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
unusable_lock directory "$GAME_DIR"
PIDS=()
extra_cleanup() { [ ${#PIDS[@]} -eq 0 ] || kill -KILL "${PIDS[@]}" 2>/dev/null || true; }

for run in $(seq "$RUNS"); do
  rm -f "$GAME_DIR"/save.sav* "$GAME_DIR"/hscore.sav*
  start_copies "$COPIES"
  play_copies
  sleep 0.2
  kill -TERM "${PIDS[@]}"
  wait_copies_end "$run"
  check_copies_kept "$run"
done
copies_summary "$RUNS"
