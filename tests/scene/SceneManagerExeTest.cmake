# Runs VarnholtEngineExe with a scene named on the command line, in a fresh scratch working
# folder made from tests/data/engine whose "scenes" folder is mounted as the assets. Called by
# CTest:
#   cmake -DEXE=<exe> -DDATA_DIR=<tests/data/engine> -DWORK_DIR=<scratch> -P SceneManagerExeTest.cmake
# The fixture scene loads for play and for editing, five frames run and the process exits 0;
# a scene that does not exist is reported and leaves the run going on an empty scene, which
# then exits with 1.

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")

qx_require_defined(EXE DATA_DIR WORK_DIR)
qx_fresh_work_dir()
file(APPEND "${WORK_DIR}/config.yaml" "mountAssets: [scenes]\n")

foreach(mode false true)
  run_engine(output launchInEditMode=${mode} scene=levels/arena.asset --quit 5)
  expect_in_order("${output}" "Engine Inited" "Loading scene 'levels/arena.asset'" "Engine Term started"
                  "Loading scene ''" "Engine Terminated")
  expect_absent("${output}" "Failed to load scene")
  expect_absent("${output}" "Asset file not found 'assets/levels/arena.asset'")
endforeach()

run_engine_expecting(1 output launchInEditMode=false scene=levels/none.asset --quit 5)
expect_in_order("${output}" "Loading scene 'levels/none.asset'" "Failed to load scene 'levels/none.asset'"
                "Engine Terminated")
