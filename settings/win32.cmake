# The settings store is portable code: the same library on Windows.
set(dir ${PROJECT_SOURCE_DIR}/settings)
add_library(settings STATIC ${dir}/ini_file.cpp ${dir}/numbers.cpp ${dir}/settings.cpp)
target_include_directories(settings PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(settings PUBLIC toolkit)

pelmora_test(settings_test
  SOURCES ${dir}/ini_file_test.cpp ${dir}/numbers_test.cpp ${dir}/settings_test.cpp
  LIBS settings pictures toolkit_testing)
