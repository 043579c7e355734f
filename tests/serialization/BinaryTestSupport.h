#pragma once
// Fixtures shared by the binary serializer, instantiation and generic-object tests: small
// object classes with owned and plain references, a byte builder for expected documents, and
// an asset database stand-in whose loaded assets are filled by hand.

#include "assets/AssetDatabase.h"
#include "reflection/Reflection.h"
#include "serialization/BinarySerializer.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/GenericObject.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace binary_tests
{
class BnItem : public Object
{
    REFLECTED_CLASS(BnItem, Object)

public:
    int32_t value = 0;
    std::string label;
    std::shared_ptr<BnItem> link;
    std::vector<std::shared_ptr<BnItem>> owned;
};

/// An object that names itself by a tag, as game objects do.
class BnTagged : public Object
{
    REFLECTED_CLASS(BnTagged, Object)

public:
    ObjectId GetName() const override { return {tag, 0}; }

    std::string tag;
    std::vector<std::shared_ptr<BnTagged>> owned;
};

/// Stands for an asset class (a material).
class BnMaterial : public Object
{
    REFLECTED_CLASS(BnMaterial, Object)

public:
    float shininess = 0.5f;
};

/// Holds every kind of reference a deep copy meets, and checks them in its after-load callback.
class BnHolder : public Object, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(BnHolder, Object)

public:
    void OnAfterDeserializeCallback() override
    {
        ++afterLoadCalls;
        materialSetBeforeCallback = material != nullptr;
    }

    std::shared_ptr<BnMaterial> material;
    std::shared_ptr<BnItem> outside;
    std::shared_ptr<BnHolder> self;
    std::shared_ptr<BnItem> none;
    std::vector<std::shared_ptr<BnItem>> owned;
    GenericObject extra;
    int32_t afterLoadCalls = 0;
    bool materialSetBeforeCallback = false;
};

/// A class type that no registry knows.
class BnUnknown : public Object
{
    REFLECTED_CLASS(BnUnknown, Object)

public:
    int32_t secret = 9;
};

/// A value type with a generic object between two plain fields.
struct BnGenericHost
{
    REFLECTED_STRUCT(BnGenericHost)

    int32_t before = 0;
    GenericObject generic;
    int32_t after = 0;
};

/// A value type without fields: its binary form takes no bytes.
struct BnEmpty
{
    REFLECTED_STRUCT(BnEmpty)
};

/// A value type far larger in memory than in its binary form.
struct BnBulky
{
    REFLECTED_STRUCT(BnBulky)

    int32_t value = 0;
    uint8_t scratch[4096] = {};
};

/// Holds arrays of both.
class BnArrays : public Object
{
    REFLECTED_CLASS(BnArrays, Object)

public:
    std::vector<BnEmpty> empties;
    std::vector<BnBulky> bulky;
    int32_t after = 0;
};

enum class BnSmall : uint8_t
{
    A,
    B,
};
REFLECT_ENUM(BnSmall, "BnSmall", A, B)

/// A new item with a value and a label.
inline std::shared_ptr<BnItem> MakeItem(int32_t value, std::string label)
{
    auto item = std::make_shared<BnItem>();
    item->value = value;
    item->label = std::move(label);
    return item;
}

/// Clears the references of the fixture objects reachable from the given ones, so that the
/// cycles the tests build (an object pointing at itself or at its owner) are freed.
class CycleBreaker
{
public:
    CycleBreaker() = default;
    CycleBreaker(const CycleBreaker&) = delete;
    CycleBreaker& operator=(const CycleBreaker&) = delete;
    ~CycleBreaker()
    {
        for (const std::shared_ptr<Object>& object : m_objects)
            Break(object.get());
    }

    /// Remembers object (and so everything it reaches) to be unlinked.
    void Add(const std::shared_ptr<Object>& object) { m_objects.push_back(object); }

private:
    static void Break(Object* object)
    {
        if (auto* item = dynamic_cast<BnItem*>(object))
        {
            item->link.reset();
            std::vector<std::shared_ptr<BnItem>> owned = std::move(item->owned);
            for (const auto& child : owned)
                Break(child.get());
        }
        else if (auto* holder = dynamic_cast<BnHolder*>(object))
        {
            holder->self.reset();
            std::vector<std::shared_ptr<BnItem>> owned = std::move(holder->owned);
            for (const auto& child : owned)
                Break(child.get());
        }
    }

    std::vector<std::shared_ptr<Object>> m_objects;
};

/// A registry holding the fixture classes (not BnUnknown) and the scalars.
SerializationInfoStorage& FixtureTypes();
/// Adds the fixture classes and scalars to the executable's registry, which instantiation
/// and the generic objects' text form look types up in.
void RegisterFixtureTypesGlobally();

/// Appends little-endian values to an expected byte image.
class Bytes
{
public:
    template <class T>
    Bytes& Add(T value)
    {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), raw, raw + sizeof(T));
        return *this;
    }
    Bytes& U32(uint32_t value) { return Add(value); }
    Bytes& U64(uint64_t value) { return Add(value); }
    Bytes& I32(int32_t value) { return Add(value); }
    Bytes& Str(std::string_view text)
    {
        U32(static_cast<uint32_t>(text.size()));
        data.insert(data.end(), text.begin(), text.end());
        return *this;
    }
    size_t Size() const { return data.size(); }

    std::vector<uint8_t> data;
};

/// The bytes a context's buffer holds.
inline std::vector<uint8_t> BufferBytes(const BinarySerializerContext& context)
{
    return std::vector<uint8_t>(context.buffer.begin, context.buffer.begin + context.buffer.TotalSize());
}

/// A context reading a copy of bytes, finding types in FixtureTypes().
struct ReadingContext
{
    explicit ReadingContext(std::vector<uint8_t> inBytes)
        : bytes(std::move(inBytes))
    {
        context.buffer = RawBinaryBuffer(bytes.data(), bytes.size());
        context.types = &FixtureTypes();
    }
    std::vector<uint8_t> bytes;
    BinarySerializerContext context;
};

/// An asset database that stands in for the process-wide one while it lives; objects are
/// put into its loaded assets by hand.
class FakeDatabase
{
public:
    FakeDatabase()
        : m_saved(TakeSlot(this))
        , database(AssetDatabaseConfig{})
    {
    }
    ~FakeDatabase() { System<AssetDatabase>::GetInternal() = m_saved; }
    FakeDatabase(const FakeDatabase&) = delete;
    FakeDatabase& operator=(const FakeDatabase&) = delete;

    /// Registers object as id of the asset file path (creating the record).
    void AddLoaded(std::string_view path, std::string_view id, const std::shared_ptr<Object>& object)
    {
        const AssetPathDescriptor address(path, id);
        auto it = database.assets.find(address.GetAssetPath());
        AssetDatabase::Asset* asset = nullptr;
        if (it == database.assets.end())
        {
            asset = new AssetDatabase::Asset(path);
            database.assets[asset->assetFilePath] = asset;
        }
        else
            asset = it->second;
        asset->Add(address.GetAssetId(), object);
        database.objectPaths[object] = address.GetFullPath();
    }

private:
    /// Points the singleton slot at the database before it is made (the system base then
    /// leaves the slot alone) and gives the previous value.
    static AssetDatabase* TakeSlot(FakeDatabase* self)
    {
        AssetDatabase*& slot = System<AssetDatabase>::GetInternal();
        AssetDatabase* saved = slot;
        slot = &self->database;
        return saved;
    }

    AssetDatabase* m_saved;

public:
    AssetDatabase database;
};
} // namespace binary_tests
