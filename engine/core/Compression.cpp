/*
 * Packs byte buffers into one LZ4 block plus a size trailer and unpacks them again, in memory or
 * for whole files. Unpacking first checks that the trailer is plausible, then allocates, then
 * requires the block to decode to exactly that size. Apart from DecompressInto, which writes
 * straight to the caller's memory, results are built in separate storage and moved to the caller
 * only on success. The file command holds the whole input and output in memory and writes the
 * output last.
 */
#include "core/Compression.h"

#include "core/FileUtils.h"
#include "core/Logging.h"

#include <lz4.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

namespace
{
constexpr size_t kSizeTrailerBytes = 8;
// An LZ4 block never expands more than this: one length byte stands for at most 255 bytes.
constexpr uint64_t kMaxExpansion = 255;

void WriteSizeTrailer(uint8_t* at, uint64_t size)
{
    // Shifting out one byte at a time, lowest first, needs no alignment, which matters because the
    // trailer starts wherever the block ends: size 0x0102 gives the bytes 02 01 00 and so on.
    for (size_t i = 0; i < kSizeTrailerBytes; ++i)
        at[i] = static_cast<uint8_t>(size >> (8 * i));
}

uint64_t ReadSizeTrailer(const uint8_t* at)
{
    uint64_t size = 0;
    for (size_t i = 0; i < kSizeTrailerBytes; ++i)
        size |= static_cast<uint64_t>(at[i]) << (8 * i);
    return size;
}

// The file size is only a hint: reading goes on until read returns 0, so a file that grows,
// shrinks or has no known size still works. A 100-byte file gets a 101-byte buffer, one read of
// 100 bytes and one of 0, without growing.
bool ReadWholeFile(int fd, std::vector<uint8_t>& outBytes)
{
    struct stat info;
    size_t expected = 0;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        expected = static_cast<size_t>(info.st_size);

    // One byte of room beyond the known size, so that the end shows as a read of zero bytes.
    outBytes.resize(expected + 1);
    size_t used = 0;
    for (;;)
    {
        // Growing must come before the read: with no room left, read would be asked for 0 bytes
        // and its 0 would pass for the end of the file.
        if (used == outBytes.size())
            outBytes.resize(outBytes.size() < 65536 ? 65536 : outBytes.size() * 2);
        const ssize_t got = read(fd, outBytes.data() + used, outBytes.size() - used);
        // A signal interrupted the read before any data arrived; trying again loses nothing.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        used += static_cast<size_t>(got);
    }
    outBytes.resize(used);
    return true;
}

int PathLength(const std::string& path)
{
    return static_cast<int>(path.size());
}
} // namespace

namespace Compression
{
bool Compress(const BinaryBuffer& in, BinaryBuffer& out)
{
    const size_t size = in.buffer.size();
    // LZ4 takes its sizes as int, so this check has to precede the casts below. At the largest
    // input the bound plus the trailer still fits in an int.
    if (size > static_cast<size_t>(LZ4_MAX_INPUT_SIZE))
    {
        LOG_ERROR("Failed to compress data");
        return false;
    }

    const int capacity = LZ4_compressBound(static_cast<int>(size)) + static_cast<int>(kSizeTrailerBytes);
    // The non-throwing new turns a failed allocation into a null pointer, which becomes blockBytes
    // 0 and ends in the same error as a failed compression.
    std::unique_ptr<uint8_t[]> destination(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
    // An empty vector may return null from data(), so LZ4 is given a real address instead. Empty
    // input still yields a one-byte block, 9 bytes with the trailer.
    static const uint8_t kNothing = 0;
    const uint8_t* source = size ? in.buffer.data() : &kNothing;
    const int blockBytes = destination ? LZ4_compress_default(reinterpret_cast<const char*>(source),
                                                              reinterpret_cast<char*>(destination.get()),
                                                              static_cast<int>(size), capacity)
                                       : 0;
    if (blockBytes <= 0)
    {
        LOG_ERROR("Failed to compress data");
        return false;
    }

    WriteSizeTrailer(destination.get() + blockBytes, size);
    // Copies only the used part, since the worst-case destination can be far larger than the
    // block. The input has been fully read by now, so in and out may be the same object.
    std::vector<uint8_t> result(destination.get(), destination.get() + blockBytes + kSizeTrailerBytes);
    out.buffer = std::move(result);
    out.currentReadOffset = 0;
    return true;
}

bool GetDecompressedSize(const BinaryBuffer& in, size_t& outSize)
{
    const size_t total = in.buffer.size();
    if (total < kSizeTrailerBytes)
        return false;
    const uint64_t size = ReadSizeTrailer(in.buffer.data() + total - kSizeTrailerBytes);
    // For a 108-byte buffer the block is 100 bytes, so a trailer above 100 * 255 + 16 = 25516 is
    // rejected. Bounding blockBytes as well keeps the later cast to int in range.
    const size_t blockBytes = total - kSizeTrailerBytes;
    // A damaged trailer must not make us allocate more than any block of this length could hold.
    if (size > static_cast<uint64_t>(LZ4_MAX_INPUT_SIZE) ||
        blockBytes > static_cast<size_t>(LZ4_compressBound(LZ4_MAX_INPUT_SIZE)) ||
        size > blockBytes * kMaxExpansion + 16)
        return false;
    outSize = static_cast<size_t>(size);
    return true;
}

bool DecompressInto(const BinaryBuffer& in, void* out, size_t size)
{
    size_t expected = 0;
    // Checks the trailer again, because callers may come here directly; a size that differs from
    // it is refused before anything is written.
    if (!GetDecompressedSize(in, expected) || expected != size)
    {
        LOG_ERROR("Failed to decompress data");
        return false;
    }
    // With size 0 the caller's pointer may be null, so LZ4 gets the address of a local byte, with
    // a capacity of 0.
    uint8_t unusedByte = 0;
    char* destination = size ? static_cast<char*>(out) : reinterpret_cast<char*>(&unusedByte);
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(in.buffer.data()), destination,
                                            static_cast<int>(in.buffer.size() - kSizeTrailerBytes), static_cast<int>(size));
    // A block that ends early would leave the rest of the buffer undefined: that is damage too.
    if (decoded < 0 || static_cast<size_t>(decoded) != size)
    {
        LOG_ERROR("Failed to decompress data");
        return false;
    }
    return true;
}

bool Decompress(const BinaryBuffer& in, BinaryBuffer& out)
{
    size_t size = 0;
    if (!GetDecompressedSize(in, size))
    {
        LOG_ERROR("Failed to decompress data");
        return false;
    }
    // The size has passed the plausibility check, so a damaged trailer cannot ask for an arbitrary
    // allocation here.
    std::vector<uint8_t> result(size);
    if (!DecompressInto(in, result.data(), size))
        return false;
    out.buffer = std::move(result);
    out.currentReadOffset = 0;
    return true;
}

bool Compress(BinaryBuffer& ioBuffer)
{
    BinaryBuffer result;
    if (!Compress(ioBuffer, result))
        return false;
    ioBuffer = std::move(result);
    return true;
}

bool Decompress(BinaryBuffer& ioBuffer)
{
    BinaryBuffer result;
    if (!Decompress(ioBuffer, result))
        return false;
    ioBuffer = std::move(result);
    return true;
}

bool CompressFile(const std::string& inPath, const std::string& outPath, bool decompress, std::string_view commandName)
{
    // A string_view need not end in NUL, so the name is printed with an explicit length through
    // %.*s.
    const int nameLength = static_cast<int>(commandName.size());
    const char* name = commandName.data();

    const int inFd = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (inFd < 0)
    {
        LOG_ERROR("'%.*s' command input file '%.*s' not found", nameLength, name, PathLength(inPath), inPath.c_str());
        return false;
    }

    BinaryBuffer input;
    const bool readOk = ReadWholeFile(inFd, input.buffer);
    // Closed before the result is tested, so that the failure path does not leak the descriptor.
    close(inFd);
    if (!readOk)
    {
        LOG_ERROR("'%.*s' command error while reading input file '%.*s'", nameLength, name, PathLength(inPath),
                  inPath.c_str());
        return false;
    }

    BinaryBuffer output;
    if (!(decompress ? Decompress(input, output) : Compress(input, output)))
    {
        // The command name doubles as the verb, giving "'compress' command failed to compress
        // buffer".
        LOG_ERROR("'%.*s' command failed to %.*s buffer", nameLength, name, nameLength, name);
        return false;
    }

    // Until the rename at its end, the existing output is never touched.
    const qx::file_utils::FileWriteResult written =
        qx::file_utils::WriteFileReplacing(outPath, output.buffer, qx::file_utils::TemporaryFileName::Unique);
    if (written.failedAt == qx::file_utils::FileWriteStep::Open)
    {
        LOG_ERROR("'%.*s' command failed to open output file '%.*s'", nameLength, name, PathLength(outPath),
                  outPath.c_str());
        return false;
    }
    if (!written)
    {
        LOG_ERROR("'%.*s' command error while writing output file '%.*s'", nameLength, name, PathLength(outPath),
                  outPath.c_str());
        return false;
    }

    LOG("'%.*s' success", nameLength, name);
    return true;
}

bool RunFileCommand(std::string_view commandName, const std::vector<std::string_view>& args)
{
    if (args.size() < 2)
    {
        LOG_ERROR("'%.*s' command expected at least 2 arguments (got %d)", static_cast<int>(commandName.size()),
                  commandName.data(), static_cast<int>(args.size()));
        return false;
    }
    // The arguments are copied into strings because open needs NUL-terminated paths, which views
    // do not promise.
    return CompressFile(std::string(args[0]), std::string(args[1]), commandName == "decompress", commandName);
}
} // namespace Compression
