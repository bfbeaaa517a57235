# The two commands of the README: `make run` and `make test`. Both install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

BUILD_PKGS := cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libglx-dev \
              libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core qt6-translations-l10n
TEST_PKGS := $(BUILD_PKGS) libx11-dev xvfb xauth xdotool x11-utils imagemagick binutils-mingw-w64-x86-64 \
             dpkg-dev file lintian desktop-file-utils appstream
WINDOWS_PKGS := g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 wine fonts-wine cmake make ninja-build libgtest-dev \
                qt6-base-dev qt6-base-dev-tools libgl-dev dpkg-dev xz-utils zip xvfb xauth xdotool xclip imagemagick \
                qt6-translations-l10n nsis locales git
FUZZ_PKGS := clang libclang-rt-14-dev cmake make
PACKAGE_PKGS := $(BUILD_PKGS) dpkg-dev file

.PHONY: run build test test-dev test-asan package test-package windows test-windows fuzz bench screenshot deps-build deps-test

deps-build:
	@tools/install-deps.sh $(BUILD_PKGS)

deps-test:
	@tools/install-deps.sh $(TEST_PKGS)

build: deps-build
	@test -f build/CMakeCache.txt || cmake --preset dev
	cmake --build --preset dev -j$(JOBS)

run: build
	cd build && ./Mox

# Installs first, then one build after the other, also under make -j (the two builds would
# otherwise share the two cores and both run slow).
test: deps-test
	$(MAKE) --no-print-directory test-dev
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-package

test-dev: build
	ctest --preset dev

test-asan:
	@test -f build-asan/CMakeCache.txt || cmake --preset asan
	cmake --build --preset asan -j$(JOBS)
	ctest --preset asan

# The Debian package dist/mox-sprengflur_<version>_<arch>.deb (cmake/Packaging.cmake), built in
# build-package with Debian's hardening flags and the command in /usr/games.
VERSION := $(shell sed -n 's/^project.Mox VERSION \([^ ]*\).*/\1/p' CMakeLists.txt)
DEB := dist/mox-sprengflur_$(VERSION)_$(shell dpkg --print-architecture).deb
PACKAGE_FLAGS := DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

package:
	@tools/install-deps.sh $(PACKAGE_PKGS)
	cmake --preset release -B build-package -DMOX_BUILD_TESTS=OFF -DMOX_BUILD_BENCH=OFF -DMOX_COMMAND_DIR=games \
	  -DCMAKE_CXX_FLAGS="$$($(PACKAGE_FLAGS) CPPFLAGS) $$($(PACKAGE_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(PACKAGE_FLAGS) LDFLAGS)" >/dev/null
	cmake --build build-package -j$(JOBS)
	cd build-package && cpack
	@test -f $(DEB) || { echo "cpack made no $(DEB)"; exit 1; }

# Debian's checkers on the package, then the game installed from it and played by a normal user
# (that test installs into this machine: it needs root and is skipped without).
test-package: package deps-test
	tests/package/check_package.sh $(DEB)
	@test -f build/CMakeCache.txt || cmake --preset dev
	cmake --build --preset dev -j$(JOBS) --target wm_close
	@rc=0; tests/package/play_package.sh $(DEB) build/tests/e2e/wm_close || rc=$$?; \
	  if [ $$rc -eq 77 ]; then echo "SKIPPED: the package play test"; else exit $$rc; fi

# Benchmarks in an optimised build; every figure is a ratio against a reference in the same run.
bench: deps-build
	@test -f build-release/CMakeCache.txt || cmake --preset release
	cmake --build --preset release -j$(JOBS) --target bench_model bench_paint
	build-release/bench/model/bench_model
	build-release/bench/ui/bench_paint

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

# Configures build-windows against the cached Qt (built first when missing) and builds $(1).
define windows_build
	@tools/install-deps.sh $(WINDOWS_PKGS)
	@set -e; qt=$$(tools/build-qt-windows.sh); \
	  if [ -f build-windows/CMakeCache.txt ] && ! grep -qF "$$qt" build-windows/CMakeCache.txt; then \
	    echo "build-windows was configured for another Qt: starting it anew"; rm -rf build-windows; fi; \
	  "$$qt/bin/qt-cmake" -S . -B build-windows -G Ninja \
	    -DQT_CHAINLOAD_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DMOX_WERROR=ON -DMOX_BUILD_BENCH=OFF >/dev/null; \
	  cmake --build build-windows -j$(JOBS) $(1); \
	  tools/windows-dist.sh build-windows "$$qt" dist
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
	$(WINE_ENV) ctest --test-dir build-windows --output-on-failure -j2 --timeout 600; \
	  rc=$$?; $(WINE_ENV) wineserver -k; exit $$rc

# libFuzzer runs of the three harnesses, FUZZ_TIME seconds each. New finds go to
# build-fuzz/corpus/<harness>; the committed seeds in tests/fuzz/corpus/<harness> are read only.
# Model operations take inputs of up to 256 bytes, 60 to 80 steps each: at libFuzzer's own growing
# limit (800 to 1,100 bytes after a few minutes) the harness ran two to four times fewer inputs.
FUZZ_TIME ?= 300
FUZZ_HARNESSES := load_game load_hscore model_ops
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O2 \
  -fsanitize-coverage-ignorelist=$(CURDIR)/tests/fuzz/coverage-ignorelist.txt

fuzz:
	@tools/install-deps.sh $(FUZZ_PKGS)
	@# Configured every time, so a change of FUZZ_FLAGS reaches an existing build.
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE= \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
	  -DMOX_BUILD_UI=OFF -DMOX_BUILD_BENCH=OFF -DMOX_FUZZ=ON
	cmake --build build-fuzz -j$(JOBS) $(addprefix --target fuzz_,$(FUZZ_HARNESSES))
	@set -e; for h in $(FUZZ_HARNESSES); do \
	  mkdir -p build-fuzz/corpus/$$h build-fuzz/artifacts/$$h; \
	  echo "== $$h: $(FUZZ_TIME) s"; \
	  extra=""; \
	  if [ $$h = model_ops ]; then extra=-max_len=256; fi; \
	  nice build-fuzz/tests/fuzz/fuzz_$$h -max_total_time=$(FUZZ_TIME) -print_final_stats=1 $$extra \
	    -artifact_prefix=build-fuzz/artifacts/$$h/ build-fuzz/corpus/$$h tests/fuzz/corpus/$$h; \
	done
