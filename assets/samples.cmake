# The sample pictures the show runs on before the user has chosen a folder:
# drawn at build time by a generator of our own into ${PROJECT_BINARY_DIR}/samples.
add_executable(pelmora_samples samples_generator.cpp)
target_link_libraries(pelmora_samples PRIVATE imaging_writers)

set(PELMORA_SAMPLES_DIR ${PROJECT_BINARY_DIR}/samples CACHE INTERNAL "Folder of the bundled sample pictures")
set(sample_files)
foreach(name lake_sunset.jpg dahlia.jpg meadow.bmp silk.bmp northern_lights.gif stained_glass.gif harbour.wmf blossom.wmf)
  list(APPEND sample_files ${PELMORA_SAMPLES_DIR}/${name})
endforeach()
add_custom_command(OUTPUT ${sample_files}
  COMMAND pelmora_samples ${PELMORA_SAMPLES_DIR}
  DEPENDS pelmora_samples
  COMMENT "Drawing the sample pictures")
add_custom_target(pelmora_sample_pictures ALL DEPENDS ${sample_files})

# Every sample decodes, at its own proportions, to a real picture.
pelmora_test(samples_test
  SOURCES samples_generator_test.cpp
  LIBS imaging imaging_test_pictures)
if(TARGET samples_test)
  target_compile_definitions(samples_test PRIVATE PELMORA_SAMPLES_DIR="${PELMORA_SAMPLES_DIR}")
  add_dependencies(samples_test pelmora_sample_pictures)
endif()
