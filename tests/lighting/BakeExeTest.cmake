# Runs VarnholtEngineExe in a window under Xvfb on a level with a static box, a scene environment
# and its probe field (tests/data/bake), in god mode with "SceneEnv/rebake scene every frame" on,
# for a bounded number of frames that span more than a second: the probe grid drawer bakes the
# field, both textures appear beside the field's asset, and the run ends with exit code 0.
# Called by CTest:
#   cmake -DEXE=<exe> -DXVFB_RUN=<xvfb-run> -DDATA_DIR=<tests/data/bake> -DENGINE_ROOT=<engineRoot>
#         -DTOOLS_DIR=<tools> -DWORK_DIR=<scratch> -P BakeExeTest.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")

qx_require_defined(EXE XVFB_RUN DATA_DIR ENGINE_ROOT TOOLS_DIR WORK_DIR)
qx_fresh_work_dir()
file(WRITE "${WORK_DIR}/config.yaml"
     "headless: false\nonlyLuaConsoleLogs: false\nenableSettingsSave: false\n"
     "engineRootFolder: \"${ENGINE_ROOT}\"\ntoolsDir: \"${TOOLS_DIR}\"\nassetConvertionEnabled: true\n"
     "mountAssets: [\"${ENGINE_ROOT}/assets\", scenes]\nmountLibraries: [library]\ngodMode: true\n")
# At most 60 frames a second: the 150 frames span at least 2.5 seconds, so the drawer bakes.
file(WRITE "${WORK_DIR}/dbgvars.yaml"
     "dbg_rebakeEveryFrame: true\ndbg_hideEditorInPlayMode: true\ndbg_forceFixedFps: true\ndbg_fixedfps: 60\n")

execute_process(
  COMMAND "${XVFB_RUN}" -a -s "-screen 0 1280x720x24"
          "${EXE}" scene=levels/bake.asset linuxDisplayServer=x11 forcedInitialScreenWidth=320 forcedInitialScreenHeight=240
          --quit 150
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  TIMEOUT 240)
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "VarnholtEngineExe exited with '${result}'\n${output}\n${errors}")
endif()
expect_in_order("${output}${errors}" "Loading scene 'levels/bake.asset'" "Engine Terminated")
string(FIND "${output}${errors}" "Rendered all SH in " found)
if(found EQUAL -1)
  message(FATAL_ERROR "No bake was logged:\n${output}\n${errors}")
endif()
foreach(file environment_irradiance_texture.dds environment_visibility_texture.dds)
  if(NOT EXISTS "${WORK_DIR}/scenes/levels/${file}")
    message(FATAL_ERROR "scenes/levels/${file} was not written:\n${output}\n${errors}")
  endif()
endforeach()
