# A layer is one static library built from every source below its folder, so that adding a
# file never needs an edit here.
function(lumiq_layer name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} STATIC ${CMAKE_SOURCE_DIR}/src/empty.cpp)
  endif()
  lumiq_unity(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  # Coverage for libFuzzer's guidance; the tests link these libraries as they are.
  if(LUMIQ_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# One test program a layer: every *_test.cpp below the folder, with GoogleTest's main unless
# the folder brings its own.
function(lumiq_tests name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  # Tests in a bus/ folder run on a private session bus and are built as programs of their own.
  list(FILTER sources EXCLUDE REGEX "/bus/")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  lumiq_unity(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} build_paths GTest::gtest GTest::gmock)
  file(GLOB main_file ${dir}/main.cpp)
  if(NOT main_file)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  lumiq_discover_test_batches(${name})
endfunction()

# Where the tree, its resources and the build are, for the tests and benchmarks
# (tests/BuildPaths.h). Only this library is compiled with the paths: every other file compiles
# alike in any checkout, so the compiler's cache serves a second checkout of the same sources.
function(lumiq_build_paths)
  add_library(build_paths STATIC ${CMAKE_SOURCE_DIR}/tests/BuildPaths.cpp)
  target_include_directories(build_paths PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(build_paths PRIVATE
    LUMIQ_RESOURCES_DIR="${LUMIQ_RESOURCES_DIR}"
    LUMIQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    LUMIQ_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# Precompiled headers (LUMIQ_PCH, off unless asked for). Most of a compilation is reading
# headers: the standard library is nine tenths of what an application source reads, and the
# layers' own headers that most of its sources include (the kit's views and windows, the
# engine's services) most of the rest. With LUMIQ_PCH each layer library and test program parses
# the headers most of its sources read once, into a header every one of its sources then starts
# from: a source compiles in about half the CPU. It is off by default because a precompiled
# header holds the paths of the checkout it was made in, so the compiler cache would no longer
# serve one checkout what another compiled; it serves a build that starts from nothing (a
# machine without a cache). Only headers a layer may include are named for it, the floors of
# src/app are checked without them (cmake/Floors.cmake), and the headers keep their warnings:
# they are not made system headers.
set(CMAKE_PCH_PROLOGUE "")
set(LUMIQ_PCH_STANDARD <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory>
  <mutex> <optional> <set> <span> <string> <string_view> <thread> <unordered_map> <utility>
  <variant> <vector>)
function(lumiq_precompile target)
  if(NOT LUMIQ_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${LUMIQ_PCH_STANDARD} ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# Unity builds (LUMIQ_UNITY, off unless asked for): each layer library and test program compiles
# its sources sixteen to a compilation, so that the headers they share are parsed, and the
# templates they share instantiated and compiled, once a batch rather than once a source.
# Sources that include the window system's or SDL's headers are compiled alone (those headers
# define macros and global names such as None, Status and Window that our own names meet), and
# so is each source in cmake/UnityAlone.cmake: it defines a name at file scope that another
# source of its target defines too. A batch is remade whenever one of its sources changes, so,
# like precompiled headers, it serves a build that starts from nothing.
include(${CMAKE_CURRENT_LIST_DIR}/UnityAlone.cmake)
function(lumiq_unity target)
  if(NOT LUMIQ_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  # Sources are looked at once the folder has added all of them (a deferred call's arguments
  # are read when it runs, hence the name written into the call now).
  cmake_language(EVAL CODE "cmake_language(DEFER CALL lumiq_unity_alone [[${target}]])")
endfunction()

function(lumiq_unity_alone target)
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
    file(STRINGS ${source} system_headers REGEX "^#include <(X11|SDL2?)/")
    if(system_headers OR relative IN_LIST LUMIQ_UNITY_ALONE)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
