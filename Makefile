# QuilVideo: the few commands a developer and CI need.
JOBS ?= $(shell nproc)
SAN_FLAGS := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR := $(CURDIR)
# A sanitizer build, a release build and a benchmark build together outgrow
# ccache's default 5 GB, and an evicted cache makes every build a cold one.
export CCACHE_MAXSIZE ?= 20G

.PHONY: run deps build install test bench clean

# Builds the release binary and starts QuilVideo on the desktop (X11). On a
# machine without a camera the virtual camera and microphone are turned on
# for this run only (an argument setting, never saved).
run: build
	@if ls /dev/video* >/dev/null 2>&1; then set --; else set -- -debugVirtualCapture YES; \
		echo "No camera found: starting with the virtual camera and microphone"; fi; \
	exec build/release/App/QuilVideo "$$@"

deps:
	bash scripts/install-deps.sh

# Configured once; later the build itself re-runs CMake when a CMakeLists
# changes, so a build with nothing changed only re-reads the commit (the build
# stamp rewrites nothing then) and compiles and links nothing.
build: deps
	@test -f build/release/build.ninja || cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIL_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS)

# Installs the release build with its launcher entry and icon, by default for
# this user only (~/.local; the launcher finds it there).
PREFIX ?= $(HOME)/.local
install: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIL_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build build/release -j $(JOBS)
	cmake --install build/release

test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUIL_BUILD_TESTS=ON \
		-DCMAKE_CXX_FLAGS="$(SAN_FLAGS) -O1" -DCMAKE_C_FLAGS="$(SAN_FLAGS) -O1" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)"
	cmake --build build/test -j $(JOBS)
	cd build/test && QT_QPA_PLATFORM=offscreen \
		ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
		UBSAN_OPTIONS=print_stacktrace=1 \
		dbus-run-session -- ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIL_BUILD_TESTS=OFF -DQUIL_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	bash bench/run.sh build/bench

clean:
	rm -rf build
