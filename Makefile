# Thin wrapper over CMake. `make test` and `make demo` install what they need first.
BUILD      ?= build
BUILD_REL  ?= build-release
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps build test unit-test bench demo clean release fuzz fuzz-smoke

all: build

deps:
	@scripts/install-deps

# Sanitized debug build: what the tests run on.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQUIRE_SANITIZE=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: unit-test fuzz-smoke

unit-test: build
	cd $(BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# libFuzzer targets, built with clang; fuzz-smoke runs each for FUZZ_SECONDS.
$(BUILD_FUZZ)/build.ninja:
	cmake -S . -B $(BUILD_FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DQUIRE_FUZZ=ON -DQUIRE_TESTS=OFF

fuzz: deps $(BUILD_FUZZ)/build.ninja
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets

fuzz-smoke: fuzz
	scripts/fuzz-smoke $(BUILD_FUZZ) $(FUZZ_SECONDS)

$(BUILD_REL)/build.ninja:
	cmake -S . -B $(BUILD_REL) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQUIRE_BENCH=ON -DQUIRE_TESTS=OFF

release: deps $(BUILD_REL)/build.ninja
	cmake --build $(BUILD_REL) -j $(JOBS)

bench: release
	@for b in $(BUILD_REL)/bench/*_bench; do echo "== $$b"; $$b --benchmark_counters_tabular=true || exit 1; done

demo: release
	scripts/demo $(BUILD_REL)

clean:
	rm -rf $(BUILD) $(BUILD_REL)
