# The two set-up commands: `make run` and `make test`.
BUILD      ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
ARGS       ?= examples/before.txt examples/after.txt

.PHONY: all deps configure build run test clean

all: build

deps:
	@sh scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Exit status 1 means "differences found", which is a normal outcome here.
run: build
	@$(BUILD)/bin/vexa_kestrin $(ARGS); rc=$$?; \
	  echo "(vexa_kestrin exit status $$rc)"; [ $$rc -le 1 ]

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
