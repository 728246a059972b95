# Quillory: the two everyday commands (play, test) and the benchmarks.
JOBS ?= $(shell nproc)
BUILD ?= build
SAN_BUILD ?= build-san
# make's own "Entering directory" lines (for the builds it runs inside cmake) say nothing here.
MAKEFLAGS += --no-print-directory

.PHONY: deps deps-test build play test test-sanitize bench fuzz soak assets clean highscore web play-web install deb deb-check

# What building and playing need; the suite, the benchmarks and the web page need more.
deps:
	@tools/install-deps.sh

deps-test:
	@tools/install-deps.sh --test

# CONFIGURE_FLAGS: more -D options for the build's configuration (play sets the highscore address).
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CONFIGURE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The local highscore service's port.
HIGHSCORE_PORT ?= 8642

# The game, built to post its scores to the local highscore service on HIGHSCORE_PORT (the build's
# HIGHSCORE_URL is set to that port; a change of port compiles the game again), beside that
# service: started when nothing listens on the port yet and stopped again when the game ends or
# the terminal closes. When another program listens there, says so and plays nothing.
play: CONFIGURE_FLAGS += -DQUILLORY_HIGHSCORE_URL=http://127.0.0.1:$(HIGHSCORE_PORT)/hscore4
play: build
	python3 tools/highscore/with_service.py --port $(HIGHSCORE_PORT) -- ./$(BUILD)/quillory

# The local highscore service alone, in the foreground (Ctrl-C stops it).
highscore: deps
	python3 highscore/highscore.py --port $(HIGHSCORE_PORT)

# The game installed under PREFIX (the program in bin, the rest under share: its assets, the
# launcher entry, the icons, the metainfo); DESTDIR stages it elsewhere, as packaging does.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The test packages go in before the build is configured: it adds the window and browser tests
# only where their programs are found.
#
# When the browser tests are in the suite, the web page builds beside it with its progress shown
# (under CTest its first build, minutes long, would show nothing until it ended); CTest's
# web_build waits for that build and finds the page built. The suite starts once the page's
# build holds its folder.
test: deps-test
	@$(MAKE) build
	@web=$$(sed -n 's/^QUILLORY_WEB_BUILD:PATH=//p' $(BUILD)/CMakeCache.txt); \
	if [ -n "$$web" ] && ctest --test-dir $(BUILD) -N -R '^web_build$$' | grep -q web_build; then \
	  echo "== the web page builds beside the suite, in $$web"; \
	  mkdir -p "$$web"; tools/web/build.sh "$$web" 2>&1 | grep --line-buffered -v '^\[ *[0-9]*%\]' & \
	  while kill -0 $$! 2>/dev/null && flock -n "$$web/.build.lock" true; do sleep 0.1; done; \
	fi; \
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS); status=$$?; wait; exit $$status

test-sanitize: deps-test
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUILLORY_SANITIZE=ON -DQUILLORY_BENCH=OFF >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps-test
	@$(MAKE) build
	@status=0; for b in $(BUILD)/bench/*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || status=1; fi; done; exit $$status

# Each reader of outside files under libFuzzer for FUZZ_SECONDS (clang), from the seeds in fuzz/corpus:
# the sheet and font readers, the saved-board text and the highscore reply through both handlers.
# FUZZ_RUNS=n runs each for n inputs instead, spread over FUZZ_JOBS processes.
FUZZ_SECONDS ?= 30
FUZZ_RUNS ?=
FUZZ_JOBS ?= $(JOBS)
fuzz:
	@tools/install-deps.sh --fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLORY_FUZZ=ON -DQUILLORY_TESTS=OFF -DQUILLORY_BENCH=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target SheetReaderFuzz FontReaderFuzz SavedBoardFuzz HighscoreReplyFuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_RUNS=$(FUZZ_RUNS) FUZZ_JOBS=$(FUZZ_JOBS) fuzz/run.sh build-fuzz

# The long campaigns, outside make test, each printing its figures: the soak bot (SOAK_LEVELS levels
# offscreen on the virtual clock), the kill campaign (KILL_RUNS runs of the window game killed at
# random moments, on KILL_LANES displays), the bad files, memcheck along the window game's short
# path, and the highscore service's campaigns: HIGHSCORE_KILLS kill -9s under write load per store
# (for Redis also of the redis-server) and HIGHSCORE_FAILOVERS kills of a Redis primary under two
# services that follow Sentinel, each checking that no acknowledged best was lost. Fails when one
# of them found a fault.
SOAK_LEVELS ?= 1000
KILL_RUNS ?= 200
KILL_LANES ?= 8
HIGHSCORE_KILLS ?= 50
HIGHSCORE_FAILOVERS ?= 10
soak:
	@tools/install-deps.sh --soak
	@$(MAKE) build
	@status=0; \
	echo "== soak: $(SOAK_LEVELS) levels offscreen"; ./$(BUILD)/tests/soak/quillory_soak $(SOAK_LEVELS) || status=1; \
	echo "== kill: $(KILL_RUNS) runs"; python3 tests/kill/kill_campaign.py ./$(BUILD)/quillory --runs $(KILL_RUNS) --lanes $(KILL_LANES) || status=1; \
	echo "== bad files"; python3 tests/badfiles/badfiles.py ./$(BUILD)/quillory || status=1; \
	echo "== memcheck"; tools/memcheck.sh ./$(BUILD)/quillory || status=1; \
	echo "== highscore kill: $(HIGHSCORE_KILLS) kills per store"; /usr/bin/python3 highscore/tests/kill_campaign.py --kills $(HIGHSCORE_KILLS) || status=1; \
	echo "== highscore failover: $(HIGHSCORE_FAILOVERS) failovers"; /usr/bin/python3 highscore/tests/failover_campaign.py --failovers $(HIGHSCORE_FAILOVERS) || status=1; \
	exit $$status

# The web page, built with Debian's Emscripten from the same sources into WEB_BUILD/site (its
# libraries are compiled once from Debian's source packages and kept in WEB_BUILD/deps).
WEB_BUILD ?= build-web
WEB_PORT ?= 8643
web:
	@tools/install-deps.sh --web
	tools/web/build.sh $(WEB_BUILD)

# The page served on 127.0.0.1:WEB_PORT beside the local highscore service (Ctrl-C stops both).
play-web: web
	python3 tools/web/serve.py --site $(WEB_BUILD)/site --port $(WEB_PORT)

# The Debian packages of debian/ (quillory, quillory-data, quillory-highscore, quillory-web),
# built with dpkg-buildpackage from a copy of the tree into DEB_BUILD and checked with lintian.
DEB_BUILD ?= build-deb
deb:
	tools/deb/build.sh $(DEB_BUILD)

# The packages installed with apt-get, run and purged in a throwaway Debian root (as root).
deb-check: deb
	tests/deb/install_test.sh $(DEB_BUILD)

assets:
	@tools/install-deps.sh --assets
	python3 tools/generate_assets.py

clean:
	rm -rf $(BUILD) $(SAN_BUILD) build-fuzz $(DEB_BUILD)
