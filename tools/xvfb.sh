# Sourced by the end-to-end test and the screenshot script: a private Xvfb for the game.
# start_xvfb SCRATCH-DIR GEOMETRY sets XVFB_PID and DISPLAY, or fails with Xvfb's own words.
start_xvfb() {
  local scratch=$1 geometry=$2
  # Xvfb picks a free display itself and names it on the descriptor, so parallel runs never meet.
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$scratch/display" ]; then
    echo "Xvfb did not start: $(cat "$scratch/xvfb.log")" >&2
    return 1
  fi
  export DISPLAY=:$(head -n1 "$scratch/display")
  export QT_QPA_PLATFORM=xcb
}
