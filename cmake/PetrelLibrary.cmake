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
