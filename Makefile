# The two commands: `make run` starts Zentavo, `make test` runs every test.
# Both install what they need first (scripts/install-deps).
.PHONY: run app windows asan test test-trees test-linux test-asan test-windows bench fuzz screenshot deps clean

LINUX_EXE := build/linux/app/zentavo
# The stripped image that ships (its symbols stay in build/windows/app).
WINDOWS_EXE := build/windows/app/release/zentavo.exe

# A failure anywhere in a pipe fails the recipe (the trees' output is piped
# through their names in `make test`).
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -ec

# `make test` builds and tests the three trees side by side: each tree's
# build takes about half of the cores (a build alone takes them all), and
# each tree's tests run as many at once as there are cores (tests that share
# something hold a lock on it, tests/CMakeLists.txt). Below 4 cores the
# trees take turns, each still testing with -j: their builds would only
# share the same cores, and their window tests would starve each other.
# nproc counts the cores this process may use, so `taskset -c 0,1 make test`
# acts as on 2 cores. TEST_JOBS=1 runs one test at a time.
CORES := $(shell nproc)
TREES_AT_ONCE ?= $(if $(filter 1 2 3,$(CORES)),1,3)
BUILD_JOBS ?= $(if $(TREES_SIDE_BY_SIDE),$(shell echo $$(( $(CORES) / 2 + 1 ))),$(CORES))
TEST_JOBS ?= $(CORES)

# When the trees run side by side, every line of a tree's output starts with
# the tree's name, so that the three streams read apart; alone, a target
# prints as it is.
tag = $(if $(TREES_SIDE_BY_SIDE),2>&1 | sed -u 's/^/[$(1)] /')

run: app
	cd build/app-linux && ./zentavo

app: deps
	cmake --preset linux $(call tag,linux)
	cmake --build --preset linux -j $(BUILD_JOBS) $(call tag,linux)
	scripts/assemble-app $(LINUX_EXE) build/app-linux $(call tag,linux)

windows: deps
	cmake --preset windows $(call tag,windows)
	cmake --build --preset windows -j $(BUILD_JOBS) $(call tag,windows)
	scripts/assemble-app $(WINDOWS_EXE) build/app-windows $(call tag,windows)
	scripts/package-windows build/app-windows dist/zentavo-win64.zip $(call tag,windows)
	scripts/package-installer build/app-windows "$$(cat build/windows/version.txt)" dist/zentavo-setup.exe $(call tag,windows)

asan: deps
	cmake --preset linux-asan $(call tag,linux-asan)
	cmake --build --preset linux-asan -j $(BUILD_JOBS) $(call tag,linux-asan)

# -k: a tree that fails leaves the others to finish, and make fails at the end.
test:
	@start=$$(date +%s); \
	$(MAKE) --no-print-directory -k -j$(TREES_AT_ONCE) TREES_SIDE_BY_SIDE=$(filter-out 1,$(TREES_AT_ONCE)) test-trees; \
	echo "make test: every tree passed in $$(( $$(date +%s) - start )) s"

test-trees: test-linux test-asan test-windows

test-linux: app
	ctest --preset linux -j $(TEST_JOBS) $(call tag,linux)

test-asan: asan
	ctest --preset linux-asan -j $(TEST_JOBS) $(call tag,linux-asan)

test-windows: windows
	ctest --preset windows -j $(TEST_JOBS) $(call tag,windows)

bench: app
	bench/run

fuzz: deps
	scripts/fuzz

screenshot: app
	scripts/screenshot

deps:
	@scripts/install-deps

clean:
	rm -rf build dist
