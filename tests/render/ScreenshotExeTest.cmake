# Runs VarnholtEngineExe with a 320 x 240 window under Xvfb on a level whose environment has the
# sky colour sRGB (0.5, 0.25, 1) and post-processing off, with "--make_screenshot", in a fresh
# scratch working folder made from tests/data/screenshot that mounts the engine's assets, with
# the editor hidden.
# Called by CTest:
#   cmake -DEXE=<exe> -DXVFB_RUN=<xvfb-run> -DDATA_DIR=<tests/data/screenshot> -DENGINE_ROOT=<engineRoot>
#         -DTOOLS_DIR=<tools> -DWORK_DIR=<scratch> -DCASE=<case> -P ScreenshotExeTest.cmake
# Cases: shot (a delay of 2 frames), no-delay (one argument only: nothing), letters (the delay
# "abc" counts as 0).

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")

qx_require_defined(EXE XVFB_RUN DATA_DIR ENGINE_ROOT TOOLS_DIR WORK_DIR CASE)
qx_fresh_work_dir()
file(WRITE "${WORK_DIR}/config.yaml"
     "headless: false\nonlyLuaConsoleLogs: false\nenableSettingsSave: false\n"
     "engineRootFolder: \"${ENGINE_ROOT}\"\ntoolsDir: \"${TOOLS_DIR}\"\nassetConvertionEnabled: true\n"
     "mountAssets: [\"${ENGINE_ROOT}/assets\", scenes]\nmountLibraries: [library]\ngodMode: true\n")
# The bare game over the whole window: the editor is hidden through its debug variable.
file(WRITE "${WORK_DIR}/dbgvars.yaml" "dbg_hideEditorInPlayMode: true\n")

# Runs the level in the window for six frames with the command's arguments.
function(run_window)
  execute_process(
    COMMAND "${XVFB_RUN}" -a -s "-screen 0 1280x720x24"
            "${EXE}" scene=levels/sky.asset linuxDisplayServer=x11 forcedInitialScreenWidth=320 forcedInitialScreenHeight=240
            ${ARGN} --quit 6
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT 120)
  if(NOT result STREQUAL "0")
    message(FATAL_ERROR "VarnholtEngineExe ${ARGN} exited with '${result}'\n${output}\n${errors}")
  endif()
  expect_in_order("${output}${errors}" "Using bgfx renderer 'OpenGL'" "Loading scene 'levels/sky.asset'" "Engine Terminated")
  expect_absent("${output}${errors}" "Failed to load scene")
endfunction()

# Sets out_var to the big-endian 32-bit number at offset of file.
function(read_u32_be file offset out_var)
  file(READ "${WORK_DIR}/${file}" hex OFFSET ${offset} LIMIT 4 HEX)
  math(EXPR value "0x${hex}")
  set(${out_var} ${value} PARENT_SCOPE)
endfunction()

# Fails unless shot.png is a 320 x 240 picture of the sky colour in linear, (55, 13, 255) as
# bytes, within 1. The pixels are read through the executable's own "convert_texture" into
# an uncompressed RGBA8 DDS file (header 148 bytes, rows top first).
function(expect_sky_shot)
  if(NOT EXISTS "${WORK_DIR}/shot.png")
    message(FATAL_ERROR "shot.png was not written")
  endif()
  file(READ "${WORK_DIR}/shot.png" signature LIMIT 8 HEX)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "shot.png is not a PNG file (${signature})")
  endif()
  read_u32_be(shot.png 16 width)
  read_u32_be(shot.png 20 height)
  if(NOT width EQUAL 320 OR NOT height EQUAL 240)
    message(FATAL_ERROR "shot.png is ${width} x ${height}, expected 320 x 240")
  endif()
  execute_process(
    COMMAND "${EXE}" headless=true onlyLuaConsoleLogs=false --convert_texture shot.png shot.dds --quit
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT 60)
  if(NOT result STREQUAL "0" OR NOT EXISTS "${WORK_DIR}/shot.dds")
    message(FATAL_ERROR "shot.png could not be read back (${result})\n${output}\n${errors}")
  endif()
  file(SIZE "${WORK_DIR}/shot.dds" size)
  math(EXPR expected_size "148 + 320 * 240 * 4")
  if(NOT size EQUAL expected_size)
    message(FATAL_ERROR "shot.dds holds ${size} bytes, expected ${expected_size}")
  endif()
  set(expected 55 13 255)
  # The corners and the centre.
  foreach(pixel 0 319 76480 76799 38560)
    math(EXPR offset "148 + ${pixel} * 4")
    file(READ "${WORK_DIR}/shot.dds" hex OFFSET ${offset} LIMIT 3 HEX)
    foreach(channel 0 1 2)
      math(EXPR at "${channel} * 2")
      string(SUBSTRING "${hex}" ${at} 2 byte)
      math(EXPR value "0x${byte}")
      list(GET expected ${channel} want)
      math(EXPR difference "${value} - ${want}")
      if(difference GREATER 1 OR difference LESS -1)
        message(FATAL_ERROR "shot.png pixel ${pixel} channel ${channel} is ${value}, expected ${want} (the sky colour in linear)")
      endif()
    endforeach()
  endforeach()
endfunction()

if(CASE STREQUAL "shot")
  run_window(--make_screenshot shot 2)
  expect_sky_shot()
elseif(CASE STREQUAL "no-delay")
  run_window(--make_screenshot shot)
  file(GLOB written "${WORK_DIR}/*.png")
  if(written)
    message(FATAL_ERROR "make_screenshot with one argument wrote ${written}")
  endif()
elseif(CASE STREQUAL "letters")
  run_window(--make_screenshot shot abc)
  expect_sky_shot()
else()
  message(FATAL_ERROR "unknown case '${CASE}'")
endif()
