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

namespace
{
// Addresses are short: path + "$" + id is put together on the stack and only a long one takes
// the heap. Calls fn with the joined text.
template <class Fn>
void WithJoinedAddress(std::string_view path, std::string_view id, Fn&& fn)
{
    const size_t size = path.size() + (id.empty() ? 0 : 1 + id.size());
    char local[256];
    std::string heap;
    char* text = local;
    if (size > sizeof(local))
    {
        heap.resize(size);
        text = heap.data();
    }
    if (!path.empty())
        std::memcpy(text, path.data(), path.size());
    if (!id.empty())
    {
        text[path.size()] = '$';
        std::memcpy(text + path.size() + 1, id.data(), id.size());
    }
    fn(std::string_view(text, size));
}
} // namespace

AssetPathDescriptor::AssetPathDescriptor(std::string_view inAssetPath, std::string_view inAssetId)
    : AssetPathDescriptor(inAssetPath, inAssetId, nullptr)
{
}

AssetPathDescriptor::AssetPathDescriptor(std::string_view inAssetPath, std::string_view inAssetId, size_t addressHash)
    : AssetPathDescriptor(inAssetPath, inAssetId, &addressHash)
{
}

AssetPathDescriptor::AssetPathDescriptor(std::string_view inAssetPath, std::string_view inAssetId, const size_t* addressHash)
{
    if (inAssetPath.empty() && inAssetId.empty())
        return;
    WithJoinedAddress(inAssetPath, inAssetId, [this, addressHash](std::string_view joined) {
        assetFullPath = addressHash ? StringsStorage::GetView(joined, *addressHash) : StringsStorage::GetView(joined);
    });
    // Interning cuts a text at an embedded zero byte; keep the views inside what was interned.
    const size_t pathSize = std::min(inAssetPath.size(), assetFullPath.size());
    assetPath = assetFullPath.substr(0, pathSize);
    assetId = inAssetId.empty() || pathSize + 1 > assetFullPath.size() ? assetFullPath.substr(assetFullPath.size())
                                                                       : assetFullPath.substr(pathSize + 1);
}

size_t AssetPathDescriptor::Prefetch(std::string_view assetPath, std::string_view assetId)
{
    size_t hash = 0;
    WithJoinedAddress(assetPath, assetId, [&hash](std::string_view joined) { hash = StringsStorage::Prefetch(joined); });
    return hash;
}

void AssetPathDescriptor::PrefetchStoredAddress(size_t hash)
{
    StringsStorage::PrefetchStoredText(hash);
}

size_t AssetPathDescriptor::Hash() const
{
    // The path and the id are views into the full text, so its storage and the length of
    // the path part determine all three views.
    const uintptr_t key[3] = {reinterpret_cast<uintptr_t>(assetFullPath.data()), assetFullPath.size(),
                              assetPath.size()};
    return static_cast<size_t>(XXH3_64bits(key, sizeof(key)));
}
