#!/usr/bin/env bash
# Copies of Mox.exe in one folder under wine where no lock can be had (mox.lock a folder;
# wherever the folder can be held a second start hands over instead), closing at the same
# moment: each starts on an empty folder and plays a field of its own (copy C sets C flags in
# row C - 5, then opens the middle), then one `taskkill /im Mox.exe` posts WM_CLOSE to all of
# them at once, as a log-off or a tool that closes every copy would. Every copy's field
# survives, all but one as kept copies (save.sav.bak, save.sav.bak.2 ...), and hscore.sav holds
# the largest score; fields kept twice and older states are counted, not refused
# (copies_closing_at_once.sh on Linux).
# Usage: copies_closing_wine.sh PORTABLE-DIR COPIES [RUNS]
# MOX_E2E_RUNS in the environment overrides RUNS (5 when not given).
# WINEPREFIX, when set, names a prepared prefix to copy.
set -euo pipefail

PORTABLE=$1
COPIES=$2
RUNS=${MOX_E2E_RUNS:-${3:-5}}

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
# shellcheck source=wine_display.sh
. "$(dirname "$0")/wine_display.sh"
require_tools Xvfb xdotool wine wineserver

make_scratch "mox-copies-wine-$COPIES"
PIDS=()
extra_cleanup() {
  [ ${#PIDS[@]} -eq 0 ] || kill -KILL "${PIDS[@]}" 2>/dev/null || true
  stop_wine_display
}
start_wine_display "$SCRATCH" || fail "no X server"

copy_portable_game "$PORTABLE"
unusable_lock directory "$GAME_DIR"

for run in $(seq "$RUNS"); do
  rm -f "$GAME_DIR"/save.sav* "$GAME_DIR"/hscore.sav*
  start_copies "$COPIES" wine "$GAME"
  play_copies
  sleep 0.2
  wine taskkill /im Mox.exe >/dev/null 2>&1 || fail "run $run: taskkill found no Mox.exe"
  wait_copies_end "$run"
  check_copies_kept "$run"
done
copies_summary "$RUNS"
