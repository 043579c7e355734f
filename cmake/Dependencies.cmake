# Every third-party library comes from Debian packages (scripts/install-deps.sh).
# Each one is exposed as an imported target; targets link what they use.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 REQUIRED)
find_package(Catch2 REQUIRED)
find_package(tsl-robin-map REQUIRED)
find_package(astcenc REQUIRED)
find_library(QX_SQUISH_LIBRARY squish REQUIRED)
# meshoptimizer ships no pkg-config file: the mesh streams' codecs.
find_library(QX_MESHOPTIMIZER_LIBRARY meshoptimizer REQUIRED)
# tinygltf is compiled in one engine file with Draco's mesh decoder on (libdraco-dev).
find_library(QX_DRACO_LIBRARY draco REQUIRED)
find_path(QX_TINYGLTF_INCLUDE_DIR tiny_gltf.h REQUIRED)

pkg_check_modules(QX_LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(QX_XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(QX_YAML REQUIRED IMPORTED_TARGET yaml-0.1)
pkg_check_modules(QX_DW REQUIRED IMPORTED_TARGET libdw)
pkg_check_modules(QX_EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(QX_EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(QX_IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(QX_STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(QX_PHYSFS REQUIRED IMPORTED_TARGET physfs)
pkg_check_modules(QX_LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(QX_OPENEXR REQUIRED IMPORTED_TARGET OpenEXR)
# Bullet through pkg-config: its CMake config names a wrong include folder.
pkg_check_modules(QX_BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(QX_OPENAL REQUIRED IMPORTED_TARGET openal)
# LuaJIT 2.1 (libluajit-5.1-dev), reached from engine/lua/ only.
pkg_check_modules(QX_LUAJIT_PC REQUIRED luajit)
# Linked statically: every bridge call is a C API call, and through the shared library each
# one goes through the PLT.
find_library(QX_LUAJIT_STATIC NAMES libluajit-5.1.a PATHS ${QX_LUAJIT_PC_LIBRARY_DIRS} REQUIRED)
add_library(qx_luajit INTERFACE)
target_include_directories(qx_luajit INTERFACE ${QX_LUAJIT_PC_INCLUDE_DIRS})
target_link_libraries(qx_luajit INTERFACE ${QX_LUAJIT_STATIC} m dl)
add_library(PkgConfig::QX_LUAJIT ALIAS qx_luajit)

# SDL2's CMake config names its target differently across versions.
if(TARGET SDL2::SDL2)
  set(QX_SDL2_TARGET SDL2::SDL2)
else()
  add_library(qx_sdl2 INTERFACE)
  target_include_directories(qx_sdl2 INTERFACE ${SDL2_INCLUDE_DIRS})
  target_link_libraries(qx_sdl2 INTERFACE ${SDL2_LIBRARIES})
  set(QX_SDL2_TARGET qx_sdl2)
endif()

# Libraries that only rare paths use (the call-stack symboliser, the build-archive writer) are
# opened with dlopen on first use instead of being linked: every start would otherwise map and
# relocate them and what they pull in (libzip brings libcrypto). The engine compiles against
# their headers and opens them by the soname of the library the build found.
function(qx_library_soname outVariable libraryName libraryDirs)
  find_library(QX_${outVariable}_FILE NAMES ${libraryName} HINTS ${libraryDirs} REQUIRED)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${QX_${outVariable}_FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  string(REGEX MATCH "SONAME +([^ \n]+)" found "${dump}")
  if(NOT result EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "Cannot read the soname of ${QX_${outVariable}_FILE}")
  endif()
  set(${outVariable} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
qx_library_soname(QX_LIBZIP_SONAME zip "${QX_LIBZIP_LIBRARY_DIRS}")
qx_library_soname(QX_LIBDW_SONAME dw "${QX_DW_LIBRARY_DIRS}")
