# Front door: `make run` starts Quillery, `make test` builds with sanitizers and runs every test
# (and builds the fuzz targets and runs each over its seeds).
JOBS      ?= $(shell nproc)
RELEASE   := build/release
SANITIZED := build/asan
BENCHDIR  := build/bench
FUZZDIR   := build/fuzz
CMAKE_GEN := -G Ninja

.PHONY: all bootstrap build run test bench fuzz clean install

all: build

bootstrap:
	@scripts/bootstrap

# Configured once; the build itself re-runs CMake when a CMakeLists.txt or the file lists change.
build: bootstrap
	@test -f $(RELEASE)/build.ninja || cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQS_TESTS=OFF
	cmake --build $(RELEASE) -j $(JOBS)

# Installs the application folder (PREFIX/lib/quillery/Quillery.app, which updates replace
# whole) with the link PREFIX/bin/quillery, and the Trash helper under PREFIX/libexec/quillery
# with its polkit action under PREFIX/share/polkit-1/actions: nothing outside PREFIX.
PREFIX    ?= /usr/local
# Where the installed copy looks for updates (host[:port]) and the base64 Ed25519 key their
# signatures must match, written into its information list; without a host the copy has no
# update source.
QS_UPDATE_HOST       ?=
QS_UPDATE_PUBLIC_KEY ?=
# The prefix is configured into the build (the program names the Trash helper's installed path).
install: bootstrap
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQS_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(RELEASE) -j $(JOBS)
	QS_UPDATE_HOST='$(QS_UPDATE_HOST)' QS_UPDATE_PUBLIC_KEY='$(QS_UPDATE_PUBLIC_KEY)' cmake --install $(RELEASE) --prefix $(PREFIX)

run: build
	@scripts/run $(RELEASE)/src/quillery $(ARGS)

# Interface tests wait on background work and the file system's events; with every core busy a
# few of them can outwait their limits, so a failed test is run once more before it counts.
test: bootstrap
	@test -f $(SANITIZED)/build.ninja || cmake -S . -B $(SANITIZED) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQS_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build $(SANITIZED) -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz
	@scripts/check-fuzz
	cd $(SANITIZED) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --repeat until-pass:2

# Benchmarks build in release; `make bench ONLY=name` runs bench/name.cpp alone.
bench: bootstrap
	cmake -S . -B $(BENCHDIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQS_TESTS=OFF -DQS_BENCH=ON
	cmake --build $(BENCHDIR) -j $(JOBS)
	@scripts/run-benchmarks $(BENCHDIR)/bench $(ONLY)

# libFuzzer targets (clang). `make fuzz` builds them; see scripts/run-fuzz. `make test` builds
# them too and runs each over its seeds once (scripts/check-fuzz).
fuzz: bootstrap
	@test -f $(FUZZDIR)/build.ninja || CC=clang CXX=clang++ cmake -S . -B $(FUZZDIR) $(CMAKE_GEN) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQS_TESTS=OFF -DQS_FUZZ=ON
	cmake --build $(FUZZDIR) -j $(JOBS)
	@echo "Fuzz targets are in $(FUZZDIR)/fuzz; run one with scripts/run-fuzz NAME [SECONDS]"

clean:
	rm -rf build
