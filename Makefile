# Thin wrapper over CMake. `make test` and `make demo` install what they need first.
BUILD      ?= build
BUILD_REL  ?= build-release
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all deps build test bench demo clean

all: build

deps:
	@scripts/install-deps

# Sanitized debug build: what the tests run on.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQUIRE_SANITIZE=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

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
