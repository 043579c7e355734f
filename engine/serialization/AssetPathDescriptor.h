#pragma once
// AssetPathDescriptor: the one address type of everything the asset database hands out. An
// address is the asset file path, "$" and the local id of an object inside that file
// (levels/a.asset$3); a path alone names the whole file. The text is interned once, and the
// path and id are views into it, so descriptors are cheap to copy, compare and hash, and
// two descriptors of the same address hold identical views.

#include <cstddef>
#include <functional>
#include <string_view>

/// An asset address held as one interned text, with views of its file path and object id.
class AssetPathDescriptor
{
public:
    AssetPathDescriptor() = default;
    /// Interns fullPath and splits it at its first "$" (no "$": all of it is the path, the id is empty).
    explicit AssetPathDescriptor(std::string_view fullPath);
    /// Builds path + "$" + id (just the path when id is empty) and interns it.
    AssetPathDescriptor(std::string_view assetPath, std::string_view assetId);
    /// The same, with the hash Prefetch gave for this path and id: the address is not hashed again.
    AssetPathDescriptor(std::string_view assetPath, std::string_view assetId, size_t addressHash);
    /// A hint that the address of assetPath and assetId is about to be built: where its
    /// interned text is looked up is fetched from memory meanwhile. Gives the hash of the
    /// address for PrefetchStoredAddress.
    static size_t Prefetch(std::string_view assetPath, std::string_view assetId);
    /// The second hint, a little later, with what Prefetch gave: the interned copy an equal
    /// address would be compared with is fetched.
    static void PrefetchStoredAddress(size_t hash);

    std::string_view GetFullPath() const { return assetFullPath; }
    std::string_view GetAssetPath() const { return assetPath; }
    std::string_view GetAssetId() const { return assetId; }
    /// Rebuilds the descriptor from the text, as the one-argument constructor does.
    void SetFullPath(std::string_view fullPath) { *this = AssetPathDescriptor(fullPath); }
    /// Replaces the file path, keeping the id.
    void SetAssetPath(std::string_view path) { *this = AssetPathDescriptor(path, assetId); }
    /// Replaces the id, keeping the file path.
    void SetAssetId(std::string_view id) { *this = AssetPathDescriptor(assetPath, id); }
    /// True when both the path and the id are empty.
    bool IsEmpty() const { return assetPath.empty() && assetId.empty(); }

    /// Equal when the full text and its split into path and id are equal.
    bool operator==(const AssetPathDescriptor& other) const
    {
        return assetFullPath == other.assetFullPath && assetPath == other.assetPath && assetId == other.assetId;
    }
    bool operator!=(const AssetPathDescriptor& other) const { return !(*this == other); }

    /// A hash over the interned storage: equal addresses share it, so they hash alike.
    size_t Hash() const;

private:
    // The path and id constructors, with the address's hash when it is known (null: hashed).
    AssetPathDescriptor(std::string_view assetPath, std::string_view assetId, const size_t* addressHash);

    std::string_view assetPath;
    std::string_view assetId;
    std::string_view assetFullPath;
};

template <>
struct std::hash<AssetPathDescriptor>
{
    size_t operator()(const AssetPathDescriptor& descriptor) const { return descriptor.Hash(); }
};
