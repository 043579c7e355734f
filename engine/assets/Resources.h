#pragma once
// Resources: the global system through which code loads assets it names by a fixed path
// rather than by a reference stored in a scene or asset (default render assets, fonts,
// build settings, editor resources, test data, settings objects). Such assets live under the
// folder "resources/" of the assets tree, so a fixed path names the same asset in every
// mounted assets folder. Resources only puts "resources/" in front of the path and asks the
// asset database, which owns and caches what it loads:
//
//     std::shared_ptr<RawByteBuffer> font = System<Resources>::GetInternal()->Load<RawByteBuffer>("fonts/ui.ttf");

#include "core/System.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AssetDatabase;
class Object;
class ReflectedTypeBase;

class Resources : public System<Resources>
{
    REFLECTED_CLASS(Resources, SystemBase)

public:
    /// The folder every path is taken relative to.
    static constexpr std::string_view folderName = "resources";

    /// Loads through the process-wide asset database (as it is when the system is made).
    Resources();
    /// Loads through the given database.
    explicit Resources(AssetDatabase* inDatabase);

    /// The object at "resources/" + path (a file path: the file's first object of type),
    /// loading its file when needed; null, with the database's warning, when there is none.
    std::shared_ptr<Object> Load(std::string_view assetFullOrFilePath, ReflectedTypeBase* type);
    /// Load as T.
    template <class T>
    std::shared_ptr<T> Load(std::string_view assetFullOrFilePath)
    {
        return std::static_pointer_cast<T>(Load(assetFullOrFilePath, T::TypeOf()));
    }
    /// Every object of the file "resources/" + assetFilePath.
    std::vector<std::shared_ptr<Object>> LoadAll(std::string_view assetFilePath);
    /// The database loaded through (null when there was none).
    AssetDatabase* GetDatabase() const { return database; }

    /// "resources/" + path.
    static std::string MakePath(std::string_view path);

private:
    AssetDatabase* database = nullptr;
};
