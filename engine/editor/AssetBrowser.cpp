// The asset browser window: the tree rows, selection, drags and double clicks, the folder and
// asset menus, and the "create asset" and "delete asset" dialogs.

#include "editor/AssetBrowser.h"

#include "assets/AssetDatabase.h"
#include "assets/AssetDatabase_VirtualFileSystem.h"
#include "assets/UndoableAssetActions.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "core/TinyProfiler.h"
#include "editor/DragDropPayload.h"
#include "editor/Editor.h"
#include "editor/ImGuiCompat.h"
#include "editor/ImGuiStringInput.h"
#include "reflection/ReflectedTypeBase.h"
#include "scene/AbstractClassAttribute.h"
#include "scene/AssetBrowserCreatableAttribute.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

// Draws the asset tree and carries out what the user does in it. Draw walks the rows recursively
// each frame; a folder is listed when it is first drawn open, and the menus only record a target
// node in a field. Once the rows are done, Draw shows the dialog for a recorded target, and that
// dialog does the disk work, so no row loop is running when the tree is replaced. A created asset
// rebuilds the tree at once, while a created folder or a confirmed deletion sets a flag that
// rebuilds it after the window ends.
REFLECT_BEGIN(AssetBrowser)
REFLECT_END()

static SystemRegistrator<AssetBrowser, AssetBrowser> assetBrowserRegistrator("AssetBrowser");

namespace
{
// The icon font's cube, folder and open-folder glyphs, and what stands in without the font.
constexpr ImWchar kFileGlyph = 0xF1B2;
constexpr ImWchar kFolderGlyph = 0xF07B;
constexpr ImWchar kOpenFolderGlyph = 0xF07C;

// The font is asked for codepoint but the row draws utf8, so both arguments must stand for the
// same character.
const char* Glyph(ImWchar codepoint, const char* utf8, const char* fallback)
{
    const ImFont* font = ImGui::GetFont();
    return font && font->FindGlyphNoFallback(codepoint) ? utf8 : fallback;
}

const ImVec4 kErrorTextColor(1.0f, 0.2f, 0.2f, 1.0f);

// The name a creation would write, when it may: one file or folder name inside the folder.
bool IsValidFileName(std::string_view name)
{
    // The explicit length of 3 keeps the NUL in the set; without it the view would end before that
    // character.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return false;
    // These two would name the folder itself or its parent instead of a new entry.
    if (name == "." || name == "..")
        return false;
    // An empty name and one made only of whitespace find nothing here and are refused; " a"
    // passes.
    return name.find_first_not_of(" \t\r\n\v\f") != std::string_view::npos;
}

// True when anything is at the host path, a link to nothing included.
bool HostPathExists(const std::string& path)
{
    // symlink_status examines the link itself, where status would follow it and report a dangling
    // link as absent.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// The types of the "new" menu, sorted by name ignoring ASCII case.
std::vector<ReflectedTypeBase*> SortedTypes()
{
    std::vector<ReflectedTypeBase*> types = GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetAllTypes();
    // A stable sort keeps names that differ only in case in a fixed order, so the menu entries do
    // not swap between frames.
    std::stable_sort(types.begin(), types.end(), [](const ReflectedTypeBase* a, const ReflectedTypeBase* b) {
        return qx::string_utils::CompareI(a->GetName(), b->GetName()) < 0;
    });
    return types;
}
} // namespace

bool AssetBrowser::Init()
{
    ReloadRoot();
    EditorWindows::Register(this);
    return true;
}

void AssetBrowser::Term()
{
    EditorWindows::Unregister(this);
    // These pointers share ownership of nodes, so the pending targets have to be dropped along
    // with the root for the old tree to be freed.
    rootFolder = nullptr;
    selectedAsset = nullptr;
    addingAssetToFolder = nullptr;
    addingAssetType = nullptr;
    deletingAsset = nullptr;
}

// ImGui derives the row's ID only from the part starting at "###", so "+ levels###levels" and "-
// levels###levels" are the same row and keep one open state. Since the ID comes from names and not
// from node addresses, that state also survives ReloadRoot. The returned pointer refers to m_label
// and holds only until the next call.
const char* AssetBrowser::MakeLabel(const char* glyph, const std::string& name)
{
    m_label.assign(glyph);
    m_label += ' ';
    m_label += name;
    m_label += "###";
    m_label += name;
    return m_label.c_str();
}

void AssetBrowser::Draw()
{
    QX_PROFILE_FUNCTION();
    if (!rootFolder)
        ReloadRoot();
    m_glyphs.file = Glyph(kFileGlyph, "\xef\x86\xb2", "*");
    m_glyphs.folder = Glyph(kFolderGlyph, "\xef\x81\xbb", "+");
    m_glyphs.openFolder = Glyph(kOpenFolderGlyph, "\xef\x81\xbc", "-");

    // The rows of the selection: its own and, for an object of a file, the file's.
    m_selectedUID.clear();
    m_selectedFilePath.clear();
    const Editor* editor = Editor::Get();
    const AssetDatabase* database = AssetDatabase::Get();
    if (const std::shared_ptr<Object> selected = editor ? editor->GetSelectedObject() : nullptr; selected && database)
    {
        m_selectedUID = database->GetAssetUID(selected);
        m_selectedFilePath = database->GetAssetFilePath(selected);
    }

    if (ImGui::Begin("AssetBrowser", nullptr, ImGuiWindowFlags_MenuBar))
    {
        if (ImGui::BeginMenuBar())
        {
            // FindSelected runs before the rows are drawn, so the open requests it leaves on nodes
            // are used up in this same frame.
            if (ImGui::Button("find selected"))
                FindSelected();
            ImGui::EndMenuBar();
        }
        // Sorting in place moves children away from the positions stored in childrenByName;
        // FindChild checks each hit against the child's name and indexes the level again when
        // needed.
        SortLevel(rootFolder->children);
        for (size_t i = 0; i < rootFolder->children.size(); ++i)
            DrawFileOrFolder(rootFolder->children[i]);
        ContextMenuNoSelection(rootFolder, true);
        if (addingAssetToFolder)
            DrawCreationDialog();
        if (deletingAsset)
            DrawDeletionDialog();
    }
    // ImGui requires End after Begin even when Begin returns false for a collapsed window.
    ImGui::End();

    // The new nodes start unlisted. Folders whose open state ImGui still holds are listed again as
    // their rows are next drawn.
    if (m_reloadAtEndOfFrame)
    {
        m_reloadAtEndOfFrame = false;
        ReloadRoot();
        if (database)
            database->CacheAllAssetsInfo();
    }
}

void AssetBrowser::DrawFileOrFolder(const std::shared_ptr<FileOrFolder>& node)
{
    if (node->isFolder)
    {
        DrawFolder(node);
        return;
    }
    // One buffer serves all rows, and drawing a child overwrites it. Nothing may read uid after
    // the loop over the children below.
    std::string& uid = m_rowUID;
    AssignAssetUID(*node, uid);
    // With "levels/a.asset$1" selected, both that object's row and the row of its file are
    // highlighted. The empty checks matter because with no selection the compared strings are
    // empty too and would match a row without an address.
    const bool isSelected = !uid.empty() && (uid == m_selectedUID || uid == m_selectedFilePath);
    const bool halfSelected = !isSelected && !uid.empty() && uid == lastSelectedUID;
    if (node->selectRequested)
        ImGui::SetNextItemOpen(true, ImGuiCond_Always);

    bool clicked = false;
    const bool open = SelectableTreeNode(MakeLabel(m_glyphs.file, node->displayedName), isSelected, halfSelected,
                                         !node->children.empty(), clicked, !node->localId.empty());
    // A file row opened without a click (its stored open state, an open request of a UI test)
    // lists its objects as well: they show from the next frame.
    if (!node->loadedOnce && node->localId.empty() && ImGui::GetStateStorage()->GetInt(ImGui::GetItemID(), 0) != 0)
        LoadObjects(*node);
    // The scroll targets the item just drawn, so it has to come before any other item; 0.5 puts
    // the row at the middle of the window.
    if (node->selectRequested)
    {
        ImGui::SetScrollHereY(0.5f);
        node->selectRequested = false;
    }

    AssetDatabase* database = AssetDatabase::Get();
    Editor* editor = Editor::Get();
    if (clicked && database)
    {
        const std::shared_ptr<Object> object = database->Load(uid, nullptr);
        selectedAsset = node;
        if (editor)
        {
            editor->SetSelectedObject(object);
            editor->selectedFile = uid;
        }
        lastSelectedUID = uid;
        // Does nothing when the objects are already listed, and sub-asset nodes are created with
        // loadedOnce set, so they never list anything. Objects added here show from the next
        // frame, because open was worked out while the row had no children.
        LoadObjects(*node);
    }
    if (database && ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
        HandleDoubleClicked(database->Load(uid, nullptr));
    // This stays true while the row is being dragged, so the payload is filled again on each of
    // those frames.
    if (ImGui::BeginDragDropSource())
    {
        ImGui::Text("%s", uid.c_str());
        DragDropPayload* payload = DragDropPayload::GetStaticPtr();
        payload->SetObject(database ? database->Load(uid, nullptr) : nullptr);
        DragDropPayload::SetToImgui(payload);
        ImGui::EndDragDropSource();
    }
    // The menu attaches to the last item drawn, so it must be handled before the children add
    // theirs.
    ContextMenuAsset(node);

    if (open)
    {
        for (size_t i = 0; i < node->children.size(); ++i)
            DrawFileOrFolder(node->children[i]);
        ImGui::TreePop();
    }
}

void AssetBrowser::DrawFolder(const std::shared_ptr<FileOrFolder>& folder)
{
    const AssetDatabase* database = AssetDatabase::Get();
    // Only top-level nodes have exactly the assets root as their path. They start open, and a
    // state ImGui has already stored wins over this.
    if (database && folder->pathInMountDir == database->assetsRootFolder)
        ImGui::SetNextItemOpen(true, ImGuiCond_FirstUseEver);
    // Coming after the default above, this request replaces it, so a reveal opens the folder even
    // if the user had closed it.
    if (folder->selectRequested)
    {
        ImGui::SetNextItemOpen(true, ImGuiCond_Always);
        folder->selectRequested = false;
    }
    // The label is needed before TreeNodeEx reports the open state, so the glyph follows the state
    // of the previous drawing and changes one frame after a click.
    const char* glyph = folder->uiTreeNodeIconIsOpened ? m_glyphs.openFolder : m_glyphs.folder;
    const bool open = ImGui::TreeNodeEx(MakeLabel(glyph, folder->displayedName), ImGuiTreeNodeFlags_NavLeftJumpsBackHere);
    folder->uiTreeNodeIconIsOpened = open;
    // Handled before the early return so that a closed folder has its menu too.
    ContextMenuNoSelection(folder, false);
    if (!open)
        return;
    // ReloadRoot lists top-level nodes without setting this flag, so they are listed once more
    // here; RegisterPath adds only the names it does not find.
    if (!folder->loadedOnce)
    {
        folder->loadedOnce = true;
        ListFolder(*folder);
    }
    SortLevel(folder->children);
    for (size_t i = 0; i < folder->children.size(); ++i)
        DrawFileOrFolder(folder->children[i]);
    ImGui::TreePop();
}

// Returns true only when the row is open and has children, and then the caller must call TreePop.
// An open row without children is popped in here, so the caller must not pop it.
bool AssetBrowser::SelectableTreeNode(const char* label, bool isSelected, bool halfSelected, bool hasChildren,
                                      bool& selectedClicked, bool isSubAsset)
{
    selectedClicked = false;
    if (halfSelected)
    {
        ImVec4 header = ImGui::GetStyleColorVec4(ImGuiCol_Header);
        // Half the alpha sets the last clicked row apart from the real selection: 0.8 becomes 0.4.
        header.w *= 0.5f;
        ImGui::PushStyleColor(ImGuiCol_Header, header);
    }
    ImGuiTreeNodeFlags flags =
        ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_OpenOnDoubleClick | ImGuiTreeNodeFlags_AllowOverlap;
    if (isSelected || halfSelected)
        flags |= ImGuiTreeNodeFlags_Selected;
    // A file row whose objects are not listed yet gets no Leaf flag, so it keeps the arrow through
    // which it can be opened. Only an object row loses it.
    if (hasChildren)
        flags |= ImGuiTreeNodeFlags_NavLeftJumpsBackHere;
    else if (isSubAsset)
        flags |= ImGuiTreeNodeFlags_Leaf;
    const bool open = ImGui::TreeNodeEx(label, flags);
    if (halfSelected)
        ImGui::PopStyleColor();
    // The first test also counts an opening that came without a mouse click, such as one by
    // keyboard navigation.
    selectedClicked = (open && ImGui::IsItemToggledOpen()) || ImGui::IsItemClicked(ImGuiMouseButton_Left);
    if (hasChildren)
        return open;
    if (open)
        ImGui::TreePop();
    return false;
}

void AssetBrowser::ContextMenuNoSelection(const std::shared_ptr<FileOrFolder>& folder, bool isWindowContext)
{
    // NoOpenOverItems leaves a right click on a row to that row's own menu, so the window's menu
    // appears over empty space only.
    const bool open = isWindowContext
                          ? ImGui::BeginPopupContextWindow(nullptr, ImGuiPopupFlags_MouseButtonRight | ImGuiPopupFlags_NoOpenOverItems)
                          : ImGui::BeginPopupContextItem(nullptr, ImGuiPopupFlags_MouseButtonRight);
    if (!open)
        return;
    // The root has no path to create in: its menu shows what the rows offer, disabled.
    const bool canCreate = !folder->pathInMountDir.empty();
    // Only records the choice; Draw opens the dialog after the rows. addingFolderToFolder has to
    // be reset because an earlier "new folder" may have left it set.
    auto choose = [&](ReflectedTypeBase* type) {
        addingAssetToFolder = folder;
        addingAssetType = type;
        addingFolderToFolder = false;
    };
    if (ImGui::BeginMenu("new", canCreate))
    {
        const std::vector<ReflectedTypeBase*> types = SortedTypes();
        const ReflectedTypeBase* creatable = AssetBrowserCreatableAttribute::TypeOf();
        for (ReflectedTypeBase* type : types)
            if (type->FindAttribute(creatable) && ImGui::MenuItem(type->GetName()))
                choose(type);
        if (ImGui::BeginMenu("other"))
        {
            for (ReflectedTypeBase* type : types)
            {
                // Skips types already offered one level up, abstract ones, and those not
                // assignable to Object, since CreatePending handles the new instance as an Object.
                if (type->FindAttribute(creatable) || type->FindAttribute(AbstractClassAttribute::TypeOf()) ||
                    !ReflectedTypeBase::IsAssignable(Object::TypeOf(), type))
                    continue;
                if (ImGui::MenuItem(type->GetName()))
                    choose(type);
            }
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("new folder", nullptr, false, canCreate))
    {
        addingAssetToFolder = folder;
        addingAssetType = nullptr;
        addingFolderToFolder = true;
    }
    ImGui::EndPopup();
}

void AssetBrowser::ContextMenuAsset(const std::shared_ptr<FileOrFolder>& node)
{
    if (!ImGui::BeginPopupContextItem(nullptr, ImGuiPopupFlags_MouseButtonRight))
        return;
    // The shared pointer keeps the node alive while the dialog is pending, even if the tree is
    // rebuilt meanwhile.
    if (ImGui::MenuItem("delete"))
        deletingAsset = node;
    ImGui::EndPopup();
}

void AssetBrowser::HandleDoubleClicked(const std::shared_ptr<Object>& object)
{
    if (!object)
        return;
    // The type test is what permits the static cast below, which makes no check of its own.
    if (AssetDatabase::IsObjectOfType(object, Scene::TypeOf()))
    {
        SceneManager::LoadSceneParams params(std::static_pointer_cast<Scene>(object));
        params.addType = SceneManager::LoadSceneParams::AddType::ReplacePrevious;
        params.readInputsFromFile = false;
        params.isForEditing = Editor::IsInEditMode();
        if (SceneManager* manager = SceneManager::Get())
            manager->LoadScene(params);
        return;
    }
    if (AssetDatabase::IsObjectOfType(object, GameObject::TypeOf()))
    {
        const auto gameObject = std::static_pointer_cast<GameObject>(object);
        Editor* editor = Editor::Get();
        if (editor && editor->CanOpenObjectEditor(gameObject))
            editor->TryToOpenObjectEditor(gameObject);
    }
}

// Goes from the cheapest test to the dearest: the text, the listed children, the host disk, then
// the mounted file system. For an asset, "a" is tested as "a.asset", so a folder called "a" does
// not block it.
AssetBrowser::NameCheck AssetBrowser::CheckNewName(const std::shared_ptr<FileOrFolder>& folder, std::string_view name,
                                                   bool asAsset) const
{
    if (name.empty())
        return NameCheck::Empty;
    if (!IsValidFileName(name))
        return NameCheck::NotValid;
    std::string wanted(name);
    if (asAsset)
        wanted += ".asset";
    if (!folder)
        return NameCheck::Taken;
    for (const std::shared_ptr<FileOrFolder>& child : folder->children)
        if (child->displayedName == wanted)
            return NameCheck::Taken;
    // The listing may be older than the disk, and another mount may hold the same asset path:
    // the save would then write over a file the tree does not show.
    const AssetDatabase* database = AssetDatabase::Get();
    // The path ends in a slash, so the name can be appended directly. It is empty when there is no
    // database or the folder lies outside the assets root, and creation is then refused.
    const std::string folderPath = GetSystemFilePath(folder);
    if (folderPath.empty() || HostPathExists(folderPath + wanted))
        return NameCheck::Taken;
    std::string assetPath;
    AssignAssetUID(*folder, assetPath);
    assetPath += wanted;
    if (database && AssetDatabase_VirtualFileSystem::Exists(database->assetsRootFolder + assetPath))
        return NameCheck::Taken;
    return NameCheck::Ok;
}

const char* AssetBrowser::NameCheckMessage(NameCheck check)
{
    switch (check)
    {
    case NameCheck::Empty:
        return "file name can't be empty";
    case NameCheck::NotValid:
        return "file name is not valid";
    case NameCheck::Taken:
        return "file with same name already exists";
    case NameCheck::Ok:
        break;
    }
    return nullptr;
}

void AssetBrowser::DrawCreationDialog()
{
    // The folder may never have been opened, and CheckNewName compares the name with its listed
    // children.
    if (!addingAssetToFolder->loadedOnce)
    {
        addingAssetToFolder->loadedOnce = true;
        ListFolder(*addingAssetToFolder);
    }
    // Asked for on every frame while a target is pending; ImGui keeps a popup that is already
    // open. The dialog therefore lasts as long as addingAssetToFolder is set.
    ImGui::OpenPopup("create asset");
    ImGui::SetNextWindowSize(ImVec2(500.0f, 100.0f), ImGuiCond_Appearing);
    bool isOpen = true;
    if (ImGui::BeginPopupModal("create asset", &isOpen))
    {
        if (ImGui::IsWindowAppearing())
        {
            ImGui::SetKeyboardFocusHere();
            newFileName = "file name";
        }
        const bool entered = ImGui::InputText("file name", newFileName,
                                              ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
        // Checked anew on each frame of the dialog, so the message follows the typing and a file
        // that appears on disk meanwhile is noticed.
        const NameCheck check = CheckNewName(addingAssetToFolder, newFileName, !addingFolderToFolder);
        ImGui::SameLine(0.0f, -1.0f);
        const bool pressed = ImGui::Button("create");
        if (check == NameCheck::Ok && (entered || pressed))
        {
            CreatePending();
            ImGui::CloseCurrentPopup();
        }
        else if (const char* message = NameCheckMessage(check))
            ImGui::TextColored(kErrorTextColor, "%s", message);
        ImGui::EndPopup();
    }
    // The close button makes BeginPopupModal return false, so the target is dropped outside the
    // block above; otherwise the dialog would open again on the next frame.
    if (!isOpen)
        addingAssetToFolder = nullptr;
}

void AssetBrowser::CreatePending()
{
    // Taking the target out first ends the dialog whichever way this method returns, while the
    // local pointer keeps the node usable.
    const std::shared_ptr<FileOrFolder> folder = std::move(addingAssetToFolder);
    addingAssetToFolder = nullptr;
    const std::string wanted = addingFolderToFolder ? newFileName : newFileName + ".asset";
    const std::string hostPath = GetSystemFilePath(folder) + wanted;
    if (addingFolderToFolder)
    {
        std::error_code error;
        // create_directory returns false without an error when the directory already exists, and
        // that case is logged as a failure as well.
        if (std::filesystem::create_directory(hostPath, error) && !error)
            LOG("File '%s' opened/created", hostPath.c_str());
        else
            LOG_ERROR("Failed to open/create '%s'", hostPath.c_str());
        m_reloadAtEndOfFrame = true;
        return;
    }

    AssetDatabase* database = AssetDatabase::Get();
    Editor* editor = Editor::Get();
    if (!database)
        return;
    const std::string fileName = database->SystemPathToAssetFileName(hostPath);
    if (editor)
        editor->selectedFile = fileName;
    lastSelectedUID = fileName;
    const std::shared_ptr<void> made = addingAssetType ? addingAssetType->MakeShared() : nullptr;
    if (!made)
    {
        LOG_ERROR("failed to create object of type '%s'", addingAssetType ? addingAssetType->GetName() : "?");
        return;
    }
    // The aliasing constructor shares ownership with made, so the object is still destroyed as its
    // real type. A cast from void* adjusts no address, so the Object part must lie at the start of
    // the instance.
    const std::shared_ptr<Object> object(made, static_cast<Object*>(made.get()));
    editor_utils::undoable_actions::execute::AddObjectToAsset(fileName, object, nullptr, hostPath);
    if (editor)
    {
        editor->SetSelectedObject(object);
        editor->SaveAllDirty();
    }
    // Rebuilt at once and not by the flag, because FindSelected marks nodes of the tree it finds
    // and the new file must already be among them. It reads the editor's selection, which was set
    // above.
    ReloadRoot();
    database->CacheAllAssetsInfo();
    FindSelected();
}

void AssetBrowser::DrawDeletionDialog()
{
    ImGui::OpenPopup("delete asset");
    ImGui::SetNextWindowSize(ImVec2(500.0f, 100.0f), ImGuiCond_Appearing);
    bool isOpen = true;
    if (ImGui::BeginPopupModal("delete asset", &isOpen))
    {
        ImGui::Text("delete '%s'?", deletingAsset->pathInMountDir.c_str());
        if (ImGui::Button("Delete"))
        {
            // An object's node carries its file's path, so "delete" on an object row removes the
            // whole file, as the question shows.
            const std::string path = GetSystemFilePath(deletingAsset);
            std::error_code error;
            // remove returns false without an error when nothing is at the path, so a file already
            // gone takes the failure branch.
            if (!path.empty() && std::filesystem::remove(path, error) && !error)
            {
                LOG("deleted asset");
                // The file's edits in memory must not write it back at the next save.
                const AssetDatabase* database = AssetDatabase::Get();
                if (Editor* editor = Editor::Get(); editor && database)
                    editor->ForgetDirty(database->MountedPathToAssetFilePath(deletingAsset->pathInMountDir));
            }
            else
                LOG_ERROR("failed to delete asset");
            isOpen = false;
            // Set after a failure too, so the rebuilt tree shows what is really on disk.
            m_reloadAtEndOfFrame = true;
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel"))
            isOpen = false;
        if (!isOpen)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (!isOpen)
        deletingAsset = nullptr;
}
