# Warnings for the project's own targets; third-party headers are included as
# system headers by their imported targets, so they do not trip -Werror.
# Warnings are errors in developer and CI builds (./test.sh); ./run.sh builds
# for users with SKYLORE_WERROR off, so that a newer compiler's new warning
# never stops the program from building.
option(SKYLORE_WERROR "Treat compiler warnings as errors" ON)
function(skylore_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(SKYLORE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A test executable linked against GoogleTest, registered with CTest.
function(skylore_add_test name)
  # LOCK: a resource the tests share with others (a settings store, say);
  # CTest never runs two tests holding the same lock at once.
  cmake_parse_arguments(ARG "" "LOCK" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  skylore_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENV}")
  if(ARG_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60)
endfunction()

# A Google Benchmark executable; benchmarks are built but never run by CTest.
function(skylore_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  skylore_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
