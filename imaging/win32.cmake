# The picture library on Windows: the readers of our own (BMP, GIF, EXIF),
# the resampler and the loader as on Linux; JPEG through the Windows Imaging
# Component, WMF through GDI in a child process, files read with the Windows
# API.
set(dir ${PROJECT_SOURCE_DIR}/imaging)
add_library(imaging STATIC
  ${dir}/picture_size.cpp
  ${dir}/bmp_reader.cpp
  ${dir}/gif_reader.cpp
  ${dir}/exif_orientation.cpp
  ${dir}/resize.cpp
  ${dir}/picture_loader.cpp
  ${dir}/file_bytes_win32.cpp
  ${dir}/jpeg_decoder_win32.cpp
  ${dir}/wmf_box.cpp
  ${dir}/wmf_decoder_win32.cpp
  ${dir}/wmf_objects.cpp)
set_source_files_properties(${dir}/resize.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
target_include_directories(imaging PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(imaging PUBLIC Threads::Threads PRIVATE toolkit toolkit_wic gdi32 shell32)

# The rules both platforms' decoders share, checked by the same cases on
# Linux; the test program is also the metafile decoder's child.
if(PELMORA_TESTS)
  add_library(imaging_test_records STATIC ${dir}/testing/metafile_records.cpp)
  target_include_directories(imaging_test_records PUBLIC ${PROJECT_SOURCE_DIR})
  pelmora_test(imaging_rules_test
    SOURCES ${dir}/picture_rules_test.cpp ${dir}/wmf_text_test.cpp
    LIBS imaging imaging_test_records toolkit_testing)
endif()
