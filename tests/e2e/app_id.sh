#!/usr/bin/env bash
# The name by which a dock matches the running window to its launcher, the desktop entry
# app/mox-sprengflur.desktop:
#   wayland  under weston, the app id the game announces (set_app_id in WAYLAND_DEBUG's log of
#            the protocol) is the entry's name without ".desktop"
#   x11      under Xvfb, the class of the window's WM_CLASS is the entry's StartupWMClass (X11
#            has no app id; docks match that class)
# Usage: app_id.sh MOX-EXECUTABLE WM-CLOSE-HELPER wayland|x11
set -euo pipefail

MOX=$1
# shellcheck disable=SC2034 # close_game reads it
WM_CLOSE=$2
CASE=$3
ENTRY=$(dirname "$0")/../../app/mox-sprengflur.desktop
DESKTOP_ID=$(basename "$ENTRY" .desktop)

# shellcheck source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"

case $CASE in
  wayland)
    require_tools weston
    scratch_game "$MOX" mox-app-id
    WESTON_PID=""
    extra_cleanup() {
      [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null
      return 0
    }
    unset DISPLAY QT_SCALE_FACTOR
    export XDG_RUNTIME_DIR=$SCRATCH/runtime WAYLAND_DISPLAY=mox-app-id QT_QPA_PLATFORM=wayland
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    weston --backend=headless-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" \
      --log="$SCRATCH/weston.log" >/dev/null 2>&1 &
    WESTON_PID=$!
    wait_wayland "$WESTON_PID" "$SCRATCH/weston.log"
    (cd "$SCRATCH" && WAYLAND_DEBUG=1 exec "$GAME") >"$SCRATCH/protocol.log" 2>&1 &
    GAME_PID=$!
    for _ in $(seq 300); do
      grep -q 'set_app_id(' "$SCRATCH/protocol.log" && break
      kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended: $(tail -n 5 "$SCRATCH/protocol.log")"
      sleep 0.1
    done
    APP_IDS=$(sed -n 's/.*xdg_toplevel@[0-9]*\.set_app_id("\(.*\)").*/\1/p' "$SCRATCH/protocol.log" | sort -u)
    [ -n "$APP_IDS" ] || fail "the game announced no app id: $(grep -m3 'set_app_id' "$SCRATCH/protocol.log" || true)"
    [ "$APP_IDS" = "$DESKTOP_ID" ] || fail "the app id is '$APP_IDS', the desktop entry is $DESKTOP_ID.desktop"
    if [ -n "${MOX_E2E_SANITIZED:-}" ]; then
      # Qt's Wayland platform (6.4) leaves the proxies of the compositor's globals to the end of
      # the process, which LeakSanitizer reports at every close on Wayland: the close is not
      # what this test checks.
      kill -KILL "$GAME_PID"
      wait "$GAME_PID" 2>/dev/null || true
      GAME_PID=""
    else
      kill -TERM "$GAME_PID"
      wait_game_end
    fi
    echo "PASS (wayland): the app id is $APP_IDS, the name of the desktop entry"
    ;;
  x11)
    require_tools Xvfb xdotool xprop
    scratch_game_on_xvfb "$MOX" mox-wm-class
    # Started as the package starts it: through the command, a link named for the entry.
    ln -s "$(basename "$GAME")" "$GAME_DIR/$DESKTOP_ID"
    start_game "$GAME_DIR/$DESKTOP_ID"
    CLASS=$(sed -n 's/^StartupWMClass=//p' "$ENTRY")
    [ -n "$CLASS" ] || fail "the desktop entry names no StartupWMClass"
    WM_CLASS=$(xprop -id "$WID" WM_CLASS)
    # WM_CLASS(STRING) = "instance", "class"
    SHOWN_CLASS=$(sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p' <<<"$WM_CLASS")
    [ "$SHOWN_CLASS" = "$CLASS" ] || fail "the window's class is '$SHOWN_CLASS' ($WM_CLASS), the entry's StartupWMClass $CLASS"
    close_game window
    echo "PASS (x11): $WM_CLASS matches StartupWMClass=$CLASS of $DESKTOP_ID.desktop"
    ;;
  *)
    echo "FAIL: unknown case $CASE" >&2
    exit 1
    ;;
esac
