# The two entry points: `make run` builds and starts the game, `make test` builds and runs every check.
# Everything installs what it needs first (scripts/install-deps).

JOBS      ?= $(shell nproc)
# Warnings are errors under CI; set WERROR=ON to get the same locally.
WERROR    ?= $(if $(CI),ON,OFF)
GENERATOR := -G Ninja
XVFB      := xvfb-run -a -s "-screen 0 1920x1080x24"
FUZZ_SECONDS ?= 10
# Leak reports from the system's OpenGL and audio drivers are not ours to fix.
SAN_ENV   := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
             LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
             UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
             TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan.supp:halt_on_error=1

.PHONY: all deps build run test test-format test-layers test-unit test-asan test-tsan test-fuzz bench package clean

all: build

deps:
	@scripts/install-deps

build/build.ninja: | deps
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXMOOR_WERROR=$(WERROR)

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

run: build
	@scripts/run-game build

test: test-format test-layers test-unit test-asan test-tsan test-fuzz

# The style .clang-format states is the style every tracked C++ file has.
test-format: deps
	scripts/check-format

# Each folder of game/ includes and calls only the folders below it.
test-layers:
	scripts/check-layers

# Tests that drive the pointer and keyboard get an X server of their own, so that no other test's
# window can appear under the pointer and take their input.
test-unit: build
	$(XVFB) ctest --test-dir build -j $(JOBS) -LE e2e --output-on-failure --no-tests=error
	$(XVFB) ctest --test-dir build -L e2e --output-on-failure --no-tests=ignore

test-asan: deps
	cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=asan -DVEXMOOR_WERROR=$(WERROR) -DVEXMOOR_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	$(SAN_ENV) $(XVFB) ctest --test-dir build-asan -j $(JOBS) -L 'unit|sim' --output-on-failure --no-tests=error

# Only the tests listed in tests/tsan.txt are built and run with ThreadSanitizer.
test-tsan: deps
	cmake -S . -B build-tsan $(GENERATOR) -DCMAKE_BUILD_TYPE=tsan -DVEXMOOR_WERROR=$(WERROR) -DVEXMOOR_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target tsan_tests
	$(SAN_ENV) $(XVFB) ctest --test-dir build-tsan -j $(JOBS) --output-on-failure --no-tests=ignore

test-fuzz: deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz $(GENERATOR) -DVEXMOOR_FUZZ=ON -DVEXMOOR_WERROR=$(WERROR)
	cmake --build build-fuzz -j $(JOBS)
	fuzz/run $(FUZZ_SECONDS) build-fuzz

bench: build
	bench/run build

# The Debian package, laid out as Debian's games are (the game in /usr/games, its data in
# /usr/share/games), built with the distribution's hardening flags; lintian must find no error in it.
BUILDFLAGS := DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
DEB_FLAGS := -DCMAKE_INSTALL_PREFIX=/usr -DVEXMOOR_INSTALL_GAMEDIR=games -DCMAKE_INSTALL_DATADIR=share/games \
             -DVEXMOOR_INSTALL_SERVICEDIR=sbin \
             -DVEXMOOR_INSTALL_UNITDIR=/lib/systemd/system -DVEXMOOR_DEBIAN=ON \
             -DVEXMOOR_TESTS=OFF -DVEXMOOR_BENCH=OFF \
             -DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CXXFLAGS) $$($(BUILDFLAGS) CPPFLAGS)" \
             -DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)"
package: deps
	cmake -S . -B build-deb $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXMOOR_WERROR=$(WERROR) $(DEB_FLAGS)
	cmake --build build-deb -j $(JOBS) --target package
	lintian --fail-on error build-deb/vexmoor_*.deb
	@ls build-deb/vexmoor_*.deb

clean:
	rm -rf build build-asan build-tsan build-fuzz build-deb
