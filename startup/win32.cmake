# Start-up on Windows: the same Main and command-line rules, the Windows
# entry, the preview window, and Pelmora.scr itself.
set(dir ${PROJECT_SOURCE_DIR}/startup)
add_library(startup STATIC ${dir}/command_line.cpp ${dir}/modes.cpp ${dir}/settings_location_win32.cpp)
target_include_directories(startup PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(startup PUBLIC settings pictures toolkit)

add_library(preview STATIC ${dir}/preview_picture.cpp ${dir}/preview_window.cpp ${dir}/preview_window_win32.cpp)
target_include_directories(preview PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(preview PUBLIC startup PRIVATE assets imaging gdi32 user32)

set(PELMORA_MANIFEST ${dir}/pelmora.manifest)
configure_file(${dir}/pelmora.rc.in ${CMAKE_BINARY_DIR}/pelmora.rc @ONLY)

add_executable(pelmora_scr WIN32 ${dir}/main_win32.cpp ${CMAKE_BINARY_DIR}/pelmora.rc)
target_link_libraries(pelmora_scr PRIVATE startup preview saver dialog music assets)
# The program users install carries no debugging symbols.
target_link_options(pelmora_scr PRIVATE -municode -s)
set_target_properties(pelmora_scr PROPERTIES
  OUTPUT_NAME Pelmora SUFFIX .scr
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set_source_files_properties(${CMAKE_BINARY_DIR}/pelmora.rc PROPERTIES OBJECT_DEPENDS "${PELMORA_ICON};${PELMORA_MANIFEST}")

pelmora_test(startup_test
  SOURCES ${dir}/command_line_test.cpp ${dir}/modes_test.cpp
  LIBS startup toolkit_testing)
pelmora_test(preview_test
  SOURCES ${dir}/preview_picture_test.cpp
  LIBS preview)

if(PELMORA_TESTS)
  # The display settings' monitor picture, for the preview's tests, and a
  # window of any caption, for the single-instance tests.
  add_executable(preview_host ${dir}/testing/preview_host_win32.cpp)
  add_executable(caption_window ${dir}/testing/caption_window_win32.cpp)
  target_link_options(caption_window PRIVATE -municode)
  set_target_properties(preview_host caption_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  pelmora_wine_e2e(startup_wine_e2e_test)
endif()
