# The preview picture: a still of the show drawn by preview_generator at build
# time and embedded into the program as assets::kPreviewJpeg.
#
#   cmake --build BUILD --target preview_picture
#
# draws it again; BUILD/assets/preview/preview.jpg is the picture as the
# program carries it, BUILD/assets/preview/flower_fields.jpg the picture of
# the show it is made of.
add_executable(preview_generator ${CMAKE_CURRENT_SOURCE_DIR}/preview_generator.cpp)
# The mirror lines come from the show's own geometry (saver/, defined later
# in the tree; the name is resolved when the build is generated).
target_link_libraries(preview_generator PRIVATE saver_geometry imaging_writers)

set(PELMORA_PREVIEW_DIR ${CMAKE_CURRENT_BINARY_DIR}/preview)
set(PELMORA_PREVIEW_JPEG ${PELMORA_PREVIEW_DIR}/preview.jpg)
add_custom_command(OUTPUT ${PELMORA_PREVIEW_JPEG} ${PELMORA_PREVIEW_DIR}/flower_fields.jpg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PELMORA_PREVIEW_DIR}
  COMMAND preview_generator ${PELMORA_PREVIEW_DIR}
  DEPENDS preview_generator
  COMMENT "Drawing the preview picture")
add_custom_target(preview_picture DEPENDS ${PELMORA_PREVIEW_JPEG})
pelmora_embed(assets kPreviewJpeg ${PELMORA_PREVIEW_JPEG})

pelmora_test(preview_generator_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/preview_generator_test.cpp
  LIBS toolkit_testing)
if(TARGET preview_generator_test)
  target_compile_definitions(preview_generator_test PRIVATE PREVIEW_GENERATOR="$<TARGET_FILE:preview_generator>")
  add_dependencies(preview_generator_test preview_generator)
endif()
