#!/usr/bin/env bash
# The Windows downloads that `make windows` leaves side by side. The zip: Liesmich.txt is there,
# every text file in it has Windows line ends, and each licence text in it is one its README
# explains (none of those that cover nothing in it). The source archive: the game's part is the
# tree of HEAD, as git archive gives it; the Qt part is a source package whose files match the
# checksums in its .dsc, with the patch that applies to that source.
# Usage: dist_check.sh DIST-DIR SOURCE-TREE
set -euo pipefail
DIST=$1
TREE=$2
# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
require_tools unzip git xz sha256sum patch
make_scratch mox-dist-check

# The zip.
[ -f "$DIST/Mox-win64.zip" ] || fail "no $DIST/Mox-win64.zip"
unzip -q "$DIST/Mox-win64.zip" -d "$SCRATCH/zip"
GAME=$SCRATCH/zip/Mox-win64
[ -f "$GAME/Liesmich.txt" ] || fail "no Liesmich.txt in the zip"
grep -q 'save.sav.bak' "$GAME/Liesmich.txt" || fail "Liesmich.txt does not explain save.sav.bak"
TEXTS=0
while IFS= read -r f; do
  TEXTS=$((TEXTS + 1))
  if grep -qv $'\r$' "$f"; then
    fail "${f#"$GAME"/}: a line without CR LF ($(grep -nv $'\r$' "$f" | head -1 | cut -c1-60))"
  fi
done < <(grep -rIl '' "$GAME")
[ "$TEXTS" -ge 3 ] || fail "only $TEXTS text files in the zip"

README=$GAME/licenses/README.txt
[ -f "$README" ] || fail "no licenses/README.txt"
for f in "$GAME"/licenses/Qt/*.txt; do
  grep -qF "$(basename "$f")" "$README" || fail "licenses/README.txt does not explain $(basename "$f")"
done
UNUSED=$(cd "$GAME" && find . \( -iname '*GFDL*' -o -iname '*AFL-2.1*' -o -iname 'GPL-2.0*' \
  -o -iname '*Commercial*' \) -print)
[ -z "$UNUSED" ] || fail "licence texts that cover nothing in the zip: $UNUSED"
grep -qF "Mox-win64-source.tar.xz" "$README" || fail "licenses/README.txt does not name the source archive"
grep -qF "make windows" "$README" || fail "licenses/README.txt does not say how to rebuild"

# The source archive.
ARCHIVE=$DIST/Mox-win64-source.tar.xz
[ -f "$ARCHIVE" ] || fail "no $ARCHIVE"
xz -dc "$ARCHIVE" > "$SCRATCH/source.tar"
mkdir "$SCRATCH/source" "$SCRATCH/head"
tar -xf "$SCRATCH/source.tar" -C "$SCRATCH/source"
SRC=$SCRATCH/source/Mox-win64-source
git -C "$TREE" diff --quiet HEAD -- ||
  fail "the tree has uncommitted changes: the archive holds them, git archive of HEAD does not"
git -C "$TREE" archive HEAD | tar -x -C "$SCRATCH/head"
[ "$(git get-tar-commit-id < "$SCRATCH/source.tar")" = "$(git -C "$TREE" rev-parse HEAD)" ] ||
  fail "the archive names another commit than HEAD"
diff -r "$SCRATCH/head" "$SRC/mox" >"$SCRATCH/tree.diff" ||
  fail "the game's source differs from git archive HEAD: $(head -5 "$SCRATCH/tree.diff")"

QT=$SRC/qt6-base
DSC=$(ls "$QT"/*.dsc)
# The files that the .dsc lists, one "checksum  name" a line for sha256sum.
sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$DSC" | awk '{print $1 "  " $3}' > "$SCRATCH/sums"
grep -q '\.orig\.tar\.' "$SCRATCH/sums" && grep -q '\.debian\.tar\.' "$SCRATCH/sums" ||
  fail "the .dsc lists no upstream and Debian tarballs"
(cd "$QT" && sha256sum --quiet -c "$SCRATCH/sums") || fail "the Qt source package does not match its .dsc"
PATCHES=("$QT"/*.patch)
[ "${#PATCHES[@]}" -eq 1 ] && [ -f "${PATCHES[0]}" ] || fail "not exactly one patch beside the Qt source package"
# The patch applies to the file it names, taken from the upstream tarball (no Debian patch touches it).
PATCHED=$(sed -n 's|^--- a/||p' "${PATCHES[0]}")
mkdir -p "$SCRATCH/qt"
tar -xJf "$QT"/*.orig.tar.xz -C "$SCRATCH/qt" --strip-components=1 --wildcards "*/$PATCHED"
patch -d "$SCRATCH/qt" -p1 --dry-run --quiet < "${PATCHES[0]}" || fail "the Qt patch does not apply to $PATCHED"

echo "PASS: $TEXTS text files with CR LF in the zip; the source archive holds HEAD ($(git -C "$TREE" rev-parse --short HEAD)) and $(basename "$DSC") with its patch"
