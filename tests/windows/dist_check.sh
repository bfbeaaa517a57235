#!/usr/bin/env bash
# The Windows downloads that `make windows` leaves side by side. The zip: Liesmich.txt is there,
# every text file in it has Windows line ends, and each licence text in it is one its README
# explains (none of those that cover nothing in it). The source archive: the game's part is the
# tree of HEAD, as git archive gives it; Qt's part and its translations' part are source
# packages whose files match the checksums in their .dsc, Qt's with the patch that applies to
# that source, the translations' of the version whose qtbase_*.qm files Mox.exe carries.
# Usage: dist_check.sh DIST-DIR SOURCE-TREE QT-PREFIX
set -euo pipefail
DIST=$1
TREE=$2
QT_PREFIX=$3
# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "$0")/../e2e/e2e_lib.sh"
require_tools unzip git xz sha256sum patch strings
make_scratch mox-dist-check

# The zip.
[ -f "$DIST/Mox-win64.zip" ] || fail "no $DIST/Mox-win64.zip"
unzip -q "$DIST/Mox-win64.zip" -d "$SCRATCH/zip"
GAME=$SCRATCH/zip/Mox-win64
[ -f "$GAME/Liesmich.txt" ] || fail "no Liesmich.txt in the zip"
grep -q 'save.sav.bak' "$GAME/Liesmich.txt" || fail "Liesmich.txt does not explain save.sav.bak"
grep -qF '"make windows"' "$GAME/Liesmich.txt" || fail "Liesmich.txt does not say in German how to rebuild"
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
grep -qF "qtbase_*.qm" "$README" || fail "licenses/README.txt does not name Qt's translations in Mox.exe"
grep -qF "qt6-translations/" "$README" || fail "licenses/README.txt does not name the translations' source"
grep -qF "qt6-translations" "$GAME/Liesmich.txt" || fail "Liesmich.txt does not name the translations' source"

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

# check_source_package FOLDER: the one .dsc there, and the files it lists, with its checksums.
check_source_package() {
  local dsc
  dsc=$(ls "$1"/*.dsc)
  # The files that the .dsc lists, one "checksum  name" a line for sha256sum.
  sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc" | awk '{print $1 "  " $3}' > "$SCRATCH/sums"
  { grep -q '\.orig\.tar\.' "$SCRATCH/sums" && grep -q '\.debian\.tar\.' "$SCRATCH/sums"; } ||
    fail "$(basename "$dsc") lists no upstream and Debian tarballs"
  (cd "$1" && sha256sum --quiet -c "$SCRATCH/sums") || fail "the source package in $(basename "$1") does not match its .dsc"
}
QT=$SRC/qt6-base
check_source_package "$QT"
DSC=$(ls "$QT"/*.dsc)
check_source_package "$SRC/qt6-translations"
# The translations' version is that of the package whose qtbase_*.qm files the build took.
TRANSLATIONS=$(sed -n 's/^Version: //p' "$SRC"/qt6-translations/*.dsc)
grep -qF "qt6-translations-l10n $TRANSLATIONS" "$README" ||
  fail "the archive holds qt6-translations $TRANSLATIONS, but Mox.exe's qtbase_*.qm are of another version"
PATCHES=("$QT"/*.patch)
{ [ "${#PATCHES[@]}" -eq 1 ] && [ -f "${PATCHES[0]}" ]; } || fail "not exactly one patch beside the Qt source package"
# The patch applies to the file it names, taken from the upstream tarball (no Debian patch touches it).
PATCHED=$(sed -n 's|^--- a/||p' "${PATCHES[0]}")
mkdir -p "$SCRATCH/qt"
tar -xJf "$QT"/*.orig.tar.xz -C "$SCRATCH/qt" --strip-components=1 --wildcards "*/$PATCHED"
patch -d "$SCRATCH/qt" -p1 --dry-run --quiet < "${PATCHES[0]}" || fail "the Qt patch does not apply to $PATCHED"

# The licence notices: every file under a .txt name, every folder named in the README, the
# notices of the parts that the Qt build compiled (each licence file of a bundled part that
# was compiled, taken from the archive's upstream tarball, and Qt's own below), none of
# pixman, which no Windows x86-64 build compiles, and the mingw-w64 runtime's terms.
while IFS= read -r f; do
  case ${f,,} in
    *.txt) ;;
    *) fail "licenses/$f has no .txt name: a double click does not open it on Windows" ;;
  esac
done < <(cd "$GAME/licenses" && find . -type f -printf '%P\n')
while IFS= read -r d; do
  grep -qF "$d/" "$README" || fail "licenses/README.txt does not name the folder $d"
done < <(cd "$GAME/licenses" && find . -mindepth 1 -type d -printf '%P\n')
COMPILED=$QT_PREFIX/compiled-sources.txt
[ -f "$COMPILED" ] || fail "no $COMPILED"
mkdir -p "$SCRATCH/notices"
tar -xJf "$SRC"/qt6-base/*.orig.tar.xz -C "$SCRATCH/notices" --strip-components=1 --wildcards \
  '*/src/3rdparty/*LICEN[CS]E*' '*/src/3rdparty/*COPYING*' '*/src/3rdparty/*FTL.TXT'
NOTICES=0
while IFS= read -r part; do
  while IFS= read -r f; do
    name=$(basename "$f")
    case ${name,,} in *.txt) ;; *) name=$name.txt ;; esac
    cmp -s "$f" <(sed 's/\r$//' "$GAME/licenses/Qt/$part/$name" 2>/dev/null) ||
      fail "the build compiled $part, but the zip lacks its notice licenses/Qt/$part/$name"
    NOTICES=$((NOTICES + 1))
  done < <(find "$SCRATCH/notices/src/3rdparty/$part" -type f 2>/dev/null)
done < <(sed -n 's|^src/3rdparty/\([^/]*\)/.*\.\(c\|cc\|cpp\)$|\1|p' "$COMPILED" | sort -u)
# Qt's own code under notices of its own, for the files of it that the build compiled.
while read -r compiled notice; do
  grep -qx "$compiled" "$COMPILED" || continue
  [ -f "$GAME/licenses/Qt/$notice" ] || fail "the build compiled $compiled, but the zip lacks licenses/Qt/$notice"
  NOTICES=$((NOTICES + 1))
done <<'OWN'
src/corelib/text/qchar.cpp corelib-text/UNICODE_LICENSE.txt
src/corelib/tools/qhash.cpp corelib-tools/LICENSE.siphash.txt
src/gui/painting/qimagescale.cpp gui-painting/QIMAGETRANSFORM_LICENSE.txt
src/gui/painting/qregion.cpp gui-painting/XCONSORTIUM_LICENSE.txt
src/gui/text/qfontsubset.cpp gui-text/AGLFN_LICENSE.txt
src/corelib/tools/qcryptographichash.cpp sha3/BRG_ENDIAN_LICENSE.txt
OWN
if ! grep -q '^src/3rdparty/pixman/' "$COMPILED"; then
  [ ! -e "$GAME/licenses/Qt/pixman" ] || fail "licenses/Qt/pixman, though the build compiled no pixman"
fi
for words in winpthreads ZPL-2.1 gdtoa; do
  grep -q "$words" "$GAME/licenses/mingw-w64/copyright.txt" 2>/dev/null ||
    fail "licenses/mingw-w64/copyright.txt does not cover $words"
done

# One version for the player: the Info box's in Mox.exe is that of the setup's name and of
# the setup's own version block.
SHOWN=$(strings -a -el "$GAME/Mox.exe" | sed -n 's/^Version \([0-9][0-9.]*\) auf.*/\1/p' | head -1)
[ -n "$SHOWN" ] || fail "no \"Version ... auf\" in Mox.exe"
SETUPS=$(cd "$DIST" && ls Mox-Sprengflur-*-setup.exe)
[ "$SETUPS" = "Mox-Sprengflur-$SHOWN-setup.exe" ] || fail "the Info box says $SHOWN, the setup is $SETUPS"
strings -a -el "$DIST/$SETUPS" | grep -qx "$SHOWN" || fail "the setup's version block does not say $SHOWN"
grep -qF "Mox-Sprengflur-$SHOWN-setup.exe" "$README" || fail "licenses/README.txt names another setup than $SHOWN"

echo "PASS: $TEXTS text files with CR LF and $NOTICES licence notices of the compiled Qt in the zip, version $SHOWN throughout; the source archive holds HEAD ($(git -C "$TREE" rev-parse --short HEAD)) and $(basename "$DSC") with its patch"
