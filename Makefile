# Brovix: the two commands.
#   make run   - install what is missing, build, start the local database and the clients program
#   make test  - install what is missing, build, run every test
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps configure build test run bench clean

all: build

deps:
	@tools/install-deps

$(BUILD)/build.ninja: | deps
	@cmake -S . -B $(BUILD) -G Ninja -Wno-dev >/dev/null

configure: $(BUILD)/build.ninja

build: deps configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@tools/bxdb up
	@if [ -x $(BUILD)/clients/bxClients ]; then \
	  exec $(BUILD)/clients/bxClients; \
	else \
	  echo "The local database is running; no program is built yet."; \
	fi

bench: build
	@for b in $(BUILD)/bench/bvx_bench*; do [ -x "$$b" ] && "$$b"; done

clean:
	@rm -rf $(BUILD)
