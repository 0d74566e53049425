# The platform seam on Windows: the same interfaces as on Linux, implemented
# on the Windows API.
set(dir ${PROJECT_SOURCE_DIR}/toolkit)
add_library(toolkit STATIC
  ${dir}/files_win32.cpp
  ${dir}/process.cpp
  ${dir}/program_folder_win32.cpp
  ${dir}/random.cpp
  ${dir}/system_services_win32.cpp
  ${dir}/text_encoding_utf8.cpp
  ${dir}/text_encoding_win32.cpp
  ${dir}/thread_start.cpp
  ${dir}/utf8.cpp
  ${dir}/wide_text_win32.cpp
  ${dir}/wildcard.cpp
  ${dir}/window_finder_win32.cpp)
target_include_directories(toolkit PUBLIC ${PROJECT_SOURCE_DIR})

# Picture decoding by the Windows Imaging Component.
add_library(toolkit_wic STATIC ${dir}/wic_decoder_win32.cpp)
target_include_directories(toolkit_wic PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(toolkit_wic PUBLIC ole32 windowscodecs)

# The show's frames on GDI.
add_library(toolkit_gdi STATIC ${dir}/gdi_frame_presenter_win32.cpp)
target_include_directories(toolkit_gdi PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(toolkit_gdi PUBLIC gdi32 user32)

if(PELMORA_TESTS)
  add_library(toolkit_testing STATIC ${dir}/testing/fakes.cpp)
  target_link_libraries(toolkit_testing PUBLIC toolkit)
  pelmora_test(toolkit_test
    SOURCES ${dir}/process_test.cpp ${dir}/text_encoding_test.cpp ${dir}/random_test.cpp ${dir}/utf8_test.cpp ${dir}/files_win32_test.cpp
    LIBS toolkit toolkit_testing)
endif()
