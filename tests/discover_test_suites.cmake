# Run after a test executable is built: writes its CTest file with one test per GoogleTest
# suite ("Suite" or "Prefix/Suite" for a parameterised one), run as --gtest_filter=Suite.*,
# so that a suite's cases share one process start. The suites named in slow_tests.cmake get
# the label "slow".
#   cmake -D EXECUTABLE=... -D OUTPUT=... -D WORKING_DIRECTORY=... -P discover_test_suites.cmake
cmake_policy(SET CMP0057 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/slow_tests.cmake)

execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIRECTORY}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${result}):\n${listing}")
endif()

# Suite lines start at the left margin and end with '.', before any "# TypeParam" comment;
# case lines are indented; gtest_main's greeting ends otherwise.
string(REGEX REPLACE "[ \t]*#[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[^ ].*\\.$")
    continue()
  endif()
  string(REGEX REPLACE "\\.$" "" suite "${line}")
  string(APPEND content "add_test([==[${suite}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
         "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
  if(suite IN_LIST quib_slow_suites)
    string(APPEND content "set_tests_properties([==[${suite}]==] PROPERTIES LABELS slow)\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${content}")
