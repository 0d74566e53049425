# The preview window (the "P" mode): the built-in still of the show inside the
# host's window, drawn with plain Xlib.
add_library(preview STATIC preview_picture.cpp preview_window.cpp)
target_include_directories(preview PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(preview PUBLIC startup PRIVATE assets JPEG::JPEG X11::X11)

pelmora_test(preview_test
  SOURCES preview_picture_test.cpp
  LIBS preview)
pelmora_test(preview_e2e_test
  SOURCES preview_e2e_test.cpp
  LIBS preview toolkit_testing X11::X11
  LABELS e2e)
