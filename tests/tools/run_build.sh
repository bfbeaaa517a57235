#!/usr/bin/env bash
# make run builds the game where GoogleTest and Google Benchmark are not installed, and without
# warnings as errors: the preset run configured with CMake told that neither package exists (as
# on a machine without libgtest-dev and libbenchmark-dev), the game built, its tiles beside it.
# That the two packages are hidden indeed shows in the preset dev, which needs them and fails.
# And make run installs neither of them.
# Usage: run_build.sh SOURCE-DIR WORK-DIR (WORK-DIR is made afresh; inside the source tree, the
# compiler cache finds what earlier builds compiled)
set -euo pipefail

SOURCE=$1
WORK=$2

fail() {
  echo "FAIL: $*" >&2
  [ -s "$WORK/log" ] && tail -n 30 "$WORK/log" >&2
  exit 1
}

rm -rf "$WORK"
mkdir -p "$WORK"
HIDDEN=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$SOURCE CCACHE_NOHASHDIR=1
fi

cd "$SOURCE"
if cmake --preset dev -B "$WORK/dev" "${HIDDEN[@]}" >"$WORK/log" 2>&1; then
  fail "the preset dev configured with GoogleTest and Google Benchmark hidden: the test hides nothing"
fi
grep -qE "CMAKE_DISABLE_FIND_PACKAGE_GTest is enabled|Could NOT find GTest" "$WORK/log" || fail "the preset dev failed for another reason than the missing GoogleTest"

cmake --preset run -B "$WORK/run" "${HIDDEN[@]}" >"$WORK/log" 2>&1 ||
  fail "the preset run did not configure without GoogleTest and Google Benchmark"
cmake --build "$WORK/run" --target Mox -j"${JOBS:-4}" >>"$WORK/log" 2>&1 || fail "the game did not build"
[ -x "$WORK/run/Mox" ] || fail "no game at $WORK/run/Mox"
[ -f "$WORK/run/images/32x32/A.bmp" ] || fail "no tiles beside the game"
COMMANDS=$WORK/run/compile_commands.json
grep -q -- '-Wall' "$COMMANDS" || fail "the game is built without -Wall: its warnings are not shown"
! grep -q -- '-Werror' "$COMMANDS" || fail "make run's build turns warnings into errors"

# make run installs the game's packages only and builds the preset run.
RUN=$(make -s -n -C "$SOURCE" run)
grep -q 'install-deps.sh' <<<"$RUN" || fail "make run installs nothing: $RUN"
! grep -qE 'libgtest-dev|libgmock-dev|libbenchmark-dev' <<<"$RUN" || fail "make run installs a test library: $RUN"
grep -q -- '--preset run' <<<"$RUN" || fail "make run does not build the preset run: $RUN"
rm -rf "$WORK"
echo "PASS: the preset run builds the game without GoogleTest and Google Benchmark and without -Werror; make run installs neither"
