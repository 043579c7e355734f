#pragma once
// TextSerializerContext: the document behind a set of TextSerializer cursors. It owns the
// YAML tree (shared, not copied, when the context is copied) and the bookkeeping of the
// object-graph form: the queue of referenced objects in order of first reference, the nodes
// that wait for each object's reference text, the objects allowed to become entries of this
// document, and how objects that are not written here are named.
//
// A context lives for one document operation: created empty, filled by one
// SerializeToContext or by the cursors of an editing or loading operation, flushed once
// when writing is done, then destroyed.

#include "serialization/Object.h"
#include "serialization/ObjectDatabase.h"
#include "serialization/TextSerializer.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TextSerializerContext
{
public:
    TextSerializerContext();
    TextSerializerContext(const TextSerializerContext&) = default;
    TextSerializerContext& operator=(const TextSerializerContext&) = default;
    TextSerializerContext(TextSerializerContext&&) noexcept = default;
    TextSerializerContext& operator=(TextSerializerContext&&) noexcept = default;
    ~TextSerializerContext();

    /// A cursor on the root of the document (null tree: an undefined cursor).
    TextSerializer GetRoot();

    using ObjectSet = std::vector<std::shared_ptr<Object>>;
    template <class Value>
    using ObjectMap = tsl::robin_map<std::shared_ptr<Object>, Value, qx::ObjectAddressHash, qx::ObjectAddressEqual>;

    /// Objects referenced so far, each once, in order of first reference.
    ObjectSet objectsRequestedToSerialize;
    /// Objects whose reference text is fixed in advance: never written as entries. The texts
    /// are not owned.
    ObjectMap<std::string_view> mockObjectsUids;
    /// Entries take their id from the asset database when it knows the object.
    bool useDatabaseNames = false;
    /// Names objects that are not written in this document.
    ObjectDatabase* database = nullptr;
    /// The loading handle that reading hands references to.
    PointerRequestHandle* databaseHandle = nullptr;
    /// The asset file this document is: references into it are written without the path.
    std::string assetFilePathForUIDLocality;
    /// Set while the asset database reads defaults back into live objects.
    bool isResetting = false;
    /// Objects write what they inherit from a parent object as well as their own data.
    bool isMergingParent = false;
    /// Added to an entry's queue position to form its numeric id.
    int32_t firstIndexOffset = 0;
    /// The document.
    std::shared_ptr<qx::yaml::Tree> yamlTree;
    /// Objects that belong to this document and are written as entries when referenced.
    ObjectSet objectsAllowedToSerialize;
    /// For each referenced object, the nodes into which its reference text is written.
    ObjectMap<std::vector<RymlNodeRefDummy>> objectsRequestedToSerializeRequesters;
};
