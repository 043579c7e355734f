// The reflected fixture types of the enumeration, importer and settings tests, their
// registry, and the "qxt" test importer.

#include "CatalogTestSupport.h"

#include "assets/UndoableAssetActions.h"
#include "scene/Time.h"

#include <string>
#include <vector>

namespace catalog_test
{
// Describes the fixture classes to the reflection system, gathers them in one registry and
// implements the importer of "qxt" files. Types() fills that registry on its first call and hands
// out the same one afterwards, importer included. An import takes its settings through the handle,
// gets the converted bytes either from the source or from the library file "converted", and only
// then creates the mesh. The ids that GetListOfObjectInfos reports have to agree with those
// ImportAll creates.
REFLECT_BEGIN_UNREGISTERED(CtTexture)
    REFLECT_FIELD(name);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(CtSpecialTexture)
    REFLECT_FIELD(level);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(CtSound)
    REFLECT_FIELD(name);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(QxtMeta)
    REFLECT_FIELD(scale);
    REFLECT_FIELD(label);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(QxtOtherMeta)
    REFLECT_FIELD(scale);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(QxtLinkedMeta)
    REFLECT_FIELD(scale);
    REFLECT_FIELD(source);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(QxtMesh)
    REFLECT_FIELD(payload);
    REFLECT_FIELD(label);
    REFLECT_FIELD(touchedByUser);
REFLECT_END()

namespace
{
// The cast is unchecked, so the creator may be attached only to CtLevel or classes derived from
// it, such as CtBossLevel.
void CreateDefaultLevel(const std::shared_ptr<Object>& object)
{
    static_cast<CtLevel&>(*object).title = "made by the creator";
}
} // namespace

REFLECT_BEGIN_UNREGISTERED(CtLevel)
    REFLECT_CLASS_ATTRIBUTE(DefaultObjectCreatorAttribute(CreateDefaultLevel));
    REFLECT_FIELD(title);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(CtBossLevel)
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(CtGameSettings)
    REFLECT_FIELD(difficulty);
    REFLECT_FIELD(title);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(CtEditorPrefs)
    REFLECT_FIELD(showGrid);
    REFLECT_FIELD(gridSize);
REFLECT_END()

// Registers the importer with the executable's registration storage, as an importer's
// source file does; the tests hand it to their own registry.
static BinaryAssetImporterRegistrator<QxtImporter> BinaryAssetImporterRegistrator_QxtMesh(QxtMesh::TypeOf());

ImporterRegistratorBase& QxtRegistrator()
{
    return BinaryAssetImporterRegistrator_QxtMesh;
}

void QxtImporter::GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos, const AssetDatabase_BinaryImporterHandle& handle)
{
    outObjectInfos.emplace_back(QxtMesh::TypeOf(), "mesh");
    // Files with settings also yield their settings object, read through the handle.
    QxtMeta meta;
    // Only the result counts here: the settings read into the local object are dropped.
    if (handle.ReadMeta(false, &meta, QxtMeta::TypeOf(), "meta"))
        outObjectInfos.emplace_back(QxtMeta::TypeOf(), "settings");
}

bool QxtImporter::ImportAll(AssetDatabase_BinaryImporterHandle& handle)
{
    // Runs before the settings and the source are read, so a test can act on the handle first. An
    // empty hook is skipped, since calling an empty std::function throws.
    if (QxtImportHook())
        QxtImportHook()(handle);
    QxtMeta meta;
    // The result is ignored, so a file without settings still imports; meta starts out with scale
    // 1 and label "plain".
    handle.ReadMeta(false, &meta, QxtMeta::TypeOf(), "meta");

    std::vector<uint8_t> converted;
    if (handle.ConvertionAllowed())
    {
        std::vector<uint8_t> source;
        if (!handle.ReadAssetAsBinary(source))
        {
            handle.LogError("cannot read the source");
            return false;
        }
        // Source "abc" with scale 2 gives "abcabc"; a scale of 0 or less gives an empty payload,
        // which is still written.
        for (int32_t i = 0; i < meta.scale; ++i)
            converted.insert(converted.end(), source.begin(), source.end());
        if (!handle.WriteToLibraryFile("converted", converted) || !handle.WriteLibraryMeta(&meta, QxtMeta::TypeOf(), "importSettings"))
            return false;
    }
    else if (!handle.ReadFromLibraryFile("converted", converted))
    {
        handle.LogWarning("not converted yet");
        return false;
    }

    // Reached only once the bytes are there, so the failure returns above add no mesh.
    const std::shared_ptr<QxtMesh> mesh = handle.AddAssetNewToLoaded<QxtMesh>("mesh");
    mesh->payload.assign(converted.begin(), converted.end());
    mesh->label = meta.label;
    return true;
}

SerializationInfoStorage& Types()
{
    static SerializationInfoStorage types;
    // Keeps later calls from registering the types a second time.
    if (types.GetAllTypes().empty())
    {
        types.Register(CtTexture::TypeOf());
        types.Register(CtSpecialTexture::TypeOf());
        types.Register(CtSound::TypeOf());
        types.Register(QxtMeta::TypeOf());
        types.Register(QxtOtherMeta::TypeOf());
        types.Register(QxtLinkedMeta::TypeOf());
        types.Register(CtGameSettings::TypeOf());
        types.Register(CtEditorPrefs::TypeOf());
        types.Register(TimeSettings::TypeOf());
        types.Register(CtLevel::TypeOf());
        types.Register(CtBossLevel::TypeOf());
        QxtRegistrator().Register(types);
    }
    return types;
}
} // namespace catalog_test
