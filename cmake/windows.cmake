# The Windows build's own part: the same portable core as on Linux, each
# folder choosing its Windows backend in its CMakeLists.txt. Cross-compiled
# with mingw-w64 (cmake/mingw-w64.cmake; scripts/build-windows.sh runs it
# all). The target helpers both builds share are in cmake/Pelmora.cmake.
#
# The built-in artwork is drawn by the generator programs of assets/, which
# run on the build machine: PELMORA_HOST_BUILD names a Linux build folder in
# which the target `assets` has been built; its embedded sources are compiled
# into the Windows program as they are.
set(PELMORA_HOST_BUILD "" CACHE PATH "Linux build folder holding the generated artwork (target assets built)")
set(PELMORA_WINEPREFIX "${PROJECT_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix the tests run in")

if(NOT PELMORA_HOST_BUILD OR NOT EXISTS "${PELMORA_HOST_BUILD}/assets")
  message(FATAL_ERROR "PELMORA_HOST_BUILD must name a Linux build folder with the artwork built "
                      "(cmake --build BUILD --target assets); scripts/build-windows.sh does both steps")
endif()

# Every Windows header of the build sees the same version and no min/max macros.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX WIN32_LEAN_AND_MEAN)
# M_PI and the other constants of <cmath>, as glibc gives them.
add_compile_definitions(_USE_MATH_DEFINES)
# The program and the tests need no DLL beyond those of Windows itself.
add_link_options(-static -static-libgcc -static-libstdc++)

if(PELMORA_TESTS)
  # Debian has no mingw build of GoogleTest; its sources are built here with
  # their own warnings (before our -Werror applies to anything).
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(library gtest gtest_main gmock gmock_main)
    target_compile_options(${library} PRIVATE -w)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()

  # The Wine prefix is made once per run, by the first test that needs it.
  add_test(NAME wine_prefix COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh ${PELMORA_WINEPREFIX})
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix LABELS "unit;wine" TIMEOUT 180)
endif()

# The environment every Windows test runs in: our prefix, quiet, none of the
# browser and .NET installers a fresh prefix would offer, and a Japanese
# system's code page (932).
set(PELMORA_WINE_ENVIRONMENT
  "WINEPREFIX=${PELMORA_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=" "LC_ALL=ja_JP.UTF-8")
