# SPDX-License-Identifier: MIT
# The user's entry: `make run` and `make test` set up a fresh Debian machine, build and go.
BUILD ?= build
JOBS ?= $(shell nproc)
WERROR ?= $(if $(CI),ON,OFF)
CMAKE_FLAGS ?=
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
ARM64_BUILD ?= build-arm64
FUZZ_SECONDS ?= 30
# std::source_location needs clang 15 or later with this standard library.
FUZZ_CXX ?= clang++-16
FUZZ_TARGETS = number_parse text_parse line_editor program arithmetic terminal_keys window_keymap \
  screen_output
# The Windows program, cross-built with mingw-w64 against SDL2 built once from Debian's source
# package into WINDOWS_LIBS (tools/windows-libs.sh) and reused.
WINDOWS_BUILD ?= build-windows
WINDOWS_LIBS ?= $(HOME)/.cache/kryvon/windows-x64
# The web page: a CMake tree for the WebAssembly build, and the page's files, ready to serve. Built
# for speed: the code is hardly larger than for size, and draws the first menu several times faster.
WEB_BUILD ?= build-wasm
WEB_OUTPUT ?= build-web
WEB_PORT ?= 8640
# emcc's JavaScript tools find their parser there when a newer Node.js is first on the PATH.
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs

# Any sanitizer report ends its process with a failure. Leaks are suppressed only inside
# third-party libraries (tools/lsan.supp); the Mesa software renderer that the window tests load is
# kept loaded to the end, so that its leaks can be told by name instead of "unknown module".
# The renderer of this machine's own architecture: the cross builds' libraries may hold others.
SWRAST = $(wildcard /usr/lib/$(shell gcc -print-multiarch)/dri/swrast_dri.so)
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
  $(if $(SWRAST),LD_PRELOAD=$(SWRAST))

DEPS = tools/install-deps.sh
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKRYVON_WERROR=$(WERROR)

# What the program needs installed and run: the binary and the files made beside it.
INSTALLED = --target kryvon kryvon_desktop_files
# make install PREFIX=/usr (DESTDIR=... stages it); without PREFIX, CMAKE_INSTALL_PREFIX.
PREFIX ?=

.PHONY: all run check check-format test install package release configure bench fuzz test-sanitize test-arm64 format clean \
  web web-serve windows

# Tests are built only where they are asked for (BUILD_TESTING): `make test` turns them on in
# $(BUILD), and after that the same folder keeps them.
all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	$(CONFIGURE) $(CMAKE_FLAGS)

run:
	@$(DEPS) run
	$(CONFIGURE) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target kryvon
	./$(BUILD)/kryvon

# The inner loop, in seconds: the unit tier of the tests (ctest -L unit), which runs none of the
# program, the page, a browser or the package tools, and builds only what it runs.
check:
	@$(DEPS) run unit
	$(CONFIGURE) -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target unit_tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# Every tracked C++ file as clang-format (.clang-format) lays it out; `make format` does it.
check-format:
	@$(DEPS) format
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

# Every tier of the tests (ctest -L unit, program, desktop, package, web, windows). The page's
# tests (tests/web) run the page that `make web` builds in headless Chromium; the Windows
# program's (tests/windows) run `make windows`' kryvon.exe under Wine.
test: web windows
	@$(DEPS) run test package browser arm64 release
	$(CONFIGURE) -DBUILD_TESTING=ON -DKRYVON_WEB_PAGE=$(CURDIR)/$(WEB_OUTPUT) \
	  -DKRYVON_WINDOWS_PROGRAM=$(CURDIR)/$(WINDOWS_BUILD)/kryvon.exe $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install:
	@$(DEPS) run
	$(CONFIGURE) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) $(INSTALLED)
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# $(BUILD)/kryvon_VERSION-1_ARCH.deb
package:
	@$(DEPS) run package
	$(CONFIGURE) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) $(INSTALLED)
	cd $(BUILD) && cpack -G DEB

# dist/: the source tarball, the amd64 and arm64 packages, the web page's zip, the Windows program's
# zip and SHA256SUMS, all built from the tarball (tools/release.sh) in $(RELEASE_BUILD).
RELEASE_BUILD ?= build-release
release:
	@$(DEPS) run package arm64 web release windows
	KRYVON_RELEASE_WORK=$(CURDIR)/$(RELEASE_BUILD) tools/release.sh release dist

# Sanitized builds keep warnings as warnings: the sanitizers make the compiler warn where the
# ordinary build does not, and the ordinary build is the one held to -Werror. The page's tests are
# `make test`'s: the page itself is not built with the sanitizers.
test-sanitize:
	@$(DEPS) run test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKRYVON_SANITIZE=ON \
	  -DKRYVON_WERROR=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && env $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) -E '^web_page\.'

# The whole suite cross-built for arm64 against Debian's arm64 libraries and run under qemu-user,
# the program's tests too (the page's are `make test`'s: the page is the same on every machine).
test-arm64:
	@$(DEPS) run test arm64
	cmake -S . -B $(ARM64_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DKRYVON_GTEST_SOURCE=/usr/src/googletest \
	  -DKRYVON_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(ARM64_BUILD) -j $(JOBS)
	cd $(ARM64_BUILD) && ctest --output-on-failure -j $(JOBS) -E '^web_page\.'

fuzz:
	@$(DEPS) run fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  -DKRYVON_FUZZ=ON -DKRYVON_WERROR=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

bench: web
	@$(DEPS) run bench browser
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKRYVON_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/bench/console_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	$(BENCH_BUILD)/bench/program_bench $(BENCH_BUILD)/kryvon
	$(BENCH_BUILD)/bench/startup_bench $(BENCH_BUILD)/kryvon $(BENCH_BUILD)/bench/static_line
	/usr/bin/python3 bench/page_bench.py $(WEB_OUTPUT)

# $(WINDOWS_BUILD)/kryvon.exe: one file, for 64-bit Windows 10 and 11.
windows:
	@$(DEPS) windows
	JOBS=$(JOBS) tools/windows-libs.sh $(WINDOWS_LIBS)
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/x86_64-w64-mingw32.cmake \
	  -DKRYVON_WINDOWS_LIBS=$(WINDOWS_LIBS) -DCMAKE_BUILD_TYPE=Release -DKRYVON_WERROR=$(WERROR)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

web:
	@$(DEPS) web
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DKRYVON_WEB_OUTPUT=$(CURDIR)/$(WEB_OUTPUT) -DKRYVON_WERROR=$(WERROR) $(CMAKE_FLAGS)
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The page on this machine only, for trying it: http://127.0.0.1:$(WEB_PORT)/
web-serve: web
	/usr/bin/python3 -m http.server --bind 127.0.0.1 --directory $(WEB_OUTPUT) $(WEB_PORT)

format:
	@$(DEPS) format
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(ARM64_BUILD) $(WEB_BUILD) $(WEB_OUTPUT) \
	  $(RELEASE_BUILD) $(WINDOWS_BUILD) dist
