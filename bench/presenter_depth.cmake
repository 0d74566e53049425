# The X11 presenter's frame on 24-, 16- and 30-bit Xvfb screens.
add_executable(presenter_depth_bench ${CMAKE_CURRENT_LIST_DIR}/presenter_depth_bench.cpp)
target_link_libraries(presenter_depth_bench PRIVATE toolkit toolkit_testing benchmark::benchmark X11::X11)
find_package(benchmark REQUIRED)
