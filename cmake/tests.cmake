# The tests, the relay benchmark and the fuzz target.

include(CTest)
if(BUILD_TESTING AND NOT WIN32)
  add_subdirectory(tests)
endif()

# The relay benchmark behind make bench (not part of the tests).
add_executable(relay_bench EXCLUDE_FROM_ALL bench/relay_bench.cpp)
target_link_libraries(relay_bench PRIVATE drelk_build_options)

# make fuzz: the dialogue under libFuzzer (clang), with the runner replaced by a checker.
if(DRELK_FUZZ)
  add_executable(dialogue_fuzz tests/fuzz/dialogue_fuzz.cpp)
  target_link_libraries(dialogue_fuzz PRIVATE drelk_menu drelk_build_options)
  target_compile_options(dialogue_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(dialogue_fuzz PRIVATE -fsanitize=fuzzer)
endif()

# make fuzz: the file answer's readers, both platforms' rules, under libFuzzer.
if(DRELK_FUZZ)
  add_executable(answer_fuzz tests/fuzz/answer_fuzz.cpp)
  target_link_libraries(answer_fuzz PRIVATE drelk_core drelk_build_options)
  target_compile_options(answer_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(answer_fuzz PRIVATE -fsanitize=fuzzer)
endif()
