# Runs VarnholtEngineExe with audio on but no device to open (CTest sets
# ALSOFT_DRIVERS=nonexistent), in a fresh scratch working folder made from tests/data/engine:
# the run logs OpenAL's error and goes on silently, and with "treatNoAudioAsError" its
# start-up fails with exit code -1. The renderer stays Noop: audio alone is not headless.
#   cmake -DEXE=<exe> -DDATA_DIR=<tests/data/engine> -DWORK_DIR=<scratch> -P AudioExeTest.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../ExeTestSupport.cmake")

qx_require_defined(EXE DATA_DIR WORK_DIR)
qx_fresh_work_dir()

run_engine(output headless=false renderer=Noop --quit 3)
expect_in_order("${output}" "Engine Init started" "Failed to find audio device. Openalerror: 0xa004" "Engine Inited"
                "Engine Terminated")
expect_absent("${output}" "Failed to init 'AudioSystemInternal' system")

run_engine_expecting(255 output headless=false renderer=Noop treatNoAudioAsError=true --quit 3)
expect_in_order("${output}" "Engine Init started" "Failed to find audio device. Openalerror: 0xa004"
                "Failed to init 'AudioSystemInternal' system" "Engine Terminated")
expect_absent("${output}" "Engine Inited")
