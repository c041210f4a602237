# The two commands of the README, plus benchmarks, sanitizers and asset baking.
BUILD      ?= build
BUILD_SAN  ?= build-san
BUILD_BENCH?= build-bench
JOBS       ?= $(shell nproc)
CMAKE_GEN   = -G Ninja

.PHONY: deps build demo test test-sanitize bench assets clean

deps:
	@./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSONOTOUCH_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	./$(BUILD)/sonotouch demo --out out/demo

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSONOTOUCH_SANITIZE=ON -DSONOTOUCH_TESTS=ON
	cmake --build $(BUILD_SAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS)

bench:
	@WITH_BENCH_PEERS=1 ./scripts/install-deps.sh
	cmake -S . -B $(BUILD_BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSONOTOUCH_TESTS=OFF -DSONOTOUCH_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	./scripts/run-benchmarks.sh $(BUILD_BENCH)

assets: build
	./scripts/make-assets.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_BENCH) out
