# Runs "VarnholtEngineExe --convert_texture ..." in a fresh scratch working folder made from
# tests/data/engine plus the pictures of tests/data/texture, and checks the files it writes and
# the lines it logs. Called by CTest:
#   cmake -DEXE=<exe> -DDATA_DIR=<tests/data/engine> -DTEXTURE_DIR=<tests/data/texture>
#         -DWORK_DIR=<scratch> -DCASE=<case> -P TextureConvertExeTest.cmake
# Cases: plain (no pairs), bc3, no-encoder, normal, upper-png, alpha, failures, cube. A run whose
# conversion fails exits with 1.

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")

qx_require_defined(EXE DATA_DIR TEXTURE_DIR WORK_DIR CASE)
qx_fresh_work_dir()
file(COPY "${TEXTURE_DIR}/" DESTINATION "${WORK_DIR}")

# Sets out_var to the little-endian 32-bit number at offset of file.
function(read_u32 file offset out_var)
  file(READ "${WORK_DIR}/${file}" hex OFFSET ${offset} LIMIT 4 HEX)
  string(SUBSTRING "${hex}" 0 2 b0)
  string(SUBSTRING "${hex}" 2 2 b1)
  string(SUBSTRING "${hex}" 4 2 b2)
  string(SUBSTRING "${hex}" 6 2 b3)
  math(EXPR value "0x${b3}${b2}${b1}${b0}")
  set(${out_var} ${value} PARENT_SCOPE)
endfunction()

# Fails unless the number at offset of file is expected.
function(expect_u32 file offset expected what)
  read_u32(${file} ${offset} value)
  if(NOT value EQUAL expected)
    message(FATAL_ERROR "${file}: ${what} is ${value}, expected ${expected}")
  endif()
endfunction()

# Fails unless each part appears somewhere in output.
function(expect_lines output)
  foreach(part ${ARGN})
    string(FIND "${output}" "${part}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "Expected '${part}' in:\n${output}")
    endif()
  endforeach()
endfunction()

function(expect_no_file name)
  if(EXISTS "${WORK_DIR}/${name}")
    message(FATAL_ERROR "${name} was written")
  endif()
endfunction()

# DDS header fields: height 12, width 16, mip count 28, caps2 112, DXGI format 128, misc flags 136.
if(CASE STREQUAL "plain")
  run_engine(output --convert_texture gradient.png out.dds --quit)
  expect_lines("${output}" "converting texture 'gradient.png' to 'out.dds'" "texture converted")
  expect_u32(out.dds 16 600 "width")
  expect_u32(out.dds 12 300 "height")
  expect_u32(out.dds 28 1 "mip count")
  expect_u32(out.dds 128 29 "DXGI format (RGBA8 sRGB)")
elseif(CASE STREQUAL "bc3")
  run_engine(output --convert_texture gradient.png bc3.dds formatEnum BC3 hasMips true maxSize 512 --quit)
  expect_lines("${output}" "texture converted")
  expect_absent("${output}" "texturec error")
  expect_u32(bc3.dds 16 512 "width")
  expect_u32(bc3.dds 12 256 "height")
  expect_u32(bc3.dds 28 10 "mip count")
  expect_u32(bc3.dds 128 78 "DXGI format (BC3 sRGB)")
  expect_u32(bc3.dds 136 0 "misc flags (no cube map)")
  # Read back by our own DDS reader: the command takes it as its input.
  run_engine(output --convert_texture bc3.dds bc3.png --quit)
  expect_lines("${output}" "converting texture 'bc3.dds' to 'bc3.png'" "texture converted")
  expect_absent("${output}" "texturec error")
  file(READ "${WORK_DIR}/bc3.png" size_hex OFFSET 16 LIMIT 8 HEX)
  if(NOT size_hex STREQUAL "0000020000000100")
    message(FATAL_ERROR "bc3.png is not 512x256 (IHDR size ${size_hex})")
  endif()
elseif(CASE STREQUAL "no-encoder")
  run_engine_expecting(1 output --convert_texture gradient.png bc7.dds formatEnum BC7 --quit)
  expect_lines("${output}" "texturec error: no encoder for texture format BC7")
  expect_absent("${output}" "texture converted")
  expect_no_file(bc7.dds)
elseif(CASE STREQUAL "normal")
  run_engine(output --convert_texture wall_Normal.png n.dds isSrgbOut true --quit)
  expect_lines("${output}" "texture converted")
  expect_u32(n.dds 128 28 "DXGI format (RGBA8, linear)")
elseif(CASE STREQUAL "upper-png")
  run_engine(output --convert_texture gradient.png out.PNG --quit)
  expect_lines("${output}" "expected either png or dds file format for out file 'out.PNG'. Writing as png" "texture converted")
  file(READ "${WORK_DIR}/out.PNG" signature LIMIT 4 HEX)
  if(NOT signature STREQUAL "89504e47")
    message(FATAL_ERROR "out.PNG is not a PNG file (${signature})")
  endif()
elseif(CASE STREQUAL "alpha")
  # PNG out, then back to an uncompressed DDS whose texels can be read here.
  run_engine(output --convert_texture gradient.png a254.png --convert_texture a254.png a254.dds
                    --convert_texture alpha253.png a253.png --convert_texture a253.png a253.dds --quit)
  read_u32(a254.dds 148 first)
  math(EXPR at254 "148 + (2 * 600 + 3) * 4")
  read_u32(a254.dds ${at254} texel254)
  math(EXPR alpha254 "(${texel254} >> 24) & 255")
  if(NOT alpha254 EQUAL 255)
    message(FATAL_ERROR "alpha 254 became ${alpha254}, expected 255")
  endif()
  math(EXPR at253 "148 + (6 * 8 + 5) * 4")
  read_u32(a253.dds ${at253} texel253)
  math(EXPR alpha253 "(${texel253} >> 24) & 255")
  if(NOT alpha253 EQUAL 253)
    message(FATAL_ERROR "alpha 253 became ${alpha253}, expected it kept")
  endif()
elseif(CASE STREQUAL "failures")
  file(WRITE "${WORK_DIR}/kept.dds" "existing output")
  run_engine_expecting(1 output --convert_texture "no such.png" kept.dds --convert_texture gradient.png "no folder/x.dds"
                    --convert_texture gradient.png --quit)
  expect_lines("${output}" "command input file 'no such.png' not found" "command failed to open output file 'no folder/x.dds'"
               "not enough args")
  # Each failure alone ends the run with exit code 1; a setting that is not taken converts nothing.
  foreach(args "no such.png|kept.dds" "gradient.png|kept.dds|formatEnum|NoSuchFormat" "gradient.png|kept.dds|quality|high"
               "gradient.png|kept.dds|hasMips")
    string(REPLACE "|" ";" args "${args}")
    run_engine_expecting(1 output --convert_texture ${args} --quit)
    expect_absent("${output}" "texture converted")
  endforeach()
  file(READ "${WORK_DIR}/kept.dds" kept)
  if(NOT kept STREQUAL "existing output")
    message(FATAL_ERROR "kept.dds was changed by a failed command")
  endif()
elseif(CASE STREQUAL "cube")
  # A strip: the plain try and the panorama try fail quietly, the strip try succeeds.
  run_engine(output --convert_texture strip.png cube.dds isCubemap true formatEnum RGBA32F --quit)
  expect_absent("${output}" "texturec error")
  expect_u32(cube.dds 16 10 "face size")
  expect_u32(cube.dds 136 4 "misc flags (cube map)")
  expect_u32(cube.dds 128 2 "DXGI format (RGBA32F)")
  # Neither a panorama nor a strip: both messages, no file.
  run_engine_expecting(1 output --convert_texture alpha253.png flat.dds isCubemap true --quit)
  expect_lines("${output}" "texturec error: Input image format is not equirectangular projection."
               "texturec error: Input image format is not horizontal or vertical strip.")
  expect_no_file(flat.dds)
else()
  message(FATAL_ERROR "Unknown case '${CASE}'")
endif()
