# Music on Windows: the players' logic as on Linux, played through the real
# MCI and PlaySoundA of winmm. Linux's own MCI interpreter and its devices are
# not built here; the unit tests of the players and the command channel run
# against the recording fake.
set(dir ${PROJECT_SOURCE_DIR}/music)
add_library(music_mci STATIC
  ${dir}/cd_position.cpp
  ${dir}/mci_channel.cpp
  ${dir}/players.cpp
  ${dir}/wav_header.cpp)
target_include_directories(music_mci PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(music_mci PUBLIC settings)

add_library(music STATIC ${dir}/show_music.cpp ${dir}/multimedia_win32.cpp)
target_include_directories(music PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(music PUBLIC music_mci settings toolkit PRIVATE winmm)

pelmora_test(music_mci_test
  SOURCES ${dir}/cd_position_test.cpp ${dir}/mci_channel_test.cpp ${dir}/players_test.cpp
          ${dir}/wav_header_test.cpp
  LIBS music_mci)
pelmora_test(music_windows_test
  SOURCES ${dir}/multimedia_win32_test.cpp
  LIBS music)
