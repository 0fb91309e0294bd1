# Velkoro: `make run` builds and starts the program, `make test` builds and
# runs every test, `make install` puts the program, its desktop entry and icon
# under PREFIX, and `make uninstall` removes them again. Each but the last
# installs the missing Debian packages it needs first.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_SEED  ?= 0
PREFIX     ?= $(HOME)/.local

.PHONY: run test build program deps test-deps bench fuzz asan-test install uninstall clean

deps:
	@scripts/install-deps run

test-deps:
	@scripts/install-deps test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

# The program alone.
program: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) --target velkoro -j $(JOBS)

# Everything: the program, the tests and the benchmarks.
build: test-deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: program
	$(BUILD)/src/velkoro

install: deps $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) --target velkoro -j $(JOBS)
	cmake --install $(BUILD) --strip

# What the last `make install` put in place, as its install_manifest.txt lists.
uninstall:
	scripts/uninstall $(BUILD)

# With CI set (.ci/run sets it) the sanitizer build and the fuzzers run too.
# The log says which stages run, how long each took, and which all passed.
ifneq ($(CI),)
TEST_STAGES := tests sanitizers fuzz
else
TEST_STAGES := tests
endif
stage = @echo "stage $(2): start"; start=$$(date +%s); $(1); rc=$$?; \
	echo "stage $(2): $$(( $$(date +%s) - start )) s, exit $$rc"; exit $$rc

test: build
	@echo "make test: stages $(TEST_STAGES)"
	$(call stage,scripts/run-tests $(BUILD),tests)
ifneq ($(CI),)
	$(call stage,$(MAKE) asan-test,sanitizers)
	$(call stage,$(MAKE) fuzz FUZZ_SECONDS=15 FUZZ_SEED=1,fuzz)
endif
	@echo "make test: stages $(TEST_STAGES) passed"

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	scripts/run-benchmarks $(BUILD)

# Unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
asan-test: test-deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DVELKORO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	scripts/run-sanitized-tests $(ASAN_BUILD)

# libFuzzer targets, built with clang, each run for FUZZ_SECONDS.
fuzz: test-deps
	FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_SEED=$(FUZZ_SEED) scripts/run-fuzz

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
