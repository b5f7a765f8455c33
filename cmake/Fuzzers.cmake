# The libFuzzer programs of tests/fuzz, built with clang as a project of
# their own when clang can build fuzzers here, and run for a short while as
# tests. Without such a clang the tests are simply not there.
find_program(QM_CLANGXX clang++)
if(NOT QM_CLANGXX)
  message(STATUS "Fuzzers: no clang++, not built")
  return()
endif()
set(probe "${CMAKE_BINARY_DIR}/fuzz-probe")
file(WRITE "${probe}/probe.cpp"
  "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
execute_process(COMMAND ${QM_CLANGXX} -fsanitize=fuzzer "${probe}/probe.cpp" -o "${probe}/probe"
                RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
if(NOT probe_result EQUAL 0)
  message(STATUS "Fuzzers: ${QM_CLANGXX} cannot build libFuzzer programs, not built")
  return()
endif()

include(ExternalProject)
set(QM_FUZZ_BINARY_DIR "${CMAKE_BINARY_DIR}/fuzz")
ExternalProject_Add(fuzzers
  SOURCE_DIR "${PROJECT_SOURCE_DIR}/tests/fuzz"
  BINARY_DIR "${QM_FUZZ_BINARY_DIR}"
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${QM_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# A short run each: enough to shake out what a change breaks, small enough
# for every CI run.
foreach(name container record)
  add_test(NAME fuzz_${name}
           COMMAND "${QM_FUZZ_BINARY_DIR}/${name}_fuzzer" -max_total_time=15 -timeout=5 -rss_limit_mb=1024)
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 120)
endforeach()
