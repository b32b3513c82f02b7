# setupkit: `make demo` builds the example setup program and runs it under
# Wine; `make test` builds everything and runs every test. See README.md.
#
#   make            build both trees (build/host, build/win32)
#   make test       build, then run all tests inside one Wine session
#   make demo       build, package examples/hello and install it under Wine
#                   through its wizard, then once more silently
#   make bench      build, then time silent installations of large payloads
#   make clean      remove build/
#
# make -jN runs N tests at a time (default: one per core).

BUILD := $(CURDIR)/build
HOST := $(BUILD)/host
WIN32 := $(BUILD)/win32
SESSION := $(CURDIR)/tests/wine/session.sh
STUB := $(WIN32)/setup-stub.exe
STUB_BUDGET := 114688
UNINSTALLER_BUDGET := 24576
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=Release

# Recursive on purpose: MAKEFLAGS holds -jN only while recipes run.
JOBS = $(or $(patsubst -j%,%,$(filter -j%,$(MAKEFLAGS))),$(shell nproc))

.PHONY: all build build-host build-win32 setup test demo bench clean

all: build

# Checks the machine (fast when nothing is missing); installs what is missing
# when run as root, otherwise says what to do.
setup:
	@scripts/setup.sh

$(HOST)/build.ninja: | setup
	cmake -S . -B $(HOST) $(CMAKE_FLAGS) -DSETUPKIT_WIN32_DIR=$(WIN32)

$(WIN32)/build.ninja: | setup
	cmake -S . -B $(WIN32) $(CMAKE_FLAGS) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-i686-w64-mingw32.cmake

build-host: $(HOST)/build.ninja
	cmake --build $(HOST)

build-win32: $(WIN32)/build.ninja
	cmake --build $(WIN32)

build: build-host build-win32
	@cmake -DCHECK=report -DEXE=$(STUB) -DBUDGET=$(STUB_BUDGET) \
	  -DUNINSTALLER=$(WIN32)/uninst.exe -DUNINSTALLER_BUDGET=$(UNINSTALLER_BUDGET) -P cmake/stub-check.cmake

# Both test runs happen even when the first fails; either failing fails the target.
test: build
	$(SESSION) bash -c 'rc=0; \
	  ctest --test-dir "$(WIN32)" --output-on-failure -j$(JOBS) || rc=1; \
	  ctest --test-dir "$(HOST)" --output-on-failure -j$(JOBS) || rc=1; \
	  exit $$rc'

DEMO_MANIFEST := examples/hello/setup.toml
DEMO_EXE := $(BUILD)/demo/hello-setup.exe
DEMO_SILENT_EXE := $(BUILD)/demo/hello-setup-silent.exe

demo: build
	@test -x $(HOST)/setupkit || { echo "demo: the builder $(HOST)/setupkit was not built (is builder/main.cpp there?)" >&2; exit 1; }
	@test -f $(DEMO_MANIFEST) || { echo "demo: $(DEMO_MANIFEST) is missing" >&2; exit 1; }
	@mkdir -p $(dir $(DEMO_EXE))
	$(HOST)/setupkit build $(DEMO_MANIFEST) -o $(DEMO_EXE) --stub $(STUB)
	$(HOST)/setupkit build $(DEMO_MANIFEST) --silent -o $(DEMO_SILENT_EXE) --stub $(STUB)
	$(SESSION) scripts/demo.sh $(DEMO_EXE) $(HOST)/setupkit $(WIN32)/exit-code.exe $(DEMO_SILENT_EXE)

# Not a test: figures to read (bench/install_bench.py says what they mean).
bench: build
	SETUPKIT=$(HOST)/setupkit SETUPKIT_STUB=$(STUB) SETUPKIT_WIN32=$(WIN32) SETUPKIT_BENCH_DIR=$(BUILD)/bench \
	  $(SESSION) python3 -B bench/install_bench.py $(BENCH_ARGS)

clean:
	rm -rf $(BUILD)
