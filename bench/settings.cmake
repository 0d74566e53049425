add_executable(settings_bench ${CMAKE_CURRENT_LIST_DIR}/settings_bench.cpp)
target_link_libraries(settings_bench PRIVATE settings benchmark::benchmark)
# The bench replaces the global operator new and delete with malloc and free
# to count the heap; GCC 12 then pairs the library's inlined news with our
# free and warns of a mismatch that is not there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(settings_bench PRIVATE -Wno-mismatched-new-delete)
endif()
