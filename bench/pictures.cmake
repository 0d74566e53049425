# Decoding a camera-sized JPEG to the picture height of a 1080-line screen:
# whole, or at the reduced size libjpeg-turbo can decode directly.
find_package(benchmark REQUIRED)
add_executable(pictures_bench ${CMAKE_CURRENT_LIST_DIR}/pictures_bench.cpp)
target_link_libraries(pictures_bench PRIVATE imaging imaging_test_pictures benchmark::benchmark)
