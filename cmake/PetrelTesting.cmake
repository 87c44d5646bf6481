# petrel_add_test(NAME <target> LABEL unit|integration|e2e SOURCES ... LIBS ...)
# One GoogleTest executable; its tests are discovered by CTest and labelled.
include(GoogleTest)
find_package(GTest REQUIRED)

function(petrel_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL MATCHES "^(unit|integration|e2e)$")
    message(FATAL_ERROR "petrel_add_test(${T_NAME}): LABEL must be unit, integration or e2e")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} petrel_testsupport GTest::gmock GTest::gtest_main)
  set(env "")
  if(PETREL_TSAN)
    # FFmpeg and GStreamer are not built with the sanitizer; see the file.
    set(env "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "${env}")
endfunction()
