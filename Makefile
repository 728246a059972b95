# Quillory: the two everyday commands (play, test) and the benchmarks.
JOBS ?= $(shell nproc)
BUILD ?= build
SAN_BUILD ?= build-san

.PHONY: deps build play test test-sanitize bench fuzz assets clean highscore

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The local highscore service's port (HIGHSCORE_URL's default points at it).
HIGHSCORE_PORT ?= 8642

# The game, beside the local highscore service when nothing listens on its port yet (stopped again
# when the game ends).
play: build
	python3 tools/highscore/with_service.py --port $(HIGHSCORE_PORT) -- ./$(BUILD)/quillory

# The local highscore service alone, in the foreground (Ctrl-C stops it).
highscore: deps
	python3 tools/highscore/highscore.py --port $(HIGHSCORE_PORT)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUILLORY_SANITIZE=ON -DQUILLORY_BENCH=OFF >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@status=0; for b in $(BUILD)/bench/*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || status=1; fi; done; exit $$status

# Each reader of outside files under libFuzzer for FUZZ_SECONDS (clang), from the seeds in fuzz/corpus.
FUZZ_SECONDS ?= 30
fuzz:
	@tools/install-deps.sh --fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DQUILLORY_FUZZ=ON -DQUILLORY_TESTS=OFF -DQUILLORY_BENCH=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target SheetReaderFuzz FontReaderFuzz
	mkdir -p build-fuzz/corpus/sheet build-fuzz/corpus/font
	ASAN_OPTIONS=detect_leaks=1 build-fuzz/fuzz/SheetReaderFuzz -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus/sheet fuzz/corpus/sheet
	ASAN_OPTIONS=detect_leaks=1 build-fuzz/fuzz/FontReaderFuzz -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus/font fuzz/corpus/font

assets:
	@tools/install-deps.sh --assets
	python3 tools/generate_assets.py

clean:
	rm -rf $(BUILD) $(SAN_BUILD) build-fuzz
