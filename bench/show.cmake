# The show beside XScreenSaver's glslideshow: frames per second, processor
# time per frame, start, end and peak memory, on Xvfb.
add_executable(show_bench ${CMAKE_CURRENT_LIST_DIR}/show_bench.cpp)
target_link_libraries(show_bench PRIVATE saver imaging_test_pictures settings toolkit_testing toolkit_screen_watch)
target_compile_definitions(show_bench PRIVATE PELMORA_BINARY="$<TARGET_FILE_DIR:pelmora>/pelmora")
add_dependencies(show_bench pelmora)
