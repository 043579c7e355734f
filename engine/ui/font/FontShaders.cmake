# The font programs: each stage compiled by the build's shaderc into a binary, and every binary
# embedded into one generated source of the engine (FontShaders.h gives the lookup).
set(QX_FONT_SHADER_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/ui/font/shaders)
set(QX_FONT_SHADER_OUTPUT_DIR ${CMAKE_BINARY_DIR}/generated/fontshaders)
file(MAKE_DIRECTORY ${QX_FONT_SHADER_OUTPUT_DIR})

# program name | fragment source | defines (comma-separated here, semicolons for the tool)
set(QX_FONT_PROGRAMS
  "basic|fs_font_basic.sc|QX_FONT_BASIC=1"
  "distance_field|fs_font_distance_field.sc|SUBPIXEL=0,OUTLINE=0,IMAGE=0,DROP_SHADOW=0"
  "distance_field_subpixel|fs_font_distance_field.sc|SUBPIXEL=1,OUTLINE=0,IMAGE=0,DROP_SHADOW=0"
  "distance_field_outline|fs_font_distance_field.sc|SUBPIXEL=0,OUTLINE=1,IMAGE=0,DROP_SHADOW=0"
  "distance_field_outline_image|fs_font_distance_field.sc|SUBPIXEL=0,OUTLINE=1,IMAGE=1,DROP_SHADOW=0"
  "distance_field_drop_shadow|fs_font_distance_field.sc|SUBPIXEL=0,OUTLINE=0,IMAGE=0,DROP_SHADOW=1"
  "distance_field_drop_shadow_image|fs_font_distance_field.sc|SUBPIXEL=0,OUTLINE=0,IMAGE=1,DROP_SHADOW=1"
  "distance_field_outline_drop_shadow_image|fs_font_distance_field.sc|SUBPIXEL=0,OUTLINE=1,IMAGE=1,DROP_SHADOW=1")

set(QX_FONT_SHADER_BINARIES "")
set(QX_FONT_SHADER_NAMES "")
file(GLOB QX_FONT_SHADER_FILES ${QX_FONT_SHADER_SOURCE_DIR}/*)
foreach(entry ${QX_FONT_PROGRAMS})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 program)
  list(GET fields 1 fragmentSource)
  list(GET fields 2 defines)
  string(REPLACE "," "$<SEMICOLON>" defines "${defines}")
  foreach(stage v f)
    set(name ${stage}s_font_${program})
    if(stage STREQUAL "v")
      set(source ${QX_FONT_SHADER_SOURCE_DIR}/vs_font.sc)
    else()
      set(source ${QX_FONT_SHADER_SOURCE_DIR}/${fragmentSource})
    endif()
    set(binary ${QX_FONT_SHADER_OUTPUT_DIR}/${name}.bin)
    add_custom_command(
      OUTPUT ${binary}
      COMMAND $<TARGET_FILE:shaderc> -f ${source} -o ${binary} --type ${stage} --platform linux
              -i ${QX_FONT_SHADER_SOURCE_DIR} -p 430 --define "${defines}" -O 3
              --varyingdef ${QX_FONT_SHADER_SOURCE_DIR}/varying.def.sc
      DEPENDS shaderc ${QX_FONT_SHADER_FILES}
      COMMENT "Compiling font shader ${name}"
      VERBATIM)
    list(APPEND QX_FONT_SHADER_BINARIES ${binary})
    list(APPEND QX_FONT_SHADER_NAMES ${name})
  endforeach()
endforeach()

set(QX_FONT_SHADER_EMBEDDED ${QX_FONT_SHADER_OUTPUT_DIR}/FontShadersEmbedded.cpp)
string(REPLACE ";" "," QX_FONT_SHADER_NAME_LIST "${QX_FONT_SHADER_NAMES}")
add_custom_command(
  OUTPUT ${QX_FONT_SHADER_EMBEDDED}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${QX_FONT_SHADER_EMBEDDED} -DINPUT_DIR=${QX_FONT_SHADER_OUTPUT_DIR}
          -DNAMES=${QX_FONT_SHADER_NAME_LIST} -P ${CMAKE_CURRENT_SOURCE_DIR}/ui/font/EmbedFontShaders.cmake
  DEPENDS ${QX_FONT_SHADER_BINARIES} ${CMAKE_CURRENT_SOURCE_DIR}/ui/font/EmbedFontShaders.cmake
  COMMENT "Embedding the font shaders"
  VERBATIM)
target_sources(quorvex_engine PRIVATE ${QX_FONT_SHADER_EMBEDDED})
