# Two commands for a newcomer: `make run` and `make test` (see README.md).
# Both install missing Debian packages first (scripts/install-deps.sh).

BUILD ?= build
SAVER ?= texwarp
ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# -Werror: on in the test targets (and so in CI); elsewhere the build tree
# keeps what it was configured with (off in a new one). WERROR=OFF/ON overrides.
WERROR ?=

.PHONY: all deps configure build run test test-asan test-tsan bench soak fuzz clean

all: build

deps:
	@sh scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(if $(WERROR),-DSAVERS_WERROR=$(WERROR)) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@sh scripts/run-saver.sh $(BUILD) "$(SAVER)" "$(ARGS)"

# The fuzz programs are built for the suite's short runs only, not by build.
test: WERROR = ON
test: build
	cmake --build $(BUILD) -j $(JOBS) --target fuzz_programs
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE wayland-long
	@cat $(BUILD)/fuzz/library-leaks/*.txt 2>/dev/null || true

# The programs under a private headless sway (tests/wayland): every saver in
# every placement, outputs, scale, faults and the README's Wayland roads; and
# under headless KWin (installed here, not by make test: it is large) at
# fractional scales. make test runs a short part of it (label wayland).
.PHONY: wayland-test
wayland-test: WERROR = ON
wayland-test: build
	@sh scripts/install-deps.sh wayland-test
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L wayland

# The picture decoder built for i386 (Debian's multiarch packages; the set-up
# adds the architecture to dpkg, as root) and the decoder and loader tests run
# with it: every format under its filter, every forbidden call ending it.
# About a minute after the build.
.PHONY: test-i386
test-i386:
	@sh scripts/install-deps.sh test-i386
	$(MAKE) build WERROR=ON CMAKE_FLAGS="$(CMAKE_FLAGS) -DSAVERS_I386=ON"
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L i386

# The unit and program tests again with /tmp on a tmpfs of their own (as
# root; scripts/test-private-tmp.sh): a tmpfs lists folders in another order,
# and whatever a test leaves in /tmp fails the run.
.PHONY: test-private-tmp
test-private-tmp: WERROR = ON
test-private-tmp: build
	@sh scripts/test-private-tmp.sh $(BUILD) $(JOBS)

# The same suite under AddressSanitizer + UndefinedBehaviorSanitizer.
test-asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DSAVERS_SANITIZE=ON -DSAVERS_BENCH=OFF"

# The threaded tests under ThreadSanitizer.
test-tsan:
	$(MAKE) build WERROR=ON BUILD=build-tsan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DSAVERS_TSAN=ON -DSAVERS_BENCH=OFF"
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
	cmake --build $(BUILD) -j $(JOBS) --target fuzz_programs
	@sh scripts/fuzz.sh $(BUILD) $(FUZZ_SECONDS)

# texwarp over crafted picture folders (a 16000 x 4000 and an 8192 x 8192
# PNG, a 48-megapixel JPEG, the largest allowed decodes, 5000 junk files):
# peak memory, log lines, files left, SIGTERM-to-exit during a decode; fails
# when a bound is broken. About seven minutes.
PICTURE_SECONDS ?= 15
PICTURE_RUNS ?= 20
.PHONY: picture-bounds
picture-bounds: build
	@SAVERS_BIN_DIR="$(BUILD)/bin" "$(BUILD)/tests/reliability/picture_bounds" $(PICTURE_SECONDS) $(PICTURE_RUNS)

# The withdrawal loop: each program RUNS times per order, its window taken
# away around SIGTERM as a daemon does, WORKERS private servers in parallel;
# WITHDRAW_PROGRAMS=a,b for only some (default: every saver of the build).
RUNS ?= 200
WORKERS ?= 4
WITHDRAW_PROGRAMS ?=
.PHONY: withdraw-test
withdraw-test: build
	@sh scripts/withdraw-test.sh $(BUILD) $(RUNS) $(WORKERS) $(WITHDRAW_PROGRAMS)

# The same under the real XScreenSaver daemon (as root; adds a user per
# saver): ACTIVATIONS activations and deactivations of each saver.
ACTIVATIONS ?= 60
.PHONY: daemon-withdraw-test
daemon-withdraw-test: build
	@sh tests/system/daemon-withdraw.sh $(BUILD) $(ACTIVATIONS)

# What each program costs while its window is hidden, and how soon it draws
# again when shown (bench/host/idle_bench.cpp); about three minutes.
.PHONY: idle-bench
idle-bench: build
	SAVERS_BIN_DIR=$(BUILD)/bin $(BUILD)/bench/idle_bench

# Each saver's CPU per frame on Wayland against X at the same size, and on
# Wayland its idling and quit times (bench/wayland/wayland_bench.cpp); about
# five minutes.
.PHONY: wayland-bench
wayland-bench: build
	SAVERS_BIN_DIR=$(BUILD)/bin $(BUILD)/bench/wayland_bench

# Each saver's CPU per frame as --root on headless KWin at scale 1.5 (1920 x
# 1080 logical), this build beside the commit KWIN_BEFORE (default: the last
# that drew at whole scales only), built under BUILD/before by
# scripts/build-commit.sh; rounds alternate (bench/wayland/kwin_scale_bench.cpp).
# KWIN_BENCH_ARGS e.g. "--rounds 5 --scale 1.25". About five minutes.
KWIN_BEFORE ?= 50b3d54
KWIN_BENCH_ARGS ?=
.PHONY: kwin-bench
kwin-bench: build
	@sh scripts/install-deps.sh wayland-test
	$(eval before_bin := $(shell sh scripts/build-commit.sh $(KWIN_BEFORE) $(BUILD)/before $(JOBS)))
	$(if $(before_bin),,$(error the commit $(KWIN_BEFORE) did not build))
	SAVERS_BIN_DIR=$(abspath $(BUILD))/bin BEFORE_BIN_DIR=$(before_bin) $(BUILD)/bench/kwin_scale_bench $(KWIN_BENCH_ARGS)

# How the overlay hands the screen to swaylock (bench/wayland/lock_bench.cpp):
# tries in which a key typed just after the waking key, a crash or SIGTERM
# reaches the focused window, and the time from the waking key to the lock;
# beside the old `texwarp --overlay; swaylock` road run with the commit
# LOCK_BEFORE (default: the last before --lock; empty: not run), built under
# BUILD/before by scripts/build-commit.sh. About ten minutes.
LOCK_BEFORE ?= 50b3d54
.PHONY: lock-bench
lock-bench: build
	$(if $(LOCK_BEFORE),$(eval lock_before_bin := $(shell sh scripts/build-commit.sh $(LOCK_BEFORE) $(BUILD)/before $(JOBS))))
	$(if $(LOCK_BEFORE),$(if $(lock_before_bin),,$(error the commit $(LOCK_BEFORE) did not build)))
	SAVERS_BIN_DIR=$(abspath $(BUILD))/bin $(BUILD)/bench/lock_bench $(if $(LOCK_BEFORE),--before $(lock_before_bin))

# Frames/s and CPU per frame of each saver at the screen's size (1920 x 1080)
# over the textured floor, interleaved rounds (bench/host/cost_bench.cpp);
# COST_ARGS e.g. "--rounds 5 orbitrail". About a minute per round.
COST_ARGS ?=
.PHONY: cost-bench
cost-bench: build
	$(BUILD)/bench/cost_bench $(COST_ARGS)

clean:
	rm -rf build build-asan build-tsan

# Installing where a screen-saver daemon finds the savers (cmake/install.cmake):
# make install PREFIX=/usr [DESTDIR=...] installs what make built (it builds
# nothing; scripts/install.sh); make uninstall removes what the last
# make install wrote (BUILD/installed-files.txt, DESTDIR included); make package
# builds the .deb with dpkg-buildpackage under BUILD/package/, lints and checks
# it (MAINTAINER="Name <address>" sets its Maintainer); make snapshots renews
# docs/snapshots; make daemon-test follows the README's road into the real
# daemon for each of DAEMON_SAVER (as root; default: every saver of the build).
PREFIX ?= /usr/local
.PHONY: install uninstall package package-chroot snapshots daemon-test
# install builds nothing: it installs what `make` built (scripts/install.sh),
# and stops in one line when something is not built.
install:
	$(eval install_problem := $(shell sh scripts/install.sh --check "$(BUILD)"))
	$(if $(install_problem),$(error $(install_problem)))
	@sh scripts/install.sh $(BUILD) "$(PREFIX)" "$(DESTDIR)"
uninstall:
	@sh scripts/uninstall.sh $(BUILD)
MAINTAINER ?=
package:
	@sh scripts/install-deps.sh package
	@sh scripts/check-package.sh $(BUILD) "$(MAINTAINER)" $(JOBS)
# The package built in a minimal Debian 12 root holding only build-essential
# and the Build-Depends (as root; scripts/check-package-chroot.sh).
package-chroot:
	@sh scripts/install-deps.sh package-chroot
	@sh scripts/check-package-chroot.sh $(BUILD) $(JOBS)
# What make package built, installed and purged by piuparts in a fresh
# Debian 12 root (as root; scripts/check-piuparts.sh).
.PHONY: package-piuparts
package-piuparts:
	@sh scripts/install-deps.sh package-piuparts
	@sh scripts/check-piuparts.sh $(BUILD)
# The package built twice, at other paths, umask, time zone, locale and job
# count: the .deb files must be identical (scripts/check-reproducible.sh).
.PHONY: package-reproducible
package-reproducible:
	@sh scripts/install-deps.sh package
	@sh scripts/check-reproducible.sh $(BUILD) $(JOBS)
# Every path the package installs, looked up in Debian 12's Contents index
# (apt-file): none may be another package's (scripts/check-contents.sh).
.PHONY: package-contents
package-contents:
	@sh scripts/install-deps.sh package
	@sh scripts/check-contents.sh $(BUILD)
# The tests of the installed package (debian/tests) against what make package
# built, by autopkgtest in a fresh Debian 12 root (as root;
# scripts/check-autopkgtest.sh).
.PHONY: package-autopkgtest
package-autopkgtest:
	@sh scripts/install-deps.sh package-autopkgtest
	@sh scripts/check-autopkgtest.sh $(BUILD)
snapshots: build
	@sh scripts/snapshots.sh $(BUILD) docs/snapshots
DAEMON_SAVER ?=
daemon-test: build
	@sh tests/system/daemon-test.sh $(BUILD) $(DAEMON_SAVER)

# The savers under the two other daemons Debian ships (as root, not part of
# make test): make mate-test (MATE Screensaver), make xsecurelock-test.
# DAEMON_SAVERS= runs only some of the three.
DAEMON_SAVERS ?=
.PHONY: mate-test xsecurelock-test
mate-test: build
	@sh tests/system/mate-test.sh $(BUILD) $(DAEMON_SAVERS)
xsecurelock-test: build
	@sh tests/system/xsecurelock-test.sh $(BUILD) $(DAEMON_SAVERS)
