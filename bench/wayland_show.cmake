# The show on Wayland (a headless sway) beside the show on X11 (Xvfb) in one
# run: frames per second and processor time per frame, program + server.
add_executable(wayland_show_bench ${CMAKE_CURRENT_LIST_DIR}/wayland_show_bench.cpp)
target_link_libraries(wayland_show_bench PRIVATE saver imaging_test_pictures settings toolkit_wayland_testing)
target_compile_definitions(wayland_show_bench PRIVATE PELMORA_BINARY="$<TARGET_FILE_DIR:pelmora>/pelmora")
add_dependencies(wayland_show_bench pelmora)
