# Runs VarnholtEngineExe with a window under Xvfb in a fresh scratch working folder made from
# tests/data/engine, with a configuration that is not headless, and checks that three frames
# run, the run ends with exit code 0 and the window's size and position are written to
# settings.yaml. Called by CTest:
#   cmake -DEXE=<exe> -DXVFB_RUN=<xvfb-run> -DDATA_DIR=<tests/data/engine> -DWORK_DIR=<scratch> -P WindowExeTest.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")

qx_require_defined(EXE XVFB_RUN DATA_DIR WORK_DIR)
qx_fresh_work_dir()
file(WRITE "${WORK_DIR}/config.yaml" "onlyLuaConsoleLogs: false\n")
file(WRITE "${WORK_DIR}/settings.yaml" "{}\n")

execute_process(
  COMMAND "${XVFB_RUN}" -a -s "-screen 0 1280x720x24"
          "${EXE}" linuxDisplayServer=x11 enableSettingsSave=true --quit 3
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  TIMEOUT 120)
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "VarnholtEngineExe with a window exited with '${result}'\n${output}\n${errors}")
endif()
expect_in_order("${output}${errors}" "displayServer: x11" "Using bgfx renderer 'OpenGL'" "Engine Inited" "Engine Terminated")
expect_absent("${output}${errors}" "Skipping window creation")

file(READ "${WORK_DIR}/settings.yaml" settings)
foreach(key screenWidth screenHeight screenPosX screenPosY)
  if(NOT settings MATCHES "(^|\n)${key}: [0-9]+")
    message(FATAL_ERROR "settings.yaml has no integer '${key}':\n${settings}")
  endif()
endforeach()
# The window opened at the default size, as no size was stored.
if(NOT settings MATCHES "(^|\n)screenWidth: 1280(\n|$)" OR NOT settings MATCHES "(^|\n)screenHeight: 720(\n|$)")
  message(FATAL_ERROR "settings.yaml does not hold the default window size 1280 x 720:\n${settings}")
endif()
