# Runs one fuzz program on a scratch copy of its seed corpus, so the
# committed corpus never grows: cmake -D FUZZER=prog -D CORPUS=dir -D WORK=dir -P RunFuzzer.cmake
# Fuzzes for $ENV{TALLYGATE_FUZZ_SECONDS} seconds (15 by default). The run's
# log, the inputs it found and any crashing input stay in WORK until the next
# run; a crash fails the run and names the input that caused it.
foreach(var FUZZER CORPUS WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunFuzzer.cmake needs -D ${var}=...")
  endif()
endforeach()

set(seconds 15)
if(DEFINED ENV{TALLYGATE_FUZZ_SECONDS})
  set(seconds $ENV{TALLYGATE_FUZZ_SECONDS})
endif()
get_filename_component(name ${FUZZER} NAME)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
file(GLOB seeds ${CORPUS}/*)
if(NOT seeds)
  message(FATAL_ERROR "${name}: no seed inputs in ${CORPUS}")
endif()
file(COPY ${seeds} DESTINATION ${WORK}/corpus)

# -timeout: one input taking longer than this counts as a hang and fails the run.
execute_process(
  COMMAND ${FUZZER} -max_total_time=${seconds} -timeout=10 -print_final_stats=1
          -artifact_prefix=${WORK}/ ${WORK}/corpus
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status
  ERROR_FILE ${WORK}/fuzz.log
  OUTPUT_FILE ${WORK}/fuzz.out)

# The figures of the run: libFuzzer's last status line and its final counts.
file(STRINGS ${WORK}/fuzz.log done REGEX "^#[0-9]+[ \t]+DONE ")
file(STRINGS ${WORK}/fuzz.log stats REGEX "^stat::(number_of_executed_units|peak_rss_mb)")
string(REPLACE ";" ", " stats "${stats}")
file(GLOB artifacts ${WORK}/crash-* ${WORK}/leak-* ${WORK}/timeout-* ${WORK}/oom-*)
message("${name}: ${seconds} s, ${done}")
message("${name}: ${stats}")
if(NOT status EQUAL 0 OR artifacts)
  # The start of the report (what broke, where) and libFuzzer's last words.
  file(STRINGS ${WORK}/fuzz.log lines)
  list(LENGTH lines count)
  set(first 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "==[0-9]+==ERROR|^fuzz: |ERROR: libFuzzer|runtime error:")
      break()
    endif()
    math(EXPR first "${first} + 1")
  endforeach()
  if(first GREATER_EQUAL count)
    set(first 0)
  endif()
  list(SUBLIST lines ${first} 40 report)
  math(EXPR last "${count} - 12")
  if(last LESS 0)
    set(last 0)
  endif()
  list(SUBLIST lines ${last} -1 ending)
  string(REPLACE ";" "\n" report "${report}")
  string(REPLACE ";" "\n" ending "${ending}")
  message("${report}\n...\n${ending}")
  message(FATAL_ERROR "${name}: failed (exit status ${status}); input: ${artifacts}; log: ${WORK}/fuzz.log")
endif()
