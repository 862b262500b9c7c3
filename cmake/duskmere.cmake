# Adds every direct sub-folder of DIR that holds a CMakeLists.txt, in name order.
# DUSKMERE_ONLY (a list such as "engine/ecs;tests/ecs") limits a build to some folders.
set(DUSKMERE_ONLY "" CACHE STRING "Only add these sub-folders (empty: all)")
function(duskmere_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(DUSKMERE_ONLY AND NOT "${dir}/${child}" IN_LIST DUSKMERE_ONLY)
      continue()
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# Precompiled headers (cmake/pch/): each set is compiled once, in a target of its own, and reused by
# every target of its kind. DUSKMERE_PCH=OFF shows whether each file includes what it uses.
option(DUSKMERE_PCH "Precompile the common headers" ON)

# duskmere_pch_target(NAME HEADER [TEST] LIBS...) — the target that compiles HEADER once for others to
# reuse. The compiler takes a precompiled header only where the command-line definitions are the same,
# so LIBS (and TEST, for the tests' source-folder definition) give it those of its users.
function(duskmere_pch_target name header)
  cmake_parse_arguments(P "TEST" "" "" ${ARGN})
  if(TARGET ${name})
    return()
  endif()
  add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/empty.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${P_UNPARSED_ARGUMENTS})
  if(P_TEST)
    target_compile_definitions(${name} PRIVATE DUSKMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  endif()
  target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/${header})
endfunction()

# The sources of a test executable are compiled in batches, several files to one compiler run: they
# include the same game headers and instantiate the same engine templates (fixtures, systems,
# spawns), which a batch parses and compiles once. Files of one executable therefore share a
# translation unit: names at file scope (anonymous namespaces included) must not clash.
option(DUSKMERE_UNITY_TESTS "Compile the sources of each test executable in batches" ON)
set(DUSKMERE_UNITY_BATCH 8 CACHE STRING "Test sources per batch")
option(DUSKMERE_UNITY_GAME "Compile the game's sources in batches" ON)

# duskmere_test(NAME SOURCES... LIBS... [SEPARATE sources...]) — one GoogleTest executable, its cases
# discovered at test time. SEPARATE names sources compiled on their own, outside the batches (for a
# file whose own helpers would clash with another file's).
# Discovery runs every test executable once when ctest starts; on a loaded machine that takes longer
# than CMake's default of 5 s, and a timed-out discovery leaves ctest with nothing to run.
function(duskmere_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;SEPARATE" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE DUSKMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(DUSKMERE_PCH)
    if("duskmere_game" IN_LIST T_LIBS AND TARGET duskmere_game)
      duskmere_pch_target(duskmere_pch_game_test cmake/pch/game_test.hpp TEST engine_app fmt::fmt GTest::gtest GTest::gmock)
      target_precompile_headers(${name} REUSE_FROM duskmere_pch_game_test)
    else()
      duskmere_pch_target(duskmere_pch_test cmake/pch/test.hpp TEST GTest::gtest GTest::gmock)
      target_precompile_headers(${name} REUSE_FROM duskmere_pch_test)
    endif()
  endif()
  if(DUSKMERE_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${DUSKMERE_UNITY_BATCH})
    if(T_SEPARATE)
      set_source_files_properties(${T_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    # In a batch every test file is an included file, so GCC would warn that each test of a fixture
    # from an anonymous namespace has a base "whose type uses the anonymous namespace" (a warning
    # meant for headers shared between translation units).
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300 PROPERTIES LABELS "${T_LABELS}")
endfunction()

# duskmere_bench(NAME SOURCES... LIBS...) — one Google Benchmark executable.
function(duskmere_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE DUSKMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
