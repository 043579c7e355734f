#pragma once
// Fixture types of the enumeration, importer, resources and settings tests, with a type
// registry of their own (the database under test is given it), a test importer of the made-up
// extension "qxt", and a workspace that mounts a scratch folder "game" as the assets and
// "library" as the library.

#include "assets/AssetDatabase.h"
#include "assets/SettingsManager.h"
#include "serialization/AssetImporter.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"

#include "AssetTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace catalog_test
{
class CtTexture : public Object
{
    REFLECTED_CLASS(CtTexture, Object)

public:
    std::string name;
};

class CtSpecialTexture : public CtTexture
{
    REFLECTED_CLASS(CtSpecialTexture, CtTexture)

public:
    int32_t level = 0;
};

class CtSound : public Object
{
    REFLECTED_CLASS(CtSound, Object)

public:
    std::string name;
};

/// The import settings of "qxt" files.
class QxtMeta : public Object
{
    REFLECTED_CLASS(QxtMeta, Object)

public:
    int32_t scale = 1;
    std::string label = "plain";
};

/// Called, when set, by the "qxt" importer when an import starts.
inline std::function<void(AssetDatabase_BinaryImporterHandle&)>& QxtImportHook()
{
    static std::function<void(AssetDatabase_BinaryImporterHandle&)> hook;
    return hook;
}

/// Settings that name another object: references in settings point into loaded assets.
class QxtLinkedMeta : public Object
{
    REFLECTED_CLASS(QxtLinkedMeta, Object)

public:
    int32_t scale = 1;
    std::shared_ptr<class QxtMesh> source;
};

/// Another settings type, to sit before QxtMeta in a settings file.
class QxtOtherMeta : public Object
{
    REFLECTED_CLASS(QxtOtherMeta, Object)

public:
    int32_t scale = 0;
};

/// What importing a "qxt" file gives: its converted payload.
class QxtMesh : public Object
{
    REFLECTED_CLASS(QxtMesh, Object)

public:
    std::string payload;
    std::string label;
    /// Never set by the importer: shows that a re-import starts from the defaults.
    int32_t touchedByUser = 0;
};

/// Imports "qxt" files: the source bytes repeated "scale" times are the converted payload,
/// written to the library file "converted" (with the settings as "importSettings") when
/// conversion is allowed, and otherwise read back from the library.
class QxtImporter : public AssetImporter
{
public:
    std::vector<std::string> GetListOfAcceptableFileExtentions() const override { return {"qxt"}; }
    void GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos, const AssetDatabase_BinaryImporterHandle& handle) override;
    bool ImportAll(AssetDatabase_BinaryImporterHandle& handle) override;
    ReflectedTypeBase* GetMetaType() const override { return QxtMeta::TypeOf(); }
};

/// A class whose new objects the editor's default-object creator fills in.
class CtLevel : public Object
{
    REFLECTED_CLASS(CtLevel, Object)

public:
    std::string title;
};

/// A class derived from CtLevel: it inherits the creator.
class CtBossLevel : public CtLevel
{
    REFLECTED_CLASS(CtBossLevel, CtLevel)
};

class CtGameSettings : public SettingsBase
{
    REFLECTED_CLASS(CtGameSettings, SettingsBase)

public:
    int32_t difficulty = 2;
    std::string title = "compiled";
};

class CtEditorPrefs : public EditorSettingsBase
{
    REFLECTED_CLASS(CtEditorPrefs, EditorSettingsBase)

public:
    bool showGrid = true;
    float gridSize = 1.0f;
};

/// The registry of the fixture types and of the "qxt" importer.
SerializationInfoStorage& Types();
/// The process-wide registration object of the "qxt" importer.
ImporterRegistratorBase& QxtRegistrator();

/// A scratch working folder with "game" mounted as the assets and "library" as the library,
/// and a database that finds the fixture types.
class CatalogWorkspace
{
public:
    explicit CatalogWorkspace(std::string_view name, std::string_view extraConfig = "")
        : workspace(name, std::string("mountAssets: [game]\nmountLibraries: [library]\n") + std::string(extraConfig))
    {
        std::filesystem::create_directories("game");
        database.SetTypeRegistry(&Types());
        REQUIRE(database.Init());
    }
    ~CatalogWorkspace() { database.Term(); }
    CatalogWorkspace(const CatalogWorkspace&) = delete;
    CatalogWorkspace& operator=(const CatalogWorkspace&) = delete;

    assets_test::ScratchWorkspace workspace;
    AssetDatabase database{AssetDatabaseConfig()};
    assets_test::LogCapture log;
};
} // namespace catalog_test
