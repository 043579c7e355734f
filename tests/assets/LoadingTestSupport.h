#pragma once
// Fixture types and a mounted workspace for the loading-pass tests. The types live in a type
// registry of their own that the database under test is given, so no test touches the
// executable's registry. A class named "Scene" stands in for the engine's scene type: the
// loading pass runs the callbacks of objects of that name last.

#include "assets/AssetDatabase.h"
#include "serialization/FieldAttributes.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"

#include "AssetTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace loading_test
{
/// What the after-deserialize callbacks saw, in the order they ran.
inline std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

/// Called by the callbacks of LqTexture, when set, with the texture being finished.
inline std::function<void(class LqTexture&)>& OnTextureLoaded()
{
    static std::function<void(LqTexture&)> hook;
    return hook;
}

class LqTexture : public Object, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(LqTexture, Object)

public:
    std::string name;

    void OnAfterDeserializeCallback() override
    {
        Events().push_back(name);
        if (OnTextureLoaded())
            OnTextureLoaded()(*this);
    }
};

class LqMaterial : public Object, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(LqMaterial, Object)

public:
    std::string name;
    std::shared_ptr<LqTexture> texture;

    void OnAfterDeserializeCallback() override { Events().push_back(name + (texture ? "+" + texture->name : "")); }
};

class Scene : public Object, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(Scene, Object)

public:
    std::string name;
    std::vector<std::shared_ptr<LqMaterial>> materials;
    std::vector<std::shared_ptr<Object>> roots;

    void OnAfterDeserializeCallback() override
    {
        size_t set = 0;
        for (const auto& material : materials)
            set += material ? 1 : 0;
        Events().push_back(name + " sees " + std::to_string(set) + " of " + std::to_string(materials.size()));
    }
};

class LqNode : public Object
{
    REFLECTED_CLASS(LqNode, Object)

public:
    std::string name;
    int32_t value = 0;
    std::shared_ptr<LqNode> peer;
    std::vector<std::shared_ptr<LqNode>> owned;
};

/// Called, when set, by the importer of "lqi" files after it registered its texture.
inline std::function<void()>& OnLqImported()
{
    static std::function<void()> hook;
    return hook;
}

/// A scene-sized stand-in for a game object: components and children it owns.
class LqGameObject : public Object
{
    REFLECTED_CLASS(LqGameObject, Object)

public:
    std::string name;
    std::vector<std::shared_ptr<Object>> components;
    std::vector<std::shared_ptr<LqGameObject>> children;
};

class LqTransform : public Object
{
    REFLECTED_CLASS(LqTransform, Object)

public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::shared_ptr<LqGameObject> lookAt;
};

class LqMeshRenderer : public Object
{
    REFLECTED_CLASS(LqMeshRenderer, Object)

public:
    std::shared_ptr<LqMaterial> material;
    int32_t layer = 0;
};

/// The YAML text of a scene of rootCount roots with childrenPerRoot children each; every
/// game object has a transform looking at its next sibling, and every other one a mesh
/// renderer with the material of materials/b2.asset.
std::string MakeSceneText(int rootCount, int childrenPerRoot);

/// The status text of the loading pass as the fixture importer saw it while it ran.
std::string& ImporterStatusSeen();

/// The registry of the fixture types (and an importer of "lqi" files).
SerializationInfoStorage& Types();

/// A scratch working folder with the fixture folder "loading" mounted as the assets, a
/// database (the process-wide one) that finds the fixture types, and a log recorder.
class LoadingWorkspace
{
public:
    explicit LoadingWorkspace(std::string_view name)
        : workspace(name, "mountAssets: [game]\n")
    {
        assets_test::CopyFixture("loading", "game");
        Events().clear();
        OnTextureLoaded() = nullptr;
        OnLqImported() = nullptr;
        database.SetTypeRegistry(&Types());
        REQUIRE(database.Init());
    }
    ~LoadingWorkspace()
    {
        OnTextureLoaded() = nullptr;
        OnLqImported() = nullptr;
        // The fixtures point at each other in cycles; break them so the objects go with the records.
        for (const auto& [path, asset] : database.assets)
            for (const auto& [id, single] : asset->objects)
                if (const auto node = std::dynamic_pointer_cast<LqNode>(single.obj))
                {
                    node->peer.reset();
                    node->owned.clear();
                }
        database.Term();
    }
    LoadingWorkspace(const LoadingWorkspace&) = delete;
    LoadingWorkspace& operator=(const LoadingWorkspace&) = delete;

    assets_test::ScratchWorkspace workspace;
    AssetDatabase database;
    assets_test::LogCapture log;
};
} // namespace loading_test
