# The Blender converter script, copied into the tools folder the engine looks in
# (<toolsDir>/BlenderToGlb.py). Blender itself is optional and never installed by the build.
set(QX_BLENDER_TO_GLB_SCRIPT ${QX_TOOLS_DIR}/BlenderToGlb.py CACHE INTERNAL "The Blender converter script the build copies")
add_custom_command(
  OUTPUT ${QX_BLENDER_TO_GLB_SCRIPT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QX_TOOLS_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/BlenderToGlb.py ${QX_BLENDER_TO_GLB_SCRIPT}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/BlenderToGlb.py
  COMMENT "Copying the Blender converter script"
  VERBATIM)
add_custom_target(quorvex_blender_to_glb ALL DEPENDS ${QX_BLENDER_TO_GLB_SCRIPT})
