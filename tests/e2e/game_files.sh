# Sourced by the end-to-end tests: the end of a closed game and the two game files it left
# behind. Needs fail() from the sourcing script.

# Waits up to 30 s for the game GAME_PID to end and checks that it ended with exit code 0.
wait_game_end() {
  local status=0
  for _ in $(seq 300); do
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$GAME_PID" 2>/dev/null && fail "the game did not end after the close"
  wait "$GAME_PID" || status=$?
  GAME_PID=""
  [ "$status" -eq 0 ] || fail "exit code $status: $(cat "${SCRATCH:-}/game.log" 2>/dev/null)"
}

# Little-endian signed integer of SIZE bytes at OFFSET of FILE.
read_int() {
  od -An -v --endian=little -t "d$3" -j "$2" -N "$3" "$1" | tr -d ' '
}

# check_game_files SAVE HSCORE: both files well formed after one opening click. Sets OPENED,
# CELLS and HIGH.
check_game_files() {
  local save=$1 hscore=$2 size
  [ -f "$save" ] || fail "no save.sav after the close"
  [ -f "$hscore" ] || fail "no hscore.sav after the close"
  size=$(stat -c %s "$save")
  [ "$size" -ge 38 ] || fail "save.sav has only $size bytes"
  [ "$(head -c 8 "$save")" = "mox_save" ] || fail "save.sav does not begin with the magic"
  [ "$(read_int "$save" 8 2)" -eq 0 ] || fail "save.sav has version $(read_int "$save" 8 2)"
  OPENED=$(read_int "$save" 22 4)
  CELLS=$(read_int "$save" 30 8)
  [ "$size" -eq $((38 + CELLS)) ] || fail "save.sav has $size bytes for $CELLS cells"
  [ "$OPENED" -ge 9 ] || fail "only $OPENED cells opened after the first click"
  [ "$(stat -c %s "$hscore")" -eq 8 ] || fail "hscore.sav is not 8 bytes"
  HIGH=$(read_int "$hscore" 0 8)
  [ "$HIGH" -ge 1 ] || fail "high score $HIGH after opening $OPENED cells"
}
