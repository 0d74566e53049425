# The Wayland layer: connection, outputs, fullscreen xdg-shell toplevels,
# wl_shm buffers and seat input. The protocols' client code is generated at
# build time from the system's wayland-protocols package, so the tree holds
# no copy of them; libwayland-client and xkbcommon stay private to this
# library.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client xkbcommon)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "wayland-protocols is not installed (scripts/install-deps.sh installs it)")
endif()
pkg_get_variable(WAYLAND_SCANNER_FROM_PC wayland-scanner wayland_scanner)
find_program(WAYLAND_SCANNER NAMES wayland-scanner HINTS ${WAYLAND_SCANNER_FROM_PC} REQUIRED)

set(WAYLAND_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${WAYLAND_GENERATED_DIR})
set(WAYLAND_GENERATED_SOURCES)
foreach(protocol
    stable/xdg-shell/xdg-shell.xml
    stable/viewporter/viewporter.xml
    staging/fractional-scale/fractional-scale-v1.xml
    unstable/xdg-output/xdg-output-unstable-v1.xml)
  get_filename_component(base ${protocol} NAME_WE)
  set(xml ${WAYLAND_PROTOCOLS_DIR}/${protocol})
  add_custom_command(
    OUTPUT ${WAYLAND_GENERATED_DIR}/${base}-client-protocol.h ${WAYLAND_GENERATED_DIR}/${base}-protocol.c
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${WAYLAND_GENERATED_DIR}/${base}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${WAYLAND_GENERATED_DIR}/${base}-protocol.c
    DEPENDS ${xml}
    VERBATIM)
  list(APPEND WAYLAND_GENERATED_SOURCES
    ${WAYLAND_GENERATED_DIR}/${base}-client-protocol.h ${WAYLAND_GENERATED_DIR}/${base}-protocol.c)
endforeach()

add_library(toolkit_wayland STATIC wayland_screens_wayland.cpp ${WAYLAND_GENERATED_SOURCES})
target_include_directories(toolkit_wayland PUBLIC ${PROJECT_SOURCE_DIR} PRIVATE ${WAYLAND_GENERATED_DIR})
target_link_libraries(toolkit_wayland PUBLIC toolkit PRIVATE PkgConfig::WAYLAND_CLIENT)

if(PELMORA_TESTS OR PELMORA_BENCH)
  add_library(toolkit_wayland_testing STATIC testing/sway_session.cpp)
  target_link_libraries(toolkit_wayland_testing PUBLIC toolkit_testing PRIVATE PkgConfig::WAYLAND_CLIENT)
endif()
pelmora_test(toolkit_wayland_test
  SOURCES wayland_screens_test.cpp
  LIBS toolkit_wayland toolkit_wayland_testing
  LABELS e2e)
