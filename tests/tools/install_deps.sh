#!/usr/bin/env bash
# tools/install-deps.sh on a system without dpkg and apt-get (a PATH that hides them): every
# package of the Makefile's lists has a check of what it provides; on this machine, where the
# test packages are installed, every check finds its thing and the script returns quietly; the
# Makefile is read without a word of a missing command; with things taken away the script names
# each of them and only them by what it provides, and stops.
# Usage: install_deps.sh SOURCE-DIR
set -euo pipefail

ROOT=$1
DEPS=$ROOT/tools/install-deps.sh
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/mox-install-deps.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The Makefile's package lists.
# shellcheck disable=SC2016 # a make rule: make expands it
list() { printf 'mox-print-%%:\n\t@echo $($*)\n' | make -s --no-print-directory -C "$ROOT" -f Makefile -f - "mox-print-$1" 2>/dev/null; }
TEST_PKGS=$(list TEST_PKGS)
ALL_PKGS=$(for l in BUILD_PKGS TEST_PKGS WINDOWS_PKGS FUZZ_PKGS PACKAGE_PKGS; do list $l; done | tr ' ' '\n' | sort -u)
{ [ -n "$TEST_PKGS" ] && [ "$(wc -w <<<"$ALL_PKGS")" -gt 20 ]; } || fail "cannot read the package lists from the Makefile"

# The system's commands but Debian's package tools.
BIN=$SCRATCH/bin
mkdir "$BIN"
for dir in /usr/local/bin /usr/bin /bin /usr/sbin /sbin; do
  # One ln for a folder; names already linked from an earlier folder stay as they are.
  if [ -d "$dir" ]; then ln -s "$dir"/* "$BIN/" 2>/dev/null || true; fi
done
rm -f "$BIN"/dpkg "$BIN"/dpkg-query "$BIN"/dpkg-deb "$BIN"/apt "$BIN"/apt-get "$BIN"/apt-cache
{ [ -e "$BIN/bash" ] && [ -e "$BIN/cmake" ]; } || fail "no commands linked into $BIN"

run() { # ENV... -- PACKAGES...: runs the script without dpkg; OUT, ERR, STATUS
  local env=()
  while [ "$1" != -- ]; do
    env+=("$1")
    shift
  done
  shift
  STATUS=0
  env PATH="$BIN" "${env[@]}" bash "$DEPS" "$@" >"$SCRATCH/out" 2>"$SCRATCH/err" || STATUS=$?
  OUT=$(cat "$SCRATCH/out")
  ERR=$(cat "$SCRATCH/err")
}

# 1. Every package of every list has a check.
# shellcheck disable=SC2086 # one argument a package
run -- $ALL_PKGS
if grep -q "no check for it here" <<<"$ERR"; then
  fail "packages without a check: $(grep "no check" <<<"$ERR")"
fi

# 2. On this machine the test packages are installed: every check finds its thing.
missing=$(for p in $TEST_PKGS; do dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"; done)
[ -z "$missing" ] || fail "this machine lacks test packages ($missing): run make deps-test first"
# shellcheck disable=SC2086
run -- $TEST_PKGS
{ [ "$STATUS" -eq 0 ] && [ -z "$OUT$ERR" ]; } ||
  fail "with every test package installed, the script without dpkg returned $STATUS: $OUT$ERR"

# 3. The Makefile itself asks for no Debian tool when it is read.
if env PATH="$BIN" make -n -C "$ROOT" run 2>&1 | grep "command not found"; then
  fail "reading the Makefile without dpkg runs a command that is not there"
fi

# 4. Things taken away: Xvfb, a Qt older than 6.4 with no GoogleTest or Google Benchmark beside
# it, an old CMake and a compiler without C++20.
rm "$BIN/Xvfb"
mkdir "$SCRATCH/pc"
for module in Qt6Core Qt6Widgets Qt6Test; do
  printf 'Name: %s\nDescription: old\nVersion: 6.2.4\n' "$module" >"$SCRATCH/pc/$module.pc"
done
printf '#!/bin/sh\necho "cmake version 3.16.3"\n' >"$SCRATCH/cmake"
chmod +x "$SCRATCH/cmake"
ln -sf "$SCRATCH/cmake" "$BIN/cmake"
# shellcheck disable=SC2086
run PKG_CONFIG_LIBDIR="$SCRATCH/pc" PKG_CONFIG_PATH= CXX=false -- $TEST_PKGS
[ "$STATUS" -eq 1 ] || fail "with things missing the script returned $STATUS, not 1: $OUT$ERR"
grep -q "command not found" <<<"$OUT$ERR" && fail "a command was not found: $ERR"
for what in "Qt 6.4 or newer" "GoogleTest" "Google Benchmark" "Xvfb" "CMake 3.22 or newer" "a C++20 compiler"; do
  grep -qF -- "- $what" <<<"$ERR" || fail "\"$what\" is not named as missing: $ERR"
done
for what in "xdotool" "ccache" "ImageMagick" "weston"; do
  grep -qF -- "$what" <<<"$ERR" && fail "\"$what\" is named as missing, though it is there: $ERR"
done
grep -q "Install them with your system's package manager" <<<"$ERR" || fail "no word on what to do: $ERR"
echo "PASS: without dpkg every package has its check, all are found here, and what is taken away is named"
printf '%s\n' "$ERR" | sed 's/^/  /'
