#pragma once
// RawByteBuffer: the bytes of a source file, as they are on disk, loaded like any other asset.
// TrueType fonts arrive this way: the importer of "ttf" files reads the whole file into the
// one object "buffer" of the asset ("fonts/ui.ttf$buffer"), and the font library copies the
// bytes when it makes a font from them. Nothing is converted or written to the library.

#include "serialization/AssetImporter.h"
#include "serialization/Object.h"

#include <cstdint>
#include <vector>

class RawByteBuffer : public Object
{
    REFLECTED_CLASS(RawByteBuffer, Object)

public:
    RawByteBuffer() = default;
    RawByteBuffer(const RawByteBuffer&) = default;
    RawByteBuffer& operator=(const RawByteBuffer&) = default;

    /// The file's bytes; empty until imported.
    std::vector<uint8_t> bytes;
};

/// The importer of "ttf" files: the whole file into the object "buffer", on every load.
class RawByteBufferImporter : public AssetImporter
{
public:
    /// The single extension "ttf".
    std::vector<std::string> GetListOfAcceptableFileExtentions() const override;
    /// Appends the one object {RawByteBuffer, "buffer"}.
    void GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos,
                              const AssetDatabase_BinaryImporterHandle& databaseHandle) override;
    /// Reads the file into the (new or reset) "buffer" object; false, with no object left in
    /// the asset, when the file cannot be read.
    bool ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle) override;
    /// No import settings.
    ReflectedTypeBase* GetMetaType() const override { return nullptr; }
};
