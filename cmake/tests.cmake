# Test support, one test binary per module folder and per end-to-end file,
# each case a ctest test, and the benchmarks; included only where the test
# packages are found.
enable_testing()

file(GLOB SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(skorpad_testsupport STATIC ${SUPPORT_SOURCES})
target_include_directories(skorpad_testsupport PUBLIC ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(skorpad_testsupport PUBLIC skorpad_core GTest::gtest PkgConfig::VTERM)
if(SANITIZE)
  target_compile_definitions(skorpad_testsupport PUBLIC SKORPAD_SANITIZE=1)
endif()
target_compile_definitions(skorpad_testsupport PUBLIC
  SKORPAD_BINARY="$<TARGET_FILE:skorpad>"
  SKORPAD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# A test binary with its ctest label: "unit" (make check) or "e2e". Each of
# its cases is a ctest test of its own, "<binary>.<suite>.<case>", so that
# ctest runs the cases side by side and names the one that fails; the cases
# are listed once the binary is built. Every case runs with DOOR_CONSOLE=.
# (each door's socket in its own directory, as without /run/skorpad), so that
# the doors of a machine with the package installed, and the cases running
# side by side, never meet in /run/skorpad; the cases of the default unset
# it themselves.
include(GoogleTest)
function(skorpad_test name label)
  add_executable(test_${name} ${ARGN})
  target_link_libraries(test_${name} PRIVATE skorpad_testsupport GTest::gtest_main)
  add_dependencies(test_${name} skorpad)
  gtest_discover_tests(test_${name}
    TEST_PREFIX "${name}."
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS ${label} ENVIRONMENT DOOR_CONSOLE=.)
  if(label STREQUAL "unit")
    add_dependencies(unit_tests test_${name})
  endif()
endfunction()
add_custom_target(unit_tests)

# One test binary per module folder (the host rooms included), and one per
# end-to-end file.
foreach(folder ${SKORPAD_MODULES})
  string(REPLACE "/" "_" module ${folder})
  file(GLOB TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(TEST_SOURCES)
    skorpad_test(${module} unit ${TEST_SOURCES})
  endif()
endforeach()
file(GLOB E2E_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.cpp)
foreach(e2e_source ${E2E_SOURCES})
  get_filename_component(e2e_name ${e2e_source} NAME_WE)
  skorpad_test(e2e_${e2e_name} e2e ${e2e_source})
endforeach()

# Benchmarks: built and run on demand by `make bench`, never by the tests.
# The smallest ncurses program, which the memory figure compares a door with.
add_executable(bench_helper_minimal_curses EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/helpers/minimal_curses.cpp)
target_link_libraries(bench_helper_minimal_curses PRIVATE PkgConfig::NCURSESW)
# The smallest program that prints STAKKA.DAT as CSV, which the listing's
# figure compares `--scores --format=csv` with.
add_executable(bench_helper_score_csv EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/helpers/score_csv.cpp)
file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(bench_source ${BENCH_SOURCES})
  get_filename_component(bench_name ${bench_source} NAME_WE)
  add_executable(bench_${bench_name} EXCLUDE_FROM_ALL ${bench_source})
  target_link_libraries(bench_${bench_name} PRIVATE skorpad_testsupport)
  target_compile_definitions(bench_${bench_name} PRIVATE
    SKORPAD_MINIMAL_CURSES="$<TARGET_FILE:bench_helper_minimal_curses>"
    SKORPAD_SCORE_CSV="$<TARGET_FILE:bench_helper_score_csv>")
  add_dependencies(bench_${bench_name} skorpad bench_helper_minimal_curses bench_helper_score_csv)
endforeach()

# The door kit's example door, built on the kit's target alone as a door
# author's build would be, for its end-to-end test; CI builds it again
# against an installed kit (tools/check_door_kit.sh).
add_executable(guess_example ${CMAKE_SOURCE_DIR}/examples/kit/guess.cpp)
set_target_properties(guess_example PROPERTIES OUTPUT_NAME guess)
target_link_libraries(guess_example PRIVATE skorpad::door_kit)
target_compile_definitions(test_e2e_kit_example_test PRIVATE GUESS_BINARY="$<TARGET_FILE:guess_example>")
add_dependencies(test_e2e_kit_example_test guess_example)
