# The settings dialog with 32767 pictures: from the launch, and from a folder
# chosen, to the list drawn and a click answered, on Xvfb.
add_executable(dialog_bench ${CMAKE_CURRENT_LIST_DIR}/dialog_bench.cpp)
target_link_libraries(dialog_bench PRIVATE toolkit_testing toolkit X11::X11)
target_compile_definitions(dialog_bench PRIVATE PELMORA_BINARY="$<TARGET_FILE_DIR:pelmora>/pelmora")
add_dependencies(dialog_bench pelmora)
