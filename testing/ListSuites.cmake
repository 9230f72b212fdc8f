# cmake -D PROGRAM=... -D OUTPUT=... -D WORKDIR=... -D RESULTS=... -D CASES=... -P ListSuites.cmake:
# run after a test program is linked. Lists the program's tests and writes OUTPUT, which CTest
# includes: one test for each test suite, named "<program>:<suite>", that runs the suite's cases
# in one process (a process a case would cost the sanitizer build's start-up, about half a
# second, two thousand times over). A suite whose cases were all skipped or disabled ends with the
# status 77 (test_status.h), which CTest shows as skipped; each suite writes its cases' results,
# skipped ones with their reasons, to RESULTS/<program>/<suite>.xml (a "/" of the suite's name as
# "."), for the test command's summary, which holds them against the cases listed, written to
# CASES, <program>.txt ("suite.case" a line): a listed case without a result (its suite ended
# part-way, even with the status 0) is a failed one there. Tests, results and listed cases are
# kept by program and suite, so that a suite name that two programs use hides neither's cases.
# <program> is the name of CASES without its extension. The listing and every suite's run go
# through run_clean.sh, free of the caller's variables that change what runs (GTEST_FILTER, the
# sharding ones) and with the sanitizers' settings that the run checks.
# A listing that cannot be read whole leaves no list behind: CTest then shows the program as not
# built, in place of running an earlier list.
function(fail message)
  file(REMOVE "${OUTPUT}" "${CASES}")
  message(FATAL_ERROR "${PROGRAM} ${message}")
endfunction()

foreach(variable PROGRAM OUTPUT WORKDIR RESULTS CASES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "ListSuites.cmake: -D ${variable}=... is missing")
  endif()
endforeach()

get_filename_component(program "${CASES}" NAME_WE)
set(run_clean "${CMAKE_CURRENT_LIST_DIR}/run_clean.sh")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen /bin/sh "${run_clean}" "${PROGRAM}"
          --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  fail("--gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# A suite's line is its name and a dot, with the type or value of a typed or parameterised suite
# in a comment after it; its cases follow indented. GoogleTest's own main function prints a line
# first. Any other line fails the build, so that no suite goes unlisted and never runs.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(cases "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([^ ]+)" AND DEFINED suite)
    string(APPEND cases "${suite}.${CMAKE_MATCH_1}\n")
  elseif(line STREQUAL "" OR line MATCHES "^  " OR line MATCHES "^Running main\\(\\) from ")
    continue()
  elseif(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    fail("--gtest_list_tests: not a test suite: \"${line}\"")
  else()
    set(suite ${CMAKE_MATCH_1})
    string(REPLACE "/" "." file "${suite}")
    string(APPEND content
           "add_test([=[${program}:${suite}]=] /bin/sh \"${run_clean}\" \"${PROGRAM}\" "
           "[=[--gtest_filter=${suite}.*]=] "
           "[=[--gtest_output=xml:${RESULTS}/${program}/${file}.xml]=])\n"
           "set_tests_properties([=[${program}:${suite}]=] PROPERTIES "
           "WORKING_DIRECTORY \"${WORKDIR}\" ENVIRONMENT QT_QPA_PLATFORM=offscreen "
           "SKIP_RETURN_CODE 77)\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  fail("lists no test suite:\n${listing}")
endif()
file(WRITE "${CASES}" "${cases}")
file(WRITE "${OUTPUT}" "${content}")
