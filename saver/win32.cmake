# The show on Windows: the portable geometry and session rules as on Linux,
# the window and its drawing on GDI.
set(dir ${PROJECT_SOURCE_DIR}/saver)
add_library(saver_geometry STATIC ${dir}/geometry.cpp)
target_include_directories(saver_geometry PUBLIC ${PROJECT_SOURCE_DIR})

add_library(saver_logic STATIC ${dir}/frame_pacing.cpp ${dir}/show_session.cpp)
target_include_directories(saver_logic PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_logic PUBLIC saver_geometry settings music toolkit)

add_library(saver STATIC ${dir}/show_window_win32.cpp)
target_include_directories(saver PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver PUBLIC saver_logic settings pictures music toolkit PRIVATE gdi32 user32)

pelmora_test(saver_geometry_test
  SOURCES ${dir}/geometry_test.cpp ${dir}/frame_pacing_test.cpp
  LIBS saver_logic)
pelmora_test(saver_session_test
  SOURCES ${dir}/show_session_test.cpp
  LIBS saver_logic toolkit_testing)

pelmora_wine_e2e(saver_wine_e2e_test)
