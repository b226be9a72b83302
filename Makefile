# Front door of the build: `make` builds build/skorpad (and the tests where
# their packages are installed), `make demo` runs the editor on the sample BBS
# in examples/, `make test` runs every test, `make check` the unit tests.
# WERROR=1 turns compiler warnings into errors (CI does; the build folder
# remembers it).
BUILD_DIR ?= build
ifeq ($(SANITIZE),1)
BUILD_DIR := build-sanitize
CMAKE_FLAGS += -DSANITIZE=ON
endif
ifeq ($(WERROR),1)
CMAKE_FLAGS += -DWERROR=ON
endif
JOBS ?= $(shell nproc)
# The end-to-end tests spend most of their time waiting for the program they
# run, so ctest runs more of them at once than there are cores.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 4 )))
MAKEFLAGS += --no-print-directory
CONFIGURE = cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

.PHONY: all door test check style demo bench fuzz clean deps configure-tests install uninstall deb

all: $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS)

door: $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target skorpad

$(BUILD_DIR)/CMakeCache.txt:
	@$(CONFIGURE)

deps:
	@bash tools/deps.sh

# Configured again every time, so that packages installed since the build
# folder was made are found.
configure-tests: deps
	@$(CONFIGURE) -DSKORPAD_TESTS=ON

test: configure-tests
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS)

check: configure-tests
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target unit_tests
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS) -L unit

# The style gates CI runs: clang-format and clang-tidy (after a build).
style: all
	@bash tools/style.sh $(BUILD_DIR)

demo: door
	@bash tools/demo.sh $(BUILD_DIR)/skorpad

bench: configure-tests
	@bash bench/run.sh $(BUILD_DIR)

fuzz:
	@bash tools/deps.sh fuzz
	@bash tools/fuzz.sh

clean:
	rm -rf build build-sanitize build-fuzz build-door build-ci-fuzz

# make install [PREFIX=/usr/local] [DESTDIR=...]: the door to bin/, its manual
# page to share/man/man1, README.md, CHANGELOG.md, the copyright file, the
# Debian changelog and examples/ to share/doc/skorpad, the run directory's
# tmpfiles.d entry to lib/tmpfiles.d, and the door kit (library, headers,
# pkg-config and CMake files, guide and example). make uninstall removes
# what the last install wrote (its record in the build folder, which make
# deb leaves alone). make deb builds skorpad_<version>_<arch>.deb and
# skorpad-door-kit-dev_<version>_<arch>.deb in the build folder.
PREFIX ?= /usr/local
DESTDIR ?=

install: $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target skorpad skorpad_docs
	@DESTDIR="$(DESTDIR)" bash tools/install.sh $(BUILD_DIR) "$(PREFIX)"

uninstall:
	@bash tools/uninstall.sh $(BUILD_DIR)/skorpad-installed.txt

deb: $(BUILD_DIR)/CMakeCache.txt
	@bash tools/deps.sh package
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target skorpad skorpad_docs
	@cd $(BUILD_DIR) && cpack -G DEB
