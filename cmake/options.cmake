# The build's options, and what the system and libedit offer.
include(CheckCXXSourceCompiles)

# What every target of ours is built with: warnings on, and the sanitizers
# when asked for (e.g. -DDRELK_SANITIZE=address,undefined).
set(DRELK_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
add_library(drelk_build_options INTERFACE)
target_compile_options(drelk_build_options INTERFACE -Wall -Wextra -Wpedantic)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # valgrind 3.19 cannot read the DWARF 5 that clang writes by default.
  target_compile_options(drelk_build_options INTERFACE -gdwarf-4)
endif()
option(DRELK_FUZZ "Build the libFuzzer target (clang)" OFF)
if(DRELK_FUZZ)
  # The core is fuzzed as built here: instrumented for coverage, and checked.
  set(DRELK_SANITIZE address,undefined)
  target_compile_options(drelk_build_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(DRELK_SANITIZE)
  target_compile_options(drelk_build_options INTERFACE
    -fsanitize=${DRELK_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(drelk_build_options INTERFACE -fsanitize=${DRELK_SANITIZE})
endif()

# DRELK_PLAIN_POSIX builds the program as any POSIX system would: the
# system's extensions hidden, no Linux-only call.
option(DRELK_PLAIN_POSIX "Build the program with POSIX.1-2008 alone" OFF)
add_library(drelk_program_options INTERFACE)
target_link_libraries(drelk_program_options INTERFACE drelk_build_options)
# Hardening, as Debian builds its packages: checked string and memory calls,
# and a read-only relocation table bound at start.
if(NOT DRELK_SANITIZE AND NOT DRELK_FUZZ AND NOT WIN32)
  # Undefined first: some compilers define it already, at another level.
  target_compile_options(drelk_program_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_link_options(drelk_program_options INTERFACE LINKER:-z,relro,-z,now)
endif()
if(DRELK_PLAIN_POSIX)
  target_compile_options(drelk_program_options INTERFACE -U_GNU_SOURCE)
  # POSIX.1-2008 with its X/Open part, which holds wcwidth and the user database walk.
  target_compile_definitions(drelk_program_options INTERFACE _XOPEN_SOURCE=700)
endif()

# Linux-only calls, each behind a check of the call itself; without them the
# relay copies through read(2) and write(2), as on every other system.
option(DRELK_SPLICE "Relay with splice(2) where the system has it" ON)
if(DRELK_SPLICE AND NOT DRELK_PLAIN_POSIX)
  check_cxx_source_compiles("
    #include <fcntl.h>
    int main() { return static_cast<int>(splice(0, nullptr, 1, nullptr, 1, SPLICE_F_MOVE)); }"
    DRELK_HAVE_SPLICE)
endif()
if(NOT DRELK_PLAIN_POSIX)
  check_cxx_source_compiles("
    #include <fcntl.h>
    int main() { return fcntl(0, F_SETPIPE_SZ, fcntl(0, F_GETPIPE_SZ)); }"
    DRELK_HAVE_PIPE_SIZE)
endif()
# A wait that lets signals in only inside itself, for a descriptor of any
# number; without it, poll and a pipe the signal handlers write on.
if(NOT DRELK_PLAIN_POSIX)
  check_cxx_source_compiles("
    #include <poll.h>
    #include <signal.h>
    int main() { sigset_t s; sigemptyset(&s); return ppoll(nullptr, 0, nullptr, &s); }"
    DRELK_HAVE_PPOLL)
endif()

# Line editing at a terminal, with libedit (BSD licence), found through
# pkg-config. AUTO builds without it when it is missing or lacks the wide
# calls Drelk uses, and looks again at the next configure: nothing cached
# outlives an install of libedit. ON insists.
set(DRELK_LINE_EDITING AUTO CACHE STRING "Line editing with libedit: AUTO, ON or OFF")
set_property(CACHE DRELK_LINE_EDITING PROPERTY STRINGS AUTO ON OFF)
set(DRELK_HAVE_LINE_EDITING OFF)
set(DRELK_LINE_EDITING_OFF_BECAUSE "")
if(WIN32)
  # The console's own line editing and history serve at a Windows console.
  set(DRELK_LINE_EDITING_OFF_BECAUSE windows)
elseif(DRELK_LINE_EDITING STREQUAL "OFF")
  set(DRELK_LINE_EDITING_OFF_BECAUSE turned-off)
else()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(LIBEDIT QUIET IMPORTED_TARGET libedit)
  endif()
  if(LIBEDIT_FOUND)
    set(CMAKE_REQUIRED_INCLUDES ${LIBEDIT_INCLUDE_DIRS})
    set(CMAKE_REQUIRED_LIBRARIES ${LIBEDIT_LINK_LIBRARIES})
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("
      #include <cstdio>
      #include <histedit.h>
      static int reader(EditLine *, wchar_t *) { return 0; }
      int main() {
        EditLine *el = el_init(\"t\", stdin, stdout, stdout);
        HistEventW ev;
        HistoryW *h = history_winit();
        history_w(h, &ev, H_SETSIZE, 1);
        el_wset(el, EL_GETCFN, reader);
        el_wset(el, EL_HIST, history_w, h);
        int n;
        const wchar_t *line = el_wgets(el, &n);
        const LineInfoW *li = el_wline(el);
        el_winsertstr(el, L\"x\");
        el_resize(el);
        history_wend(h);
        el_end(el);
        return line != nullptr && li != nullptr;
      }" DRELK_LIBEDIT_HAS_WIDE_CALLS)
    unset(CMAKE_REQUIRED_INCLUDES)
    unset(CMAKE_REQUIRED_LIBRARIES)
    unset(CMAKE_REQUIRED_QUIET)
  endif()
  if(LIBEDIT_FOUND AND DRELK_LIBEDIT_HAS_WIDE_CALLS)
    set(DRELK_HAVE_LINE_EDITING ON)
  elseif(DRELK_LINE_EDITING STREQUAL "ON")
    message(FATAL_ERROR "DRELK_LINE_EDITING is ON but no libedit with wide-character calls was found "
                        "through pkg-config (Debian: libedit-dev pkg-config)")
  else()
    set(DRELK_LINE_EDITING_OFF_BECAUSE missing)
    # Forget the failed look, so that the next configure looks again.
    unset(__pkg_config_checked_LIBEDIT CACHE)
    unset(DRELK_LIBEDIT_HAS_WIDE_CALLS CACHE)
    if(NOT PKG_CONFIG_FOUND)
      unset(PKG_CONFIG_EXECUTABLE CACHE)
    endif()
  endif()
endif()
# Kept in the cache so that make can tell the user, and look again.
set(DRELK_HAVE_LINE_EDITING ${DRELK_HAVE_LINE_EDITING} CACHE INTERNAL "Built with line editing")
set(DRELK_LINE_EDITING_OFF_BECAUSE "${DRELK_LINE_EDITING_OFF_BECAUSE}" CACHE INTERNAL
    "Why line editing is off: missing or turned-off")
# The configure summary, shown even when make hides cmake's other messages.
if(DRELK_HAVE_LINE_EDITING)
  message(NOTICE "Drelk ${PROJECT_VERSION}: line editing on (libedit ${LIBEDIT_VERSION})")
elseif(WIN32)
  message(NOTICE "Drelk ${PROJECT_VERSION}: Windows, line editing by the console")
elseif(DRELK_LINE_EDITING_OFF_BECAUSE STREQUAL "missing")
  message(NOTICE "Drelk ${PROJECT_VERSION}: line editing off (libedit not found; Debian: libedit-dev pkg-config)")
else()
  message(NOTICE "Drelk ${PROJECT_VERSION}: line editing off (DRELK_LINE_EDITING=OFF)")
endif()
