# The two commands of the README: `make run` and `make test`. Both install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

BUILD_PKGS := cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libglx-dev \
              libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core
TEST_PKGS := $(BUILD_PKGS) xvfb xauth xdotool x11-utils imagemagick binutils-mingw-w64-x86-64
WINDOWS_PKGS := g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 wine cmake make libgtest-dev
FUZZ_PKGS := clang libclang-rt-14-dev cmake make

.PHONY: run build test test-dev test-asan test-windows fuzz bench screenshot deps-build deps-test

deps-build:
	@tools/install-deps.sh $(BUILD_PKGS)

deps-test:
	@tools/install-deps.sh $(TEST_PKGS)

build: deps-build
	@test -f build/CMakeCache.txt || cmake --preset dev
	cmake --build --preset dev -j$(JOBS)

run: build
	cd build && ./Mox

test: deps-test test-dev test-asan

test-dev:
	@test -f build/CMakeCache.txt || cmake --preset dev
	cmake --build --preset dev -j$(JOBS)
	ctest --preset dev

test-asan:
	@test -f build-asan/CMakeCache.txt || cmake --preset asan
	cmake --build --preset asan -j$(JOBS)
	ctest --preset asan
