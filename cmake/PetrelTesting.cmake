# petrel_add_test(NAME <target> LABEL unit|integration|e2e [THREADS] [SANITIZED]
#                 [SOURCES files...] [GLOB patterns...] LIBS libs...)
# One GoogleTest executable; GLOB patterns ("*Test.cpp", "playback/*.cpp")
# are taken in the calling folder. Its tests are discovered by CTest and
# labelled, and it is built after the media fixtures it may open.
# THREADS: some of its tests run more than one thread of the program (run
# loops, decoders, servers, sound): the target `thread_tests` builds every
# such executable, for a ThreadSanitizer build that needs no other. (Not a
# second label: the discovered tests' properties are passed on as one flat
# list, which splits a list of labels.)
#
# SANITIZED: its tests run in scripts/test.sh's ThreadSanitizer pass; the
# target `sanitized_tests` builds every such executable. With
# PETREL_SANITIZED_APART on, a build leaves them out of `all`: its tests
# show as "<target>_NOT_BUILT", and each test runs once, in the pass that
# catches the most.
#
# PETREL_UNITY_TESTS (cmake/PetrelLibrary.cmake) compiles each test
# executable as a few large translation units, eight test files each.
# A fixture or helper in a test file's anonymous namespace defined under one
# name in two files of one executable fails that build; the file is then
# marked SKIP_UNITY_BUILD_INCLUSION in its CMakeLists.txt.
#
# PETREL_TEST_PER_SUITE makes one CTest entry per suite instead of one per
# test: the suite's tests then share one process, which saves a process
# start (a good part of a second under ThreadSanitizer) for every test but
# the first of each suite, and with it asks of every test that it leaves
# nothing behind for the next. An entry may take PETREL_TEST_TIMEOUT for
# each of its tests (cmake/PetrelSuiteTests.cmake); the tests named in
# PETREL_TEST_SKIP are left out of the entries.
include(GoogleTest)
find_package(GTest REQUIRED)
add_custom_target(thread_tests)
add_custom_target(sanitized_tests)
option(PETREL_SANITIZED_APART "Leave the SANITIZED test executables out of the default build" OFF)
option(PETREL_TEST_PER_SUITE "One CTest entry (one process) per GoogleTest suite instead of one per test" OFF)
set(PETREL_TEST_SKIP "" CACHE STRING "Tests (Suite.Name, ':' between them) the suites' entries leave out (PETREL_TEST_PER_SUITE)")
if(PETREL_TSAN)
  set(PETREL_TEST_TIMEOUT 600 CACHE STRING "Seconds one test may take in a suite's CTest entry")
else()
  set(PETREL_TEST_TIMEOUT 120 CACHE STRING "Seconds one test may take in a suite's CTest entry")
endif()

function(petrel_add_test)
  cmake_parse_arguments(T "THREADS;SANITIZED" "NAME;LABEL" "SOURCES;GLOB;LIBS" ${ARGN})
  if(NOT T_LABEL MATCHES "^(unit|integration|e2e)$")
    message(FATAL_ERROR "petrel_add_test(${T_NAME}): LABEL must be unit, integration or e2e")
  endif()
  set(sources ${T_SOURCES})
  foreach(pattern ${T_GLOB})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()  # nothing to test here yet
  endif()
  add_executable(${T_NAME} ${sources})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} petrel_testsupport GTest::gmock GTest::gtest_main)
  if(TARGET fixtures)
    add_dependencies(${T_NAME} fixtures)
  endif()
  petrel_place_modules(${T_NAME})  # the web engine and system player it may load
  if(PETREL_UNITY_TESTS)
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A fixture in a test file's anonymous namespace is fine; included into
    # the batch's file, GCC takes the test file for a header and warns.
    target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
  endif()
  if(T_THREADS)
    add_dependencies(thread_tests ${T_NAME})
  endif()
  if(T_SANITIZED)
    add_dependencies(sanitized_tests ${T_NAME})
    if(PETREL_SANITIZED_APART)
      set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endif()
  set(env "")
  if(PETREL_TSAN)
    # FFmpeg, GLib and GStreamer are not built with the sanitizer; see the
    # file. Their memcpy/memset calls are not counted as accesses: a buffer
    # they fill on a streaming thread reaches us under GLib's futex locks,
    # which the sanitizer cannot see, and once the filling thread's history is
    # gone no suppression can match the report.
    set(env "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:ignore_noninstrumented_modules=1")
  endif()
  if(PETREL_TEST_PER_SUITE)
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites_include.cmake")
    string(CONCAT settings
         "set(petrel_suite_target [==[${T_NAME}]==])\n"
         "set(petrel_suite_executable [==[$<TARGET_FILE:${T_NAME}>]==])\n"
         "set(petrel_suite_workdir [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
         "set(petrel_suite_label ${T_LABEL})\n"
         "set(petrel_suite_environment [==[${env}]==])\n"
         "set(petrel_suite_timeout ${PETREL_TEST_TIMEOUT})\n"
         "set(petrel_suite_skip [==[${PETREL_TEST_SKIP}]==])\n"
         "set(petrel_suite_settings [==[${include_file}]==])\n"
         "include([==[${PROJECT_SOURCE_DIR}/cmake/PetrelSuiteTests.cmake]==])\n")
    file(GENERATE OUTPUT "${include_file}" CONTENT "${settings}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  else()
    gtest_discover_tests(${T_NAME}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "${env}")
  endif()
endfunction()
