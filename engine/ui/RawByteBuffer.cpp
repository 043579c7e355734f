// The "ttf" importer: the source file's bytes into one RawByteBuffer, re-read on every load.

#include "ui/RawByteBuffer.h"

#include "assets/AssetDatabase.h"
#include "core/TinyProfiler.h"

// Registration, in this order: the importer with its type, then the type.
static BinaryAssetImporterRegistrator<RawByteBufferImporter> BinaryAssetImporterRegistrator_RawByteBuffer(RawByteBuffer::TypeOf());

REFLECT_BEGIN(RawByteBuffer)
REFLECT_END()

std::vector<std::string> RawByteBufferImporter::GetListOfAcceptableFileExtentions() const
{
    return {"ttf"};
}

void RawByteBufferImporter::GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos,
                                                 const AssetDatabase_BinaryImporterHandle& databaseHandle)
{
    (void)databaseHandle;
    outObjectInfos.emplace_back(RawByteBuffer::TypeOf(), "buffer");
}

bool RawByteBufferImporter::ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle)
{
    QX_PROFILE_FUNCTION();
    const std::shared_ptr<RawByteBuffer> buffer = databaseHandle.AddAssetNewToLoaded<RawByteBuffer>("buffer");
    buffer->bytes.clear();
    const bool ok = databaseHandle.ReadAssetAsBinary(buffer->bytes);
    if (!ok)
        databaseHandle.RemoveObjectFromAsset(buffer);
    return ok;
}
