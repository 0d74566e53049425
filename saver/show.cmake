# The show: its pure geometry (also used by the preview picture generator), the
# life of a show without a window (pacing, music, input, ending), and the
# saver window on SDL2.
add_library(saver_geometry STATIC geometry.cpp)
target_include_directories(saver_geometry PUBLIC ${PROJECT_SOURCE_DIR})

add_library(saver_logic STATIC frame_pacing.cpp show_session.cpp)
target_include_directories(saver_logic PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver_logic PUBLIC saver_geometry settings music toolkit)

add_library(saver STATIC saver_stub.cpp)
target_include_directories(saver PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver PUBLIC saver_logic settings pictures music toolkit)

pelmora_test(saver_geometry_test
  SOURCES geometry_test.cpp frame_pacing_test.cpp
  LIBS saver_logic)
pelmora_test(saver_session_test
  SOURCES show_session_test.cpp
  LIBS saver_logic toolkit_testing)
