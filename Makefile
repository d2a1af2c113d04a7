# Thin wrapper over CMake: `make run` builds and starts Kelp, `make test` builds and runs every test.
# Only `make test` and `make bench` need GoogleTest and Google Benchmark: `make run` and
# `make install` build the interpreter alone.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ARGS ?=
PREFIX ?= /usr/local
# Until the built-in environment exists, `make run` with no ARGS starts the tour of text windows.
RUN_ARGS = $(if $(strip $(ARGS)),$(ARGS),examples/tour.k)

.PHONY: all build kelp run test bench release asan install clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# Everything: the interpreter, the unit tests, the benchmarks.
build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The interpreter alone.
kelp: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target kelp

run: kelp
	./$(BUILD)/kelp $(RUN_ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# kelp into PREFIX/bin, its manual page into PREFIX/share/man/man1, the examples into
# PREFIX/share/doc/kelp/examples.
install: kelp
	cmake --install $(BUILD) --prefix $(PREFIX)

# The optimised binary (RELEASE/kelp): built once instrumented, run over the sample work of
# bench/train_profile.sh, and built again with the profile it recorded.
RELEASE ?= build-release
release:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELP_BENCH=OFF -DKELP_PROFILE=generate
	find $(RELEASE) -name '*.gcda' -delete
	cmake --build $(RELEASE) -j $(JOBS) --target kelp
	./bench/train_profile.sh $(RELEASE)/kelp
	cmake -S . -B $(RELEASE) -DKELP_PROFILE=use
	cmake --build $(RELEASE) -j $(JOBS) --target kelp

# The whole-program benchmarks measure the optimised binary.
bench: release
	./bench/run_benchmarks.sh $(RELEASE)

asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DKELP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

clean:
	rm -rf $(BUILD) build-asan $(RELEASE)
