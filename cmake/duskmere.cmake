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

# duskmere_test(NAME SOURCES... LIBS...) — one GoogleTest executable, its cases discovered at test time.
function(duskmere_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE DUSKMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${T_LABELS}")
endfunction()

# duskmere_bench(NAME SOURCES... LIBS...) — one Google Benchmark executable.
function(duskmere_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE DUSKMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
