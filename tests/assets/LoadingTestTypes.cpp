// The reflected fixture types of the loading-pass tests and their registry.

#include "LoadingTestSupport.h"

#include "assets/AssetDatabase_LoadingQueueInfoHelper.h"
#include "serialization/AssetImporter.h"

#include <string>
#include <vector>

namespace loading_test
{
// Gives the fixture classes their reflected fields, gathers them in one registry filled on first
// use, and supplies an importer that turns an "lqi" file into a texture. A workspace hands Types()
// to its database before Init, so the database finds these classes and the importer there. While
// it imports, the importer leaves the pass's status text in ImporterStatusSeen() and then calls
// the OnLqImported() hook, which lets a test look into a running import. MakeSceneText() spells
// the same class and field names in its text, so a rename must be made in both places.
REFLECT_BEGIN_UNREGISTERED(LqTexture)
    REFLECT_FIELD(name);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LqMaterial)
    REFLECT_FIELD(name);
    REFLECT_FIELD(texture);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(Scene)
    REFLECT_FIELD(name);
    REFLECT_FIELD(materials);
    REFLECT_FIELD(roots, OwnedObjectFieldAttribute());
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LqGameObject)
    REFLECT_FIELD(name);
    REFLECT_FIELD(components, OwnedObjectFieldAttribute());
    REFLECT_FIELD(children, OwnedObjectFieldAttribute());
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LqTransform)
    REFLECT_FIELD(x);
    REFLECT_FIELD(y);
    REFLECT_FIELD(z);
    REFLECT_FIELD(lookAt);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LqMeshRenderer)
    REFLECT_FIELD(material);
    REFLECT_FIELD(layer);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LqNode)
    REFLECT_FIELD(name);
    REFLECT_FIELD(value);
    REFLECT_FIELD(peer);
    // Only this list owns; peer is a plain reference even when it names the same object.
    REFLECT_FIELD(owned, OwnedObjectFieldAttribute());
REFLECT_END()

namespace
{
// Imports "lqi" files as one texture named after the file, reporting progress on the way.
class LqImporter : public AssetImporter
{
public:
    std::vector<std::string> GetListOfAcceptableFileExtentions() const override { return {"lqi"}; }
    void GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos, const AssetDatabase_BinaryImporterHandle&) override
    {
        // The id must equal the one ImportAll registers the texture under.
        outObjectInfos.emplace_back(LqTexture::TypeOf(), "tex");
    }
    bool ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle) override
    {
        std::vector<uint8_t> bytes;
        // The handle's path lacks the "assets/" prefix that ReadBinary needs. A failed read
        // returns before the hook runs and leaves the old status text in place.
        if (!databaseHandle.database->ReadBinary("assets/" + std::string(databaseHandle.GetAssetFilePath()), bytes))
            return false;
        databaseHandle.SetLoadingStatus("decoding");
        databaseHandle.SetLoadingProgress(1.0f, 2.0f);
        // Status and progress are set first, so the text read here already includes them.
        if (const LoadingQueueInfoHelper* progress = databaseHandle.database->currentLoadingQueueInfoHelper)
            ImporterStatusSeen() = progress->GetStatusText();
        auto texture = std::make_shared<LqTexture>();
        // The name is the file's whole content, not its path; a line break at the end would be
        // part of it.
        texture->name = std::string(bytes.begin(), bytes.end());
        databaseHandle.AddAssetToLoaded("tex", texture);
        if (OnLqImported())
            OnLqImported()();
        return true;
    }
    ReflectedTypeBase* GetMetaType() const override { return nullptr; }
};
} // namespace

std::string& ImporterStatusSeen()
{
    static std::string status;
    return status;
}

SerializationInfoStorage& Types()
{
    static SerializationInfoStorage types;
    // The entries live as long as the process, so later workspaces must not register them again.
    if (types.GetAllTypes().empty())
    {
        types.Register(LqTexture::TypeOf());
        types.Register(LqMaterial::TypeOf());
        types.Register(Scene::TypeOf());
        types.Register(LqNode::TypeOf());
        types.Register(LqGameObject::TypeOf());
        types.Register(LqTransform::TypeOf());
        types.Register(LqMeshRenderer::TypeOf());
        types.Register(LqTexture::TypeOf(), std::make_shared<LqImporter>());
    }
    return types;
}

std::string MakeSceneText(int rootCount, int childrenPerRoot)
{
    std::string text = "Scene$0:\n  name: big\n  roots: [";
    // Ids run on without gaps: 2 roots with 3 children each give roots 1 and 5, children 2 to 4
    // and 6 to 8.
    const int perTree = childrenPerRoot + 1;
    for (int root = 0; root < rootCount; ++root)
        text += (root ? ", $" : "$") + std::to_string(1 + root * perTree);
    text += "]\n";
    const auto gameObject = [&](int id, int nextSibling, const std::vector<int>& children) {
        const std::string number = std::to_string(id);
        text += "LqGameObject$" + number + ":\n  name: object " + number + "\n  components: [$t" + number;
        // Must stay the same condition as the one that writes the renderer below, or the list
        // would name an object that the text lacks.
        if (id % 2 == 0)
            text += ", $r" + number;
        text += "]\n  children: [";
        for (size_t i = 0; i < children.size(); ++i)
            text += (i ? ", $" : "$") + std::to_string(children[i]);
        text += "]\n";
        // Ids start at 1, so a nextSibling of 0 can mean none. Id 98 gets x 1.5 and z -7.
        text += "LqTransform$t" + number + ":\n  x: " + std::to_string(id % 97) + ".5\n  y: 0.25\n  z: -" +
                std::to_string(id % 13) + "\n  lookAt: " + (nextSibling ? "$" + std::to_string(nextSibling) : "''") + "\n";
        if (id % 2 == 0)
            text += "LqMeshRenderer$r" + number + ":\n  material: materials/b2.asset$1\n  layer: " +
                    std::to_string(id % 64) + "\n";
    };
    for (int root = 0; root < rootCount; ++root)
    {
        const int rootId = 1 + root * perTree;
        std::vector<int> children;
        for (int child = 1; child <= childrenPerRoot; ++child)
            children.push_back(rootId + child);
        gameObject(rootId, root + 1 < rootCount ? rootId + perTree : 0, children);
        for (int child = 1; child <= childrenPerRoot; ++child)
            gameObject(rootId + child, child < childrenPerRoot ? rootId + child + 1 : 0, {});
    }
    return text;
}
} // namespace loading_test
