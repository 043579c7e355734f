#pragma once
// AssetBrowser: the editor window "Asset Browser" (ImGui window "AssetBrowser"). It shows every
// assets folder mounted at the assets root as a tree of folders, asset files and the objects
// inside each file, listed lazily: a folder when it is first opened, a file's objects when its
// row is first clicked or opened. A click selects the row's object for the inspector, a double
// click opens a scene (or a prefab in the prefab editor), and rows are drag sources. The folder
// menu creates folders and assets of the reflected classes through a dialog; the asset menu
// deletes a file after a confirmation. The tree is rebuilt after every such change:
//
//     AssetBrowser* browser = AssetBrowser::Get();
//     browser->FocusAsset(AssetPathDescriptor("levels/a.asset$1"));   // reveal one object
//
// The tree only reads the asset database and its file system; the window writes files only by
// creating a folder, saving a new asset and deleting a file.

#include "core/EditorWindow.h"
#include "core/System.h"
#include "core/TextHash.h"
#include "serialization/AssetPathDescriptor.h"

#include <tsl/robin_map.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Object;
class ReflectedTypeBase;

class AssetBrowser : public System<AssetBrowser>, public IEditorWindow
{
    REFLECTED_CLASS(AssetBrowser, SystemBase)

public:
    static constexpr int32_t updateOrder = 1;

    /// One row of the tree: a top-level assets folder, a folder, an asset file or an object of
    /// a file (a sub-asset).
    struct FileOrFolder
    {
        /// The mount's configured name, a folder's or file's own name, or a sub-asset's object id.
        std::string displayedName;
        /// The search-path entry the node comes from (inherited from its top-level node).
        std::string mountDir;
        /// The mounted path: the mount point, a folder's path with a "/", a file's path.
        std::string pathInMountDir;
        /// The object id of a sub-asset; empty otherwise.
        std::string localId;
        /// A folder's entries or a file's objects were added.
        bool loadedOnce = false;
        bool isFolder = false;
        /// Owned children, in the order they were added.
        std::vector<std::shared_ptr<FileOrFolder>> children;
        /// The folder row was open when last drawn.
        bool uiTreeNodeIconIsOpened = false;
        /// The next drawing of the row opens it (and scrolls to a file row); cleared there.
        bool selectRequested = false;
        /// The position in children of the first child of each name, kept by FindChild and
        /// rebuilt whenever it does not match children, so that listing a folder of many files
        /// stays linear.
        tsl::robin_map<std::string, size_t, qx::TextKeyHash, std::equal_to<>> childrenByName;
    };

    /// Builds the tree and registers the window; true.
    bool Init() override;
    /// Unregisters the window and releases the tree and the pending targets.
    void Term() override;

    /// Draws the window; called by the editor UI while the window is open.
    void Draw() override;
    const char* GetName() const override { return "Asset Browser"; }

    // The tree ---------------------------------------------------------------------------------

    /// Rebuilds the tree: a new root with one listed top-level node per assets folder mounted
    /// at the assets root.
    void ReloadRoot();
    /// Registers the entries directly inside a folder node (those its own mount provides).
    void AddAllAssetsFromPath(const std::shared_ptr<FileOrFolder>& fileOrFolder);
    /// Adds the folder and file nodes of one asset file path under the top-level node of mountDir.
    void RegisterInTree(std::string_view mountDir, std::string_view file);
    /// Once per file node: loads the file and adds one sub-asset node per object, in load order.
    void LoadAsset(const std::shared_ptr<FileOrFolder>& asset);
    /// The node's asset address (a folder's ends in "/").
    std::string GetAssetUID(const std::shared_ptr<FileOrFolder>& node) const;
    /// The node's path in the host file system (a folder's ends in "/"); empty outside the assets root.
    std::string GetSystemFilePath(const std::shared_ptr<FileOrFolder>& node) const;
    /// Opens the tree down to uid, marking every row on the way to open on its next drawing.
    void FocusAsset(const AssetPathDescriptor& uid);
    /// FocusAsset for the editor's selected object; nothing for an object outside every asset.
    void FindSelected();
    /// The stable display order of one level: folders first, then names ignoring ASCII case.
    static void SortLevel(std::vector<std::shared_ptr<FileOrFolder>>& level);

    // The creation dialog's checks ---------------------------------------------------------------

    /// What a name typed into the creation dialog is.
    enum class NameCheck
    {
        Ok,
        Empty,
        NotValid,
        Taken,
    };
    /// Checks the name newFileName would create in folder (an asset when asAsset, else a folder).
    NameCheck CheckNewName(const std::shared_ptr<FileOrFolder>& folder, std::string_view name, bool asAsset) const;
    /// The dialog's red line for a refused name; null for Ok.
    static const char* NameCheckMessage(NameCheck check);

    // Fields -----------------------------------------------------------------------------------

    /// The address of the row last clicked, or of the asset last created.
    std::string lastSelectedUID;
    /// The row last clicked.
    std::shared_ptr<FileOrFolder> selectedAsset;
    /// The class chosen in the "new" menu; null for a folder.
    ReflectedTypeBase* addingAssetType = nullptr;
    /// The folder the "create asset" dialog creates in; null while no dialog is pending.
    std::shared_ptr<FileOrFolder> addingAssetToFolder;
    /// The dialog creates a folder.
    bool addingFolderToFolder = false;
    /// The node whose file the "delete asset" dialog deletes; null while none is pending.
    std::shared_ptr<FileOrFolder> deletingAsset;
    /// The dialog's name field.
    std::string newFileName = "fileName";
    /// The tree's root (never drawn); its children are the top-level nodes.
    std::shared_ptr<FileOrFolder> rootFolder;

private:
    /// Draws a folder, file or sub-asset row and, when open, its children.
    void DrawFileOrFolder(const std::shared_ptr<FileOrFolder>& node);
    /// Draws a folder row and, when open, its sorted children.
    void DrawFolder(const std::shared_ptr<FileOrFolder>& folder);
    /// Draws one file or sub-asset row; true when its children are to be drawn.
    bool SelectableTreeNode(const char* label, bool isSelected, bool halfSelected, bool hasChildren, bool& selectedClicked,
                            bool isSubAsset);
    /// The folder menu ("new", "new folder"), on the window's empty space or on the row just drawn.
    void ContextMenuNoSelection(const std::shared_ptr<FileOrFolder>& folder, bool isWindowContext);
    /// The asset menu ("delete") of the row just drawn.
    void ContextMenuAsset(const std::shared_ptr<FileOrFolder>& node);
    /// Opens a double-clicked scene or prefab.
    void HandleDoubleClicked(const std::shared_ptr<Object>& object);
    /// The "create asset" dialog while a creation is pending.
    void DrawCreationDialog();
    /// The "delete asset" dialog while a deletion is pending.
    void DrawDeletionDialog();
    /// Creates the asset or folder named newFileName in the pending folder.
    void CreatePending();
    /// Makes the row label "<glyph> <name>###<name>" in m_label.
    const char* MakeLabel(const char* glyph, const std::string& name);

    /// The first child of node named name, or null.
    static FileOrFolder* FindChild(FileOrFolder& node, std::string_view name);
    /// Appends a new child of node named name: a folder (its path with a "/") or a file.
    static FileOrFolder& AddChild(FileOrFolder& node, std::string_view name, bool isFolder);
    /// The top-level node of mountDir, or null.
    FileOrFolder* FindTopLevel(std::string_view mountDir) const;
    /// AddAllAssetsFromPath of one node.
    void ListFolder(FileOrFolder& folder);
    /// The names (and whether each is a folder) a search-path entry's host folder holds.
    struct HostListing
    {
        tsl::robin_map<std::string, bool, qx::TextKeyHash, std::equal_to<>> entries;
    };
    /// The host listings of mountedFolder in each search-path entry that may provide it, in
    /// search order up to mountDir's; false when one of them is no host folder (an archive).
    static bool ListMountsUpTo(std::string_view mountDir, std::string_view mountedFolder, std::vector<HostListing>& outListings);
    /// RegisterInTree with the path's kind known.
    void RegisterPath(std::string_view mountDir, std::string_view file, bool isFolder);
    /// LoadAsset of one node.
    void LoadObjects(FileOrFolder& file);
    /// GetAssetUID into out.
    void AssignAssetUID(const FileOrFolder& node, std::string& out) const;

    /// The addresses of the editor's selection for this frame's rows.
    std::string m_selectedUID;
    std::string m_selectedFilePath;
    /// The glyphs of this frame's rows: the icon font's, or text where the font lacks them.
    struct RowGlyphs
    {
        const char* file = "*";
        const char* folder = "+";
        const char* openFolder = "-";
    };
    RowGlyphs m_glyphs;
    /// The label and the address of the row being drawn.
    std::string m_label;
    std::string m_rowUID;
    /// A folder was created or a file deleted in this frame: rebuild the tree at its end.
    bool m_reloadAtEndOfFrame = false;
};
