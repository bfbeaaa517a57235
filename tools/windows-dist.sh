#!/usr/bin/env bash
# Lays out the Windows game as players get it: the portable folder OUT/Mox-win64/ (Mox.exe, the
# tiles, Liesmich.txt, the game's licence and those of the statically linked Qt) zipped to
# OUT/Mox-win64.zip, the setup OUT/Mox-Sprengflur-<version>-setup.exe made from that folder, and
# OUT/Mox-win64-source.tar.xz, the complete source of both (the game and the Qt it contains).
# The same source gives the same bytes wherever and whenever it is laid out: every time written
# (the PE header, zip and tar entries, the files in the setup) is the source's time
# (tools/source-date-epoch.sh), every entry in a fixed order with fixed owners and modes.
# Usage: tools/windows-dist.sh BUILD-DIR QT-PREFIX OUT-DIR
set -euo pipefail
build=$1 qt=$2 out=$3
top=$(cd "$(dirname "$0")/.." && pwd)
# strip writes it into the PE header; zip writes local times.
SOURCE_DATE_EPOCH=$("$top/tools/source-date-epoch.sh")
export SOURCE_DATE_EPOCH TZ=UTC
mkdir -p "$out"
out=$(cd "$out" && pwd)
folder=$out/Mox-win64
source_name=Mox-win64-source
source_archive=$out/$source_name.tar.xz

# The version has one home, the project() line; the build knows it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "windows-dist: no project version in $build/CMakeCache.txt" >&2; exit 1; }
setup=$out/Mox-Sprengflur-$version-setup.exe
[ -f "$qt/source/.complete" ] || { echo "windows-dist: no Qt source package in $qt/source" >&2; exit 1; }

rm -rf "$folder" "$out/Mox-win64.zip" "$out"/Mox-Sprengflur-*-setup.exe
cmake --install "$build" --prefix "$folder" --strip >/dev/null
# The game loads images/<P>x<P>/ for the display's scale: every set must be in the folder.
cmake -DIMAGES="$folder/images" -P "$top/cmake/TileSets.cmake"
cp "$top/LICENSE" "$folder/LICENSE.txt"
cp "$top/packaging/windows/Liesmich.txt" "$folder/Liesmich.txt"

# Qt's licence texts that apply to Mox.exe. The others in Qt's source apply to nothing here:
# GPL-2.0 (an alternative Qt offers), GFDL-1.3 (its documentation), AFL-2.1 (D-Bus headers),
# BSL-1.0 (its test framework), Apache-2.0 (Vulkan and Android files), the commercial licence;
# BSD-3-Clause, MIT and CC0-1.0 are the generic texts, and the parts below bring their own.
mkdir -p "$folder/licenses/Qt"
for name in LGPL-3.0-only GPL-3.0-only Qt-GPL-exception-1.0; do
  cp "$qt/licenses/$name.txt" "$folder/licenses/Qt/"
done
# The notices of the code in Qt that its build compiled (tools/qt-licence-notices.sh), a folder
# each; the README names every folder with what it covers.
notices=$qt/licence-notices
[ -f "$notices/folders.txt" ] || { echo "windows-dist: no licence notices in $notices" >&2; exit 1; }
qt_folders=""
while IFS=$'\t' read -r dir covers; do
  cp -r "$notices/$dir" "$folder/licenses/Qt/$dir"
  qt_folders+=$(printf '  %-26s%s' "Qt/$dir/" "$covers" | fold -s -w 96 | sed -e 's/ *$//' -e '2,$s/^/                            /')$'\n'
done < "$notices/folders.txt"
public_domain=$(paste -sd, "$notices/public-domain.txt" | sed 's/,/, /g')
# The mingw-w64 runtime that -static links into every program (start-up code, winpthreads):
# the copyright file of the Debian package that holds it, which lists all its terms.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
runtime=$(realpath "$("$compiler" -print-file-name=libwinpthread.a)")
runtime_package=$(dpkg -S "$runtime" | cut -d: -f1)
mkdir -p "$folder/licenses/mingw-w64"
cp "/usr/share/doc/$runtime_package/copyright" "$folder/licenses/mingw-w64/copyright.txt"
# Qt's translations in Mox.exe: those of the host's package that the build took them from, whose
# source package goes into the source archive; fetched once into the cache beside the Qt builds
# (in the unpacked source archive: taken from beside mox/).
translations=$(sed -n 's/^MOX_QT_TRANSLATIONS_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
translations_binary=$(dpkg -S "$translations/qtbase_de.qm" | cut -d: -f1)
translations_package="$translations_binary $(dpkg-query -W -f='${Version}' "$translations_binary")"
translations_src=$(dpkg-query -W -f='${source:Package}' "$translations_binary")
translations_src_version=$(dpkg-query -W -f='${source:Version}' "$translations_binary")
translations_source=$(dirname "$qt")/source-${translations_src}_$translations_src_version
if [ ! -f "$translations_source/.complete" ]; then
  rm -rf "$translations_source" "$translations_source.apt"
  "$top/tools/fetch-debian-source.sh" "$translations_src" "$translations_src_version" \
    "$translations_source" "$translations_source.apt"
  rm -rf "$translations_source.apt"
  touch "$translations_source/.complete"
fi
translations_dsc=$(basename "$translations_source/"*.dsc .dsc)
qt_package=$(basename "$qt/source/"*.dsc .dsc)
cat > "$folder/licenses/README.txt" <<EOF
Mox - Sprengflur is free software under the GNU General Public License, version 3 or later
(LICENSE.txt beside Mox.exe).

Mox.exe contains the Qt libraries (Qt Core, Gui and Widgets and the windows platform plugin),
linked statically and used under the GNU Lesser General Public License, version 3. Their texts
are in the folder Qt:
  LGPL-3.0-only.txt         the licence of the Qt libraries in Mox.exe
  GPL-3.0-only.txt          the GNU GPL, version 3, to which the LGPL adds its permissions
  Qt-GPL-exception-1.0.txt  covers the code that Qt's tools (moc, rcc, uic) generated from the
                            game's sources

Mox.exe also carries Qt's translations of its own texts (the qtbase_*.qm files of Debian's
$translations_package, made from the source package $translations_dsc), under the GNU GPL,
version 3 (GPL-3.0-only.txt), with the Qt GPL exception 1.0 (Qt-GPL-exception-1.0.txt).

The subfolders of Qt hold the notices of the parts of Qt under licences of their own that the build
of this Qt compiled:
$qt_folders
Parts in the public domain, which bring no notice: $public_domain.
Qt's other licence texts apply to nothing in this folder and are left out.

  mingw-w64/                the mingw-w64 runtime that the compiler links into Mox.exe (its
                            start-up code and winpthreads): copyright.txt, Debian's list of
                            its terms (ZPL-2.1, the gdtoa terms, MIT and others) from the
                            package $runtime_package

The source
The complete source of this program is $source_name.tar.xz, published beside this zip
and beside the setup Mox-Sprengflur-$version-setup.exe, at the same place. It holds
  mox/        the game's source at the commit that was built, with its build scripts;
  qt6-base/   Debian's source package of the Qt in Mox.exe ($qt_package: .dsc, upstream and
              Debian tarballs, as apt-get source fetches them) and the one patch applied to it;
  qt6-translations/
              Debian's source package of Qt's translations in Mox.exe ($translations_dsc),
              the .ts files from which the qtbase_*.qm files were made.
If you pass this program on, pass that archive on with it, or say where to get it.

To rebuild the program on Debian 12: unpack the archive and run "make windows" in mox/. The first
run builds Qt from qt6-base/ beside mox/ without the network: the source package checked against
its .dsc, the patch applied (tools/build-qt-windows.sh); the results appear in mox/dist/. To link
the game with a Qt of your own, build that Qt for mingw-w64 as the script does and configure the
game with its qt-cmake (the Makefile's windows target shows the call).

To check that this program comes from that source: rebuild it so, on Debian 12 with the packages
that "make windows" installs (qt6-base-dev of the version of qt6-base/, qt6-translations-l10n of
the version of qt6-translations/), then compare "sha256sum Mox.exe" here with the same for
mox/dist/Mox-win64/Mox.exe, and likewise the zip and the setup with those in mox/dist/. Equal
checksums mean the same files byte for byte: nothing in them depends on where, when or by whom
they were built.
EOF
# Every text file here is read with Notepad: Windows line ends.
grep -rIl '' "$folder" | while IFS= read -r f; do sed -i 's/\r*$/\r/' "$f"; done
# The same modes and times whatever the umask and the moment of the build; the zip's entries in
# one order, without the extra fields that hold owners and times of their own.
chmod -R u=rwX,go=rX "$folder"
find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$out" && find Mox-win64 | LC_ALL=C sort | zip -qX -@ Mox-win64.zip)
echo "windows-dist: $out/Mox-win64.zip ($(du -h "$out/Mox-win64.zip" | cut -f1))"

makensis -V2 -WX -DVERSION="$version" -DGAME_DIR="$folder" -DICON="$top/app/icons/Mox.ico" \
  -DOUTFILE="$setup" "$top/packaging/windows/Mox-Sprengflur.nsi"
echo "windows-dist: $setup ($(du -h "$setup" | cut -f1))"

# The source archive. The game's part is the tree that was built: uncommitted changes to tracked
# files are in it too (git stash create makes a commit of them and touches nothing).
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
if git -C "$top" rev-parse --git-dir >/dev/null 2>&1; then
  commit=$(git -C "$top" stash create)
  commit=${commit:-$(git -C "$top" rev-parse HEAD)}
  tree=$(git -C "$top" rev-parse "$commit^{tree}")
  [ "$commit" = "$(git -C "$top" rev-parse HEAD)" ] ||
    echo "windows-dist: the source archive holds uncommitted changes of the tracked files"
else
  # Built from an unpacked source archive: its files, without what the builds made.
  commit="" tree=""
fi
# Compressing Qt's 45 MB costs half a minute or more: the archive is made again only when the
# commit it names or a source package in it changed (a commit of the same tree, made when the
# tree had uncommitted changes, is another commit: the archive names it).
stamp="$commit $tree $(cd "$qt/source" && ls -l --time-style=+%s -- *) $(ls "$translations_source")"
if [ -n "$tree" ] && [ -f "$source_archive" ] && [ "$(cat "$build/$source_name.stamp" 2>/dev/null)" = "$stamp" ]; then
  echo "windows-dist: $source_archive unchanged"
  exit 0
fi
rm -f "$source_archive" "$build/$source_name.stamp"
# Entries with fixed owners, modes and times, in the order of their names (git archive gives the
# game's files so, with the commit's time).
tar_fixed=(--sort=name "--mtime=@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner
           "--mode=u=rwX,go=rX" --format=posix
           "--pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime")
if [ -n "$commit" ]; then
  git -C "$top" archive --format=tar --prefix="$source_name/mox/" -o "$stage/source.tar" "$commit"
  built_from="the commit $commit"
else
  tar -C "$top" "${tar_fixed[@]}" --exclude=./build --exclude='./build-*' --exclude=./dist \
    --exclude=./.cache --transform "s|^\./|$source_name/mox/|" -cf "$stage/source.tar" .
  built_from="a copy of the source without git"
fi
mkdir -p "$stage/$source_name/qt6-base" "$stage/$source_name/qt6-translations"
cp "$qt/source/"* "$stage/$source_name/qt6-base/"
cp "$translations_source/"* "$stage/$source_name/qt6-translations/"
# Read by mox/tools/source-date-epoch.sh where there is no git: the rebuild writes the same times.
echo "$SOURCE_DATE_EPOCH" > "$stage/$source_name/SOURCE_DATE_EPOCH"
cat > "$stage/$source_name/README.txt" <<EOF
The complete source of Mox - Sprengflur $version for Windows (Mox-win64.zip and
Mox-Sprengflur-$version-setup.exe):
  mox/        the game, from $built_from, with its build scripts
  qt6-base/   Debian's source package $qt_package of the Qt linked into Mox.exe, and the one
              patch (mox/tools/$(basename "$qt/source/"*.patch)) that
              mox/tools/build-qt-windows.sh applies to its unpacked tree before Qt's configure
  qt6-translations/
              Debian's source package $translations_dsc of Qt's translations
              in Mox.exe (the qtbase_*.qm files)
  SOURCE_DATE_EPOCH
              the time written into the downloads (the commit's), for a rebuild without git
Rebuild on Debian 12 with "make windows" in mox/: it builds Qt from qt6-base/, checked against
its .dsc, without the network. Mox.exe, the zip and the setup in mox/dist/ are then the same,
byte for byte (sha256sum), as the published ones.
EOF
tar -C "$stage" "${tar_fixed[@]}" -rf "$stage/source.tar" "$source_name/README.txt" \
  "$source_name/SOURCE_DATE_EPOCH" "$source_name/qt6-base" "$source_name/qt6-translations"
xz -T2 -1 < "$stage/source.tar" > "$source_archive.part"
mv "$source_archive.part" "$source_archive"
[ -z "$tree" ] || echo "$stamp" > "$build/$source_name.stamp"
echo "windows-dist: $source_archive ($(du -h "$source_archive" | cut -f1))"
