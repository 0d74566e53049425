# The settings dialog on Windows: a native window over the same page rules as
# on Linux (dialog_pages), drawn with GDI, its skin decoded by Windows itself.
set(PELMORA_DIALOG_DIR ${CMAKE_CURRENT_LIST_DIR})

# The page rules are portable code, the same as on Linux.
add_library(dialog_pages STATIC
  ${PROJECT_SOURCE_DIR}/dialog/pages.cpp
  ${PROJECT_SOURCE_DIR}/dialog/surface.cpp
  ${PROJECT_SOURCE_DIR}/dialog/preview_loader.cpp
  ${PROJECT_SOURCE_DIR}/dialog/text_layout.cpp)
target_include_directories(dialog_pages PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(dialog_pages PUBLIC settings pictures toolkit imaging Threads::Threads)

add_library(dialog STATIC
  ${PELMORA_DIALOG_DIR}/win32_dialog.cpp
  ${PELMORA_DIALOG_DIR}/win32_skin.cpp)
target_include_directories(dialog PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(dialog
  PUBLIC dialog_pages settings pictures toolkit assets
  PRIVATE toolkit_wic ole32 comdlg32 shell32 gdi32 user32 uuid)

# The skin and the preview's pictures as Windows decodes them, and the
# portable parts of the dialog (persistent images, the preview's worker,
# caption lines), run under Wine.
pelmora_test(dialog_test
  SOURCES ${PELMORA_DIALOG_DIR}/win32_skin_test.cpp ${PELMORA_DIALOG_DIR}/surface_test.cpp
          ${PELMORA_DIALOG_DIR}/preview_loader_test.cpp ${PELMORA_DIALOG_DIR}/text_layout_test.cpp
  LIBS dialog toolkit_testing)

# The dialog for real under Wine: driven from Linux by the host build's
# dialog_wine_test (dialog/win32_dialog_wine_test.cpp).
if(PELMORA_TESTS)
  pelmora_wine_e2e(dialog_wine_test)
endif()
