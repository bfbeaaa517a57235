#!/usr/bin/env bash
# Builds a static Qt for 64-bit Windows (mingw-w64) from Debian's own source package of the host's Qt,
# with only what the game and its tests use, and caches it outside the repository.
# Progress goes to standard error; the install prefix alone to standard output, so
#   qt=$(tools/build-qt-windows.sh)
# shows the progress and keeps the prefix. A cached build of the same key is reused as it is.
# Run from the unpacked source archive of the Windows game (mox/ beside qt6-base/), it builds
# the source package in qt6-base/, checked against the .dsc, without the network. Either way the
# one change made to Qt's source, tools/qt6-base-windows-without-directwrite-database.patch, is
# applied to the unpacked tree before Qt's configure.
# --prepare-only: only the steps before Qt's configure (source checked, unpacked and patched),
# in a work folder of their own; the cached build is neither used nor touched.
set -euo pipefail
exec 3>&1 1>&2
top=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$top/cmake/toolchain-mingw64.cmake
qt_patch=$top/tools/qt6-base-windows-without-directwrite-database.patch
prepare_only=""
if [ "${1:-}" = --prepare-only ]; then prepare_only=1; fi

# The target Qt is the host's version: its moc, rcc and uic generate the code for the Windows build.
qt_pkg=qt6-base
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
if [ -z "$qt_version" ]; then
  echo "build-qt-windows: qt6-base-dev is not installed (the host tools of the same version are needed)" >&2
  exit 1
fi

# Core, Gui, Widgets and Test; the windows and offscreen platforms; BMP and PNG reading built in.
# Relocatable: QtCore finds its prefix beside the program instead of carrying the path it was
# installed to, which would differ from one build machine to the next.
# OpenGL stays on: the windows platform plugin of this version does not compile without it.
# Tablet events need Wintab, whose headers Debian's source leaves out.
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_BENCHMARKS=OFF
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DINPUT_opengl=desktop
  -DFEATURE_tabletevent=OFF
  -DFEATURE_network=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_opengl_widgets=OFF
  -DFEATURE_vulkan=OFF
  -DFEATURE_direct2d=OFF
  -DFEATURE_direct2d1_1=OFF
  -DFEATURE_jpeg=OFF
  -DFEATURE_gif=OFF
  -DFEATURE_ico=OFF
  -DFEATURE_icu=OFF
  -DFEATURE_zstd=OFF
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_sql_sqlite=OFF
  -DFEATURE_relocatable=ON
)

# Qt's configure, with what makes its libraries the same bytes wherever and whenever they are built:
# the work folder mapped to fixed names in __FILE__ and debug information, and the time that rcc
# writes into the resources taken from the source package's last changelog entry.
configure_qt() {
  local maps="-ffile-prefix-map=$work/src/=qt6-base/ -ffile-prefix-map=$work/build/=qt6-base-build/"
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$work/src/debian/changelog" -STimestamp)
  export SOURCE_DATE_EPOCH
  cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="$maps" -DCMAKE_CXX_FLAGS="$maps" "${options[@]}"
}

# Everything that decides the bytes of the build names the cached copy: a change to any of it
# builds Qt anew.
key=$( { echo "$qt_pkg $qt_version"; printf '%s\n' "${options[@]}"; cat "$toolchain" "$qt_patch"
         declare -f configure_qt; } | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/mox
prefix=$cache/qt-${qt_version%%+*}-mingw64-static-$key
work=$cache/work-$key

# Debian's source package of the host's Qt (.dsc, upstream and Debian tarballs) into $work/dl:
# from the source archive of the game, where it lies beside mox/, checked against its .dsc, or
# fetched as apt fetches it.
fetch_source_package() {
  mkdir -p "$work/dl"
  "$top/tools/fetch-debian-source.sh" "$qt_pkg" "$qt_version" "$work/dl" "$work/apt"
}

# Qt is linked into the game statically: its licence texts travel with the game. Done once per
# cached build.
copy_licences() {
  [ -f "$prefix/licenses/LGPL-3.0-only.txt" ] && return 0
  mkdir -p "$prefix/licenses"
  cp "$work/src/LICENSES/"*.txt "$prefix/licenses/"
}

# The licence notices of the code this Qt build compiled, with the code it bundles
# (tools/qt-licence-notices.sh), in $prefix/licence-notices: made again when that program has
# changed, from the unpacked tree in the work folder or, when that is gone, from the source
# package kept in the prefix.
keep_licence_notices() {
  local notices=$prefix/licence-notices tool=$top/tools/qt-licence-notices.sh stamp tree tmp="" part
  stamp=$(sha256sum < "$tool" | cut -c1-16)
  [ "$(cat "$notices/.made-by" 2>/dev/null)" = "$stamp" ] && return 0
  [ -f "$prefix/compiled-sources.txt" ] ||
    { echo "build-qt-windows: $prefix has no compiled-sources.txt; remove it to build Qt again" >&2; exit 1; }
  tree=$work/src
  if [ ! -f "$tree/CMakeLists.txt" ]; then
    tmp=$(mktemp -d)
    dpkg-source --no-check -x "$prefix/source/"*.dsc "$tmp/src" >/dev/null 2>&1
    tree=$tmp/src
  fi
  # Made aside and renamed: another build of the game may read the folder meanwhile.
  part=$(mktemp -d "$prefix/licence-notices.XXXXXX")
  "$tool" "$tree" "$prefix/compiled-sources.txt" "$part"
  echo "$stamp" > "$part/.made-by"
  chmod 755 "$part"
  rm -rf "$notices"
  mv -T "$part" "$notices" 2>/dev/null || rm -rf "$part"
  if [ -n "$tmp" ]; then rm -rf "$tmp"; fi
}

# The source that the cached Qt was built from goes out with every copy of the game (the LGPL and
# the GPL ask for it): Debian's source package as apt fetched it, and the one change made here,
# the patch, in $prefix/source. Done once per cached build; for one made before the package was
# kept, the package is fetched again (the upstream tarball left beside the tree spares most of it).
keep_source_package() {
  local dir=$prefix/source
  [ -f "$dir/.complete" ] && return 0
  if ! compgen -G "$work/dl/*.dsc" >/dev/null; then
    mkdir -p "$work/dl"
    for f in "$work/"*.orig.tar.*; do
      if [ -f "$f" ]; then mv "$f" "$work/dl/"; fi
    done
    fetch_source_package
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$work/dl/"*.dsc "$work/dl/"*.tar.* "$qt_patch" "$dir/"
  touch "$dir/.complete"
}

if [ -n "$prepare_only" ]; then
  work=$cache/prepare-$key
  rm -rf "$work"
elif [ -f "$prefix/.complete" ]; then
  copy_licences
  keep_source_package
  keep_licence_notices
  echo "build-qt-windows: cached Qt for Windows (key $key): $prefix"
  echo "$prefix" >&3
  exit 0
fi

if [ -n "$prepare_only" ]; then
  echo "build-qt-windows: preparing the source of Qt $qt_version (key $key) in $work"
else
  echo "build-qt-windows: building Qt $qt_version for x86_64-w64-mingw32 (key $key); 30 to 70 minutes on 2 cores"
fi
mkdir -p "$work"

if [ ! -f "$work/src/CMakeLists.txt" ]; then
  rm -rf "$work/src" "$work/dl"
  fetch_source_package
  echo "build-qt-windows: unpacking"
  dpkg-source --no-check -x "$work/dl/"*.dsc "$work/src" >/dev/null
  # dpkg-source leaves a copy of the upstream tarball beside the unpacked tree; dl/ keeps one.
  rm -f "$work/"*.orig.tar.*
  echo "build-qt-windows: applying $(basename "$qt_patch")"
  patch -d "$work/src" -p1 --forward --quiet < "$qt_patch" ||
    { echo "build-qt-windows: $qt_patch does not apply" >&2; rm -rf "$work/src"; exit 1; }
fi
if [ -n "$prepare_only" ]; then
  echo "build-qt-windows: prepared $work/src; Qt's configure step comes next"
  echo "$work/src" >&3
  exit 0
fi

echo "build-qt-windows: configuring"
rm -rf "$work/build" "$prefix"
configure_qt > "$work/configure.log" 2>&1 || { tail -40 "$work/configure.log" >&2; echo "build-qt-windows: configure failed, log: $work/configure.log" >&2; exit 1; }

echo "build-qt-windows: compiling (ninja shows [done/total])"
start=$SECONDS
cmake --build "$work/build" --parallel "$(nproc)"
cmake --install "$work/build" > "$work/install.log"
copy_licences
keep_source_package
# The sources that went into this Qt, kept before the build tree goes: the licence notices that
# travel with the game are chosen from what was really compiled.
ninja -C "$work/build" -t compdb | sed -n 's|^ *"file": "\(.*\)",\{0,1\}$|\1|p' |
  sed "s|^$work/src/||" | sort -u > "$prefix/compiled-sources.txt"
keep_licence_notices
echo "$qt_pkg $qt_version; built in $((SECONDS - start)) s" > "$prefix/.complete"
rm -rf "$work/build"
echo "build-qt-windows: done in $((SECONDS - start)) s: $prefix"
echo "$prefix" >&3
