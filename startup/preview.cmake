# The preview window (the "P" mode).
add_library(preview STATIC preview_stub.cpp)
target_include_directories(preview PUBLIC ${PROJECT_SOURCE_DIR})
