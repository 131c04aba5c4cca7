# Test programs are built only with BUILD_TESTING (the default); a build for running the
# programs alone needs no GoogleTest.
if(NOT BUILD_TESTING)
  return()
endif()
find_package(GTest REQUIRED)
include(GoogleTest)

# vexil_add_gtest(<name> LABEL <label> [PREFIX <prefix>] SOURCES <files...> LIBS <libs...>)
# One test program per unit; every case is registered with CTest under the label (its name
# after PREFIX, for a program that runs another's cases in another build). The shared
# test data folder configured here is the tests' built-in default: VEXIL_TESTDATA in the
# environment names another one, under ctest too, so it is never set on the tests.
function(vexil_add_gtest name)
  cmake_parse_arguments(ARG "" "LABEL;PREFIX" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vexil_testutil GTest::gtest GTest::gtest_main)
  # NO_PRETTY_VALUES: a case's name stays its name; the value gtest prints beside it (a dump of
  # a struct's bytes) never becomes part of what ctest shows.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    TEST_PREFIX "${ARG_PREFIX}"
    PROPERTIES LABELS "${ARG_LABEL}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
