#pragma once
// EditorAssetDatabase: the editor's one entry for loading asset objects by address. It holds
// nothing: every call forwards to the engine's asset database and returns its answer as it is,
// so editor code (inspector fields, the file inspector, default scenes, the prefab editor, the
// lighting bake) loads through one place:
//
//     std::shared_ptr<Scene> scene = EditorAssetDatabase::Load<Scene>("engine/previewScene/previewScene.asset$Scene");

#include "core/System.h"

#include <memory>
#include <string_view>
#include <vector>

class Object;
class ReflectedTypeBase;

class EditorAssetDatabase : public System<EditorAssetDatabase>
{
    REFLECTED_CLASS(EditorAssetDatabase, SystemBase)

public:
    /// The object of type at an address ("file$id" or a bare file path), loading its file when
    /// needed; null for an empty address, and null after a warning when there is no such object.
    static std::shared_ptr<Object> Load(std::string_view assetFullOrFilePath, ReflectedTypeBase* type);
    /// Load with T's type object, viewed as a T.
    template <class T>
    static std::shared_ptr<T> Load(std::string_view assetFullOrFilePath)
    {
        // The database answers only objects of the type asked for.
        return std::static_pointer_cast<T>(Load(assetFullOrFilePath, T::TypeOf()));
    }
    /// Every object of an asset file, in the file's order, loading it when needed.
    static std::vector<std::shared_ptr<Object>> LoadAll(std::string_view assetFilePath);
};
