# The show on Windows: the portable geometry and session rules as on Linux,
# the window and its drawing on GDI.
set(dir ${PROJECT_SOURCE_DIR}/saver)
add_library(saver_geometry STATIC ${dir}/geometry.cpp)
target_include_directories(saver_geometry PUBLIC ${PROJECT_SOURCE_DIR})

add_library(saver_logic STATIC ${dir}/frame_pacing.cpp ${dir}/show_session.cpp)
target_include_directories(saver_logic PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_logic PUBLIC saver_geometry command_text settings music toolkit)

# The frames, drawn on the processor by the same code as on Linux.
add_library(saver_frame STATIC ${dir}/frame_composer.cpp ${dir}/memory_image.cpp)
target_include_directories(saver_frame PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_frame PUBLIC saver_geometry imaging)
set_source_files_properties(${dir}/frame_composer.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")

# Decodes the next pictures on a worker thread while the show runs.
add_library(saver_prefetch STATIC ${dir}/picture_prefetcher.cpp)
target_include_directories(saver_prefetch PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_prefetch PUBLIC imaging Threads::Threads)

add_library(saver STATIC ${dir}/show_window_win32.cpp)
target_include_directories(saver PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver PUBLIC saver_logic saver_frame saver_prefetch imaging settings pictures music toolkit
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
