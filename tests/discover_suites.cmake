# Run after a test program is built: lists its test suites and writes one CTest test per suite,
# so that each suite runs in one process of its own. Starting a sanitized Qt program costs about
# a second, which one process per test case would pay some seven hundred times.
#   -D TEST_EXECUTABLE=... -D CTEST_FILE=... -D LSAN_SUPPRESSIONS=... -D WORKING_DIRECTORY=... -P discover_suites.cmake
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${rc}):\n${listing}${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(environment "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${LSAN_SUPPRESSIONS}")
set(content "")
foreach(line IN LISTS lines)
  # Suite lines are unindented and end with a dot, a type parameter comment perhaps following.
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content
      "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES ENVIRONMENT [==[${environment}]==]
      WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
