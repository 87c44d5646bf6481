# Read by CTest, not by the configure step: one CTest entry for each
# GoogleTest suite of one test executable, run as
# `<executable> --gtest_filter=<suite>.*` (PETREL_TEST_PER_SUITE,
# cmake/PetrelTesting.cmake). The caller sets:
#   petrel_suite_target      the executable's target name
#   petrel_suite_executable  its path
#   petrel_suite_workdir     the folder the tests run in
#   petrel_suite_label       unit, integration or e2e
#   petrel_suite_environment the tests' ENVIRONMENT (a list)
#   petrel_suite_timeout     seconds one test may take
#   petrel_suite_skip        tests left out (Suite.Name, ':' between them)
#   petrel_suite_settings    the file that sets these
# The suites are listed again only when the executable, the settings or
# this file are newer than the list. An entry fails when any test of its
# suite fails; its output names the test. A suite whose tests all skip
# passes (a skip inside an entry cannot be told from a pass without hiding
# a failure beside it).

if(NOT EXISTS "${petrel_suite_executable}")
  add_test("${petrel_suite_target}_NOT_BUILT" "${petrel_suite_target}_NOT_BUILT")
  return()
endif()

set(_petrel_suite_file "${petrel_suite_executable}_suites.cmake")
if(NOT EXISTS "${_petrel_suite_file}" OR NOT "${_petrel_suite_file}" IS_NEWER_THAN "${petrel_suite_executable}"
   OR NOT "${_petrel_suite_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
   OR NOT "${_petrel_suite_file}" IS_NEWER_THAN "${petrel_suite_settings}")
  execute_process(
    COMMAND "${petrel_suite_executable}" --gtest_list_tests
    WORKING_DIRECTORY "${petrel_suite_workdir}"
    OUTPUT_VARIABLE _petrel_listing
    ERROR_VARIABLE _petrel_listing_error
    RESULT_VARIABLE _petrel_listed
    TIMEOUT 60)
  if(NOT _petrel_listed EQUAL 0)
    message(FATAL_ERROR "${petrel_suite_executable} --gtest_list_tests failed (${_petrel_listed}):\n"
                        "${_petrel_listing}${_petrel_listing_error}")
  endif()
  # "Suite.  # TypeParam = ..." opens a suite, "  Test  # GetParam() = ..."
  # is one of its tests; other lines (gtest_main's greeting) are neither.
  string(REPLACE ";" "\\;" _petrel_listing "${_petrel_listing}")
  string(REPLACE "\n" ";" _petrel_lines "${_petrel_listing}")
  set(_petrel_suites "")
  set(_petrel_suite "")
  foreach(_petrel_line IN LISTS _petrel_lines)
    string(REGEX REPLACE "  #.*" "" _petrel_line "${_petrel_line}")
    if(_petrel_line MATCHES "^([^ ]+)\\.$")
      set(_petrel_suite "${CMAKE_MATCH_1}")
      list(APPEND _petrel_suites "${_petrel_suite}")
      set(_petrel_count_${_petrel_suite} 0)
    elseif(_petrel_line MATCHES "^  [^ ]" AND _petrel_suite)
      math(EXPR _petrel_count_${_petrel_suite} "${_petrel_count_${_petrel_suite}} + 1")
    endif()
  endforeach()
  set(_petrel_script "")
  set(_petrel_filter_tail "")
  if(petrel_suite_skip)
    set(_petrel_filter_tail "-${petrel_suite_skip}")
  endif()
  foreach(_petrel_suite IN LISTS _petrel_suites)
    # Each test of the suite keeps the time it would have alone.
    math(EXPR _petrel_timeout "${petrel_suite_timeout} * ${_petrel_count_${_petrel_suite}}")
    string(APPEND _petrel_script
           "add_test([==[${_petrel_suite}]==] [==[${petrel_suite_executable}]==] [==[--gtest_filter=${_petrel_suite}.*${_petrel_filter_tail}]==])\n"
           "set_tests_properties([==[${_petrel_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${petrel_suite_workdir}]==]"
           " LABELS ${petrel_suite_label} TIMEOUT ${_petrel_timeout} ENVIRONMENT [==[${petrel_suite_environment}]==])\n")
    if(_petrel_suite MATCHES "^DISABLED_|/DISABLED_")
      string(APPEND _petrel_script "set_tests_properties([==[${_petrel_suite}]==] PROPERTIES DISABLED TRUE)\n")
    endif()
  endforeach()
  file(WRITE "${_petrel_suite_file}" "${_petrel_script}")
endif()
include("${_petrel_suite_file}")
