# Set-up commands: `make demo` builds and runs quor2d on a bundled example,
# `make test` builds everything and runs every test. Both install what is
# missing first (Debian packages, needs root).

SHELL := /bin/bash
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
PACKAGES = cmake g++ make libcgal-dev libgmp-dev libmpfr-dev libboost-dev \
           libgtest-dev python3 python3-shapely ccache \
           python3-svgelements python3-pil chromium clang-14 libclang-rt-14-dev clang-format-14 \
           pybind11-dev python3-pybind11 python3-dev python3-numpy python3-pytest \
           python3-fiona python3-dask python3-distributed python3-tqdm \
           python3-geopandas python3-pip python3-setuptools python3-wheel \
           emscripten node-typescript $(NODE_PACKAGE)
# Node runs the JavaScript package's tests; a Node installed from elsewhere
# (a "nodejs" package of another origin, or a node on PATH) is kept.
NODE_PACKAGE = $(if $(shell command -v node),,nodejs)

# Sanitizer and fuzzing builds live apart from the release build.
CLANG_DIR ?= build-clang
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
# Seconds per fuzz target in `make fuzz-smoke`.
FUZZ_SECONDS ?= 20
# clang for the fuzz targets; without it the fuzz runs are skipped.
FUZZ_CXX ?= $(shell command -v clang++-14 || command -v clang++)

# Any sanitizer report ends the run with a failure; leaks are reported at exit.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# A data race report ends the run with a failure.
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1

.PHONY: deps build wasm test-js test test-clang test-asan test-tsan fuzz-build fuzz-smoke demo clean format format-check

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

# BUILD_TESTING is passed on purpose: CGAL's package declares it OFF before
# CTest can default it to ON, which would leave the tests out of the build.
# Compiler warnings are errors here (QUOR2D_WERROR).
build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DQUOR2D_WERROR=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The release suite, the JavaScript package, the unit tests and the golden
# outputs of a clang build, then the unit tests and the corpus tiling test
# under AddressSanitizer and UndefinedBehaviorSanitizer, the library's thread
# tests under ThreadSanitizer, then a short run of every fuzz target.
test: build
	$(MAKE) --no-print-directory format-check
	cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	$(MAKE) --no-print-directory test-js
	$(MAKE) --no-print-directory test-clang
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-tsan
	$(MAKE) --no-print-directory fuzz-smoke

# The program and the unit tests built with clang in $(CLANG_DIR), warnings
# as errors; the unit tests and the golden outputs run there (the outputs
# are the same byte for byte as g++'s).
test-clang: deps
	@if [ -z "$(FUZZ_CXX)" ]; then echo "test-clang: no clang++ found"; exit 1; fi
	CXX=$(FUZZ_CXX) cmake -S . -B $(CLANG_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DQUOR2D_WERROR=ON \
	  -DQUOR2D_PYTHON=OFF
	cmake --build $(CLANG_DIR) -j $(JOBS) --target quor2d unit_tests
	cd $(CLANG_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS) -R '[.]|^golden_outputs$$'

# Unit tests (every name with a dot) and the corpus tiling test, built with
# -DQUOR2D_SANITIZE=ON in $(ASAN_DIR); -O1 and line tables only (-g1) keep
# the build short and the reports readable. The property test decomposes 70
# random shapes here instead of the release suite's 2000 (the sanitizers make
# each run about ten times slower).
test-asan: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" \
	  -DBUILD_TESTING=ON -DQUOR2D_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS) --target quor2d unit_tests
	cd $(ASAN_DIR) && $(SANITIZER_ENV) QUOR2D_PROPERTY_CASES=70 ctest --output-on-failure --no-tests=error -j $(JOBS) -R '[.]|^corpus_tiling$$'

# The library's thread tests (corpus shapes decomposed from four threads at
# once), and the library and command-line-run unit tests, built with
# -DQUOR2D_TSAN=ON in $(TSAN_DIR): only unit_tests is built and only these
# tests run, which keeps the build and the run short.
test-tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" \
	  -DBUILD_TESTING=ON -DQUOR2D_TSAN=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target unit_tests
	cd $(TSAN_DIR) && $(TSAN_ENV) ./tests/unit_tests --gtest_filter='LibraryThreads.*:LibraryDecompose.*:QuorUse.*:PolygonRing.*'

# The libFuzzer targets (clang only), built in $(FUZZ_DIR).
fuzz-build: deps
	@if [ -z "$(FUZZ_CXX)" ]; then echo "fuzz-build: no clang++ found"; exit 1; fi
	CXX=$(FUZZ_CXX) cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DQUOR2D_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_reader fuzz_decompose

# Each fuzz target for FUZZ_SECONDS from its seeds (fuzz/seeds/<target>);
# what it finds is kept in $(FUZZ_DIR)/corpus-<target>, a crashing input in
# $(FUZZ_DIR)/work-<target>/. Skipped when clang is missing.
fuzz-smoke:
	@if [ -z "$(FUZZ_CXX)" ]; then echo "fuzz-smoke: no clang++ found, fuzz runs skipped"; exit 0; fi; \
	$(MAKE) --no-print-directory fuzz-build || exit 1; \
	for t in reader decompose; do \
	  mkdir -p $(FUZZ_DIR)/work-$$t $(FUZZ_DIR)/corpus-$$t; \
	  echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
	  ( cd $(FUZZ_DIR)/work-$$t && $(SANITIZER_ENV) ../fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) \
	      -timeout=60 -rss_limit_mb=2560 -max_len=8192 -close_fd_mask=1 -print_final_stats=1 \
	      ../corpus-$$t $(CURDIR)/fuzz/seeds/$$t 2>&1 | grep -aE '^(Done|stat::number_of_executed_units|stat::peak_rss)|ERROR|SUMMARY|Test unit written|fuzz_' ; \
	    exit $${PIPESTATUS[0]} ) || { echo "fuzz_$$t found a problem: see $(FUZZ_DIR)/work-$$t"; exit 1; }; \
	done
# The full decomposition of a bundled glyph, written into $(BUILD_DIR)/demo/
# (the output files go next to the input, and eid.txt into the current folder).
demo: build
	@rm -rf $(BUILD_DIR)/demo && mkdir -p $(BUILD_DIR)/demo
	cp examples/glyph-A.poly $(BUILD_DIR)/demo/
	cd $(BUILD_DIR)/demo && ../quor2d -svg -polys -os glyph-A.poly
	@echo "demo: the pieces (glyph-A.poly_NNNNN.poly), drawings (glyph-A.poly_quor2d.svg, glyph-A.poly_NNNNN.svg),"
	@echo "      cut list (glyph-A.poly.seg.quor2d) and eid.txt are in $(BUILD_DIR)/demo/"

# ---------------------------------------------------------------------------
# The C++ style (.clang-format): `make format` rewrites every C++ source the
# project owns in place, `make format-check` lists what it would change and
# fails then. The style file is written for clang-format 14; other versions
# lay some constructs out differently, so another major version is refused.
CLANG_FORMAT ?= $(shell command -v clang-format-14 || command -v clang-format)
FORMAT_DIRS = src include mathtool graph svg tests python fuzz bench tools examples js/src
# The tracked files (outside a git checkout, every file) of those folders.
FORMAT_SOURCES = $(shell { git ls-files -- $(FORMAT_DIRS) 2>/dev/null || find $(FORMAT_DIRS) -type f; } | \
                   grep -E '[.](h|hpp|cpp|cc)$$')
CLANG_FORMAT_MAJOR = 14

format format-check:
	@if [ -z "$(CLANG_FORMAT)" ]; then echo "$@: clang-format not found (make deps installs clang-format-14)"; exit 1; fi; \
	major=$$($(CLANG_FORMAT) --version | sed -n 's/.*version \([0-9]*\).*/\1/p'); \
	if [ "$$major" != "$(CLANG_FORMAT_MAJOR)" ]; then \
	  echo "$@: $(CLANG_FORMAT) is version $$major, the style needs clang-format $(CLANG_FORMAT_MAJOR)"; exit 1; fi; \
	if [ -z "$(strip $(FORMAT_SOURCES))" ]; then echo "$@: no C++ sources found"; exit 1; fi
	@if [ "$@" = format ]; then $(CLANG_FORMAT) -i --style=file $(FORMAT_SOURCES); \
	else $(CLANG_FORMAT) --dry-run -Werror --style=file $(FORMAT_SOURCES) && echo "format-check: clean"; fi

# ---------------------------------------------------------------------------
# The WebAssembly build of the library and the JavaScript package in js/:
# em++ (Debian's emscripten) compiles the core library's sources and the binding
# js/src/binding.cpp into $(WASM_DIR)/obj and links js/dist/quor2d-core.mjs
# and js/dist/quor2d-core.wasm. CGAL and Boost are header-only here: with no
# GMP or MPFR for WebAssembly, CGAL's exact arithmetic falls back to
# Boost.Multiprecision. WebAssembly has no rounding modes, so CGAL's interval
# filters widen their intervals instead of switching modes (the same results
# as the native build, which `make test-js` checks on the corpus).
WASM_DIR ?= build-wasm
EMXX ?= em++
# The core's sources are those of the quor2d_core target (cmake/core_sources.txt).
WASM_SOURCES := $(filter %.cpp,$(file < cmake/core_sources.txt)) js/src/binding.cpp js/src/hypot.cpp
WASM_OBJECTS := $(patsubst %.cpp,$(WASM_DIR)/obj/%.o,$(WASM_SOURCES))
WASM_CXXFLAGS = -std=c++17 -O2 -DNDEBUG -DCGAL_ALWAYS_ROUND_TO_NEAREST -fwasm-exceptions \
                -I. -Iinclude -isystem $(WASM_DIR)/include -MMD -MP
WASM_LDFLAGS = -O2 -fwasm-exceptions --bind -sMODULARIZE=1 -sEXPORT_ES6=1 \
               -sEXPORT_NAME=createQuor2dCore -sENVIRONMENT=web,worker -sFILESYSTEM=0 \
               -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sTOTAL_STACK=8MB -sINITIAL_MEMORY=32MB
# Debian's emscripten runs its JavaScript tools with the node on PATH, which
# finds Debian's node modules (acorn) only through NODE_PATH when it is not
# Debian's own Node. ccache caches the compilations where it is installed.
WASM_ENV = NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH} \
           $(if $(shell command -v ccache),EM_COMPILER_WRAPPER=ccache)

wasm: js/dist/quor2d-core.mjs

$(WASM_DIR)/include/.stamp:
	@mkdir -p $(WASM_DIR)/include
	ln -sfn /usr/include/CGAL $(WASM_DIR)/include/CGAL
	ln -sfn /usr/include/boost $(WASM_DIR)/include/boost
	@touch $@

$(WASM_DIR)/obj/%.o: %.cpp $(WASM_DIR)/include/.stamp
	@mkdir -p $(dir $@)
	$(WASM_ENV) $(EMXX) $(WASM_CXXFLAGS) -c $< -o $@

js/dist/quor2d-core.mjs: $(WASM_OBJECTS)
	@mkdir -p js/dist
	$(WASM_ENV) $(EMXX) $(WASM_LDFLAGS) $(WASM_OBJECTS) -o $@

-include $(WASM_OBJECTS:.o=.d)

# The JavaScript package's tests under Node (results equal to the native
# library's on the corpus, errors, GeoJSON, a worker) and the page driven in
# headless Chromium; the native side comes from $(BUILD_DIR).
test-js: build
	$(MAKE) --no-print-directory -j $(JOBS) wasm
	cmake --build $(BUILD_DIR) -j $(JOBS) --target quor2d_json
	QUOR2D_JSON=$(CURDIR)/$(BUILD_DIR)/tests/quor2d_json node --test js/test/*.test.mjs

clean:
	rm -rf $(BUILD_DIR) $(CLANG_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR) $(WASM_DIR) js/dist
