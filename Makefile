# Two commands for a newcomer: `make run` and `make test` (see README.md).
# Both install missing Debian packages first (scripts/install-deps.sh).

BUILD ?= build
SAVER ?= texwarp
ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-asan test-tsan bench soak fuzz clean

all: build

deps:
	@sh scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@sh scripts/run-saver.sh $(BUILD) "$(SAVER)" "$(ARGS)"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same suite under AddressSanitizer + UndefinedBehaviorSanitizer.
test-asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DSAVERS_SANITIZE=ON -DSAVERS_BENCH=OFF"

# The threaded tests under ThreadSanitizer.
test-tsan:
	$(MAKE) build BUILD=build-tsan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DSAVERS_TSAN=ON -DSAVERS_BENCH=OFF"
	cd build-tsan && ctest --output-on-failure -j $(JOBS) -L threads

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# Long runs: each program for SOAK_MINUTES under Xvfb, memory and frame
# rate watched (scripts/soak.sh); each fuzz target for FUZZ_SECONDS.
SOAK_MINUTES ?= 10
FUZZ_SECONDS ?= 600
soak: build
	@sh scripts/soak.sh $(BUILD) $(SOAK_MINUTES)

fuzz: build
	@sh scripts/fuzz.sh $(BUILD) $(FUZZ_SECONDS)

# The withdrawal loop: each program RUNS times per order, its window taken
# away around SIGTERM as a daemon does, WORKERS private servers in parallel.
RUNS ?= 200
WORKERS ?= 4
WITHDRAW_PROGRAMS ?= texwarp,feedback,orbitrail
.PHONY: withdraw-test
withdraw-test: build
	@sh scripts/withdraw-test.sh $(BUILD) $(RUNS) $(WORKERS) $(WITHDRAW_PROGRAMS)

clean:
	rm -rf build build-asan build-tsan

# Installing where a screen-saver daemon finds the savers (cmake/install.cmake):
# make install PREFIX=/usr [DESTDIR=...]; make uninstall removes what the last
# make install wrote (BUILD/installed-files.txt, DESTDIR included); make package
# builds and checks the .deb; make snapshots renews docs/snapshots; make
# daemon-test runs one saver under the real daemon (as root).
PREFIX ?= /usr/local
.PHONY: install uninstall package snapshots daemon-test
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt > $(BUILD)/installed-files.txt
uninstall:
	@sh scripts/uninstall.sh $(BUILD)
package: build
	@sh scripts/check-package.sh $(BUILD)
snapshots: build
	@sh scripts/snapshots.sh $(BUILD) docs/snapshots
DAEMON_SAVER ?= feedback
daemon-test: build
	@sh scripts/daemon-test.sh $(BUILD) $(DAEMON_SAVER)
