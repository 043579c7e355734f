# The UI font: any TrueType file serves as "resources/fonts/visitor1.ttf"; the build copies
# DejaVu Sans Mono of fonts-dejavu-core, with the package's copyright file, into the build
# tree's assets folder (config.yaml mounts the default preset's). Nothing is committed.
set(QX_BUILD_ASSETS_DIR ${CMAKE_BINARY_DIR}/assets CACHE INTERNAL "Assets folder the build fills")
# The folder exists even without the font, so mounting it never fails.
file(MAKE_DIRECTORY ${QX_BUILD_ASSETS_DIR})
find_file(QX_UI_FONT_SOURCE DejaVuSansMono.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH)
find_file(QX_UI_FONT_COPYRIGHT copyright PATHS /usr/share/doc/fonts-dejavu-core NO_DEFAULT_PATH)
set(QX_UI_FONT ${QX_BUILD_ASSETS_DIR}/resources/fonts/visitor1.ttf CACHE INTERNAL "The UI font the build copies")
if(QX_UI_FONT_SOURCE AND QX_UI_FONT_COPYRIGHT)
  add_custom_command(
    OUTPUT ${QX_UI_FONT} ${QX_BUILD_ASSETS_DIR}/resources/fonts/fonts-dejavu-core.copyright.txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QX_BUILD_ASSETS_DIR}/resources/fonts
    COMMAND ${CMAKE_COMMAND} -E copy ${QX_UI_FONT_SOURCE} ${QX_UI_FONT}
    COMMAND ${CMAKE_COMMAND} -E copy ${QX_UI_FONT_COPYRIGHT} ${QX_BUILD_ASSETS_DIR}/resources/fonts/fonts-dejavu-core.copyright.txt
    DEPENDS ${QX_UI_FONT_SOURCE} ${QX_UI_FONT_COPYRIGHT}
    COMMENT "Copying the UI font"
    VERBATIM)
  add_custom_target(quorvex_ui_font ALL DEPENDS ${QX_UI_FONT})
else()
  message(WARNING "fonts-dejavu-core is not installed: the UI font is not copied and UI text is not drawn")
  add_custom_target(quorvex_ui_font)
endif()
