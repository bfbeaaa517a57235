#!/usr/bin/env bash
# The Debian package rebuilt bit for bit: the source that PACKAGE.deb was built from (the tracked
# files with their uncommitted changes) is copied to another folder, without git, with the
# source's time beside it as the source archive carries it, and packaged there again by
# "make package", later and under another umask. The two .deb files must be the same bytes.
# ccache spares the second build most of its compiling.
# Usage: reproducible_package.sh PACKAGE.deb
set -euo pipefail
DEB=$(realpath "$1")
TOP=$(cd "$(dirname "$0")/../.." && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -f "$DEB" ] || fail "no package at $DEB"
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/mox-package-again.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
COPY=$SCRATCH/elsewhere/mox
mkdir -p "$COPY"
if [ "$(git -C "$TOP" rev-parse --show-toplevel 2>/dev/null)" = "$TOP" ]; then
  commit=$(git -C "$TOP" stash create)
  git -C "$TOP" archive "${commit:-HEAD}" | tar -x -C "$COPY"
else
  tar -C "$TOP" --exclude=./build --exclude='./build-*' --exclude=./dist -c . | tar -x -C "$COPY"
fi
"$TOP/tools/source-date-epoch.sh" > "$SCRATCH/elsewhere/SOURCE_DATE_EPOCH"

echo "== the package again, in $COPY"
start=$SECONDS
# A second apart at least: a time of the build would differ.
sleep 1
(cd "$COPY" && umask 0002 && make --no-print-directory package) > "$SCRATCH/make.log" 2>&1 ||
  fail "make package in the copy failed: $(tail -5 "$SCRATCH/make.log")"
AGAIN=$COPY/dist/$(basename "$DEB")
[ -f "$AGAIN" ] || fail "the copy made no $(basename "$DEB")"

if ! cmp -s "$DEB" "$AGAIN"; then
  # Which member and which files differ.
  for d in first again; do mkdir -p "$SCRATCH/$d/root"; done
  (cd "$SCRATCH/first" && ar x "$DEB" && dpkg-deb -R "$DEB" root)
  (cd "$SCRATCH/again" && ar x "$AGAIN" && dpkg-deb -R "$AGAIN" root)
  members=$(cd "$SCRATCH/first" && for m in debian-binary control.tar.* data.tar.*; do
    cmp -s "$m" "../again/$m" || printf '%s ' "$m"; done)
  files=$(diff -rq "$SCRATCH/first/root" "$SCRATCH/again/root" | sed "s|$SCRATCH/||g" | head -5 || true)
  listing=$(diff <(dpkg-deb -c "$DEB") <(dpkg-deb -c "$AGAIN") | sed -n '2p;$p' || true)
  headers=$(diff <(ar tv "$DEB") <(ar tv "$AGAIN") | sed -n '2p;$p' || true)
  fail "the package built again differs: members ${members:-none}; files: ${files:-none};" \
    "entries: ${listing:-same}; ar headers: ${headers:-same}"
fi
echo "PASS: $(basename "$DEB") built again elsewhere is the same, sha256 $(sha256sum < "$DEB" | cut -c1-16)... ($((SECONDS - start)) s)"
