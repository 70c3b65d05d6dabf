# Set-up commands: `make demo` builds and runs quor2d on a bundled example,
# `make test` builds everything and runs every test. Both install what is
# missing first (Debian packages, needs root).

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
PACKAGES = cmake g++ make libcgal-dev libgmp-dev libmpfr-dev libboost-dev \
           libgtest-dev python3 python3-shapely ccache \
           python3-svgelements python3-pil chromium

.PHONY: deps build test demo clean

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
build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The full decomposition of a bundled glyph, written into $(BUILD_DIR)/demo/
# (the output files go next to the input, and eid.txt into the current folder).
demo: build
	@rm -rf $(BUILD_DIR)/demo && mkdir -p $(BUILD_DIR)/demo
	cp examples/glyph-A.poly $(BUILD_DIR)/demo/
	cd $(BUILD_DIR)/demo && ../quor2d -svg -polys -os glyph-A.poly
	@echo "demo: the pieces (glyph-A.poly_NNNNN.poly), drawings (glyph-A.poly_quor2d.svg, glyph-A.poly_NNNNN.svg),"
	@echo "      cut list (glyph-A.poly.seg.quor2d) and eid.txt are in $(BUILD_DIR)/demo/"

clean:
	rm -rf $(BUILD_DIR)
