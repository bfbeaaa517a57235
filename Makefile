# The commands of the README (run, test, package, windows, test-windows, fuzz, bench, screenshot)
# and the steps they share. Each installs what it is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

# What the game alone needs (make run), then what its tests and benchmarks need besides.
RUN_PKGS := ccache cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libglx-dev \
            fonts-dejavu-core qt6-translations-l10n
BUILD_PKGS := $(RUN_PKGS) libgtest-dev libgmock-dev libbenchmark-dev
TEST_PKGS := $(BUILD_PKGS) libx11-dev xvfb xauth xdotool x11-utils imagemagick tesseract-ocr binutils-mingw-w64-x86-64 \
             dpkg-dev file lintian desktop-file-utils appstream openbox weston qt6-wayland clang-format shellcheck \
             librsvg2-bin
WINDOWS_PKGS := ccache g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 wine fonts-wine cmake make ninja-build libgtest-dev \
                qt6-base-dev qt6-base-dev-tools libgl-dev dpkg-dev xz-utils zip xvfb xauth xdotool xclip imagemagick \
                qt6-translations-l10n nsis locales git
FUZZ_PKGS := ccache clang libclang-rt-14-dev cmake make
PACKAGE_PKGS := $(BUILD_PKGS) dpkg-dev file

# Every build compiles through ccache (installed with the packages above, before any build is
# configured), so that sources compiled once on this machine are not compiled again in another
# build folder or a fresh clone, as CI makes for every run. Paths are taken relative to the clone
# and the folder is left out of the hash; debug information of the dev builds may then name the
# clone that first compiled a file. The builds that are shipped (package, windows) map the
# clone's path away (dpkg-buildflags, cmake/toolchain-mingw64.cmake): they name no clone.
export CMAKE_C_COMPILER_LAUNCHER := ccache
export CMAKE_CXX_COMPILER_LAUNCHER := ccache
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# rcc writes the time of each resource file into the program; a checkout gives the files the time
# of the checkout. One fixed time instead (the game never reads it): a program built from a fresh
# clone is the same as one built in an older build folder of another clone.
export QT_RCC_SOURCE_DATE_OVERRIDE := 1

.PHONY: run build test test-dev test-asan package test-package windows test-windows fuzz bench screenshot deps-build deps-test

# Every build is configured in CMakePresets.json. $(call configure,PRESET,FOLDER) configures the
# preset's build folder FOLDER when it has not been configured since the presets last changed;
# later changes to a CMakeLists.txt make the build reconfigure itself.
configure = [ $(2)/CMakeCache.txt -nt CMakePresets.json ] || cmake --preset $(1)

deps-build:
	@tools/install-deps.sh $(BUILD_PKGS)

deps-test:
	@tools/install-deps.sh $(TEST_PKGS)

build: deps-build
	@$(call configure,dev,build)
	cmake --build --preset dev -j$(JOBS)

# The game alone, for playing: built in build-run (preset run) without the tests and benchmarks
# and without warnings as errors, so that neither a missing test library nor a new compiler's
# warning keeps anyone from playing. The game keeps its saves beside itself in build-run; the
# first start there takes a copy of those that build/ holds from before.
run:
	@tools/install-deps.sh $(RUN_PKGS)
	@$(call configure,run,build-run)
	cmake --build --preset run -j$(JOBS) --target Mox
	@if [ ! -e build-run/save.sav ] && [ ! -e build-run/hscore.sav ]; then \
	  for f in save.sav hscore.sav; do [ ! -f build/$$f ] || cp -p build/$$f build-run/$$f; done; fi
	cd build-run && ./Mox

# Installs first, checks the layout of the sources (tools/check-style.sh: fails at once on a
# difference), then one build after the other, also under make -j (the two builds would
# otherwise share the two cores and both run slow).
test: deps-test
	tools/check-style.sh
	$(MAKE) --no-print-directory test-dev
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-package

test-dev: build
	ctest --preset dev

test-asan:
	@$(call configure,asan,build-asan)
	cmake --build --preset asan -j$(JOBS)
	ctest --preset asan

# The Debian package dist/mox-sprengflur_<version>_<arch>.deb (cmake/Packaging.cmake), built in
# build-package (preset package) with Debian's hardening flags and the command in /usr/games.
VERSION := $(shell sed -n 's/^project.Mox VERSION \([^ ]*\).*/\1/p' CMakeLists.txt)
# Without dpkg (another system: make run and make test of the sources) there is no package to name.
DEB := dist/mox-sprengflur_$(VERSION)_$(shell dpkg --print-architecture 2>/dev/null).deb
PACKAGE_FLAGS := DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

package:
	@tools/install-deps.sh $(PACKAGE_PKGS)
	@export MOX_DEB_CPPFLAGS="$$($(PACKAGE_FLAGS) CPPFLAGS)" MOX_DEB_CXXFLAGS="$$($(PACKAGE_FLAGS) CXXFLAGS)" \
	  MOX_DEB_LDFLAGS="$$($(PACKAGE_FLAGS) LDFLAGS)"; $(call configure,package,build-package) >/dev/null
	cmake --build --preset package -j$(JOBS)
	@# The package's entries carry the source's time (tools/source-date-epoch.sh), not the build's,
	@# and modes of one umask: cpack writes the modes of its own files into the .deb.
	epoch=$$(tools/source-date-epoch.sh) && cd build-package && umask 022 && SOURCE_DATE_EPOCH=$$epoch cpack
	@test -f $(DEB) || { echo "cpack made no $(DEB)"; exit 1; }

# Debian's checkers on the package, then the game installed from it and played by a normal user
# (that test needs root and is skipped without; it installs into throwaway layers over /usr, /var
# and /etc in a mount namespace of its own, and is skipped where those cannot be mounted, unless
# MOX_PACKAGE_INSTALL_HERE=1 lets it install into this machine: tests/package/play_package.sh).
test-package: package deps-test
	tests/package/check_package.sh $(DEB)
	tests/package/reproducible_package.sh $(DEB)
	@$(call configure,dev,build)
	cmake --build --preset dev -j$(JOBS) --target wm_close write_save_layout
	build/tests/support/write_save_layout build/tests/save_layout.sh
	@rc=0; MOX_SAVE_LAYOUT=$(CURDIR)/build/tests/save_layout.sh tests/package/play_package.sh $(DEB) build/tests/e2e/wm_close || rc=$$?; \
	  if [ $$rc -eq 77 ]; then echo "SKIPPED: the package play test"; else exit $$rc; fi

# Benchmarks in an optimised build, bench_paint at every display scale; every figure is a ratio
# against a reference in the same run, over BENCH_ARGS' repetitions. Each program adds its figures
# to BENCH_ROWS, and bench_goals ends with the one table of them against their goals
# (bench/BenchGoals.h). Fails when a figure misses its goal or was refused (a disturbed set-up).
BENCH_ARGS ?= --benchmark_repetitions=3
BENCH_ROWS := build-release/bench/goal_rows.tsv

bench: deps-build
	@$(call configure,release,build-release)
	cmake --build --preset release -j$(JOBS) --target bench_model bench_paint bench_goals
	@rm -f $(BENCH_ROWS); rc=0; \
	  build-release/bench/model/bench_model --goal_rows=$(BENCH_ROWS) $(BENCH_ARGS) || rc=1; \
	  build-release/bench/ui/bench_paint --goal_rows=$(BENCH_ROWS) $(BENCH_ARGS) || rc=1; \
	  build-release/bench/bench_goals $(BENCH_ROWS) || rc=1; \
	  exit $$rc

# The README's pictures at 100 % and 150 %, taken from a scratch copy of the built game under Xvfb.
screenshot: build deps-test
	tools/screenshot.sh build docs/screenshot.png
	tools/screenshot.sh build docs/screenshot-150.png 1.5

# The game for 64-bit Windows, cross-built against a static Qt made from Debian's own source
# (tools/build-qt-windows.sh, cached outside the repository). `make windows` leaves the portable
# folder dist/Mox-win64/, dist/Mox-win64.zip, the setup dist/Mox-Sprengflur-<version>-setup.exe and
# dist/Mox-win64-source.tar.xz (tools/windows-dist.sh); `make test-windows` runs every test built
# for Windows under wine, in a private prefix, and the end-to-end tests of Mox.exe and of the
# setup under Xvfb.
WINE_ENV := WINEPREFIX=$(CURDIR)/build-windows/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Configures build-windows (preset windows) against the cached Qt, built first when missing and
# named to the preset by MOX_QT_WINDOWS, and builds $(1).
define windows_build
	@tools/install-deps.sh $(WINDOWS_PKGS)
	@set -e; export MOX_QT_WINDOWS=$$(tools/build-qt-windows.sh); \
	  if [ -f build-windows/CMakeCache.txt ] && ! grep -qF "$$MOX_QT_WINDOWS" build-windows/CMakeCache.txt; then \
	    echo "build-windows was configured for another Qt: starting it anew"; rm -rf build-windows; fi; \
	  $(call configure,windows,build-windows) >/dev/null; \
	  cmake --build --preset windows -j$(JOBS) $(1); \
	  tools/windows-dist.sh build-windows "$$MOX_QT_WINDOWS" dist
endef

windows:
	$(call windows_build,--target Mox)

test-windows:
	$(call windows_build,)
	@test -f build-windows/wineprefix/system.reg || { echo "Preparing the wine prefix (once)"; \
	  $(WINE_ENV) wineboot -i >/dev/null 2>&1; }
	@# A persistent wine server spares every test program wine's start-up.
	-@$(WINE_ENV) wineserver -p 2>/dev/null
	@# The first program of a fresh server starts slowly; let that not count against a test.
	-@$(WINE_ENV) wine cmd.exe /c exit >/dev/null 2>&1
	$(WINE_ENV) ctest --preset windows; \
	  rc=$$?; $(WINE_ENV) wineserver -k; exit $$rc

# libFuzzer runs of the three harnesses, FUZZ_TIME seconds each. New finds go to
# build-fuzz/corpus/<harness>; the committed corpus in tests/fuzz/corpus/<harness> and the seeds that
# make_seeds writes from the file layout into build-fuzz/seeds/<harness> are read only.
# Model operations take inputs of up to 256 bytes, 60 to 80 steps each: at libFuzzer's own growing
# limit (800 to 1,100 bytes after a few minutes) the harness ran two to four times fewer inputs.
FUZZ_TIME ?= 300
FUZZ_HARNESSES := load_game load_hscore model_ops

fuzz:
	@tools/install-deps.sh $(FUZZ_PKGS)
	@$(call configure,fuzz,build-fuzz)
	cmake --build --preset fuzz -j$(JOBS) $(addprefix --target fuzz_,$(FUZZ_HARNESSES)) --target make_seeds
	build-fuzz/tests/fuzz/make_seeds build-fuzz/seeds
	@set -e; for h in $(FUZZ_HARNESSES); do \
	  mkdir -p build-fuzz/corpus/$$h build-fuzz/artifacts/$$h; \
	  echo "== $$h: $(FUZZ_TIME) s"; \
	  extra=""; \
	  if [ $$h = model_ops ]; then extra=-max_len=256; fi; \
	  nice build-fuzz/tests/fuzz/fuzz_$$h -max_total_time=$(FUZZ_TIME) -print_final_stats=1 $$extra \
	    -artifact_prefix=build-fuzz/artifacts/$$h/ build-fuzz/corpus/$$h tests/fuzz/corpus/$$h build-fuzz/seeds/$$h; \
	done
