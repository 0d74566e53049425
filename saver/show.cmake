add_library(saver STATIC saver_stub.cpp)
target_include_directories(saver PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(saver PUBLIC settings pictures music toolkit)
