#pragma once
// Helpers shared by the serialization and configuration tests: a capture of the process's
// standard error stream, and a small stand-in for the asset database's loading pass that
// builds the objects of a YAML object-graph document and resolves their references through
// the pointer requests queued with the importer handle.

#include "assets/AssetDatabase.h"
#include "reflection/ReflectedTypeBase.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace serialization_tests
{
namespace fs = std::filesystem;

/// A scratch folder of its own under the build tree, emptied when made.
inline fs::path ScratchFolder(const std::string& name)
{
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "serialization" / name;
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder);
    return folder;
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

/// Sends file descriptor 2 into a file while it lives; Finish() restores it and gives the text.
class StderrCapture
{
public:
    explicit StderrCapture(const fs::path& file)
        : m_file(file)
    {
        std::fflush(stderr);
        m_saved = dup(2);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { Finish(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string Finish()
    {
        if (m_saved >= 0)
        {
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
        }
        return ReadFile(m_file);
    }

private:
    fs::path m_file;
    int m_saved = -1;
};

/// The object held by a freshly made value of a class type, as the root class.
inline std::shared_ptr<Object> MakeObject(const ReflectedTypeBase* type)
{
    std::shared_ptr<void> value = type->MakeShared();
    return std::shared_ptr<Object>(value, static_cast<Object*>(value.get()));
}

/// What the asset database does with one YAML object document, reduced to what the text
/// form needs: every entry "Type$id" becomes an object registered under assetPath$id, read
/// through a cursor whose context hands references to the importer handle; afterwards every
/// queued pointer request is resolved against the registered objects (null when unknown or
/// of the wrong type). Returns the objects in document order.
inline std::vector<std::shared_ptr<Object>> LoadDocument(std::string_view text, std::string_view assetPath,
                                                         SerializationInfoStorage& types, AssetDatabase& database)
{
    std::vector<std::shared_ptr<Object>> objects;
    qx::yaml::Tree tree;
    if (!qx::yaml::Parse(tree, text, assetPath))
        return objects;

    AssetDatabase_BinaryImporterHandle handle(&database, assetPath);
    handle.alternativeEmptyPath = assetPath;
    TextSerializerContext context;
    context.database = &database;
    context.databaseHandle = &handle;

    struct Pending
    {
        std::shared_ptr<Object> object;
        AssetPathDescriptor address;
        qx::yaml::NodeRef node;
    };
    std::vector<Pending> pending;
    for (qx::yaml::NodeRef entry : tree.Root())
    {
        const AssetPathDescriptor key(entry.Key());
        ReflectedTypeBase* type = types.GetTypeByName(key.GetAssetPath());
        if (!type)
            continue;
        const AssetPathDescriptor address(assetPath, key.GetAssetId());
        std::shared_ptr<Object> object = MakeObject(type);
        database.objectPaths[object] = address.GetFullPath();
        pending.push_back({object, address, entry});
    }
    for (Pending& item : pending)
    {
        database.currentlyDeserializedObject = item.object;
        database.currentlyDeserializedObjectUID = item.address;
        const TextSerializer serializer(&context, item.node);
        item.object->GetType()->Deserialize(serializer, dynamic_cast<void*>(item.object.get()));
        objects.push_back(item.object);
    }
    database.currentlyDeserializedObject.reset();

    for (const AssetDatabase::SetPointerRequest& request : database.setPointerRequests)
    {
        if (!request.target)
            continue;
        std::shared_ptr<Object> found;
        for (const auto& [object, path] : database.objectPaths)
            if (path == request.descriptor.GetFullPath() &&
                ReflectedTypeBase::IsAssignable(request.targetType, object->GetType()))
                found = object;
        *request.target = found;
    }
    database.setPointerRequests.clear();
    database.loadingQueue.clear();
    return objects;
}
} // namespace serialization_tests
