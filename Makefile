# Velkoro: `make run` builds and starts the program, `make test` builds and
# runs every test. Both install missing Debian packages first.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_SEED  ?= 0

.PHONY: run test build deps bench fuzz asan-test clean

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/velkoro

test: build
	scripts/run-tests $(BUILD)
ifneq ($(CI),)
	$(MAKE) asan-test
	$(MAKE) fuzz FUZZ_SECONDS=15 FUZZ_SEED=1
endif

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	scripts/run-benchmarks $(BUILD)

# Unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
asan-test: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DVELKORO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	scripts/run-sanitized-tests $(ASAN_BUILD)

# libFuzzer targets, built with clang, each run for FUZZ_SECONDS.
fuzz: deps
	FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_SEED=$(FUZZ_SEED) scripts/run-fuzz

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
