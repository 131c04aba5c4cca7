# Runs one test that needs the shared test data the way ctest runs it - its registration
# included as it stands - with VEXIL_TESTDATA naming an empty folder. The test must skip for
# want of the data: the folder of the environment was used, not the configured one.
#   cmake -DCTEST=... -DINCLUDE=<test program's include file> -DTEST=<test name> -DWORK=<folder>
#         -P TestDataFromEnvironment.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/empty")
file(WRITE "${WORK}/CTestTestfile.cmake" "include(\"${INCLUDE}\")\n")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "VEXIL_TESTDATA=${WORK}/empty"
          "${CTEST}" --test-dir "${WORK}" -R "^${TEST}$" -V
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
file(REMOVE_RECURSE "${WORK}")
if(NOT out MATCHES "shared test data not found \\(set VEXIL_TESTDATA\\)")
  message(FATAL_ERROR "${TEST} did not take the test data folder from the environment:\n${out}${err}")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TEST} failed without its test data:\n${out}${err}")
endif()
