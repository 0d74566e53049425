# The built-in artwork, drawn by the generators of a Linux build folder
# (PELMORA_HOST_BUILD, see cmake/windows.cmake) and compiled in from the
# sources they were embedded into there.
file(GLOB PELMORA_EMBEDDED_SOURCES ${PELMORA_HOST_BUILD}/assets/embedded_*.cpp)
if(NOT PELMORA_EMBEDDED_SOURCES)
  message(FATAL_ERROR "${PELMORA_HOST_BUILD} has no embedded artwork: build its target assets first")
endif()
add_library(assets STATIC ${PROJECT_SOURCE_DIR}/assets/assets.cpp ${PELMORA_EMBEDDED_SOURCES})
target_include_directories(assets PUBLIC ${PROJECT_SOURCE_DIR})
# The icon the resource script gives the program.
set(PELMORA_ICON ${PELMORA_HOST_BUILD}/assets/skin/skin_icon.ico CACHE INTERNAL "The program's icon, drawn by the host build")
# The sample pictures, for the tests of the show.
set(PELMORA_SAMPLES_DIR ${PELMORA_HOST_BUILD}/samples CACHE INTERNAL "Folder of the bundled sample pictures")
