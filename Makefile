# Brovix: the two commands.
#   make run   - install what is missing, build, start the local database and the clients program
#                (PROGRAM=bxPos, bxAdmin, ... starts another one)
#   make test  - install what is missing, build, run every test
#                (SANITIZE=1: the whole tree under ASan and UBSan in build-asan)
#   make shots - render every screen that has a demo to build/shots/<name>.png (offscreen)
#   make fuzz  - the fuzz targets of the file and text readers, FUZZ_SECONDS each (tools/fuzz)
#   make soak  - staff sessions, a usage feed and the month's jobs together for MINUTES (30) with
#                SESSIONS (16) on a cluster of its own, the invariants checked every minute
#   make install - the programs, their desktop entries and the brovix: link handler into the
#                  user's XDG folders (PREFIX, default ~/.local)
# SANITIZE=1: AddressSanitizer and UndefinedBehaviorSanitizer on every target, in a folder of
# their own (cmake/BrovixSanitize.cmake sets the sanitizers' options for ctest).
ifeq ($(SANITIZE),1)
BUILD ?= build-asan
CMAKE_OPTIONS += -DBROVIX_SANITIZE=ON
endif
BUILD ?= build
PREFIX ?= $(HOME)/.local
JOBS  ?= $(shell nproc)
PROGRAM ?= bxClients

.PHONY: all deps configure build test run bench clean shots install fuzz soak

all: build

deps:
	@tools/install-deps

$(BUILD)/build.ninja: | deps
	@cmake -S . -B $(BUILD) -G Ninja -Wno-dev $(CMAKE_OPTIONS) >/dev/null

configure: $(BUILD)/build.ninja

build: deps configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The demos are the widget tests (label "gui"); each writes the screens it shows into
# BROVIX_SHOTS_DIR.
SHOTS = $(abspath $(BUILD))/shots
shots: build
	@rm -rf $(SHOTS) && mkdir -p $(SHOTS)
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen BROVIX_SHOTS_DIR=$(SHOTS) \
	  ctest -L gui --no-tests=ignore --output-on-failure -j $(JOBS)
	@ls $(SHOTS)

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)
	@if command -v update-desktop-database >/dev/null; then \
	  update-desktop-database "$${XDG_DATA_HOME:-$(PREFIX)/share}/applications" || true; fi
	@if command -v xdg-mime >/dev/null; then \
	  xdg-mime default brovix-url-handler.desktop x-scheme-handler/brovix || true; fi

# The program starts on the local database (its socket folder, database "brovix") and asks for
# the login: one of the demo accounts of README.md. The local server listens on the socket of
# port 5432, which the program's settings name in [server] of brovix.ini in the user's config
# folder; the file is written when there is none.
RUN_INI = $${XDG_CONFIG_HOME:-$$HOME/.config}/Korvald/Brovix3/brovix.ini
run: build
	@tools/bxdb up
	@sock=$$(tools/bxdb status | sed -n 's/^socket folder: *//p'); ini="$(RUN_INI)"; \
	if [ ! -f "$$ini" ]; then \
	  mkdir -p "$$(dirname "$$ini")"; \
	  printf '[server]\nhost=%s/brovix\nport=5432\nlogin_prompt=1\n' "$$sock" > "$$ini"; \
	  echo "make run: wrote $$ini"; \
	fi; \
	[ -x $(BUILD)/bin/$(PROGRAM) ] || { echo "make run: no program $(PROGRAM) in $(BUILD)/bin"; exit 2; }; \
	exec $(BUILD)/bin/$(PROGRAM) -cs "oci://@$$sock/brovix" -lp1

# The benchmarks, one program after another, three repetitions of each case, then the table of
# their goals (build/bench/summary.md and summary.json); FULL=1 runs the full sizes. Their cluster
# (build/benchdb, a server's buffer pool) and its generated data are kept between runs.
bench: build
	@tools/run-bench $(BUILD) $(if $(filter 1,$(FULL)),1,0)

# Each reader's libFuzzer target under ASan and UBSan, in build-fuzz, FUZZ_SECONDS (300) each,
# FUZZ_PARALLEL (3) at a time; KEEP=1 keeps the new inputs in fuzz/corpus.
FUZZ_SECONDS ?= 300
FUZZ_PARALLEL ?= 3
fuzz: deps
	@PARALLEL=$(FUZZ_PARALLEL) tools/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	@rm -rf $(BUILD)

# The soak: SESSIONS staff sessions (16), a usage feed and the month's jobs for MINUTES (30) on a
# cluster of its own (build/soakdb, made anew each run), the invariants checked every minute and
# at the end; it prints the counts of the work done and of each invariant checked. Not part of test.
MINUTES ?= 30
SESSIONS ?= 16
SEED ?= 1
SOAKDB = $(abspath $(BUILD))/soakdb
soak: deps configure
	@cmake --build $(BUILD) --target bxsoak brovix_guard -j $(JOBS)
	@export BROVIX_DATA=$(SOAKDB) BROVIX_GUARD_LIB=$(abspath $(BUILD))/lib/brovix_guard.so; \
	if tools/bxdb status >/dev/null 2>&1; then tools/bxdb stop >/dev/null; fi; \
	rm -rf $(SOAKDB) && tools/bxdb init >/dev/null && tools/bxdb start >/dev/null && tools/bxdb load >/dev/null \
	&& { $(BUILD)/soak/bxsoak soak --host $(SOAKDB)/run --db brovix --minutes $(MINUTES) --sessions $(SESSIONS) \
	       --seed $(SEED); rc=$$?; tools/bxdb stop >/dev/null; exit $$rc; }
