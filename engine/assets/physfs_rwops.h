#pragma once
// A file of the virtual file system (PhysicsFS) presented as an SDL stream, for readers that
// take their input as SDL_RWops (SDL's WAV loader, used by the sound importer). Size, seek,
// read, write and close forward to PhysicsFS; the stream owns the PhysicsFS handle, so
// closing the stream closes the file. Failures are reported the SDL way: a null stream,
// 0 objects read, -1 as position or close result, and the reason in SDL_GetError.

#include <SDL_rwops.h>
#include <physfs.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Opens a mounted path for reading; null (SDL error "PhysicsFS error: %s") when PhysicsFS fails.
SDL_RWops* PHYSFSRWOPS_openRead(const char* fname);
/// Opens a path of the write directory for writing; null when PhysicsFS fails.
SDL_RWops* PHYSFSRWOPS_openWrite(const char* fname);
/// Opens a path of the write directory for appending; null when PhysicsFS fails.
SDL_RWops* PHYSFSRWOPS_openAppend(const char* fname);
/// Wraps a handle opened elsewhere; the stream takes it over. Null for a null handle.
SDL_RWops* PHYSFSRWOPS_makeRWops(PHYSFS_File* handle);

#ifdef __cplusplus
}
#endif
