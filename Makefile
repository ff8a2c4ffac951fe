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

# The database benchmarks measure against a throwaway cluster of their own.
bench: build
	@tools/testdb setup $(abspath $(BUILD))/benchdb
	@status=0; for b in $(BUILD)/bench/bvx_bench*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  BROVIX_BENCH_PGHOST=$(abspath $(BUILD))/benchdb/run BROVIX_BENCH_DB=brovix_template "$$b" || status=$$?; \
	done; tools/testdb cleanup $(abspath $(BUILD))/benchdb; exit $$status

clean:
	@rm -rf $(BUILD)
