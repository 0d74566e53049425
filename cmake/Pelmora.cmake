# pelmora_test(NAME SOURCES... LIBS ... [LABELS ...])
# Unit tests run without a display and carry the label "unit"; tests that need
# Xvfb and real windows carry the label "e2e", those of real devices without a
# display (the music devices, heard through SDL's disk driver) "device".
function(pelmora_test name)
  if(NOT PELMORA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    PELMORA_BINARY="$<TARGET_FILE_DIR:pelmora>/pelmora"
    PELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# pelmora_wine_driver(NAME SOURCES... LIBS ...): a Linux test program that
# drives the Windows build under Wine (real Xvfb, real windows). Built only
# on demand, as part of wine_e2e_drivers (scripts/build-windows.sh --tests);
# the Windows build registers and runs it.
if(PELMORA_TESTS)
  add_custom_target(wine_e2e_drivers)
endif()
function(pelmora_wine_driver name)
  if(NOT PELMORA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/wine-drivers)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE PELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(wine_e2e_drivers ${name})
endfunction()
