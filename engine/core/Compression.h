#pragma once
// Buffer compression: one LZ4 block followed by the uncompressed size as a little-endian
// 64-bit integer, so a buffer can be restored with no other information. Importers keep
// their library files in this form; the "compress" and "decompress" commands convert whole
// files with CompressFile.

#include "core/BinaryBuffer.h"

#include <string>
#include <string_view>
#include <vector>

namespace Compression
{
/// Compresses the whole of in.buffer into out (read position 0); out is untouched on failure.
bool Compress(const BinaryBuffer& in, BinaryBuffer& out);
/// Restores a buffer written by Compress into out (read position 0); out is untouched on failure.
bool Decompress(const BinaryBuffer& in, BinaryBuffer& out);
/// The size a buffer written by Compress restores to; false, outSize untouched, when in
/// cannot be such a buffer (too short, or a size no block of its length could hold).
bool GetDecompressedSize(const BinaryBuffer& in, size_t& outSize);
/// Restores a buffer written by Compress into the size bytes at out, size being what
/// GetDecompressedSize gives; false on damaged input (out may then be partly written).
bool DecompressInto(const BinaryBuffer& in, void* out, size_t size);
/// Compresses in place; the buffer is left as it was on failure.
bool Compress(BinaryBuffer& ioBuffer);
/// Decompresses in place; the buffer is left as it was on failure.
bool Decompress(BinaryBuffer& ioBuffer);

/// Compresses (or decompresses) the file at inPath into outPath, logging under commandName.
/// The output is replaced only once the result is complete: an existing output survives
/// every failure, and inPath may equal outPath.
bool CompressFile(const std::string& inPath, const std::string& outPath, bool decompress, std::string_view commandName);
/// Runs the "compress" or "decompress" command (decompression exactly for "decompress")
/// with its arguments: input path, output path, anything further ignored.
bool RunFileCommand(std::string_view commandName, const std::vector<std::string_view>& args);
} // namespace Compression
