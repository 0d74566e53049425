# Picture decoding for the show: BMP through SDL2_image, GIF by a reader of
# our own, JPEG through libjpeg-turbo, WMF through libwmf in a child process.
pkg_check_modules(WMF REQUIRED IMPORTED_TARGET libwmf)

add_library(saver_pictures STATIC
  picture_source.cpp
  picture_source_gif.cpp
  picture_source_resize.cpp
  picture_source_prefetch.cpp
  jpeg_decoder.cpp
  exif_orientation.cpp
  wmf_decoder.cpp
  wmf_child.cpp)
# The resampler's inner loops are plain sums over float arrays: vectorised,
# a picture change costs a few milliseconds less.
set_source_files_properties(picture_source_resize.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
target_include_directories(saver_pictures PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_pictures
  PUBLIC Threads::Threads toolkit
  PRIVATE PkgConfig::SDL2 JPEG::JPEG PkgConfig::WMF)

# Writers of BMP, GIF, JPEG and WMF files: the sample pictures and the test
# fixtures of every module that needs a picture on disk.
add_library(saver_test_pictures STATIC picture_source_testing.cpp)
target_include_directories(saver_test_pictures PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_test_pictures PUBLIC saver_pictures PRIVATE JPEG::JPEG)

if(PELMORA_TESTS)
  # The tests start the WMF child from their own binary (any program linking
  # the decoder can be the child) and once from the program itself.
  pelmora_test(saver_pictures_test
    SOURCES picture_source_test.cpp exif_orientation_test.cpp picture_source_prefetch_test.cpp
            wmf_decoder_test.cpp
    LIBS saver_pictures saver_test_pictures toolkit_testing PkgConfig::SDL2)
  add_dependencies(saver_pictures_test pelmora)
endif()
