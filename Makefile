# The two commands: `make run` starts Zentavo, `make test` runs every test.
# Both install what they need first (scripts/install-deps).
.PHONY: run app windows test test-linux test-asan test-windows bench fuzz screenshot deps clean

LINUX_EXE := build/linux/app/zentavo
# The stripped image that ships (its symbols stay in build/windows/app).
WINDOWS_EXE := build/windows/app/release/zentavo.exe

run: app
	cd build/app-linux && ./zentavo

app: deps
	cmake --preset linux
	cmake --build --preset linux
	scripts/assemble-app $(LINUX_EXE) build/app-linux

windows: deps
	cmake --preset windows
	cmake --build --preset windows
	scripts/assemble-app $(WINDOWS_EXE) build/app-windows
	scripts/package-windows build/app-windows dist/zentavo-win64.zip
	scripts/package-installer build/app-windows "$$(cat build/windows/version.txt)" dist/zentavo-setup.exe

test: deps test-linux test-asan test-windows

test-linux: app
	ctest --preset linux

test-asan: deps
	cmake --preset linux-asan
	cmake --build --preset linux-asan
	ctest --preset linux-asan

test-windows: windows
	ctest --preset windows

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
