#pragma once
// Fixtures of the scene tests: the type registry filled for the duration of a test (so that
// type names resolve and scenes find the component types), probe components that record their
// callbacks into one event list and run per-test hooks, and scene systems at fixed update orders
// that record their ticks while a test listens.

#include "core/System.h"
#include "scene/Component.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scene_tests
{
/// Fills the process's type registry for one test when it is empty; empties it again after.
struct RegistryScope
{
    RegistryScope()
    {
        SerializationInfoStorage& types = GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
        if (!types.GetTypeByName("GameObject"))
        {
            GameLibraryStaticStorage::Get().Init();
            owned = true;
        }
    }
    ~RegistryScope()
    {
        if (owned)
            GameLibraryStaticStorage::Get().Term();
    }
    RegistryScope(const RegistryScope&) = delete;
    RegistryScope& operator=(const RegistryScope&) = delete;
    bool owned = false;
};

/// The events recorded by probes and systems, in order, while a test listens.
std::vector<std::string>& Events();
/// True while a test listens to the scene systems' ticks.
bool& SystemsListening();

/// A component that records "name.Callback" for each callback and runs an optional hook.
class Probe : public Component
{
    REFLECTED_CLASS(Probe, Component)

public:
    using Hook = std::function<void(Probe&)>;

    void Update() override;
    void RenderUpdate() override;
    void OnEnable() override;
    void OnDisable() override;

    std::string name;
    Hook onUpdate, onRenderUpdate, onEnable, onDisable;
    int updates = 0, renderUpdates = 0, enables = 0, disables = 0;
};

/// A probe type that runs just after the scene input system.
class ProbeAtMinus99 : public Probe
{
    REFLECTED_CLASS(ProbeAtMinus99, Probe)

public:
    static constexpr int32_t updateOrder = -99;
};

/// A probe type that runs with the rigid bodies.
class ProbeAt100 : public Probe
{
    REFLECTED_CLASS(ProbeAt100, Probe)

public:
    static constexpr int32_t updateOrder = 100;
};

/// A component with render work only, last in the order.
class RenderOnlyAt1000 : public Component
{
    REFLECTED_CLASS(RenderOnlyAt1000, Component)

public:
    static constexpr int32_t updateOrder = 1000;
    void RenderUpdate() override { Events().push_back(name + ".RenderUpdate"); }
    std::string name;
};

/// A component with callbacks but no per-tick work.
class NoWorkProbe : public Component
{
    REFLECTED_CLASS(NoWorkProbe, Component)

public:
    void OnEnable() override { Events().push_back(name + ".OnEnable"); }
    void OnDisable() override { Events().push_back(name + ".OnDisable"); }
    std::string name;
};

/// A probe whose class also runs in a scene opened for editing.
class EditModeProbe : public Probe
{
    REFLECTED_CLASS(EditModeProbe, Probe)
};

/// A component class registered without a ComponentAttribute.
class UndeclaredComponent : public Component
{
    REFLECTED_CLASS(UndeclaredComponent, Component)

public:
    void Update() override { ++updates; }
    int updates = 0;
};

/// A component class that cannot be created.
class AbstractProbe : public Component
{
    REFLECTED_CLASS(AbstractProbe, Component)

public:
    virtual void Required() = 0;
};

/// A reflected family of scene systems, and the one registered member of it.
class TestSystemFamily : public SceneSystemBase
{
    REFLECTED_CLASS(TestSystemFamily)
};
class TestDerivedSystem : public TestSystemFamily
{
    REFLECTED_CLASS(TestDerivedSystem, TestSystemFamily)

public:
    static constexpr int32_t updateOrder = 500;
    bool Init() override
    {
        ++inits;
        return true;
    }
    int inits = 0;
};

/// Makes a detached object with a tag and an optional parent (linked outside any scene).
inline std::shared_ptr<GameObject> MakeObject(const std::string& tag, const std::shared_ptr<GameObject>& parent = nullptr)
{
    auto go = std::make_shared<GameObject>();
    go->tag = tag;
    if (parent)
        go->SetParent(parent);
    return go;
}

/// Adds a named probe of type T to go.
template <class T = Probe>
std::shared_ptr<T> AddProbe(const std::shared_ptr<GameObject>& go, const std::string& name)
{
    auto probe = std::make_shared<T>();
    probe->name = name;
    go->AddComponent(probe);
    return probe;
}

/// A new scene initialised in the given mode.
inline std::shared_ptr<Scene> MakeScene(bool editMode = false)
{
    auto scene = std::make_shared<Scene>();
    scene->Init(editMode);
    return scene;
}

/// The events that start with prefix, in order.
inline std::vector<std::string> EventsWith(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& e : Events())
        if (e.rfind(prefix, 0) == 0)
            out.push_back(e);
    return out;
}
} // namespace scene_tests
