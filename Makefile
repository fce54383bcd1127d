# The two set-up commands of the README.
#   make demo   builds pcoa and runs a scripted session on the example data
#   make test   builds everything and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)
# Further CMake options, for example CMAKE_FLAGS=-DPCOA_WERROR=ON as CI builds.
CMAKE_FLAGS ?=

.PHONY: all demo test test-asan clean

all:
	./scripts/install-deps.sh
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: all
	./scripts/demo.sh $(BUILD)/pcoa

# Runs the tests of build folder $(1).  They put their temporary files in
# one fresh folder of the system's temporary folder: a run that passes must
# leave it empty, and one that fails keeps the failed tests' files there.
define run_tests
	@tmp=$$(mktemp -d -t pcoa-tests-XXXXXX) && cd $(1) && \
	  if TMPDIR=$$tmp ctest --output-on-failure -j $(JOBS); then \
	    rmdir $$tmp 2>/dev/null || { echo "the tests left files in $$tmp:" >&2; \
	                                 ls -A $$tmp >&2; exit 1; }; \
	  else echo "the failed tests' files are in $$tmp" >&2; exit 1; fi
endef

test: all
	./scripts/install-deps.sh --readback
	$(call run_tests,$(BUILD))

test-asan:
	./scripts/install-deps.sh
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCOA_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan -j $(JOBS)
	$(call run_tests,$(BUILD)-asan)

clean:
	rm -rf $(BUILD) $(BUILD)-asan
