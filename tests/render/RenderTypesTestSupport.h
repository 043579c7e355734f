#pragma once
// Helpers of the render settings, camera and gameplay render data tests: the YAML text of a
// reflected value, reading a value from YAML, the type registry filled for one test, and
// scenes with camera objects.

#include "serialization/FieldAttributes.h"
#include "reflection/ReflectedTypeBase.h"
#include "reflection/ReflectedTypeSharedPtr.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/SerializationInfoStorage.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <catch2/catch.hpp>
#include <qx/yaml/Yaml.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace render_tests
{
/// The YAML text of value written through type.
inline std::string WriteYaml(const ReflectedTypeBase* type, const void* value)
{
    qx::yaml::Tree tree;
    TextSerializerContext context;
    TextSerializer cursor(&context, tree.Root().AppendChild("v"));
    type->Serialize(cursor, value);
    return qx::yaml::EmitToString(tree.Root()["v"]);
}

/// The top-level keys of a YAML map text, in order.
inline std::vector<std::string> TopLevelKeys(std::string_view yaml)
{
    std::vector<std::string> keys;
    size_t start = 0;
    while (start < yaml.size())
    {
        size_t end = yaml.find('\n', start);
        if (end == std::string_view::npos)
            end = yaml.size();
        const std::string_view line = yaml.substr(start, end - start);
        if (!line.empty() && line[0] != ' ' && line[0] != '-')
            keys.emplace_back(line.substr(0, line.find(':')));
        start = end + 1;
    }
    return keys;
}

/// The field of type named name, or null.
inline const ReflectedField* FindField(const ReflectedTypeBase* type, std::string_view name)
{
    for (const ReflectedField& field : type->fields)
        if (field.name == name)
            return &field;
    return nullptr;
}

/// The field attribute of class A on the field, or null.
template <class A>
const A* FieldAttributeOf(const ReflectedField* field)
{
    if (field)
        for (const FieldAttribute* attribute : field->attributes)
            if (const A* found = dynamic_cast<const A*>(attribute))
                return found;
    return nullptr;
}

/// The element type of a shared-pointer field, or null.
inline const ReflectedTypeBase* PointeeOf(const ReflectedField* field)
{
    if (!field || !field->type->IsSharedPtr())
        return nullptr;
    return static_cast<const ReflectedTypeSharedPtrBase*>(field->type)->GetElementType();
}

/// Reads the YAML map text into value through type.
inline void ReadYaml(const ReflectedTypeBase* type, std::string_view yaml, void* value)
{
    qx::yaml::Tree tree;
    REQUIRE(qx::yaml::Parse(tree, yaml));
    TextSerializerContext context;
    type->Deserialize(TextSerializer(&context, tree.Root()), value);
}

/// Fills the process's type registry for one test when it is empty; empties it again after.
struct TypeRegistryScope
{
    TypeRegistryScope()
    {
        if (!GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetTypeByName("GameObject"))
        {
            GameLibraryStaticStorage::Get().Init();
            owned = true;
        }
    }
    ~TypeRegistryScope()
    {
        if (owned)
            GameLibraryStaticStorage::Get().Term();
    }
    TypeRegistryScope(const TypeRegistryScope&) = delete;
    TypeRegistryScope& operator=(const TypeRegistryScope&) = delete;
    bool owned = false;
};

/// A game object with a Transform, tagged, not yet in a scene.
inline std::shared_ptr<GameObject> MakeObjectWithTransform(const std::string& tag)
{
    auto go = std::make_shared<GameObject>();
    go->tag = tag;
    go->AddComponent(std::make_shared<Transform>());
    return go;
}

/// A camera on a new object with a Transform and tag, added to scene.
inline std::shared_ptr<Camera> AddCameraObject(const std::shared_ptr<Scene>& scene, const std::string& tag)
{
    auto go = MakeObjectWithTransform(tag);
    auto camera = std::make_shared<Camera>();
    go->AddComponent(camera);
    scene->AddGameObject(go);
    return camera;
}
} // namespace render_tests
