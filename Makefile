# The user's entry: `make run` and `make test` set up a fresh Debian machine, build and go.
BUILD ?= build
JOBS ?= $(shell nproc)
WERROR ?= $(if $(CI),ON,OFF)
CMAKE_FLAGS ?=

.PHONY: all run test deps configure bench fuzz test-sanitize format clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKRYVON_WERROR=$(WERROR) $(CMAKE_FLAGS)

deps:
	@tools/install-deps.sh

run: deps all
	./$(BUILD)/kryvon

test: deps all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
