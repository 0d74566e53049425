# Picture decoding for the show: BMP and GIF through SDL2_image, JPEG through
# libjpeg-turbo, WMF through libwmf in a child process.
pkg_check_modules(WMF REQUIRED IMPORTED_TARGET libwmf)

add_library(saver_pictures STATIC
  picture_source.cpp
  picture_source_resize.cpp
  picture_source_prefetch.cpp
  jpeg_decoder.cpp
  exif_orientation.cpp
  wmf_decoder.cpp
  wmf_child.cpp)
target_include_directories(saver_pictures PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_pictures
  PUBLIC Threads::Threads
  PRIVATE PkgConfig::SDL2 JPEG::JPEG PkgConfig::WMF)

# Writers of BMP, GIF, JPEG and WMF files: the sample pictures and the test
# fixtures of every module that needs a picture on disk.
add_library(saver_test_pictures STATIC picture_source_testing.cpp)
target_include_directories(saver_test_pictures PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_test_pictures PUBLIC saver_pictures PRIVATE JPEG::JPEG)

if(PELMORA_TESTS)
  # The WMF child for the unit tests: the same entry the program has, in a
  # binary that does not need the rest of the program.
  add_executable(saver_wmf_child picture_source_child_main.cpp)
  target_link_libraries(saver_wmf_child PRIVATE saver_pictures)

  pelmora_test(saver_pictures_test
    SOURCES picture_source_test.cpp exif_orientation_test.cpp picture_source_prefetch_test.cpp
            wmf_decoder_test.cpp
    LIBS saver_pictures saver_test_pictures toolkit_testing PkgConfig::SDL2)
  target_compile_definitions(saver_pictures_test PRIVATE
    PELMORA_WMF_CHILD="$<TARGET_FILE:saver_wmf_child>")
  add_dependencies(saver_pictures_test saver_wmf_child)
endif()
