# PETREL_UNITY_TESTS (scripts/test.sh sets it; named when it covered the
# tests only) compiles each library, and each test executable
# (cmake/PetrelTesting.cmake), as a few large translation units: most of a
# source's compile time goes to the headers it shares with its neighbours.
# Sources of one target then share one anonymous namespace and one set of
# macros: a helper defined in two of them under one name fails that build
# ("redefinition of ... {anonymous}::"); such a file is marked
# SKIP_UNITY_BUILD_INCLUSION in its CMakeLists.txt.
option(PETREL_UNITY_TESTS "Compile each library and test executable as a few large translation units" OFF)
set(PETREL_UNITY_LIBRARY_BATCH 8 CACHE STRING "Sources per translation unit of a library under PETREL_UNITY_TESTS")

# petrel_add_library(<target> [PUBLIC deps...] [PRIVATE deps...])
# One static library made of every .cpp in the calling folder (main.cpp
# aside); includes are written from the project's root ("engine/Foo.h").
function(petrel_add_library target)
  cmake_parse_arguments(L "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  if(PETREL_UNITY_TESTS)
    petrel_unity_groups(${target} ${sources})
  endif()
endfunction()

# petrel_unity_groups(<target> sources...)
# Compiles <target> in batches of at most PETREL_UNITY_LIBRARY_BATCH sources,
# where no two sources of one batch define a constant or a free function of
# one name at the start of a line (`const base::Logger log(...)`,
# `constexpr auto kMargin = ...`, `std::string trimmed(...)`): most sources
# keep their logger, layout constants and helpers in their anonymous
# namespace, many under a handful of common names. The sources are read
# when CMake runs: a constant added to a source later is seen at the next
# configure (re-run cmake if a batch then fails with "redefinition of").
function(petrel_unity_groups target)
  set(count 0)
  foreach(source ${ARGN})
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    file(STRINGS ${source} lines
         REGEX "^(static |inline )?((constexpr|const) +[^=;(]*[ *&][A-Za-z_][A-Za-z0-9_]* *[=({[;]|[A-Za-z_][A-Za-z0-9_:<>, *&]*[ *&][A-Za-z_][A-Za-z0-9_]*\\()")
    set(names "")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "[ *&]([A-Za-z_][A-Za-z0-9_]*) *[=({[;]" _ "${line}")
      list(APPEND names ${CMAKE_MATCH_1})
    endforeach()
    # The first batch with room whose sources define none of these names.
    set(group 0)
    while(group LESS count)
      list(LENGTH group_${group} size)
      if(size LESS PETREL_UNITY_LIBRARY_BATCH)
        set(clash OFF)
        foreach(name IN LISTS names)
          if(name IN_LIST names_${group})
            set(clash ON)
            break()
          endif()
        endforeach()
        if(NOT clash)
          break()
        endif()
      endif()
      math(EXPR group "${group} + 1")
    endwhile()
    if(group EQUAL count)
      math(EXPR count "${count} + 1")
      set(group_${group} "")
      set(names_${group} "")
    endif()
    list(APPEND group_${group} ${source})
    list(APPEND names_${group} ${names})
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${group})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# petrel_add_lazy_library(<target> <package> <define>)
# The program's way to the libraries of the pkg-config package <package>
# (PkgConfig::<package>), loaded on first use: the program is compiled
# against their headers only and, where lazy entries can be built (x86-64:
# see platform/base/LazyLibrary.h), linked against the entries the calling
# folder's sources define when <define> is set; elsewhere against the
# libraries themselves.
function(petrel_add_lazy_library target package define)
  add_library(${target}_headers INTERFACE)
  target_include_directories(${target}_headers INTERFACE ${${package}_INCLUDE_DIRS})
  target_compile_options(${target}_headers INTERFACE ${${package}_CFLAGS_OTHER})
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    petrel_add_library(${target} PUBLIC ${target}_headers PRIVATE petrel_base)
    target_compile_definitions(${target} PRIVATE ${define})
  else()
    petrel_add_library(${target} PUBLIC PkgConfig::${package} PRIVATE petrel_base)
  endif()
endfunction()

# petrel_add_module(<target> <folder> [libs...])
# A shared library of the program's own, made of every .cpp in <folder>:
# what only some screens use, with the large libraries it needs, loaded on
# first use (base::Module) instead of at start. It is placed beside the
# executable and installed under lib/petrel. It takes nothing from the
# program's static libraries (their state would be a second copy): what it
# needs of the program it is handed through its interface.
function(petrel_add_module target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${target} MODULE ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARGN})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(NOT (PETREL_ASAN OR PETREL_TSAN OR PETREL_FUZZ))
    # Every symbol resolved when linked: a call into the program fails here.
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
  set_property(GLOBAL APPEND PROPERTY PETREL_MODULES ${target})
  install(TARGETS ${target} LIBRARY DESTINATION lib/petrel)
endfunction()

# petrel_place_modules(<executable>)
# Links to every module beside an executable built elsewhere in the tree
# (tests, benchmarks), which then loads them as the program does.
function(petrel_place_modules target)
  get_property(modules GLOBAL PROPERTY PETREL_MODULES)
  foreach(module ${modules})
    add_dependencies(${target} ${module})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${module}>
              $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:${module}>)
  endforeach()
endfunction()
