# What both builds declare their targets with. The platform's own part (its
# packages, its test runner) comes first: cmake/windows.cmake on Windows, the
# top-level CMakeLists.txt on Linux.

# pelmora_test(NAME SOURCES... LIBS ... [LABELS ...])
# Unit tests run without a display and carry the label "unit"; tests that need
# Xvfb and real windows carry the label "e2e", those of real devices without a
# display (the music devices, heard through SDL's disk driver) "device". On
# Linux each case is a test of its own; on Windows the program runs under Wine
# as one test (starting Wine per test case would cost more than the cases
# themselves).
function(pelmora_test name)
  if(NOT PELMORA_TESTS)
    return()
  endif()
  # PREFIX names its tests apart from another program's that runs the same
  # cases (the written-once scenarios on another window system).
  cmake_parse_arguments(T "" "PREFIX" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE PELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
      LABELS "${T_LABELS};wine"
      ENVIRONMENT "${PELMORA_WINE_ENVIRONMENT}"
      FIXTURES_REQUIRED wine_prefix
      TIMEOUT 300)
  else()
    target_compile_definitions(${name} PRIVATE PELMORA_BINARY="$<TARGET_FILE_DIR:pelmora>/pelmora"
                               PELMORA_FAULTS_BINARY="$<TARGET_FILE_DIR:pelmora>/pelmora_faults")
    set(prefix)
    if(T_PREFIX)
      set(prefix TEST_PREFIX "${T_PREFIX}")
    endif()
    gtest_discover_tests(${name}
      ${prefix}
      PROPERTIES LABELS "${T_LABELS}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

if(WIN32)
  # pelmora_wine_e2e(NAME): runs the Linux program NAME of the host build
  # (declared there with pelmora_wine_driver) against this build under Wine.
  # One at a time: each test ends the prefix's wineserver when it is done.
  function(pelmora_wine_e2e name)
    if(NOT PELMORA_TESTS)
      return()
    endif()
    add_test(NAME ${name} COMMAND ${PELMORA_HOST_BUILD}/wine-drivers/${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
      LABELS "e2e;wine"
      ENVIRONMENT "PELMORA_WINDOWS_BUILD=${PROJECT_BINARY_DIR};PELMORA_WINEPREFIX=${PELMORA_WINEPREFIX}"
      FIXTURES_REQUIRED wine_prefix
      RUN_SERIAL TRUE
      TIMEOUT 300)
  endfunction()
else()
  # pelmora_wine_driver(NAME SOURCES... LIBS ...): a Linux test program that
  # drives the Windows build under Wine (real Xvfb, real windows). Built only
  # on demand, as part of wine_e2e_drivers (scripts/build-windows.sh --tests);
  # the Windows build registers and runs it with pelmora_wine_e2e.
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
endif()
