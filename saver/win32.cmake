# The show on Windows: the portable geometry and session rules as on Linux,
# the window and its drawing on GDI.
set(dir ${PROJECT_SOURCE_DIR}/saver)
add_library(saver_geometry STATIC ${dir}/geometry.cpp)
target_include_directories(saver_geometry PUBLIC ${PROJECT_SOURCE_DIR})

add_library(saver_logic STATIC ${dir}/frame_pacing.cpp ${dir}/show_session.cpp)
target_include_directories(saver_logic PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_logic PUBLIC saver_geometry settings music toolkit)

# Picture decoding: GIF and EXIF by readers of our own, BMP and JPEG by WIC.
add_library(saver_pictures STATIC
  ${dir}/picture_source_win32.cpp
  ${dir}/picture_source_gif.cpp
  ${dir}/picture_source_resize.cpp
  ${dir}/picture_source_prefetch.cpp
  ${dir}/exif_orientation.cpp)
set_source_files_properties(${dir}/picture_source_resize.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
target_include_directories(saver_pictures PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_pictures PUBLIC Threads::Threads toolkit PRIVATE toolkit_wic)

add_library(saver STATIC ${dir}/show_window_win32.cpp ${dir}/frame_composer.cpp ${dir}/memory_image.cpp)
target_include_directories(saver PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver PUBLIC saver_logic saver_pictures settings pictures music toolkit
  PRIVATE toolkit_gdi gdi32 user32 winmm)

pelmora_test(saver_geometry_test
  SOURCES ${dir}/geometry_test.cpp ${dir}/frame_pacing_test.cpp
  LIBS saver_logic)
pelmora_test(saver_session_test
  SOURCES ${dir}/show_session_test.cpp
  LIBS saver_logic toolkit_testing)

pelmora_wine_e2e(saver_wine_e2e_test)

# How the show's frames should reach the screen (bench/gdi_present_bench_win32.cpp).
if(PELMORA_BENCH)
  add_executable(gdi_present_bench ${PROJECT_SOURCE_DIR}/bench/gdi_present_bench_win32.cpp)
  target_link_libraries(gdi_present_bench PRIVATE saver toolkit_gdi)
endif()
