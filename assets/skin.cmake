# The settings dialog's skin: drawn by skin_generator at build time and
# embedded into the program as assets::skin_*.
add_executable(skin_generator ${CMAKE_CURRENT_SOURCE_DIR}/skin_generator.cpp)
target_link_libraries(skin_generator PRIVATE imaging_writers)

set(PELMORA_SKIN_DIR ${CMAKE_CURRENT_BINARY_DIR}/skin)
set(PELMORA_SKIN_FILES
  skin_marble.bmp skin_header.bmp
  skin_button_up.jpg skin_button_down.jpg
  skin_check_off.jpg skin_check_on.jpg skin_option_off.jpg skin_option_on.jpg
  skin_hand.cur skin_link_hand.cur skin_icon.ico)
set(skin_outputs)
foreach(file ${PELMORA_SKIN_FILES})
  list(APPEND skin_outputs ${PELMORA_SKIN_DIR}/${file})
endforeach()
add_custom_command(OUTPUT ${skin_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PELMORA_SKIN_DIR}
  COMMAND skin_generator ${PELMORA_SKIN_DIR}
  DEPENDS skin_generator
  COMMENT "Drawing the dialog skin")
foreach(file ${PELMORA_SKIN_FILES})
  get_filename_component(symbol ${file} NAME_WE)
  pelmora_embed(assets ${symbol} ${PELMORA_SKIN_DIR}/${file})
endforeach()
