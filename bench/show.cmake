# The show's processor time per frame, its frame at a picture change and its
# peak memory on a 1920 x 1080 Xvfb, beside XScreenSaver's glslideshow.
if(TARGET toolkit_testing AND TARGET imaging_test_pictures)
  add_executable(show_bench ${CMAKE_CURRENT_LIST_DIR}/show_bench.cpp)
  target_link_libraries(show_bench PRIVATE saver imaging_test_pictures settings toolkit_testing)
  target_compile_definitions(show_bench PRIVATE PELMORA_BINARY="$<TARGET_FILE_DIR:pelmora>/pelmora")
  add_dependencies(show_bench pelmora)
endif()
