// The asset browser's tree: top-level nodes from the mounts at the assets root, folders listed
// one level at a time, a file's objects as sub-asset nodes, the address and host path of a
// node, the display order of one level, and the walk that reveals one asset.

#include "editor/AssetBrowser.h"

#include "assets/AssetDatabase.h"
#include "assets/AssetDatabase_VirtualFileSystem.h"
#include "core/StringUtils.h"
#include "core/TinyProfiler.h"
#include "editor/Editor.h"
#include "serialization/Config.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace
{
// The last component of a search-path entry ("engineRoot/assets/" gives "assets").
std::string LastPathComponent(std::string_view entry)
{
    while (!entry.empty() && (entry.back() == '/' || entry.back() == '\\'))
        entry.remove_suffix(1);
    const size_t slash = entry.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? entry : entry.substr(slash + 1));
}

bool ShowsBefore(const std::shared_ptr<AssetBrowser::FileOrFolder>& a, const std::shared_ptr<AssetBrowser::FileOrFolder>& b)
{
    if (a->isFolder != b->isFolder)
        return a->isFolder;
    return qx::string_utils::CompareI(std::string_view(a->displayedName), std::string_view(b->displayedName)) < 0;
}
} // namespace

AssetBrowser::FileOrFolder* AssetBrowser::FindChild(FileOrFolder& node, std::string_view name)
{
    auto lookUp = [&]() -> FileOrFolder* {
        const auto it = node.childrenByName.find(name);
        if (it == node.childrenByName.end() || it->second >= node.children.size())
            return nullptr;
        FileOrFolder* child = node.children[it->second].get();
        return child->displayedName == name ? child : nullptr;
    };
    if (node.childrenByName.size() == node.children.size())
    {
        // A hit that still names its child is the answer; a miss is one when nothing moved.
        if (FileOrFolder* child = lookUp())
            return child;
        if (!node.childrenByName.contains(name))
            return nullptr;
    }
    // Children were added, removed or reordered behind the index's back: index them again.
    node.childrenByName.clear();
    node.childrenByName.reserve(node.children.size());
    for (size_t i = 0; i < node.children.size(); ++i)
        node.childrenByName.emplace(node.children[i]->displayedName, i);
    if (node.childrenByName.size() == node.children.size())
        return lookUp();
    // Children of equal names share one entry; such a level is searched in full.
    for (const std::shared_ptr<FileOrFolder>& child : node.children)
        if (child->displayedName == name)
            return child.get();
    return nullptr;
}

AssetBrowser::FileOrFolder& AssetBrowser::AddChild(FileOrFolder& node, std::string_view name, bool isFolder)
{
    auto child = std::make_shared<FileOrFolder>();
    child->displayedName = std::string(name);
    child->mountDir = node.mountDir;
    child->pathInMountDir.reserve(node.pathInMountDir.size() + name.size() + 1);
    child->pathInMountDir = node.pathInMountDir;
    child->pathInMountDir += name;
    if (isFolder)
        child->pathInMountDir += '/';
    child->isFolder = isFolder;
    FileOrFolder& added = *child;
    const bool indexed = node.childrenByName.size() == node.children.size();
    node.children.push_back(std::move(child));
    if (indexed && !node.childrenByName.emplace(added.displayedName, node.children.size() - 1).second)
        node.childrenByName.clear();
    return added;
}

AssetBrowser::FileOrFolder* AssetBrowser::FindTopLevel(std::string_view mountDir) const
{
    if (!rootFolder)
        return nullptr;
    for (const std::shared_ptr<FileOrFolder>& node : rootFolder->children)
        if (node->mountDir == mountDir)
            return node.get();
    return nullptr;
}

void AssetBrowser::ReloadRoot()
{
    QX_PROFILE_FUNCTION();
    rootFolder = std::make_shared<FileOrFolder>();
    const AssetDatabase* database = AssetDatabase::Get();
    if (!database)
        return;
    const std::vector<std::string> searchPath = AssetDatabase_VirtualFileSystem::GetSearchPath();
    const std::vector<std::string> mountAssets = CfgGet("mountAssets", std::vector<std::string>());
    // The database mounts the list in order, each in front: the front of the search path is
    // the back of the list. Entries past the list's front (embedded assets) are named by
    // their last path component.
    size_t namesLeft = mountAssets.size();
    for (const std::string& entry : searchPath)
    {
        const std::string mountPoint = AssetDatabase_VirtualFileSystem::GetMountPoint(entry);
        if (mountPoint != database->assetsRootFolder)
            continue;
        auto node = std::make_shared<FileOrFolder>();
        node->displayedName = namesLeft > 0 ? mountAssets[--namesLeft] : LastPathComponent(entry);
        node->mountDir = entry;
        node->pathInMountDir = mountPoint;
        node->isFolder = true;
        rootFolder->children.push_back(node);
        ListFolder(*node);
    }
}

void AssetBrowser::AddAllAssetsFromPath(const std::shared_ptr<FileOrFolder>& fileOrFolder)
{
    if (fileOrFolder)
        ListFolder(*fileOrFolder);
}

void AssetBrowser::ListFolder(FileOrFolder& folder)
{
    QX_PROFILE_FUNCTION();
    const AssetDatabase* database = AssetDatabase::Get();
    if (!database || !folder.pathInMountDir.starts_with(database->assetsRootFolder))
        return;
    const std::string_view relative = std::string_view(folder.pathInMountDir).substr(database->assetsRootFolder.size());
    const std::vector<std::string> entries = database->GetAllAssetFilePathsInAssetsFolder(relative, true, false);
    // Each entry goes under the mount that provides it, the one the file system finds first.
    // When that mount and every mount searched before it are folders of the host, their own
    // listings answer without asking the file system once per entry.
    std::vector<HostListing> listings;
    const bool hostListed = ListMountsUpTo(folder.mountDir, folder.pathInMountDir, listings);
    std::string mountedPath = database->assetsRootFolder;
    for (auto path = entries.rbegin(); path != entries.rend(); ++path)
    {
        bool isFolder = false;
        if (hostListed)
        {
            const std::string_view name = AssetDatabase::GetFileName(*path, true);
            const auto providedBefore = [&](const HostListing& listing) { return listing.entries.contains(name); };
            if (std::any_of(listings.begin(), listings.end() - 1, providedBefore))
                continue;
            const auto own = listings.back().entries.find(name);
            if (own == listings.back().entries.end())
                continue;
            isFolder = own->second;
        }
        else
        {
            mountedPath.resize(database->assetsRootFolder.size());
            mountedPath += *path;
            if (AssetDatabase_VirtualFileSystem::GetRealDir(mountedPath) != folder.mountDir)
                continue;
            isFolder = database->IsFolder(*path);
        }
        RegisterPath(folder.mountDir, *path, isFolder);
    }
}

bool AssetBrowser::ListMountsUpTo(std::string_view mountDir, std::string_view mountedFolder, std::vector<HostListing>& outListings)
{
    outListings.clear();
    for (const std::string& entry : AssetDatabase_VirtualFileSystem::GetSearchPath())
    {
        std::string mountPoint = AssetDatabase_VirtualFileSystem::GetMountPoint(entry);
        if (mountPoint == "/")
            mountPoint.clear();
        if (!mountedFolder.starts_with(mountPoint))
            continue;
        // The folder as this entry holds it; an archive or a memory image cannot be listed here.
        std::error_code error;
        const std::filesystem::path hostFolder =
            std::filesystem::path(entry) / std::string(mountedFolder.substr(mountPoint.size()));
        if (!std::filesystem::is_directory(entry, error))
            return false;
        HostListing& listing = outListings.emplace_back();
        for (std::filesystem::directory_iterator it(hostFolder, error), end; !error && it != end; it.increment(error))
        {
            // The file system follows no symbolic link, so none provides an entry.
            if (it->is_symlink(error))
                continue;
            listing.entries.emplace(it->path().filename().string(), it->is_directory(error));
        }
        if (entry == mountDir)
            return true;
    }
    return false;
}

void AssetBrowser::RegisterInTree(std::string_view mountDir, std::string_view file)
{
    const AssetDatabase* database = AssetDatabase::Get();
    if (database)
        RegisterPath(mountDir, file, database->IsFolder(std::string(file)));
}

void AssetBrowser::RegisterPath(std::string_view mountDir, std::string_view file, bool isFolder)
{
    FileOrFolder* node = FindTopLevel(mountDir);
    if (!node)
        return;
    const std::vector<std::string_view> pieces = qx::string_utils::Split(file, '/');
    const size_t folderSteps = isFolder ? pieces.size() : pieces.size() - 1;
    for (size_t i = 0; i < folderSteps; ++i)
    {
        if (pieces[i].empty())
            continue;
        FileOrFolder* next = FindChild(*node, pieces[i]);
        node = next ? next : &AddChild(*node, pieces[i], true);
    }
    if (!isFolder && !pieces.back().empty() && !FindChild(*node, pieces.back()))
        AddChild(*node, pieces.back(), false);
}

void AssetBrowser::LoadAsset(const std::shared_ptr<FileOrFolder>& asset)
{
    if (asset)
        LoadObjects(*asset);
}

void AssetBrowser::LoadObjects(FileOrFolder& file)
{
    if (file.loadedOnce)
        return;
    file.loadedOnce = true;
    AssetDatabase* database = AssetDatabase::Get();
    if (!database)
        return;
    std::string uid;
    AssignAssetUID(file, uid);
    for (const std::shared_ptr<Object>& object : database->LoadAll(uid))
    {
        auto subAsset = std::make_shared<FileOrFolder>();
        subAsset->pathInMountDir = file.pathInMountDir;
        subAsset->mountDir = file.mountDir;
        subAsset->localId = std::string(AssetPathDescriptor(database->GetAssetUID(object)).GetAssetId());
        subAsset->displayedName = subAsset->localId;
        subAsset->loadedOnce = true;
        file.children.push_back(std::move(subAsset));
    }
}

void AssetBrowser::AssignAssetUID(const FileOrFolder& node, std::string& out) const
{
    out.clear();
    const AssetDatabase* database = AssetDatabase::Get();
    if (database && node.pathInMountDir.starts_with(database->assetsRootFolder))
        out.append(node.pathInMountDir, database->assetsRootFolder.size());
    if (!node.localId.empty())
    {
        out += '$';
        out += node.localId;
    }
}

std::string AssetBrowser::GetAssetUID(const std::shared_ptr<FileOrFolder>& node) const
{
    std::string uid;
    if (node)
        AssignAssetUID(*node, uid);
    return uid;
}

std::string AssetBrowser::GetSystemFilePath(const std::shared_ptr<FileOrFolder>& node) const
{
    const AssetDatabase* database = AssetDatabase::Get();
    if (!node || !database || !node->pathInMountDir.starts_with(database->assetsRootFolder))
        return {};
    const std::string_view relative = std::string_view(node->pathInMountDir).substr(database->assetsRootFolder.size());
    if (node->mountDir.empty())
        return database->AssetFilePathToSystemPath(relative);
    // The node's own mount, not the one the file system finds first: a folder that several
    // mounts hold (every mount's top-level folder among them) names this mount's folder.
    std::string path = node->mountDir;
    if (path.back() != '/' && path.back() != '\\')
        path += '/';
    path.append(relative);
    return path;
}

void AssetBrowser::SortLevel(std::vector<std::shared_ptr<FileOrFolder>>& level)
{
    // A level is drawn every frame and mostly in order already: the check is one pass.
    if (!std::is_sorted(level.begin(), level.end(), ShowsBefore))
        std::stable_sort(level.begin(), level.end(), ShowsBefore);
}

void AssetBrowser::FocusAsset(const AssetPathDescriptor& uid)
{
    const AssetDatabase* database = AssetDatabase::Get();
    const std::string_view path = uid.GetAssetPath();
    if (!database || path.empty())
        return;
    const std::string realDir = AssetDatabase_VirtualFileSystem::GetRealDir(database->assetsRootFolder + std::string(path));
    FileOrFolder* node = realDir.empty() ? nullptr : FindTopLevel(realDir);
    if (!node)
        return;
    node->selectRequested = true;
    const std::vector<std::string_view> pieces = qx::string_utils::Split(path, '/');
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
    {
        if (pieces[i].empty())
            continue;
        FileOrFolder* next = FindChild(*node, pieces[i]);
        if (!next)
            return;
        next->selectRequested = true;
        if (!next->loadedOnce)
        {
            next->loadedOnce = true;
            ListFolder(*next);
        }
        node = next;
    }
    FileOrFolder* file = FindChild(*node, pieces.back());
    if (!file)
        return;
    file->selectRequested = true;
    if (uid.GetAssetId().empty())
        return;
    LoadObjects(*file);
    if (FileOrFolder* subAsset = FindChild(*file, uid.GetAssetId()))
        subAsset->selectRequested = true;
}

void AssetBrowser::FindSelected()
{
    const Editor* editor = Editor::Get();
    const AssetDatabase* database = AssetDatabase::Get();
    const std::shared_ptr<Object> selected = editor ? editor->GetSelectedObject() : nullptr;
    if (!selected || !database)
        return;
    const std::string_view uid = database->GetAssetUID(selected);
    if (!uid.empty())
        FocusAsset(AssetPathDescriptor(uid));
}
