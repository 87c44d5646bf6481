# Compiler launcher, warnings and sanitizers shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

add_compile_options(-Wall -Wextra)

# lld links the test executables, each carrying most of the program and its
# debug information, several times faster than the default linker.
find_program(PETREL_LLD ld.lld)
if(PETREL_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(PETREL_ASAN AND PETREL_TSAN)
  message(FATAL_ERROR "PETREL_ASAN and PETREL_TSAN cannot be combined")
endif()
if(PETREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR PETREL_TSAN)
    message(FATAL_ERROR "PETREL_FUZZ needs clang (CC=clang CXX=clang++) and no ThreadSanitizer")
  endif()
  # Everything is instrumented for coverage; only the fuzz targets get
  # libFuzzer's main (tests/fuzz).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PETREL_ASAN)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PETREL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
