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

test: all
	./scripts/install-deps.sh --readback
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
	./scripts/install-deps.sh
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCOA_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-asan
