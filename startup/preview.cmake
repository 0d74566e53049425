# The preview window (the "P" mode): the built-in still of the show inside the
# host's window, drawn with plain Xlib.
add_library(preview STATIC preview_picture.cpp preview_window.cpp preview_window_x11.cpp)
target_include_directories(preview PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(preview PUBLIC startup PRIVATE assets imaging X11::X11)

pelmora_test(preview_test
  SOURCES preview_picture_test.cpp
  LIBS preview)
pelmora_test(preview_e2e_test
  SOURCES preview_e2e_test.cpp testing/preview_driver.cpp testing/preview_driver_x11.cpp
  LIBS preview toolkit_testing X11::X11
  LABELS e2e)

# XScreenSaver: the description its settings window reads, and a link to the
# program in the folder it runs display modes from (it puts that folder at the
# front of PATH). The defaults are where Debian's XScreenSaver looks; both lie
# outside the install prefix on purpose.
set(PELMORA_XSCREENSAVER_CONFIG_DIR /usr/share/xscreensaver/config CACHE PATH
  "Folder of XScreenSaver's display mode descriptions")
set(PELMORA_XSCREENSAVER_HACK_DIR /usr/libexec/xscreensaver CACHE PATH
  "Folder XScreenSaver runs its display modes from")
install(FILES ${PROJECT_SOURCE_DIR}/xscreensaver/pelmora.xml DESTINATION ${PELMORA_XSCREENSAVER_CONFIG_DIR})
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${PELMORA_XSCREENSAVER_HACK_DIR}\")
  message(STATUS \"Linking: \$ENV{DESTDIR}${PELMORA_XSCREENSAVER_HACK_DIR}/pelmora\")
  file(CREATE_LINK \"\${CMAKE_INSTALL_PREFIX}/bin/pelmora\" \"\$ENV{DESTDIR}${PELMORA_XSCREENSAVER_HACK_DIR}/pelmora\" SYMBOLIC)
")
