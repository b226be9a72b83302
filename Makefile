# Front door of the build: `make` builds build/skorpad, `make test` runs every
# test, `make demo` runs the editor on the sample BBS in examples/.
BUILD_DIR ?= build
ifeq ($(SANITIZE),1)
BUILD_DIR := build-sanitize
CMAKE_FLAGS += -DSANITIZE=ON
endif
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all test demo bench fuzz clean deps

all: $(BUILD_DIR)/Makefile
	@cmake --build $(BUILD_DIR) -j $(JOBS)

$(BUILD_DIR)/Makefile: CMakeLists.txt
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

deps:
	@bash tools/deps.sh

test: deps all
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: all
	@bash tools/demo.sh $(BUILD_DIR)/skorpad

bench: all
	@bash bench/run.sh $(BUILD_DIR)

fuzz:
	@bash tools/fuzz.sh

clean:
	rm -rf build build-sanitize build-fuzz
