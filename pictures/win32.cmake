# The picture list and show order are portable code: the same library on Windows.
set(dir ${PROJECT_SOURCE_DIR}/pictures)
add_library(pictures STATIC ${dir}/folder_snapshot.cpp ${dir}/picture_list.cpp ${dir}/show_order.cpp)
target_include_directories(pictures PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pictures PUBLIC toolkit Threads::Threads)

pelmora_test(pictures_test
  SOURCES ${dir}/picture_list_test.cpp ${dir}/show_order_test.cpp
  LIBS pictures toolkit_testing)
