# Sourced by the end-to-end tests: a skip when a tool is missing, a failure with its reason, and
# a scratch copy of the built game that goes away at exit, with the game and Xvfb stopped.

# Exits with 77, which ctest counts as skipped, when one of the tools is not installed.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cleanup() {
  [ -n "$GAME_PID" ] && kill -KILL "$GAME_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$SCRATCH"
}

# scratch_game MOX-EXECUTABLE NAME: SCRATCH, a fresh folder; GAME_DIR, the game's folder in it
# with the executable and its images; GAME, the executable there.
scratch_game() {
  SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/$2.XXXXXX")
  XVFB_PID=""
  GAME_PID=""
  trap cleanup EXIT
  GAME_DIR=$SCRATCH/game
  mkdir "$GAME_DIR"
  cp "$1" "$GAME_DIR/"
  cp -r "$(dirname "$1")/images" "$GAME_DIR/"
  GAME=$GAME_DIR/$(basename "$1")
  # In a sanitizer build, the D-Bus library that Qt's X11 platform loads leaks a buffer at
  # exit; only that is passed over.
  export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$HERE/lsan.supp:print_suppressions=0
}
