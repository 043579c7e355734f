// SDL streams over PhysicsFS files. The stream's private pointer is the PHYSFS_File handle.

#include "assets/physfs_rwops.h"

#include <SDL_error.h>

#include <cstdint>

namespace
{
// PHYSFS_getLastErrorCode also resets the calling thread's error, so this can be asked once per
// failure and must run before another PhysicsFS call replaces the code. A code PhysicsFS has no
// text for gives null, which must not reach a %s.
const char* PhysfsErrorText()
{
    const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    return text ? text : "unknown error";
}

PHYSFS_File* HandleOf(SDL_RWops* rw)
{
    return static_cast<PHYSFS_File*>(rw->hidden.unknown.data1);
}

Sint64 SDLCALL physfsrwops_size(SDL_RWops* rw)
{
    return PHYSFS_fileLength(HandleOf(rw));
}

// PhysicsFS seeks from the start of the file, so the three SDL origins are first turned into one
// absolute target. In a 100-byte file, offset -10 from RW_SEEK_END gives 100 + -10 = 90, and 90 is
// also the returned position.
Sint64 SDLCALL physfsrwops_seek(SDL_RWops* rw, Sint64 offset, int whence)
{
    PHYSFS_File* handle = HandleOf(rw);
    Sint64 target = 0;
    if (whence == RW_SEEK_SET)
    {
        target = offset;
    }
    else if (whence == RW_SEEK_CUR)
    {
        const PHYSFS_sint64 current = PHYSFS_tell(handle);
        if (current == -1)
        {
            SDL_SetError("Can't find position in file: %s", PhysfsErrorText());
            return -1;
        }
        // SDL_RWtell arrives here as offset 0 from the current position, so a pure query is
        // answered without moving the handle.
        if (offset == 0)
            return current;
        target = current + offset;
    }
    else if (whence == RW_SEEK_END)
    {
        const PHYSFS_sint64 length = PHYSFS_fileLength(handle);
        if (length == -1)
        {
            SDL_SetError("Can't find end of file: %s", PhysfsErrorText());
            return -1;
        }
        target = length + offset;
    }
    else
    {
        SDL_SetError("Invalid 'whence' parameter.");
        return -1;
    }
    // This has to come before the cast below: as an unsigned value, -1 would turn into an enormous
    // forward position.
    if (target < 0)
    {
        SDL_SetError("Attempt to seek past start of file.");
        return -1;
    }
    if (!PHYSFS_seek(handle, static_cast<PHYSFS_uint64>(target)))
    {
        SDL_SetError("PhysicsFS error: %s", PhysfsErrorText());
        return -1;
    }
    return target;
}

// The result counts whole objects, not bytes. With size 4 and maxnum 5, 20 bytes are wanted; if
// the file ends after 10, the result is 10 / 4 = 2, although the position has moved by all 10
// bytes.
size_t SDLCALL physfsrwops_read(SDL_RWops* rw, void* ptr, size_t size, size_t maxnum)
{
    if (size == 0 || maxnum == 0)
        return 0;
    // Dividing tests the product without computing it, so size * maxnum can neither wrap around
    // below nor exceed what size_t holds.
    if (maxnum > SIZE_MAX / size)
    {
        SDL_SetError("PhysicsFS error: %s", "read request too large");
        return 0;
    }
    PHYSFS_File* handle = HandleOf(rw);
    const PHYSFS_uint64 wanted = static_cast<PHYSFS_uint64>(size) * maxnum;
    const PHYSFS_sint64 count = PHYSFS_readBytes(handle, ptr, wanted);
    // A short read at the end of the file is not an error.
    if (count < 0 || (static_cast<PHYSFS_uint64>(count) != wanted && !PHYSFS_eof(handle)))
    {
        SDL_SetError("PhysicsFS error: %s", PhysfsErrorText());
        return 0;
    }
    return static_cast<size_t>(count) / size;
}

// Unlike a read, a short write is always an error, yet the whole objects that did get out are
// still counted: 10 of 20 bytes at size 4 set the SDL error and return 2. Callers therefore have
// to compare the result with num.
size_t SDLCALL physfsrwops_write(SDL_RWops* rw, const void* ptr, size_t size, size_t num)
{
    if (size == 0 || num == 0)
        return 0;
    if (num > SIZE_MAX / size)
    {
        SDL_SetError("PhysicsFS error: %s", "write request too large");
        return 0;
    }
    const PHYSFS_uint64 wanted = static_cast<PHYSFS_uint64>(size) * num;
    const PHYSFS_sint64 count = PHYSFS_writeBytes(HandleOf(rw), ptr, wanted);
    if (count < 0 || static_cast<PHYSFS_uint64>(count) != wanted)
        SDL_SetError("PhysicsFS error: %s", PhysfsErrorText());
    return count > 0 ? static_cast<size_t>(count) / size : 0;
}

int SDLCALL physfsrwops_close(SDL_RWops* rw)
{
    // The handle is taken out of the stream and closed before SDL_FreeRW, after which rw may not
    // be touched.
    const bool closed = PHYSFS_close(HandleOf(rw)) != 0;
    if (!closed)
        SDL_SetError("PhysicsFS error: %s", PhysfsErrorText());
    // SDL_RWclose ends the stream either way; the stream object goes with it.
    SDL_FreeRW(rw);
    return closed ? 0 : -1;
}

SDL_RWops* WrapOrReport(PHYSFS_File* handle)
{
    if (!handle)
    {
        SDL_SetError("PhysicsFS error: %s", PhysfsErrorText());
        return nullptr;
    }
    // The handle is not null here, so a null stream means SDL could not allocate one. Nothing has
    // taken the handle over in that case, and it is closed here. Direct callers of
    // PHYSFSRWOPS_makeRWops likewise still own their handle after a null result.
    SDL_RWops* rw = PHYSFSRWOPS_makeRWops(handle);
    if (!rw)
        PHYSFS_close(handle);
    return rw;
}
} // namespace

extern "C" {

SDL_RWops* PHYSFSRWOPS_makeRWops(PHYSFS_File* handle)
{
    if (!handle)
    {
        SDL_SetError("NULL pointer passed to PHYSFSRWOPS_makeRWops().");
        return nullptr;
    }
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw)
        return nullptr;
    rw->size = physfsrwops_size;
    rw->seek = physfsrwops_seek;
    rw->read = physfsrwops_read;
    rw->write = physfsrwops_write;
    rw->close = physfsrwops_close;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = handle;
    return rw;
}

SDL_RWops* PHYSFSRWOPS_openRead(const char* fname)
{
    return WrapOrReport(PHYSFS_openRead(fname));
}

SDL_RWops* PHYSFSRWOPS_openWrite(const char* fname)
{
    return WrapOrReport(PHYSFS_openWrite(fname));
}

SDL_RWops* PHYSFSRWOPS_openAppend(const char* fname)
{
    return WrapOrReport(PHYSFS_openAppend(fname));
}

} // extern "C"
