# The tests, the relay benchmark and the fuzz target.

include(CTest)
if(BUILD_TESTING AND NOT WIN32)
  add_subdirectory(tests)
endif()

# The relay benchmark behind make bench (not part of the tests).
add_executable(relay_bench EXCLUDE_FROM_ALL bench/relay_bench.cpp)
target_link_libraries(relay_bench PRIVATE drelk_build_options)

# make fuzz: each parser of outside input under libFuzzer (clang), one
# target NAME_fuzz from tests/fuzz/NAME_fuzz.cpp, linked with the core as
# the program is, its seeds in tests/fuzz/corpus/NAME.
if(DRELK_FUZZ)
  function(drelk_fuzz_target name library)
    add_executable(${name}_fuzz tests/fuzz/${name}_fuzz.cpp)
    target_link_libraries(${name}_fuzz PRIVATE ${library} drelk_build_options)
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  endfunction()
  # The dialogue, with the runner replaced by a checker.
  drelk_fuzz_target(dialogue drelk_menu)
  # The terminfo reader.
  drelk_fuzz_target(terminfo drelk_core)
  # The file answer's readers and Tab, by both platforms' rules.
  drelk_fuzz_target(answer drelk_core)
endif()
