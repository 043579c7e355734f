#pragma once
// ObjectDatabase and PointerRequestHandle: what the serializers ask of the asset database,
// which is built on top of them. A serializer names an object it does not write by the
// address the database holds for it, loads the object a reference names, and, while a
// loading pass reads a document, hands each reference it reads to the pass's handle, which
// sets the pointer once the object exists. AssetDatabase and its importer handle implement
// the two interfaces; a context without them writes and reads documents on their own.

#include "serialization/AssetPathDescriptor.h"

#include <cstddef>
#include <memory>
#include <string_view>

class Object;
class ReflectedTypeBase;

/// The objects the serializers can name by address and load.
class ObjectDatabase
{
public:
    /// The engine's main database, or null when none is running.
    static ObjectDatabase* GetMain();

    /// The object at the address (a file path alone: the file's first object of type), loading
    /// its file when needed; null, with a warning, when there is none.
    virtual std::shared_ptr<Object> Load(std::string_view assetFullOrFilePath, ReflectedTypeBase* type) = 0;
    /// The full address registered for object, or an empty view.
    virtual std::string_view GetAssetUID(const std::shared_ptr<Object>& object) const = 0;
    /// The file-path part of the address registered for object, or an empty view.
    virtual std::string_view GetAssetFilePath(const std::shared_ptr<Object>& object) const = 0;
    /// The shared pointer of a loaded object found by its address.
    virtual std::shared_ptr<Object> FindSharedPtrFromRaw(const Object* object) const = 0;

    /// The object whose fields are being read, and its address as requested.
    std::shared_ptr<Object> currentlyDeserializedObject;
    AssetPathDescriptor currentlyDeserializedObjectUID;
    /// The binary asset being read, empty otherwise.
    std::string_view currentlyLoadingBinaryAssetPath;

protected:
    ~ObjectDatabase() = default;
};

/// The handle a loading pass gives the serializers of one document: the references they read
/// are queued on it and set when the pass resolves them.
class PointerRequestHandle
{
public:
    /// Queues setting *dest to the object at uid (of type destType) when the loading pass
    /// resolves its requests: "$" + id names an object of alternativeEmptyPath, any other
    /// text a full address whose file is queued for loading; an empty text sets null.
    virtual void RequestObjectPtr(std::shared_ptr<Object>* dest, ReflectedTypeBase* destType, std::string_view uid) = 0;
    /// Gives the object being read its own copy of the object at uid (owning fields), when
    /// the handle has an id prefix for such copies.
    virtual void MarkObjectAsOwned(std::string_view uid) = 0;
    /// Retargets every pending request whose target lies in [from, from + size) to the same offset from to.
    virtual void MoveRequestedPointers(void* from, size_t size, void* to) = 0;
    /// Makes every pending request whose target lies in [from, from + size) set nothing.
    virtual void IgnoreRequestedPointers(void* from, size_t size) = 0;

    /// The asset file under which private copies of owned objects are registered.
    std::string_view emptyPathAssetFilePathReplacement;
    /// Prefix of a private copy's id; when empty, owning fields are not redirected.
    std::string_view emptyPathLIDPrefix;
    /// The asset file meant by a reference of the form "$" + id.
    std::string_view alternativeEmptyPath;

protected:
    ~PointerRequestHandle() = default;
};
