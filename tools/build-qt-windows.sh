#!/usr/bin/env bash
# Builds a static Qt for 64-bit Windows (mingw-w64) from Debian's own source package of the host's Qt,
# with only what the game and its tests use, and caches it outside the repository.
# Progress goes to standard error; the install prefix alone to standard output, so
#   qt=$(tools/build-qt-windows.sh)
# shows the progress and keeps the prefix. A cached build of the same key is reused as it is.
set -euo pipefail
exec 3>&1 1>&2
top=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$top/cmake/toolchain-mingw64.cmake

# The target Qt is the host's version: its moc, rcc and uic generate the code for the Windows build.
qt_pkg=qt6-base
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
if [ -z "$qt_version" ]; then
  echo "build-qt-windows: qt6-base-dev is not installed (the host tools of the same version are needed)" >&2
  exit 1
fi

# Core, Gui, Widgets and Test; the windows and offscreen platforms; BMP and PNG reading built in.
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
)

key=$( { echo "$qt_pkg $qt_version"; printf '%s\n' "${options[@]}"; cat "$toolchain"; } | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/mox
prefix=$cache/qt-${qt_version%%+*}-mingw64-static-$key
work=$cache/work-$key

if [ -f "$prefix/.complete" ]; then
  echo "build-qt-windows: cached Qt for Windows (key $key): $prefix"
  echo "$prefix" >&3
  exit 0
fi

echo "build-qt-windows: building Qt $qt_version for x86_64-w64-mingw32 (key $key); about 20 minutes on 2 cores"
mkdir -p "$work"

# Debian's source, through a private sources list and state folder: the machine's apt setup stays as it is.
if [ ! -f "$work/src/CMakeLists.txt" ]; then
  apt_dir=$work/apt
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/archives/partial"
  # The suites the machine already uses, as source entries.
  cat > "$apt_dir/sources.list.d/qt-source.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::archives=$apt_dir/archives"
            -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
  echo "build-qt-windows: fetching the source of $qt_pkg $qt_version"
  apt-get "${apt_opts[@]}" -qq update
  rm -rf "$work/src" "$work/dl"
  mkdir -p "$work/dl"
  (cd "$work/dl" && apt-get "${apt_opts[@]}" -qq source --download-only "$qt_pkg=$qt_version")
  echo "build-qt-windows: unpacking"
  dpkg-source --no-check -x "$work/dl/"*.dsc "$work/src" >/dev/null
  rm -rf "$work/dl"
fi

echo "build-qt-windows: configuring"
rm -rf "$work/build" "$prefix"
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" > "$work/configure.log" 2>&1 \
  || { tail -40 "$work/configure.log" >&2; echo "build-qt-windows: configure failed, log: $work/configure.log" >&2; exit 1; }

echo "build-qt-windows: compiling (ninja shows [done/total])"
start=$SECONDS
cmake --build "$work/build" --parallel "$(nproc)"
cmake --install "$work/build" > "$work/install.log"
# Qt is linked into the game statically: its licence texts travel with it.
mkdir -p "$prefix/licenses"
cp "$work/src/LICENSES/"*.txt "$prefix/licenses/"
echo "$qt_pkg $qt_version; built in $((SECONDS - start)) s" > "$prefix/.complete"
rm -rf "$work/build"
echo "build-qt-windows: done in $((SECONDS - start)) s: $prefix"
echo "$prefix" >&3
