# The show: its pure geometry (also used by the preview picture generator),
# the frames drawn on the processor, the life of a show without a window
# (pacing, music, input, ending), and the saver window on SDL2 and X11.
add_library(saver_geometry STATIC geometry.cpp)
target_include_directories(saver_geometry PUBLIC ${PROJECT_SOURCE_DIR})

# Standard C++ only: every platform's saver window presents these frames.
add_library(saver_frame STATIC frame_composer.cpp memory_image.cpp)
target_include_directories(saver_frame PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_frame PUBLIC saver_geometry)
# The inner loop of every frame.
set_source_files_properties(frame_composer.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")

add_library(saver_logic STATIC frame_pacing.cpp show_session.cpp)
target_include_directories(saver_logic PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_logic PUBLIC saver_geometry command_text settings music toolkit)

# Decodes the next pictures on a worker thread while the show runs.
add_library(saver_prefetch STATIC picture_prefetcher.cpp)
target_include_directories(saver_prefetch PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_prefetch PUBLIC imaging Threads::Threads)

add_library(saver STATIC show_window.cpp show_pointer.cpp x11_host.cpp)
target_include_directories(saver PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver
  PUBLIC saver_logic saver_frame saver_prefetch imaging settings pictures music toolkit PkgConfig::SDL2
  PRIVATE X11::X11 X11::Xinerama)

pelmora_test(saver_geometry_test
  SOURCES geometry_test.cpp frame_pacing_test.cpp
  LIBS saver_logic)
pelmora_test(saver_session_test
  SOURCES show_session_test.cpp
  LIBS saver_logic toolkit_testing)
pelmora_test(saver_frame_test
  SOURCES memory_image_test.cpp frame_composer_test.cpp
  LIBS saver_frame imaging_test_pictures)
pelmora_test(saver_prefetch_test
  SOURCES picture_prefetcher_test.cpp
  LIBS saver_prefetch imaging_test_pictures toolkit_testing)
pelmora_test(saver_show_e2e_test
  SOURCES show_e2e_test.cpp testing/show_screen.cpp
  LIBS imaging_test_pictures settings toolkit_testing X11::X11 X11::Xfixes
  LABELS e2e)
if(TARGET saver_show_e2e_test)
  add_dependencies(saver_show_e2e_test pelmora)
endif()

# A quick show beside the built program and windows standing for a host's,
# for the tests and the soak of the show under a screen-saver host.
if(TARGET toolkit_testing AND TARGET imaging_test_pictures)
  add_library(saver_host_testing STATIC host_testing.cpp)
  target_include_directories(saver_host_testing PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(saver_host_testing PUBLIC toolkit_testing PRIVATE imaging_test_pictures settings X11::X11)
  target_compile_definitions(saver_host_testing PRIVATE PELMORA_BINARY="$<TARGET_FILE_DIR:pelmora>/pelmora")
endif()
pelmora_test(saver_host_e2e_test
  SOURCES show_host_e2e_test.cpp
  LIBS saver_host_testing
  LABELS e2e)
if(TARGET saver_host_e2e_test)
  add_dependencies(saver_host_e2e_test pelmora)
endif()
