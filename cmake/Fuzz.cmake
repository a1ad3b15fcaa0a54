# libFuzzer programs. The fuzz preset compiles everything with the fuzzer's
# coverage hooks and the sanitizers; only the fuzz programs themselves link
# libFuzzer's driver. Each one is also a test that fuzzes for a short while
# (TALLYGATE_FUZZ_SECONDS in the environment, 15 by default) on a scratch
# copy of its seed corpus.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz programs need clang (cmake --preset fuzz)")
endif()

enable_testing()
# Everything the fuzz programs need and nothing else: cmake --build --preset fuzz.
add_custom_target(fuzzers)

# tallygate_add_fuzzer(NAME SOURCES src... LIBS lib... CORPUS dir)
function(tallygate_add_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "CORPUS" "SOURCES;LIBS")
  if(NOT FUZZ_SOURCES OR NOT FUZZ_CORPUS)
    message(FATAL_ERROR "tallygate_add_fuzzer(${name}): SOURCES and CORPUS are required")
  endif()
  add_executable(${name} ${FUZZ_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${FUZZ_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  add_dependencies(fuzzers ${name})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND}
      -D FUZZER=$<TARGET_FILE:${name}>
      -D CORPUS=${FUZZ_CORPUS}
      -D WORK=${CMAKE_BINARY_DIR}/fuzz-runs/${name}
      -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzer.cmake)
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
endfunction()
