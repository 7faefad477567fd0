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

.PHONY: all deps build docs run test test-format test-layers test-unit test-asan test-tsan test-fuzz bench package clean

all: build

deps:
	@scripts/install-deps

build/build.ninja: | deps
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXMOOR_WERROR=$(WERROR)

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

# The framework's API reference in build/docs/html; an undocumented public name fails it.
docs: deps build/build.ninja
	cmake --build build --target docs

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
# The package tests read the packages in build-deb/.
test-unit: build package
	$(XVFB) ctest --test-dir build -j $(JOBS) -LE e2e --output-on-failure --no-tests=error
	$(XVFB) ctest --test-dir build -L e2e --output-on-failure --no-tests=ignore

# GCC 12's LeakSanitizer now and then crashes in its own exit-time scan of a thread's dynamic TLS
# ("Tracer caught signal 11", about one run in 20 to 50 of a test that uses audio and the network
# worker) after the test has passed: a failed test gets one more run, and fails if it fails again.
test-asan: deps
	cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=asan -DVEXMOOR_WERROR=$(WERROR) -DVEXMOOR_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	$(SAN_ENV) $(XVFB) ctest --test-dir build-asan -j $(JOBS) -L 'unit|sim' --output-on-failure --no-tests=error \
	  --repeat until-pass:2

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

# The Debian packages, built by dpkg-buildpackage from a copy of the tree in build-deb/ (where the
# .debs and .changes land, as it writes them beside the source), then checked by lintian. The
# tests are not run again there: `make test` runs them.
DEB_SOURCE := build-deb/vexmoor
package: deps
	rm -rf build-deb && mkdir -p $(DEB_SOURCE)
	git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t $(DEB_SOURCE)
	cd $(DEB_SOURCE) && VEXMOOR_WERROR=$(WERROR) DEB_BUILD_OPTIONS="nocheck parallel=$(JOBS)" \
	  dpkg-buildpackage -us -uc -b
	lintian --pedantic --fail-on error,warning build-deb/*.changes
	@ls build-deb/*.deb

clean:
	rm -rf build build-asan build-tsan build-fuzz build-deb
