# Convenience front end to the CMake build in build/. Plain make syntax, so
# that GNU make and BSD make read it alike.
BUILD = build
CMAKE_FLAGS =
JOBS =
BENCH_ARGS =
FUZZ_SECONDS = 60
# The fuzz targets, tests/fuzz/NAME_fuzz.cpp each; FUZZ_TARGET picks one.
FUZZ_TARGETS = dialogue terminfo answer
FUZZ_TARGET =
WINDOWS_BUILD = build-windows
PREFIX = /usr/local
DESTDIR =
# The number of parallel jobs: JOBS when given, else one per processor.
JOBS_SH = j='$(JOBS)'; j=$${j:-$$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}
# The build's own make runs as if called directly: no "Entering directory" lines.
BUILD_TOOL_FLAGS = MAKEFLAGS= MAKELEVEL=

# build/drelk alone.
all: configure
	@$(JOBS_SH); $(BUILD_TOOL_FLAGS) cmake --build $(BUILD) -j $$j --target drelk

# Configures on the first run, and afresh whenever CMAKE_FLAGS differ from
# the flags the build was last configured with (a flag left out goes back to
# its default), and again while line editing is off only because libedit was
# missing: it is used as soon as it is installed. Only the summary shows.
configure:
	@flags='$(CMAKE_FLAGS)'; \
	if [ ! -f $(BUILD)/CMakeCache.txt ] || [ "$$flags" != "$$(cat $(BUILD)/.cmake-flags 2>/dev/null)" ]; then \
	  rm -f $(BUILD)/CMakeCache.txt; \
	  cmake --log-level=NOTICE -S . -B $(BUILD) $(CMAKE_FLAGS) && printf '%s' "$$flags" > $(BUILD)/.cmake-flags; \
	elif grep -q '^DRELK_LINE_EDITING_OFF_BECAUSE:INTERNAL=missing' $(BUILD)/CMakeCache.txt; then \
	  cmake --log-level=NOTICE -S . -B $(BUILD); \
	fi

# Says why line editing is off, when it is.
line-editing-notice:
	@why=$$(sed -n 's/^DRELK_LINE_EDITING_OFF_BECAUSE:INTERNAL=//p' $(BUILD)/CMakeCache.txt); \
	case $$why in \
	  missing) echo "Line editing is off: libedit was not found. Install libedit-dev and pkg-config (Debian) and run make demo again." ;; \
	  turned-off) echo "Line editing is off: the build was configured with DRELK_LINE_EDITING=OFF." ;; \
	esac

# The whole suite, then why each skipped test was skipped (from ctest's
# JUnit report, where ctest writes one: 3.21 on).
test: configure
	@$(JOBS_SH); $(BUILD_TOOL_FLAGS) cmake --build $(BUILD) -j $$j
	@$(JOBS_SH); here=$$(pwd); cd $(BUILD) && rm -f ctest-report.xml && \
	  report=; ! ctest --help | grep -q -e --output-junit || report='--output-junit ctest-report.xml'; \
	  ctest --output-on-failure -j $$j $$report; status=$$?; \
	  sh "$$here/tests/skip_reasons.sh" ctest-report.xml; exit $$status

# Builds only Drelk and the stand-ins, then starts Drelk in a scratch folder
# holding the samples, with the stand-in tools first on PATH. Ctrl-C at the
# menu is one way to leave the demo: make takes it for success, quietly.
demo: configure
	@$(JOBS_SH); $(BUILD_TOOL_FLAGS) cmake --build $(BUILD) -j $$j --target drelk drelk-standin
	@$(MAKE) -s line-editing-notice BUILD=$(BUILD)
	@rm -rf $(BUILD)/demo-run && mkdir -p $(BUILD)/demo-run && cp demo/samples/* $(BUILD)/demo-run/
	@cd $(BUILD)/demo-run && PATH="$$(cd .. && pwd)/demo/bin:$$PATH" ../drelk; \
	status=$$?; [ $$status -ne 130 ] || status=0; exit $$status

# Installs the program, its manual and its licence under
# $(DESTDIR)$(PREFIX), as GNU packages do. CMake lists what it installed in
# install_manifest.txt, which a later cpack run overwrites with its own
# staging paths: the list is kept aside for uninstall.
install: configure
	@$(JOBS_SH); $(BUILD_TOOL_FLAGS) cmake --build $(BUILD) -j $$j --target drelk drelk-docs
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)'
	@cp $(BUILD)/install_manifest.txt $(BUILD)/installed-files.txt

# Removes what the last make install put there, by CMake's own list of it
# (paths under PREFIX; give the same DESTDIR as to install), and the
# documentation folder once it is empty.
uninstall:
	@test -f $(BUILD)/installed-files.txt || { echo "Nothing to uninstall: no make install was run with BUILD=$(BUILD)."; exit 1; }
	@while IFS= read -r file || [ -n "$$file" ]; do \
	  echo "rm -f '$(DESTDIR)$$file'"; rm -f "$(DESTDIR)$$file"; \
	  case $$file in */doc/drelk/*) doc=$${file%/*};; esac; \
	done < $(BUILD)/installed-files.txt; \
	[ -z "$${doc:-}" ] || rmdir "$(DESTDIR)$$doc" 2>/dev/null || true
	@rm -f $(BUILD)/installed-files.txt

# The native Windows build, cross-built with mingw-w64 (Debian:
# g++-mingw-w64-x86-64-posix): drelk.exe, the stand-ins, the tests' fake tool
# and a zip for Windows users, in $(WINDOWS_BUILD).
windows:
	@test -f $(WINDOWS_BUILD)/CMakeCache.txt || cmake --log-level=NOTICE -S . -B $(WINDOWS_BUILD) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
	@$(JOBS_SH); $(BUILD_TOOL_FLAGS) cmake --build $(WINDOWS_BUILD) -j $$j
	@echo "$(WINDOWS_BUILD)/drelk.exe, $$(ls $(WINDOWS_BUILD)/drelk-*-windows.zip)"

# The Windows tests under wine (Debian: wine wine64), in a fresh wine prefix.
test-windows: windows
	sh tests/windows/with_wine.sh sh tests/windows/run_tests.sh $(WINDOWS_BUILD)

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)

# Relay benchmark: prints a table of figures; BENCH_ARGS="--mb 100 --runs 7" to change it.
bench: configure
	@$(JOBS_SH); $(BUILD_TOOL_FLAGS) cmake --build $(BUILD) -j $$j --target relay_bench drelk
	$(BUILD)/relay_bench --drelk $(BUILD)/drelk $(BENCH_ARGS)

# Fuzzing with libFuzzer (clang): each target for FUZZ_SECONDS, or the one
# FUZZ_TARGET names (make fuzz FUZZ_TARGET=terminfo); seeds come from
# tests/fuzz/corpus/NAME, new inputs go to build-fuzz/corpus/NAME and a
# finding to build-fuzz/. Each target says how to run it alone and how to
# replay an input. No -timeout: libFuzzer times a run with SIGALRM, which
# Drelk takes, as it takes any signal that ends a program, and ends by.
fuzz:
	@test -f build-fuzz/CMakeCache.txt || cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DDRELK_FUZZ=ON -DBUILD_TESTING=OFF
	@$(JOBS_SH); names='$(FUZZ_TARGET)'; names=$${names:-'$(FUZZ_TARGETS)'}; \
	  targets=; for n in $$names; do targets="$$targets $${n}_fuzz"; done; \
	  $(BUILD_TOOL_FLAGS) cmake --build build-fuzz -j $$j --target $$targets
	@names='$(FUZZ_TARGET)'; names=$${names:-'$(FUZZ_TARGETS)'}; here=$$(pwd); \
	for n in $$names; do \
	  echo "== $${n}_fuzz for $(FUZZ_SECONDS) s (alone: make fuzz FUZZ_TARGET=$$n; one input again: build-fuzz/$${n}_fuzz FILE)"; \
	  mkdir -p build-fuzz/corpus/$$n; \
	  build-fuzz/$${n}_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -timeout=0 \
	    -artifact_prefix="$$here/build-fuzz/$$n-" "$$here/build-fuzz/corpus/$$n" "$$here/tests/fuzz/corpus/$$n" || exit 1; \
	done

# A Debian package and a tarball, with CPack.
package: configure
	@$(JOBS_SH); $(BUILD_TOOL_FLAGS) cmake --build $(BUILD) -j $$j --target drelk drelk-docs
	cd $(BUILD) && cpack

.PHONY: all configure line-editing-notice test demo install uninstall windows test-windows clean bench fuzz package
