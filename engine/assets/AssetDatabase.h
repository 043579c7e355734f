#pragma once
// The asset database: the one door through which the engine obtains persistent objects
// (scenes, prefabs, materials, meshes, textures, shaders, settings). It names every object by
// its asset address (AssetPathDescriptor: the asset file path, "$" and the object's id in that
// file), keeps one record per asset file it touched (AssetDatabase::Asset) and the address of
// every object it registered, and sees every file through one virtual file system of mounted
// folders, archives and memory blobs (PhysicsFS) under "assets/", "library/" and the root.
//
//     auto material = System<AssetDatabase>::GetInternal()->Load<Material>("materials/wall.asset$1");
//
// The process-wide database is the global system "AssetDatabase"; the build pipeline makes
// further instances with a configuration of their own, which share the one file system.
// A reader never sets a reference itself: it queues a pointer request through
// AssetDatabase_BinaryImporterHandle, and the loading pass sets every pointer once every
// object of the load exists, so forward references and cycles resolve.

#include "core/AddressHash.h"
#include "core/GameEvent.h"
#include "core/Platform.h"
#include "core/System.h"
#include "core/TextBlocks.h"
#include "core/TextHash.h"
#include "reflection/Reflection.h"
#include "serialization/AssetPathDescriptor.h"
#include "serialization/Object.h"
#include "serialization/ObjectDatabase.h"
#include "serialization/TextSerializer.h"

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

class BinarySerializer;
class Object;
class ReflectedTypeBase;

class AssetDatabase_BinaryImporterHandle;
class AssetImporter;
class LoadingQueueInfoHelper;
struct SDL_RWops;
class SerializationInfoStorage;
struct PHYSFS_File;

namespace qx::yaml
{
class ConstNodeRef;
class Tree;
} // namespace qx::yaml

/// The platform and renderers an asset database converts assets for, and its conversion switches.
struct AssetDatabaseConfig
{
    /// A renderer type of the render device, by its value; no enumerators are named here.
    enum class BgfxRendererTypeFwd : int32_t
    {
    };

    /// Replaces the configured library mounts when set (a build's own library folder).
    std::string overrideMountLibraryPathForBuild;
    /// The platform importers convert for.
    Platform targetPlatform = Platform::Linux;
    /// The renderers shaders and textures are converted for.
    std::vector<BgfxRendererTypeFwd> targetRendererTypes;
    /// Whether the target build includes the editor.
    bool targetHasEditor = true;
    /// Importers convert again even when their library files are current.
    bool forceReconvert = false;
    /// Blender files are converted into the assets folder (the convert-every-Blender-file command).
    bool convertBlendFilesToAssetFolder = false;
    /// Blender files may be converted.
    bool allowBlendFilesConversion = true;
    /// The largest compressed image edge for the target; -1 for no limit.
    int32_t maxCompressedImageSize = -1;
};

class AssetDatabase : public System<AssetDatabase>, public ObjectDatabase
{
    REFLECTED_CLASS(AssetDatabase, SystemBase)

public:
    static constexpr int32_t updateOrder = -1000;

    /// The address a pending reference names, as views that last while it is pending: the
    /// text of a reference into the file being read is kept in the requests' own store rather
    /// than interned, so that queuing one looks nothing up. Read as a descriptor is.
    struct RequestedAddress
    {
        RequestedAddress() = default;
        RequestedAddress(const AssetPathDescriptor& descriptor)
            : RequestedAddress(descriptor.GetFullPath(), descriptor.GetAssetPath().size())
        {
        }
        /// fullPath is the path, then "$" and the id when there is one.
        RequestedAddress(std::string_view fullPath, size_t pathSize)
            : m_text(fullPath.data())
            , m_size(static_cast<uint32_t>(fullPath.size()))
            , m_pathSize(static_cast<uint32_t>(pathSize < fullPath.size() ? pathSize : fullPath.size()))
        {
        }
        std::string_view GetFullPath() const { return {m_text, m_size}; }
        std::string_view GetAssetPath() const { return {m_text, m_pathSize}; }
        std::string_view GetAssetId() const
        {
            return m_pathSize < m_size ? std::string_view(m_text + m_pathSize + 1, m_size - m_pathSize - 1)
                                       : std::string_view(m_text + m_size, 0);
        }
        /// No path and no id.
        bool IsEmpty() const { return m_pathSize == 0 && m_size <= 1; }

    private:
        // One view and where its path ends: a request is queued per reference read, so it is
        // kept small (addresses are far shorter than 4 GiB).
        const char* m_text = nullptr;
        uint32_t m_size = 0;
        uint32_t m_pathSize = 0;
    };

    /// One queued pointer assignment: set *target to the object at descriptor once it exists.
    struct SetPointerRequest
    {
        RequestedAddress descriptor;
        std::shared_ptr<Object>* target = nullptr;
        ReflectedTypeBase* targetType = nullptr;
        /// The object being read that asked; kept alive until the request is resolved or dropped.
        std::shared_ptr<Object> requester;
    };

    /// One queued load of an asset file.
    struct LoadingRequest
    {
        std::string_view assetPath;
    };

    /// The state of one object of an asset record as the loader left it.
    struct ObjectMetaData
    {
        ObjectMetaData()
            : errored(false)
            , unloaded(false)
        {
        }
        ObjectMetaData(std::string_view inLocalId, bool inErrored, bool inUnloaded)
            : localId(inLocalId)
            , errored(inErrored)
            , unloaded(inUnloaded)
        {
        }

        std::string_view localId;
        /// The loader failed on this object.
        bool errored;
        /// The loader has not deserialized the object yet.
        bool unloaded;
    };

    /// One object of every asset, as cached for searches.
    struct ObjectInfo
    {
        /// Null when the file names a type the registry does not know.
        const ReflectedTypeBase* type = nullptr;
        AssetPathDescriptor path;
    };

    /// A search of the cached objects: by type (null: any) and by a text the address must hold (empty: any).
    struct SearchFilter
    {
        ReflectedTypeBase* type = nullptr;
        std::string fileNameMustContain;
    };

    /// The fill of the maps that hold an entry per object or per pending reference: probed at
    /// random, and walked only where no order is promised.
    static constexpr float kDenseMapLoadFactor = 0.8f;

    /// The record of one asset file: its objects by local id and the data they are read from.
    /// Owned by the database; never copied.
    class Asset
    {
    public:
        /// Where the serialized data of one object is: a node of the file's YAML tree, or a
        /// record of a binary asset's buffer.
        class AssetRef
        {
        public:
            /// No node, offset 0, no id, no record.
            AssetRef();
            /// A reference to a YAML node of the record parent.
            AssetRef(const RymlNodeRefDummy& node, Asset* parent);
            /// A reference to the object record at offset of a binary record.
            AssetRef(uint32_t offset, std::string_view localId, Asset* parent);

            /// The type name: stored at the start of a binary object record, else the node key
            /// before its first "$"; a view into the record's bytes or tree.
            virtual std::string_view GetTypeName() const;
            /// The local id: tempLocalId of a binary object, else the id part of the node key (or the whole key).
            virtual std::string GetLocalAssetId() const;
            /// A binary reference with an offset, or a node of a tree.
            virtual bool IsValid() const;
            /// The prefab parent written in the node; empty for binary objects.
            virtual AssetPathDescriptor GetParentUID() const;
            /// The YAML node (invalid for binary objects).
            virtual qx::yaml::NodeRef GetRymlNodeRef() const;

            /// True when the reference points into a binary asset.
            bool IsBinary() const;

            RymlNodeRefDummy nodeRef;
            uint32_t binaryOffset;
            std::string_view tempLocalId;
            Asset* parentAssetBlob;
        };

        /// What the node cache keeps of one object: the id of its node in the file's YAML
        /// tree, or the offset of its record in a binary file's bytes. A few bytes an entry, so
        /// that the cache of a file of many objects stays small; FindCachedRef makes the
        /// AssetRef from it and the record.
        struct CachedNode
        {
            uint32_t node = 0xFFFFFFFFu;
            uint32_t binaryOffset = 0;
        };

        /// An object of a binary asset with its id, in file order.
        struct LocalIdWithRef
        {
            std::string_view localId;
            AssetRef ref;
        };

        /// An object of the record and what the loader knows of it.
        struct SingleObject
        {
            std::shared_ptr<Object> obj;
            ObjectMetaData metadata;
        };

        /// A record of the (interned) file path with every flag false and nothing in it.
        explicit Asset(std::string_view inAssetFilePath);
        Asset(const Asset&) = delete;
        Asset& operator=(const Asset&) = delete;

        /// The stored pointer of id (not empty), the processor asked to fetch its object; null
        /// when id has no entry. Valid until the map changes.
        const std::shared_ptr<Object>* FindAndPrefetch(std::string_view id) const;
        /// object when it is assignable to type (or type is null), else null.
        static std::shared_ptr<Object> IfOfType(const ReflectedTypeBase* type, const std::shared_ptr<Object>& object);
        /// The object of id assignable to type (any object when type is null); with an empty id
        /// the first such object in id order. Null when none.
        std::shared_ptr<Object> Get(const ReflectedTypeBase* type, std::string_view id) const;
        /// The object of the first id added; null when the record is empty.
        std::shared_ptr<Object> GetMain() const;
        /// The entry of id, or null; an empty id gives the first entry of the map.
        SingleObject* GetSingleObjectPtr(std::string_view id);
        /// Stores obj under id: a new id gets fresh metadata {id, false, true} and joins the id
        /// list; an existing id only has its object replaced.
        void Add(std::string_view id, std::shared_ptr<Object> obj);
        /// Stores obj under metadata.localId: a new id joins the id list; an existing id has
        /// both its object and its metadata replaced, keeping its place in the list.
        void Add(const ObjectMetaData& metadata, std::shared_ptr<Object> obj);
        /// Add for an id that already lives as long as interned texts and ends with a zero
        /// byte, as the id of an AssetPathDescriptor does (the tail of its interned address):
        /// the view itself becomes the key, so nothing is interned again.
        /// Gives the stored entry.
        SingleObject& AddWithLastingId(const ObjectMetaData& metadata, std::shared_ptr<Object> obj);
        /// Removes the entry holding this very object (and its id from the list); nothing when none does.
        void Remove(const std::shared_ptr<Object>& obj);

        bool isBinary = false;
        std::string_view assetFilePath;
        std::shared_ptr<qx::yaml::Tree> originalTree;
        std::vector<uint8_t> originalBuffer;
        std::vector<std::string_view> idToDescriptor;
        std::vector<LocalIdWithRef> orderedRefs;
        /// Keeps each key's hash, so that a probe reads only the text of the key it matches.
        tsl::robin_map<std::string_view, CachedNode, qx::TextKeyHash, std::equal_to<std::string_view>,
                       std::allocator<std::pair<std::string_view, CachedNode>>, true>
            cachedNodes;
        /// The node cache of a YAML record is built from its tree when it is first asked for
        /// (a file read whole never is); set whenever the tree is read or replaced.
        bool nodeCachePending = false;
        /// Taken from the loading queue once; never loaded again while the record lives.
        bool triedToLoad = false;
        bool triedToPreload = false;
        bool preloaded = false;
        /// Set by a reload of some objects of a binary file: its next read skips the records
        /// of objects that stay loaded, so they keep their instances. Cleared by that read.
        bool keepLoadedObjects = false;
        /// Keeps each key's hash, so that a probe reads only the text of the key it matches.
        tsl::robin_map<std::string_view, SingleObject, qx::LocalIdHash, std::equal_to<std::string_view>,
                       std::allocator<std::pair<std::string_view, SingleObject>>, true>
            objects;
        /// Local ids in the order they were first added.
        std::vector<std::string_view> objectIdsList;
    };

    /// The key of a node's prefab parent in an object map.
    static constexpr std::string_view parentNodePath = "__parent";

    /// Fired with a database whose persistent assets are to be loaded (after Init, after UnloadAll).
    static inline GameEvent<AssetDatabase*> onLoadPersistentAssetsRequest;
    /// Fired with a database that is about to unload everything.
    static inline GameEvent<AssetDatabase*> onBeforeUnloaded;

    /// The process-wide form: converts for the running platform and renderer.
    AssetDatabase();
    /// A database converting with config (the build pipeline's); reads no configuration key.
    explicit AssetDatabase(AssetDatabaseConfig inConfig);
    /// Deletes records a missing Term left behind.
    ~AssetDatabase() override;
    AssetDatabase(const AssetDatabase&) = delete;
    AssetDatabase& operator=(const AssetDatabase&) = delete;

    /// Mounts the file system, then announces the persistent-assets event; false when mounting failed.
    bool Init() override;
    /// Unloads everything and lets go of the file system (the process-wide instance also drops the event handlers).
    void Term() override;

    /// Makes type the only renderer the database converts for.
    void SetMainRendererType(AssetDatabaseConfig::BgfxRendererTypeFwd type);
    /// The configuration importers convert with.
    const AssetDatabaseConfig& GetConfig() const { return config; }

    // Loading and lookup -------------------------------------------------------------------

    /// The object at the address (a file path alone: the file's first object of type), loading
    /// its file when needed; null, with a warning, when there is none.
    std::shared_ptr<Object> Load(std::string_view assetFullOrFilePath, ReflectedTypeBase* type) override;
    /// Load as T.
    template <class T>
    std::shared_ptr<T> Load(std::string_view assetFullOrFilePath)
    {
        return std::static_pointer_cast<T>(Load(assetFullOrFilePath, T::TypeOf()));
    }
    /// Loads the file of path (any id dropped) unless it was taken from the queue already.
    void LoadAsset(std::string_view path);
    /// Every object of the file's record in the order it was added (the file's order), loading
    /// the file when nothing of it is loaded.
    std::vector<std::shared_ptr<Object>> LoadAll(std::string_view assetFilePath);
    /// The registered object at uid assignable to type; never loads.
    std::shared_ptr<Object> GetLoaded(const AssetPathDescriptor& uid, const ReflectedTypeBase* type) const;
    /// GetLoaded for the address of a pending reference.
    std::shared_ptr<Object> GetLoaded(const RequestedAddress& address, const ReflectedTypeBase* type) const
    {
        return GetLoadedAt(address.GetAssetPath(), address.GetAssetId(), type);
    }
    /// The object with local id in the loaded file path (the file's first of type for no id).
    std::shared_ptr<Object> GetLoadedAt(std::string_view path, std::string_view id, const ReflectedTypeBase* type) const;
    /// The full address registered for object, or an empty view.
    std::string_view GetAssetUID(const std::shared_ptr<Object>& object) const override;
    /// The file-path part of the address registered for object, or an empty view.
    std::string_view GetAssetFilePath(const std::shared_ptr<Object>& object) const override;
    /// The shared pointer of a loaded object found by its address (a walk over every object).
    std::shared_ptr<Object> FindSharedPtrFromRaw(const Object* object) const override;
    /// The text after the last "." of path; empty for an empty path, one ending in "/", or one without ".".
    static std::string_view GetFileExtension(std::string_view path);
    /// The prefab parent address written under "__parent" in node (a "$" + id text names an
    /// object of nodeFilePath); empty when there is none.
    static AssetPathDescriptor GetParentUIDFromNode(const qx::yaml::NodeRef& node, std::string_view nodeFilePath);
    /// The local id a top-level node's key names: the part after its first "$", else the whole key.
    static std::string_view LocalIdFromNode(const qx::yaml::ConstNodeRef& node);
    /// True when object is not null and its type is type or derives from it.
    static bool IsObjectOfType(const std::shared_ptr<Object>& object, const ReflectedTypeBase* type);
    /// True for the extension of binary object files ("bin").
    static bool IsBinaryFileExtension(std::string_view extension);
    /// The importer registered for an extension (without the dot), or null.
    std::shared_ptr<AssetImporter> GetAssetImporter(std::string_view extension) const;

    /// The registry types are found in by name (the executable's unless another was set).
    SerializationInfoStorage& GetTypeRegistry() const;
    /// Makes the database find types and importers in registry (null: the executable's).
    void SetTypeRegistry(SerializationInfoStorage* registry) { typeRegistry = registry; }

    // The loading pass ---------------------------------------------------------------------

    /// Appends a pending reference to setPointerRequests and indexes it by its target.
    void AddPointerRequest(SetPointerRequest request);
    /// Queues the file a reference names, unless it is the file last queued: the pass would
    /// take that one and skip the copy right after it. A file's references mostly name the file.
    void QueueFileOfReference(std::string_view assetPath)
    {
        if (loadingQueue.empty() || loadingQueue.back().assetPath != assetPath)
            loadingQueue.push_back({assetPath});
    }
    /// Retargets every pending request whose target lies in [from, from + size) to the same
    /// offset from to. Costs what the range holds, not what the pass has queued.
    void MovePointerRequests(const void* from, size_t size, void* to);
    /// Makes every pending request whose target lies in [from, from + size) set nothing.
    void DropPointerRequests(const void* from, size_t size);
    /// Forgets every pending request (releasing the requesters).
    void ClearPointerRequests();

    /// Runs one loading pass: loads every queued file (the latest request first), then sets
    /// every requested pointer in request order and runs the after-deserialize callbacks,
    /// scenes last. A call made while a pass runs returns at once; its requests wait.
    void ProcessLoadingQueue();
    /// Reads a file's data into its record (YAML tree or binary bytes), or runs its importer.
    void PreloadAsset(Asset* asset);
    /// Builds and registers the object uid of the record unless it is loaded already.
    void LoadSingleInternal(const AssetPathDescriptor& uid, Asset* asset, const Asset::AssetRef& nodeHint);
    /// Deserializes the object of fullPath into loadTo, its prefab parents first.
    void LoadSingle(Asset* asset, const AssetPathDescriptor& fullPath, const AssetPathDescriptor& fullPathOriginal,
                    const std::string& emptyPathLidPrefix, Asset::SingleObject* loadTo, const Asset::AssetRef& nodeRefHint);

    // YAML asset trees ---------------------------------------------------------------------

    /// The address of the record that free-standing YAML is read into for one call.
    static constexpr std::string_view tempYamlAssetPath = "***temp_asset***.asset";
    /// Reads a whole open file and parses it; null (after the parser's error line) when it does not parse.
    static std::unique_ptr<qx::yaml::Tree> FileToYAML(PHYSFS_File* file, std::string_view fileName = {});
    /// Rebuilds the record's node cache from the tree's top-level entries (the first of equal
    /// ids wins): at once for another tree, when it is first looked up for the record's own.
    void CacheTreeNodes(const qx::yaml::Tree& tree, Asset* asset);
    /// Fills the node cache from the tree's top-level entries.
    static void BuildTreeNodeCache(const qx::yaml::Tree& tree, Asset* asset);
    /// The cached node of an object, or an invalid reference.
    Asset::AssetRef FindAssetBlobRef(const AssetPathDescriptor& fullPath) const;
    /// The cached node of localId in the record, or an invalid reference.
    static Asset::AssetRef FindCachedRef(const Asset* asset, std::string_view localId);
    /// Builds every object of a preloaded YAML record, in file order.
    void LoadTreeInternal(Asset* asset);
    /// Builds and registers every object of a binary record; its pointers join the running pass.
    void LoadTreeBinInternal(Asset* asset);
    /// Reads the id and reference tables of a preloaded binary record unless they are read
    /// already, so its objects can be found one at a time; false, with an error, when damaged.
    bool IndexBinaryRecord(Asset* asset);
    /// Reads the binary record that ref points at into object (whose type the record must
    /// name), its pointers queued through handle; false, with an error, when it cannot.
    bool DeserializeBinaryRecord(const Asset::AssetRef& ref, const std::shared_ptr<Object>& object,
                                 AssetDatabase_BinaryImporterHandle& handle, const AssetPathDescriptor& address);
    /// Builds the object graph of YAML text in the file form and returns its first object, which
    /// then belongs to no asset. Null when it yields no object, or when called during a pass.
    std::shared_ptr<Object> DeserializeFromYAMLInternal(std::string_view text);
    /// The same for a node in the file form (a map of "Type$id" entries).
    std::shared_ptr<Object> DeserializeFromYAMLInternal(const qx::yaml::ConstNodeRef& node);
    /// Loads the binary document written into the serializer's context as an asset (the
    /// context's file, else the temporary "***temp_asset***.bin", unloaded again before
    /// returning) and returns its main object; null when it yields none.
    std::shared_ptr<Object> DeserializeFromBinaryInternal(const BinarySerializer& serializer);
    /// DeserializeFromBinaryInternal, the result only when it is a T.
    template <class T>
    std::shared_ptr<T> DeserializeFromBinary(const BinarySerializer& serializer)
    {
        std::shared_ptr<Object> object = DeserializeFromBinaryInternal(serializer);
        if (!IsObjectOfType(object, T::TypeOf()))
            return nullptr;
        return std::static_pointer_cast<T>(object);
    }
    /// DeserializeFromYAMLInternal, the result only when it is a T.
    template <class T, class Source>
    std::shared_ptr<T> DeserializeFromYAML(const Source& source)
    {
        std::shared_ptr<Object> object = DeserializeFromYAMLInternal(source);
        if (!IsObjectOfType(object, T::TypeOf()))
            return nullptr;
        return std::static_pointer_cast<T>(object);
    }
    /// The tree a YAML asset was read from (or built in memory); null when there is none.
    std::shared_ptr<qx::yaml::Tree> GetOriginalSerializedAssetTree(std::string_view assetPath) const;
    /// The top-level node of uid in its file's tree, or an invalid node.
    qx::yaml::NodeRef GetOriginalSerializedObjectNode(const AssetPathDescriptor& uid) const;
    /// The top-level node of the address registered for object, or an invalid node.
    qx::yaml::NodeRef GetOriginalSerializedObjectNode(const std::shared_ptr<Object>& object) const;
    /// The prefab object an object (or an owned copy) was made from, loaded with its type; null when none.
    std::shared_ptr<Object> GetSerializationParent(const std::shared_ptr<Object>& object);

    // Runtime objects and unloading --------------------------------------------------------

    /// Puts object into the record under path's id and registers its address.
    /// Gives the stored entry (null without a record).
    Asset::SingleObject* AddObjectToAsset(Asset* asset, const AssetPathDescriptor& path, std::shared_ptr<Object> object);
    /// The same, creating an empty record for the file when there is none.
    void AddObjectToAsset(const AssetPathDescriptor& uid, const std::shared_ptr<Object>& object);
    /// Adds object to the asset file, choosing its id (its type name, else one more than the
    /// largest numeric id); returns the interned id.
    std::string_view AddObjectToAsset(std::string_view path, const std::shared_ptr<Object>& object);
    /// Adds object under a path that has no file; returns its id.
    std::string_view AddRuntimeObject(std::string_view path, const std::shared_ptr<Object>& object);
    /// Removes object from its asset and forgets its address; returns the id it had, or an empty view.
    std::string_view RemoveObjectFromAsset(const std::shared_ptr<Object>& object);
    /// Puts object into the temporary asset, with a copy of serialized as its node when given.
    void AddTempObject(const std::shared_ptr<Object>& object, const qx::yaml::ConstNodeRef* serialized);
    /// Takes object out of the temporary asset.
    void RemoveTempObject(const std::shared_ptr<Object>& object);
    /// True when object's address lies in the temporary asset.
    bool IsTempObject(const std::shared_ptr<Object>& object) const;
    /// True when path is the temporary asset's path.
    bool IsTempObjectPath(std::string_view path) const;
    /// Forgets one asset file: its objects lose their addresses and its record is destroyed.
    void Unload(std::string_view assetFilePath);
    /// Forgets every asset file (fires onBeforeUnloaded first, and unless terminating
    /// onLoadPersistentAssetsRequest after).
    void UnloadAll();

    // Enumeration and the asset info cache -------------------------------------------------

    /// Appends the mounted paths under the mounted folder path, depth first in the order the
    /// file system reports them; a folder several mounts provide is descended into once.
    static void GetAllFilesInPath(std::string_view path, std::vector<std::string>& result, bool isRecursive,
                                  bool includeDirectories);
    /// The entries under rootRootPath + rootPath, each relative to rootRootPath.
    static std::vector<std::string> GetAllAssetFilePathsInFolder(std::string_view rootRootPath, std::string_view rootPath,
                                                                 bool includeFolders, bool recursive);
    /// The asset file paths under the assets folder rootPath.
    std::vector<std::string> GetAllAssetFilePathsInAssetsFolder(std::string_view rootPath, bool includeFolders,
                                                                bool recursive) const;
    /// The paths, relative to the library root, under the library folder rootPath.
    std::vector<std::string> GetAllAssetFilePathsInLibraryFolder(std::string_view rootPath, bool includeFolders,
                                                                 bool recursive) const;
    /// Rebuilds the list of every object of every asset file and runtime asset.
    void CacheAllAssetsInfo() const;
    /// The full addresses of the cached objects that pass the filter (rebuilding a dirty cache first).
    std::vector<std::string> FindAllAssetFullPaths(const SearchFilter& searchFilter) const;
    /// The modification time of an asset file: its in-memory edit time when edited, else the
    /// file's time as first read (0 when it cannot be examined).
    uint64_t GetLastModificationTime(std::string_view assetFileName);
    /// Records that object is to be reloaded when the asset file dependOnAssetFilePath is.
    void AddDependency(const std::shared_ptr<Object>& object, std::string_view dependOnAssetFilePath);

    // Hot reload and file listeners --------------------------------------------------------

    /// The size and modification time (nanoseconds) of a file as the loader last read it.
    struct FileStamp
    {
        int64_t modificationTimeNs = 0;
        uint64_t size = 0;
        bool exists = false;

        bool operator==(const FileStamp& other) const
        {
            return modificationTimeNs == other.modificationTimeNs && size == other.size && exists == other.exists;
        }
        bool operator!=(const FileStamp& other) const { return !(*this == other); }
    };

    /// Reloads every object of an asset file in place, then every asset that depends on it.
    void ReDeserialize(std::string_view filePath);
    /// Reloads one object in place, then the objects that depend on it.
    void ReDeserialize(const AssetPathDescriptor& uid);
    /// Reloads the objects of one file in place: all of them, or those whose address is in the set.
    void ReDeserializeInternal(std::string_view filePath, const std::optional<std::unordered_set<AssetPathDescriptor>>& allowedDescriptors);
    /// Called after the engine wrote an asset file: its times are read afresh and its library folder is dropped.
    void OnFileSaved(std::string_view assetFileName);
    /// Sets the references requested from firstRequest on at once, for a reader whose target
    /// object does not outlive the call (settings read into a local object): outside a pass a
    /// pass runs now; inside one they take what is loaded, or stay empty.
    void FlushPointerRequestsNow(size_t firstRequest);
    /// Whether the object being read, or a copy it lies in, is source or a copy of source:
    /// owning a copy of source would then nest copies without end.
    bool OwnsCopyOfItself(std::string_view source) const;
    /// Whether the mounted file of the asset exists and can be opened for reading.
    bool CanReadAssetFile(std::string_view assetFilePath) const;
    /// Called when an asset's tree was edited in memory: its modification time becomes now.
    void OnFileEditedInMemory(std::string_view assetFileName);
    /// Calls func with the asset file path after each handled change of that file on disk.
    GameEventHandle AddFileListener(std::string_view path, const std::function<void(std::string)>& func);
    /// Ends a subscription made with AddFileListener.
    void RemoveFileListener(std::string_view path, GameEventHandle handle);
    /// The current size and time of the real file behind an asset file (exists false when there is none).
    FileStamp ReadFileStamp(std::string_view assetFilePath) const;
    /// Remembers the current stamp of an asset file as the one its objects were loaded from.
    void RecordFileStamp(std::string_view assetFilePath);

    // Virtual file system ------------------------------------------------------------------

    /// Starts (or joins) the file system and mounts what the configuration and the embedded archives name.
    bool Mount();
    /// Mount with the given embedded archive images instead of the executable's own (size 0: none).
    bool Mount(const uint8_t* embeddedAssets, size_t embeddedAssetsSize, const uint8_t* embeddedLibrary,
               size_t embeddedLibrarySize);
    /// Mounts a folder, or an archive file read into memory, at mount point target, ahead of the
    /// other mounts. A source mounted already at target counts as mounted.
    bool Mount(std::string_view source, std::string_view target);
    /// Mounts, at the root, the archive named after a scene file ("<name>.zip") when it exists
    /// and is not mounted yet; false, without an error, when there is none.
    bool MountSceneArchive(std::string_view sceneAssetPath);
    /// Lets go of the file system: drops this database's own mounts and, when no other database
    /// holds it, shuts it down. Mount must run again before this database reads files.
    void Unmount();
    /// True while this database holds the file system.
    bool IsMounted() const { return m_holdsFileSystem; }
    /// True when path (relative to the assets root) is a folder of the file system.
    bool IsFolder(const std::string& path) const;
    /// Reads a whole file of the file system; false when it cannot be opened or read fully.
    bool ReadBinary(std::string_view mountedFilePath, std::vector<uint8_t>& buffer) const;

    // Path mapping -------------------------------------------------------------------------

    /// The real path of root + assetFilePath: the mount that provides it, else a path recorded
    /// for a new asset, else fallbackRoot + assetFilePath.
    std::string FilePathToSystemPath(std::string_view root, std::string_view assetFilePath,
                                     std::string_view fallbackRoot) const;
    /// The real path of an asset file.
    std::string AssetFilePathToSystemPath(std::string_view assetFilePath) const;
    /// The real path of a file of the temp folder.
    std::string TempFilePathToSystemPath(std::string_view assetFilePath) const;
    /// The real path of a library file (relative to the library root).
    std::string LibraryFilePathToSystemPath(std::string_view libraryFilePath) const;
    /// Records where an asset file that does not exist yet is going to be written.
    void SetNonExistingAssetSystemPath(std::string_view assetFilePath, std::string_view systemPath);
    /// A real path inside a mounted folder made relative to that mount; unchanged when outside every mount.
    std::string SystemPathToAssetFileName(std::string_view systemPath) const;
    /// The asset file path of a mounted path under "assets/"; empty for any other path.
    std::string MountedPathToAssetFilePath(std::string_view assetFilePath) const;
    /// The text after the last "/" (without its last "." part unless includeExtension); a view into inPath.
    static std::string_view GetFileName(std::string_view inPath, bool includeExtension);

    // Library and tools --------------------------------------------------------------------

    /// "library/" + assetFilePath + "/" + id; empty, with an error, when the asset path is
    /// empty, or either part is absolute or has a "." or ".." part.
    std::string GetLibraryPathFromId(std::string_view assetFilePath, std::string_view id) const;
    /// The real path that library file is written to; empty, with an error, for a refused path.
    std::string GetLibrarySystemPathFromId(std::string_view assetFilePath, std::string_view id) const;
    /// Deletes the library folder of an asset file at the real path its library files are
    /// written to; false (nothing deleted) for a refused path or a failed deletion.
    bool DeleteLibraryFolder(std::string_view assetFilePath) const;
    /// The path of an external program or script under the tools folder.
    std::string GetToolPath(std::string_view toolName) const;

    // Fields -------------------------------------------------------------------------------

    /// True only while Term unloads everything.
    bool isTerminating = false;
    /// The cache must be rebuilt before the next search.
    mutable bool cachedAllAssetsInfoDirty = true;
    /// One record per object of every asset, as of the last rebuild.
    mutable std::vector<ObjectInfo> cachedAllAssetsInfo;
    /// Real paths of asset files that do not exist yet.
    tsl::robin_map<std::string_view, std::string_view, qx::TextKeyHash> nonExistingAssetSystemPath;
    tsl::robin_map<std::string_view, uint64_t, qx::TextKeyHash> assetFilePathEditedTimestamps;
    tsl::robin_set<std::string_view, qx::TextKeyHash> runtimeAssets;
    /// One record per asset file path; owned.
    tsl::robin_map<std::string_view, Asset*, qx::TextKeyHash> assets;
    tsl::robin_map<std::string_view, uint64_t, qx::TextKeyHash> fileModificationDates;
    /// The stamp of every file as it was when it was last loaded, saved or reloaded.
    tsl::robin_map<std::string_view, FileStamp, qx::TextKeyHash> loadedFileStamps;
    /// Full address of every registered object; read through RegisteredObjectPaths(), which
    /// first takes in the registrations still waiting in m_pendingObjectPaths.
    mutable tsl::robin_map<std::shared_ptr<Object>, std::string_view, qx::ObjectAddressHash, qx::ObjectAddressEqual>
        objectPaths;
    /// Registrations not yet in objectPaths, in the order they were made. A file's objects are
    /// registered one after another while the map's buckets are spread over megabytes: taken
    /// in together, in the order of their buckets, the map is filled front to back instead of
    /// waiting for memory at every object.
    mutable std::vector<std::pair<std::shared_ptr<Object>, std::string_view>> m_pendingObjectPaths;
    /// Scratch of TakeInPendingObjectPaths: the pending entries sorted by bucket.
    mutable std::vector<std::pair<std::shared_ptr<Object>, std::string_view>> m_sortedObjectPaths;
    /// Pending references, resolved by the loading pass in order. Requests join through
    /// AddPointerRequest, which keeps them indexed by the field they set.
    std::vector<SetPointerRequest> setPointerRequests;
    /// The texts of pending references into the file being read; emptied with the requests.
    qx::TextBlocks m_pendingRequestTexts{16384};
    /// What moving and dropping pending references has cost so far: readers report every
    /// storage move of a list they fill, and tests check that the work stays proportional
    /// to the objects read.
    struct PointerRequestWork
    {
        /// Storage moves and drops reported by readers.
        uint64_t moves = 0;
        /// Pending requests looked at to handle them.
        uint64_t requestsVisited = 0;
        /// Field addresses looked up in the index of pending requests.
        uint64_t addressesProbed = 0;
    };
    PointerRequestWork pointerRequestWork;
    /// Asset files waiting to be loaded.
    std::vector<LoadingRequest> loadingQueue;
    /// Private copies of owned objects still to be created.
    std::vector<AssetPathDescriptor> loadingQueueOwned;
    /// Objects created by the running loading pass.
    std::vector<std::shared_ptr<Object>> objectsCreatedDuringLoading;
    /// Per object being loaded: referenced full address -> full address of its private copy.
    tsl::robin_map<const Object*, tsl::robin_map<std::string_view, std::string_view, qx::TextKeyHash>, qx::AddressHash>
        objectPointerRedirections;
    /// Full address of a private copy -> full address of its owner.
    tsl::robin_map<std::string_view, std::string_view, qx::TextKeyHash> objectOwners;
    /// Full address of a private copy -> full address of the object it is a copy of.
    tsl::robin_map<std::string_view, std::string_view, qx::TextKeyHash> ownedCopySources;
    /// Full address -> objects that depend on it.
    tsl::robin_map<std::string_view, std::vector<std::weak_ptr<Object>>, qx::TextKeyHash> dependentObjects;
    const std::string assetsRootFolder = "assets/";
    const std::string libraryRootFolder = "library/";
    std::string tempFolder = "temp/";
    AssetDatabaseConfig config;
    LoadingQueueInfoHelper* currentLoadingQueueInfoHelper = nullptr;
    bool isInsideLoadingQueue = false;
    const char* tempAssetPath = "%%temppath%%.asset";
    int32_t nextTempObjectId = 0;

private:
    /// The registry types and importers are found in; null for the executable's.
    SerializationInfoStorage* typeRegistry = nullptr;
    /// The addresses whose prefab parents are being read, outermost first.
    std::vector<AssetPathDescriptor> m_parentChain;
    /// The running pass has set its references and is running the after-deserialize callbacks.
    bool m_passReferencesSet = false;
    /// What one finished object depends on (reused between objects).
    std::vector<std::shared_ptr<Object>> m_dependencyScratch;

    /// The pending requests by the field they set: for each target address the latest
    /// request of setPointerRequests that sets it, and for each request the one before it
    /// with the same target (kNoPointerRequest ends the chain), so that a list whose storage
    /// moves finds its own requests without walking the others. The index covers the first
    /// m_previousRequestAtTarget.size() requests; requests that changed behind its back are
    /// recognised by their target and skipped, and a vector changed in length behind its
    /// back is indexed again in full.
    static constexpr uint32_t kNoPointerRequest = UINT32_MAX;
    tsl::robin_map<uintptr_t, uint32_t, qx::AddressHash> m_pointerRequestsByTarget;
    std::vector<uint32_t> m_previousRequestAtTarget;
    /// False once a request sets a field not aligned as a shared pointer is: the index finds
    /// targets by probing aligned addresses, so moves walk every request until the next clear.
    bool m_pointerRequestIndexUsable = true;
    /// The chains taken out of the index by one move (target address, latest request).
    std::vector<std::pair<uintptr_t, uint32_t>> m_takenRequestChains;
    /// The requests of one chain that still set its address, latest first.
    std::vector<uint32_t> m_chainScratch;

    /// Makes room for this many more pending requests, so that reading many objects does not
    /// grow the queue step by step (the index, built only when lists move, grows as needed).
    void ReservePointerRequests(size_t more);
    /// Indexes request index of setPointerRequests (the next one the index does not cover).
    void IndexPointerRequest(size_t index);
    /// Indexes every pending request again.
    void RebuildPointerRequestIndex();
    /// Indexes the requests queued since the index was last brought up to date.
    void CatchUpPointerRequestIndex();
    /// Sets the fill of the maps with an entry per object or per pending reference.
    void UseDenseMaps();
    /// Takes out of the index the chains of every target address in [begin, end).
    void TakePointerRequestChains(uintptr_t begin, uintptr_t end);

    /// Runs an object's after-deserialize callback and records what it depends on.
    void FinishLoadedObject(const std::shared_ptr<Object>& object);
    /// objectPaths with every pending registration taken in.
    auto& RegisteredObjectPaths() const
    {
        if (!m_pendingObjectPaths.empty())
            TakeInPendingObjectPaths();
        return objectPaths;
    }
    /// Moves the pending registrations into objectPaths, a later registration of an object
    /// replacing an earlier one as an assignment to the map would.
    void TakeInPendingObjectPaths() const;
    /// Sets the references of a temporary binary copy made inside a running pass that the
    /// pass cannot set once the copy's record is gone (the requests, queued files and objects
    /// from the given positions on are the copy's).
    void FinishTemporaryCopyInsidePass(std::string_view path, size_t firstRequest, size_t firstQueued, size_t firstCreated);

    /// Mounts a memory image under archiveName at target, ahead of the other mounts.
    bool MountMemoryImage(const uint8_t* data, size_t size, const char* archiveName, std::string_view target);
    /// Counts a mount (new or found in place) as used by this database.
    void RecordOwnMount(std::string_view name);

    /// Records of files found missing in the running pass, dropped when it ends if still empty.
    std::vector<std::string_view> m_missingFileRecords;
    /// Files asked for by loads since the running pass began.
    std::vector<std::string_view> m_directRequests;
    /// Whether this database holds the process-wide file system.
    bool m_holdsFileSystem = false;
    /// The search-path entries this database uses, in mounting order.
    std::vector<std::string> m_ownMounts;
};

/// What a reader or an importer working on one asset file reaches of the database. Built on
/// the stack by its user for one import or one deserialization; owns nothing.
class AssetDatabase_BinaryImporterHandle : public PointerRequestHandle
{
public:
    /// A handle for the file assetFilePath; the three replacement views stay empty.
    AssetDatabase_BinaryImporterHandle(AssetDatabase* inDatabase, std::string_view inAssetFilePath);

    /// The asset file this handle works on.
    std::string_view GetAssetFilePath() const { return assetFilePath; }

    /// Queues setting *dest to the object at uid (of type destType) when the loading pass
    /// resolves its requests: "$" + id names an object of alternativeEmptyPath, any other
    /// text a full address whose file is queued for loading; an empty text sets null.
    void RequestObjectPtr(std::shared_ptr<Object>* dest, ReflectedTypeBase* destType, std::string_view uid) override;
    /// Gives the object being read its own copy of the object at uid (owning fields), when
    /// the handle has an id prefix for such copies.
    void MarkObjectAsOwned(std::string_view uid) override;
    /// Retargets every pending request whose target lies in [from, from + size) to the same offset from to.
    void MoveRequestedPointers(void* from, size_t size, void* to) override;
    /// Makes every pending request whose target lies in [from, from + size) set nothing.
    void IgnoreRequestedPointers(void* from, size_t size) override;
    /// The library file path of id for the handle's asset file (empty for a refused path).
    std::string GetLibraryPathFromId(std::string_view id) const;
    /// The real path the library file of id is written to (empty for a refused path).
    std::string GetLibrarySystemPathFromId(std::string_view id) const;

    // Source and library files ---------------------------------------------------------------

    /// Reads the whole source file (assets root + the handle's file); false when it cannot be read.
    bool ReadAssetAsBinary(std::vector<uint8_t>& buffer) const;
    /// The source file as a read-only SDL stream the caller closes; null (reason in SDL_GetError) when it cannot be opened.
    SDL_RWops* ReadAssetAsRWops() const;
    /// Reads a whole file of the file system given by its mounted path.
    bool ReadBinary(std::string_view fullPath, std::vector<uint8_t>& buffer) const;
    /// A file of the file system given by its mounted path as a read-only SDL stream, or null.
    SDL_RWops* ReadRWops(const std::string& fullPath) const;
    /// Reads the settings object of metaType into outMeta: the source settings file (the
    /// handle's file + "." + name, from its loaded tree when it is loaded as an asset) or,
    /// with isLibrary, the library file name. False, outMeta untouched, when there is no
    /// readable file or no entry of the type.
    bool ReadMeta(bool isLibrary, void* outMeta, ReflectedTypeBase* metaType, std::string_view name) const;
    /// Writes obj as the library settings file name; false when it was not written whole.
    bool WriteLibraryMeta(const void* obj, ReflectedTypeBase* type, std::string_view name);
    /// Creates the folder of the library file of id with its parents; true when it exists afterwards.
    bool EnsureForderForLibraryFileExists(std::string_view id);
    /// Writes buffer as the library file of id. False when it cannot be created or is not
    /// written whole; a partly written file is deleted, so it is never read as complete.
    bool WriteToLibraryFile(std::string_view id, const std::vector<uint8_t>& buffer);
    /// Reads the whole library file of id through the file system; false when absent.
    bool ReadFromLibraryFile(std::string_view id, std::vector<uint8_t>& buffer) const;
    /// True only when the configuration key "assetConvertionEnabled" is present and true.
    bool ConvertionAllowed() const;

    // Objects --------------------------------------------------------------------------------

    /// Registers object under (the handle's file, id).
    void AddAssetToLoaded(std::string_view id, const std::shared_ptr<Object>& object);
    /// The object loaded at (the handle's file, id) when it is a T, reset in place to a default
    /// T by assignment (copy or move; pointers to it stay valid across re-imports); else a new
    /// default T registered there.
    template <class T>
    std::shared_ptr<T> AddAssetNewToLoaded(std::string_view id);
    /// Removes object from its asset; true when it was registered.
    bool RemoveObjectFromAsset(const std::shared_ptr<Object>& object);
    /// Records that object is to be reloaded when the asset file dependOnAssetFilePath changes.
    void AddDependsOn(const std::shared_ptr<Object>& object, std::string_view dependOnAssetFilePath);

    // Messages -------------------------------------------------------------------------------

    /// Logs "<message> (while importing <file>)" at Info level.
    void Log(std::string_view message) const;
    /// The same at Warning level.
    void LogWarning(std::string_view message) const;
    /// The same at Error level.
    void LogError(std::string_view message) const;

    /// Sets the status line of the running loading pass; nothing outside a pass.
    void SetLoadingStatus(std::string_view status);
    /// Sets the progress within the current file of the running pass; nothing outside a pass.
    void SetLoadingProgress(float currentProgress, float totalProgress);

    AssetDatabase* database = nullptr;
    /// The asset file being imported or read.
    std::string_view assetFilePath;

private:
    /// alternativeEmptyPath interned, for the loading queue, and the view it was taken from.
    std::string_view m_internedEmptyPath;
    std::string_view m_internedEmptyPathSource;
};

template <class T>
std::shared_ptr<T> AssetDatabase_BinaryImporterHandle::AddAssetNewToLoaded(std::string_view id)
{
    if (database)
    {
        if (std::shared_ptr<Object> existing = database->GetLoaded(AssetPathDescriptor(assetFilePath, id), T::TypeOf()))
        {
            // Reset in place: whoever holds the object keeps holding the re-imported one.
            T& target = static_cast<T&>(*existing);
            // A move-only type (one that owns a GPU or device resource) releases what it held
            // in its move assignment.
            if constexpr (std::is_copy_assignable_v<T> || std::is_move_assignable_v<T>)
            {
                target = T();
            }
            else
            {
                const T fresh;
                T::TypeOf()->CopyAssign(&target, &fresh);
            }
            return std::static_pointer_cast<T>(existing);
        }
    }
    std::shared_ptr<T> created = std::make_shared<T>();
    AddAssetToLoaded(id, created);
    return created;
}
