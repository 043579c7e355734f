// The field clipboard: YAML entries to and from ImGui's clipboard.

#include "editor/EditorClipboard.h"

#include "assets/AssetDatabase.h"
#include "core/TinyProfiler.h"
#include "editor/EditorUtils.h"
#include "reflection/ReflectedTypeBase.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <imgui.h>
#include <qx/yaml/Yaml.h>

#include <memory>
#include <string>

namespace editor_utils
{
namespace
{
/// The YAML text of a one-entry map holding node under its own key.
std::string EmitEntry(const qx::yaml::NodeRef& node)
{
    qx::yaml::Tree tree;
    YamlUtils::DuplicateSerialized(node, tree.Root().AppendChild(node.Key()), false);
    return qx::yaml::EmitToString(tree.Root());
}

/// The entry of object in its YAML asset, looked up only: invalid when it has none.
qx::yaml::NodeRef FindEntry(const AssetDatabase& database, const std::shared_ptr<Object>& object)
{
    const std::string_view path = database.GetAssetFilePath(object);
    const std::string_view extension = AssetDatabase::GetFileExtension(path);
    if (path.empty() || (extension != "asset" && extension != "meta"))
        return {};
    return database.GetOriginalSerializedObjectNode(object);
}

/// The clipboard text for field; empty when there is nothing to copy.
std::string VarInfoToClipboardText(const VarInfo& field, void* object, ReflectedTypeBase* type)
{
    QX_PROFILE_FUNCTION();
    const std::shared_ptr<Object>& root = field.rootObject;
    AssetDatabase* database = AssetDatabase::Get();
    if (!root || !database)
        return {};

    if (field.path.empty())
    {
        if (const qx::yaml::NodeRef entry = FindEntry(*database, root); entry.IsValid())
            return EmitEntry(entry);
        // Outside any YAML asset: the object's entry in a scratch document of its own.
        TextSerializerContext scratch;
        const qx::yaml::NodeRef written = SerializeToScratchTree(root, scratch);
        return written.IsValid() ? EmitEntry(written) : std::string();
    }

    void* value = nullptr;
    ReflectedTypeBase* valueType = nullptr;
    GetVariableAndType(field, value, valueType);
    if (!value)
    {
        value = object;
        valueType = type;
    }
    if (!value || !valueType)
        return {};
    // References are written as the asset writes them.
    TextSerializerContext context;
    context.database = database;
    context.assetFilePathForUIDLocality = std::string(database->GetAssetFilePath(root));
    context.yamlTree = std::make_shared<qx::yaml::Tree>();
    TextSerializer serializer = context.GetRoot();
    TextSerializer entry = serializer.Child(valueType->GetName());
    valueType->Serialize(entry, value);
    serializer.FlushRequiestedToSerialize();
    return qx::yaml::EmitToString(context.yamlTree->Root());
}
} // namespace

void CopyVarInfoToClipboard(const VarInfo& field, void* object, ReflectedTypeBase* type)
{
    const std::string text = VarInfoToClipboardText(field, object, type);
    if (!text.empty() && ImGui::GetCurrentContext())
        ImGui::SetClipboardText(text.c_str());
}

namespace undoable_actions::execute
{
void PasteVarInfoFromClipboard(const VarInfo& field, void* object, ReflectedTypeBase* type)
{
    QX_PROFILE_FUNCTION();
    const char* text = ImGui::GetCurrentContext() ? ImGui::GetClipboardText() : nullptr;
    // A text that does not parse is reported through the YAML error callback and leaves an
    // empty map, which holds no entry to paste.
    qx::yaml::Tree tree;
    qx::yaml::Parse(tree, text ? std::string_view(text) : std::string_view());
    EditorUtils::DeserializeFromYaml(field, object, type, tree.Root());
}
} // namespace undoable_actions::execute
} // namespace editor_utils
