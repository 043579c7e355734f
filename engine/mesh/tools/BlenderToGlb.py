# The engine's Blender converter: run inside Blender in background mode on a ".blend" file,
#
#   blender -b <absolute input.blend> --python <absolute BlenderToGlb.py>
#
# it writes the opened scene as one glTF binary file. Its inputs besides the opened file are
# two environment variables:
#   QUORVEX_BLENDER_EXPORTER_OUTPUT_FILE                   the GLB file to write (absolute)
#   QUORVEX_BLENDER_EXPORTER_ANIMATIONS_DEFORM_BONES_ONLY  "True" or "False": export only the
#                                                          deforming bones of armatures
# Blender ends with status 0 after an uncaught Python error and goes on with its default scene
# when the file fails to open, so every failure here ends the process with status 1 itself.

import os
import sys
import traceback


def fail(message):
    print("BlenderToGlb: " + message, flush=True)
    sys.stderr.flush()
    os._exit(1)


def input_file():
    """The file Blender was asked to open: the argument after "-b"."""
    argv = sys.argv
    for index, argument in enumerate(argv):
        if argument in ("-b", "--background") and index + 1 < len(argv):
            return argv[index + 1]
    return ""


def same_file(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return os.path.realpath(a) == os.path.realpath(b)


def main():
    import bpy

    output = os.environ.get("QUORVEX_BLENDER_EXPORTER_OUTPUT_FILE", "")
    deform = os.environ.get("QUORVEX_BLENDER_EXPORTER_ANIMATIONS_DEFORM_BONES_ONLY", "")
    if not output:
        fail("QUORVEX_BLENDER_EXPORTER_OUTPUT_FILE is not set")
    if deform not in ("True", "False"):
        fail("QUORVEX_BLENDER_EXPORTER_ANIMATIONS_DEFORM_BONES_ONLY is '%s', not 'True' or 'False'" % deform)

    wanted = input_file()
    opened = bpy.data.filepath
    if not wanted or not opened or not same_file(opened, wanted):
        fail("the opened file '%s' is not the input '%s'" % (opened, wanted))

    folder = os.path.dirname(output)
    if folder:
        os.makedirs(folder, exist_ok=True)
    if os.path.exists(output):
        os.remove(output)
    result = bpy.ops.export_scene.gltf(filepath=output, export_format="GLB", export_def_bones=(deform == "True"))
    if "FINISHED" not in result:
        fail("the glTF exporter returned %s" % (result,))
    if not os.path.isfile(output):
        fail("the glTF exporter wrote no file at '%s'" % output)
    print("BlenderToGlb: wrote '%s'" % output, flush=True)


try:
    main()
except SystemExit:
    raise
except BaseException:
    traceback.print_exc()
    fail("conversion failed")
