#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are not installed yet (through sudo when
# not root). On a system without Debian's dpkg and apt-get, it looks instead for what each of
# those packages provides (a command, a library with its pkg-config file, a Qt plugin), names
# what is missing with the Debian package as a hint, and stops; with nothing missing it returns
# at once, and the build goes on.
set -euo pipefail

# What each Debian package of the Makefile's lists provides, for systems without dpkg:
# PACKAGE|CHECK|WHAT. CHECK is one of
#   cmd:A,B        the commands A and B on the PATH
#   pc:A,B         the pkg-config modules A and B, each a name with an optional "NAME >= VERSION"
#   cmake:VER      CMake of version VER or newer
#   cxx20          a C++ compiler ($CXX, else c++) that takes C++20
#   qt:DIR/FILE    a file of Qt 6: DIR is libexec, plugins or translations
#   font:FAMILY    a font family that fontconfig knows
PROVIDES='
ccache|cmd:ccache|ccache, the compiler cache the build goes through
cmake|cmake:3.22|CMake 3.22 or newer
make|cmd:make|GNU make
g++|cxx20|a C++20 compiler (GCC 12 or newer)
pkg-config|cmd:pkg-config|pkg-config
qt6-base-dev|pc:Qt6Widgets >= 6.4,Qt6Test >= 6.4|Qt 6.4 or newer: Widgets, Gui, Core and Test, with their development files
qt6-base-dev-tools|qt:libexec/moc,libexec/uic,libexec/rcc|the Qt 6 build tools moc, uic and rcc
libgl-dev|pc:gl|the OpenGL development files (Qt 6 Gui wants them)
libglx-dev|pc:glx|the GLX development files (Qt 6 Gui wants them)
libgtest-dev|pc:gtest|GoogleTest, for the tests
libgmock-dev|pc:gmock|GoogleMock, for the tests
libbenchmark-dev|pc:benchmark|Google Benchmark, for the tests and benchmarks
fonts-dejavu-core|font:DejaVu Sans|the DejaVu fonts, which the tests read text in
qt6-translations-l10n|qt:translations/qtbase_de.qm|the translations of Qt 6 (qtbase_de.qm)
libx11-dev|pc:x11|the X11 client library with its development files, for the real-window tests
xvfb|cmd:Xvfb|Xvfb, the virtual X server of the real-window tests
xauth|cmd:xauth|xauth
xdotool|cmd:xdotool|xdotool, the pointer of the real-window tests
x11-utils|cmd:xprop,xwininfo|xprop and xwininfo
xclip|cmd:xclip|xclip
imagemagick|cmd:import,convert,compare|ImageMagick (import, convert, compare)
librsvg2-bin|cmd:rsvg-convert|rsvg-convert, the SVG renderer of librsvg, which draws the scalable icon in its test
tesseract-ocr|cmd:tesseract|tesseract, which reads the texts of the boxes in the real-window tests
python3|cmd:python3|Python 3, which chooses the licence notices of the Windows download
clang-format|cmd:clang-format|clang-format, which checks the layout of the C++ sources
shellcheck|cmd:shellcheck|shellcheck, which checks the shell scripts
openbox|cmd:openbox|openbox, the window manager of the window-placement tests
weston|cmd:weston,weston-screenshooter|weston, the Wayland compositor of the Wayland test
qt6-wayland|qt:plugins/platforms/libqwayland-generic.so|the Wayland platform plugin of Qt 6
binutils-mingw-w64-x86-64|cmd:x86_64-w64-mingw32-objdump|the mingw-w64 binutils for 64-bit Windows
g++-mingw-w64-x86-64|cmd:x86_64-w64-mingw32-g++-posix|the mingw-w64 C++ compiler for 64-bit Windows (posix threads)
wine64|cmd:wine64|64-bit wine
wine|cmd:wine,wineserver,wineboot|wine
fonts-wine|cmd:wine|the fonts of wine
nsis|cmd:makensis|NSIS, the maker of the Windows setup
ninja-build|cmd:ninja|Ninja
xz-utils|cmd:xz|xz
zip|cmd:zip|zip
locales|cmd:localedef|localedef
git|cmd:git|git
clang|cmd:clang,clang++|Clang
libclang-rt-14-dev|cmd:clang|the sanitizer and fuzzer runtimes of Clang
dpkg-dev|cmd:dpkg-buildflags,dpkg-architecture|Debian'"'"'s dpkg-dev, for the Debian package
file|cmd:file|file
lintian|cmd:lintian|lintian, the checker of the Debian package
desktop-file-utils|cmd:desktop-file-validate|desktop-file-validate
appstream|cmd:appstreamcli|appstreamcli
'

at_least() { # VERSION MINIMUM: true when VERSION is MINIMUM or newer
  [ "$(printf '%s\n%s\n' "$2" "$1" | sort -V | head -n1)" = "$2" ]
}

qt_dir() { # libexec|plugins|translations: that folder of the Qt 6 that pkg-config finds
  local dir query
  case $1 in
    libexec) pkg-config --variable=libexecdir Qt6Core 2>/dev/null ;;
    *)
      query=QT_INSTALL_$(tr '[:lower:]' '[:upper:]' <<<"$1")
      for tool in qtpaths6 qtpaths-qt6 "$(pkg-config --variable=bindir Qt6Core 2>/dev/null)/qtpaths"; do
        if command -v "$tool" >/dev/null && dir=$("$tool" --query "$query" 2>/dev/null) && [ -n "$dir" ]; then
          echo "$dir"
          return
        fi
      done
      ;;
  esac
}

provided() { # CHECK: true when it holds on this system
  local kind=${1%%:*} arg=${1#*:} item module modules
  case $kind in
    cmd)
      for item in ${arg//,/ }; do
        command -v "$item" >/dev/null || return 1
      done
      ;;
    pc)
      command -v pkg-config >/dev/null || return 1
      IFS=, read -ra modules <<<"$arg"
      for module in "${modules[@]}"; do
        pkg-config --exists "$module" || return 1
      done
      ;;
    cmake)
      command -v cmake >/dev/null || return 1
      at_least "$(cmake --version | sed -n '1s/[^0-9]*\([0-9.]*\).*/\1/p')" "$arg"
      ;;
    cxx20)
      command -v "${CXX:-c++}" >/dev/null || return 1
      printf '%s\n' '#include <compare>' '#include <span>' \
        'struct A { int X; auto operator<=>(const A &) const = default; };' \
        'template <class T> concept HasX = requires(T t) { t.X; };' \
        'int main() { A a{.X = 1}; std::span<int> s; return HasX<A> && s.empty() ? 0 : a.X; }' |
        "${CXX:-c++}" -std=c++20 -x c++ -fsyntax-only - 2>/dev/null
      ;;
    qt)
      for item in ${arg//,/ }; do
        local dir
        dir=$(qt_dir "${item%%/*}")
        [ -n "$dir" ] && [ -e "$dir/${item#*/}" ] || return 1
      done
      ;;
    font)
      command -v fc-list >/dev/null && fc-list "$arg" | grep -q .
      ;;
    *) return 1 ;;
  esac
}

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  missing=()
  for pkg in "$@"; do
    line=$(grep -m1 "^$pkg|" <<<"$PROVIDES" || true)
    if [ -z "$line" ]; then
      missing+=("what Debian's package $pkg provides (no check for it here)")
      continue
    fi
    IFS='|' read -r _ check what <<<"$line"
    provided "$check" || missing+=("$what (Debian: $pkg)")
  done
  [ ${#missing[@]} -eq 0 ] && exit 0
  {
    echo "This system has no dpkg and apt-get to install what the build needs, and these are missing:"
    printf '  - %s\n' "${missing[@]}"
    echo "Install them with your system's package manager, then run make again."
  } >&2
  exit 1
fi

missing=()
for pkg in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
