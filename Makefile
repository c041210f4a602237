# The two commands of the README, plus benchmarks, sanitizers, fuzzing and asset baking.
BUILD      ?= build
BUILD_SAN  ?= build-san
BUILD_TSAN ?= build-tsan
BUILD_FUZZ ?= build-fuzz
BUILD_BENCH?= build-bench
BUILD_WASM ?= build-wasm
# emscripten's compiler is slow and memory-hungry: fewer jobs.
WASM_JOBS  ?= 6
# libFuzzer comes with clang; the Debian 12 clang 14 cannot compile every C++20 form we use.
FUZZ_CXX   ?= clang++-16
FUZZ_SECONDS ?= 60
# Sanitizer builds: light debug info (line numbers for the reports) keeps CI's builds short.
SAN_FLAGS  ?= -g1
TSAN_FLAGS ?= -O1 -g1
FUZZ_FLAGS ?= -O1 -gline-tables-only
JOBS       ?= $(shell nproc)
CMAKE_GEN   = -G Ninja

# test-slurm: the study's Slurm path on a single-node cluster that scripts/slurm-local.sh starts
# and stops around it (CI runs it; make test skips those tests).
.PHONY: deps deps-test build demo test test-slurm test-sanitize test-tsan fuzz bench assets wasm test-wasm clean

deps:
	@./scripts/install-deps.sh

# The tests also need a headless browser (the report page's tests) and Python with pandas
# and R (the analysis examples).
deps-test:
	@WITH_BROWSER=1 ./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSONOTOUCH_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	./$(BUILD)/sonotouch demo --out out/demo

test: deps-test build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-slurm: build
	@WITH_SLURM=1 ./scripts/install-deps.sh
	SONOTOUCH_SLURM_REQUIRED=1 ./scripts/slurm-local.sh run ctest --test-dir $(BUILD) -R '^SlurmClusterTest\.' --output-on-failure

test-sanitize: deps-test
	cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$(SAN_FLAGS)" \
	  -DSONOTOUCH_SANITIZE=ON -DSONOTOUCH_TESTS=ON
	cmake --build $(BUILD_SAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS)

# The code that runs threads: the engine's tests (mixer thread, clips, sources), the tone
# streams, the grid baker's workers, the live sessions (OSC receiver, the audio device's
# callback on SDL's dummy driver), then a whole demo run.
# Without address randomization where allowed: GCC 12's ThreadSanitizer refuses the memory
# layout of kernels that randomize with more bits.
NO_ASLR   := $(shell setarch $$(uname -m) -R true 2>/dev/null && echo setarch $$(uname -m) -R)
# The engine's subsystems, each with its test executable.
PLATFORM_TESTS = assets physics scene audio hands engine
TSAN_RUN   = TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(NO_ASLR)
test-tsan: deps
	cmake -S . -B $(BUILD_TSAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(TSAN_FLAGS)" \
	  -DSONOTOUCH_TSAN=ON -DSONOTOUCH_TESTS=ON
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target $(PLATFORM_TESTS:%=platform_%_tests) audio_tests bake_tests live_tests sonotouch baked_grids
	for s in $(PLATFORM_TESTS); do $(TSAN_RUN) ./$(BUILD_TSAN)/tests/platform/$$s/platform_$${s}_tests || exit 1; done
	$(TSAN_RUN) ./$(BUILD_TSAN)/tests/audio/audio_tests
	$(TSAN_RUN) ./$(BUILD_TSAN)/tests/bake/bake_tests --gtest_filter='SdfBake*'
	SDL_AUDIODRIVER=dummy $(TSAN_RUN) ./$(BUILD_TSAN)/tests/live/live_tests
	$(TSAN_RUN) ./$(BUILD_TSAN)/sonotouch demo --out $(BUILD_TSAN)/demo

# Each libFuzzer harness of fuzz/ for FUZZ_SECONDS (fuzz/run.sh says where findings go).
fuzz: deps
	@WITH_FUZZ=1 ./scripts/install-deps.sh
	cmake -S . -B $(BUILD_FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(FUZZ_FLAGS)" \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DSONOTOUCH_FUZZ=ON -DSONOTOUCH_TESTS=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzzers
	./fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

bench:
	@WITH_BENCH_PEERS=1 ./scripts/install-deps.sh
	cmake -S . -B $(BUILD_BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSONOTOUCH_TESTS=OFF -DSONOTOUCH_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	./scripts/run-benchmarks.sh $(BUILD_BENCH)

assets: build
	./scripts/make-assets.sh $(BUILD)

# The run as a WebAssembly module for node (build-wasm/sonotouch.js). It reads the meshes from
# the native build's asset cache, so the native build comes first.
wasm: build
	@WITH_WASM=1 ./scripts/install-deps.sh
	emcmake cmake -S . -B $(BUILD_WASM) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSONOTOUCH_WASM=ON \
	  -DSONOTOUCH_TESTS=OFF -DSONOTOUCH_NATIVE_BUILD=$(abspath $(BUILD))
	cmake --build $(BUILD_WASM) -j $(WASM_JOBS)

# Every shipped scene in both builds: every output byte for byte.
test-wasm: wasm
	./scripts/wasm-check.sh $(BUILD) $(BUILD_WASM)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_TSAN) $(BUILD_FUZZ) $(BUILD_BENCH) $(BUILD_WASM) out
