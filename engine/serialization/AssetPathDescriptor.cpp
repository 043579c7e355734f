// Asset addresses: interning the text and splitting it into the file path and the local id.

#include "serialization/AssetPathDescriptor.h"

#include "core/StringsStorage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <xxhash.h>

AssetPathDescriptor::AssetPathDescriptor(std::string_view fullPath)
{
    if (fullPath.empty())
        return;
    assetFullPath = StringsStorage::GetView(fullPath);
    const size_t dollar = assetFullPath.find('$');
    if (dollar == std::string_view::npos)
    {
        assetPath = assetFullPath;
        assetId = assetFullPath.substr(assetFullPath.size());
    }
    else
    {
        assetPath = assetFullPath.substr(0, dollar);
        assetId = assetFullPath.substr(dollar + 1);
    }
}

AssetPathDescriptor::AssetPathDescriptor(std::string_view inAssetPath, std::string_view inAssetId)
{
    const size_t size = inAssetPath.size() + (inAssetId.empty() ? 0 : 1 + inAssetId.size());
    if (size == 0)
        return;
    // Addresses are short: the text is put together on the stack and only a long one takes
    // the heap.
    char local[256];
    std::string heap;
    char* text = local;
    if (size > sizeof(local))
    {
        heap.resize(size);
        text = heap.data();
    }
    if (!inAssetPath.empty())
        std::memcpy(text, inAssetPath.data(), inAssetPath.size());
    if (!inAssetId.empty())
    {
        text[inAssetPath.size()] = '$';
        std::memcpy(text + inAssetPath.size() + 1, inAssetId.data(), inAssetId.size());
    }
    assetFullPath = StringsStorage::GetView(std::string_view(text, size));
    // Interning cuts a text at an embedded zero byte; keep the views inside what was interned.
    const size_t pathSize = std::min(inAssetPath.size(), assetFullPath.size());
    assetPath = assetFullPath.substr(0, pathSize);
    assetId = inAssetId.empty() || pathSize + 1 > assetFullPath.size() ? assetFullPath.substr(assetFullPath.size())
                                                                       : assetFullPath.substr(pathSize + 1);
}

size_t AssetPathDescriptor::Hash() const
{
    // The path and the id are views into the full text, so its storage and the length of
    // the path part determine all three views.
    const uintptr_t key[3] = {reinterpret_cast<uintptr_t>(assetFullPath.data()), assetFullPath.size(),
                              assetPath.size()};
    return static_cast<size_t>(XXH3_64bits(key, sizeof(key)));
}
