add_executable(picture_list_bench ${CMAKE_CURRENT_LIST_DIR}/picture_list_bench.cpp)
target_link_libraries(picture_list_bench PRIVATE pictures benchmark::benchmark)
find_package(benchmark REQUIRED)
