#pragma once
// AssetImporter: the contract of every importer, the object that turns one family of source
// files (models, images, shader sources, fonts, scripts, sounds) into the objects the rest
// of the engine loads by address. Importers are registered with the type registry once per
// file extension they accept; the asset database picks one by a file's extension and calls
// it on the main thread with the handle through which it reaches the database.
//
// An importer announces itself with one static registration object in its source file:
//
//     static BinaryAssetImporterRegistrator<TextureImporter> BinaryAssetImporterRegistrator_Texture(Texture::TypeOf());

#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/SerializationInfoStorage.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ReflectedTypeBase;
class AssetDatabase_BinaryImporterHandle;

class AssetImporter
{
public:
    /// One object that importing a file yields: its type and its id inside the file.
    struct ObjectInfo
    {
        ObjectInfo(ReflectedTypeBase* inType, std::string_view inLocalId)
            : type(inType)
            , localId(inLocalId)
        {
        }
        ReflectedTypeBase* type = nullptr;
        std::string localId;
    };

    virtual ~AssetImporter() = default;
    /// The file extensions this importer accepts, without the dot, matched byte for byte.
    virtual std::vector<std::string> GetListOfAcceptableFileExtentions() const = 0;
    /// Appends one entry per object that importing the handle's file would produce.
    virtual void GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos,
                                      const AssetDatabase_BinaryImporterHandle& databaseHandle) = 0;
    /// Imports the handle's file and registers every object it produces; true on success.
    virtual bool ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle) = 0;
    /// The type of the importer's settings object, or null when it has none.
    virtual ReflectedTypeBase* GetMetaType() const = 0;
};

/// The static registration object of the importer class T, which produces objects of type.
/// It adds itself to this image's registration storage; Register hands a new default T
/// (every importer setting at its compiled default) to a registry.
template <class T>
class BinaryAssetImporterRegistrator final : public ImporterRegistratorBase
{
public:
    explicit BinaryAssetImporterRegistrator(ReflectedTypeBase* inType)
        : type(inType)
    {
        GameLibraryStaticStorage::Get().AddImporterRegistrator(this);
    }

    /// Records type, and a new T for type and for each extension T accepts.
    void Register(SerializationInfoStorage& storage) override { storage.Register(type, std::make_shared<T>()); }

    /// The type of the asset objects the importer produces.
    ReflectedTypeBase* type = nullptr;
};
