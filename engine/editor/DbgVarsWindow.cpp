// The "Debug Vars" window: the filter, the group tree and one widget per debug variable.

#include "editor/DbgVarsWindow.h"

#include "reflection/GetReflectedType.h"
#include "serialization/DbgVars.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace
{
// Copies a piece of a path into a zero-terminated label; ImGui wants C strings.
const char* Label(std::string_view text, char (&buffer)[128])
{
    // At most 127 characters are copied, which leaves room for the terminating zero; a
    // 200-character piece is cut to its first 127. The precision also makes snprintf stop at the
    // end of the view, which carries no zero of its own.
    const int length = static_cast<int>(std::min(text.size(), sizeof(buffer) - 1));
    std::snprintf(buffer, sizeof(buffer), "%.*s", length, text.data());
    return buffer;
}

// The groups of path as prefixes of it ("Render/Sub/Label" gives "Render", "Render/Sub"),
// and the label after the last '/'.
std::string_view SplitPath(std::string_view path, std::vector<std::string_view>& outGroups)
{
    outGroups.clear();
    // For "Render/Sub/Label" the first slash is at 6, giving "Render" and labelStart 7; the next
    // is at 10, giving "Render/Sub" and labelStart 11, so "Label" is returned. A path without a
    // slash leaves outGroups empty and is returned whole. All results are views into the text of
    // path and last no longer than it does.
    size_t slash = path.find('/');
    size_t labelStart = 0;
    while (slash != std::string_view::npos)
    {
        outGroups.push_back(path.substr(0, slash));
        labelStart = slash + 1;
        slash = path.find('/', labelStart);
    }
    return path.substr(labelStart);
}

// The last piece of a group prefix.
std::string_view GroupName(std::string_view prefix)
{
    const size_t slash = prefix.rfind('/');
    return slash == std::string_view::npos ? prefix : prefix.substr(slash + 1);
}
} // namespace

DbgVarsWindow::DbgVarsWindow(DbgVarsSystem& inSystem)
    : m_system(inSystem)
{
}

void DbgVarsWindow::Draw()
{
    // Cleared ahead of the early return below, so a collapsed window reports no widgets and no
    // nodes instead of those of an earlier frame.
    m_shown.clear();
    m_shownGroups.clear();

    ImGui::SetNextWindowSize(ImVec2(500.0f, 500.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("dbg vars"))
    {
        // ImGui wants End for every Begin, even when Begin returned false.
        ImGui::End();
        return;
    }

    // The return value is not used: m_filter is made anew each frame from whatever m_filterText
    // holds, so text set through FilterText() works without a key press.
    ImGui::InputText("filter", &m_filterText, ImGuiInputTextFlags_EnterReturnsTrue);
    m_filter = m_filterText;
    // std::tolower is undefined for negative values, which a plain char can hold, hence the cast
    // to unsigned char.
    for (char& c : m_filter)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    ReflectedTypeBase* const floatType = GetReflectedType<float>();
    ReflectedTypeBase* const intType = GetReflectedType<int>();
    ReflectedTypeBase* const boolType = GetReflectedType<bool>();

    bool changed = false;
    m_openGroups.clear();
    m_previousGroups.clear();
    // npos stands for "the previous record met no closed node"; no real depth equals it.
    size_t previousClosedDepth = std::string_view::npos;
    char label[128];

    // The tree is built in one pass that compares each variable only with the nodes left open by
    // the one before, so variables of a group have to follow each other to share a node. Variables
    // dropped by the filter leave that state untouched.
    for (DbgVarBase* var : DbgVarsSystem::GetVars())
    {
        if (!m_filter.empty())
        {
            m_lowerPath.assign(var->path);
            for (char& c : m_lowerPath)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (m_lowerPath.find(m_filter) == std::string::npos)
                continue;
        }

        const std::string_view name = SplitPath(var->path, m_groups);

        // Close the nodes this record does not share with the open ones.
        size_t common = 0;
        // Whole prefixes are compared, not names, so "A/Sub" and "B/Sub" stay different nodes.
        // With "Render" and "Render/Sub" open, the path "Render/Wireframe" shares one group, and
        // the loop below pops just "Render/Sub".
        while (common < m_openGroups.size() && common < m_groups.size() && m_openGroups[common] == m_groups[common])
            ++common;
        while (m_openGroups.size() > common)
        {
            ImGui::TreePop();
            m_openGroups.pop_back();
        }

        bool skipped = false;
        size_t closedDepth = std::string_view::npos;
        for (size_t depth = m_openGroups.size(); depth < m_groups.size(); ++depth)
        {
            // The previous record found this very node closed: it is not emitted twice.
            if (previousClosedDepth == depth && depth < m_previousGroups.size() &&
                m_previousGroups[depth] == m_groups[depth])
            {
                skipped = true;
                // The depth is carried on, so a third or fourth variable under the same closed
                // node is skipped as well.
                closedDepth = depth;
                break;
            }
            // Once applies the open state only the first time a node appears; after that the
            // user's own opening and closing is kept.
            ImGui::SetNextItemOpen(true, ImGuiCond_Once);
            const bool open = ImGui::TreeNode(Label(GroupName(m_groups[depth]), label));
            // Recorded before the open check, so closed nodes count as shown too.
            m_shownGroups.push_back(m_groups[depth]);
            if (!open)
            {
                skipped = true;
                closedDepth = depth;
                break;
            }
            // Only a node that returned true gets here, since only those need a TreePop;
            // m_openGroups therefore matches ImGui's tree stack entry for entry.
            m_openGroups.push_back(m_groups[depth]);
        }
        // The swap keeps this record's groups for the next comparison without copying; SplitPath
        // clears the old ones left in m_groups. It runs for skipped records too, and name stays
        // valid because it views the path, not the vector.
        m_previousGroups.swap(m_groups);
        previousClosedDepth = closedDepth;
        if (skipped)
            continue;

        Label(name, label);
        if (var->type == floatType)
        {
            changed |= ImGui::SliderFloat(label, static_cast<float*>(var->ValuePtr()),
                                          *static_cast<const float*>(var->MinPtr()),
                                          *static_cast<const float*>(var->MaxPtr()), "%.3f");
        }
        else if (var->type == intType)
        {
            changed |= ImGui::SliderInt(label, static_cast<int*>(var->ValuePtr()),
                                        *static_cast<const int*>(var->MinPtr()),
                                        *static_cast<const int*>(var->MaxPtr()), "%d");
        }
        else if (var->type == boolType && var->IsTrigger())
        {
            // A trigger only asks for its pulse and does not set changed, so pressing it writes no
            // file.
            if (ImGui::Button(label))
                var->toggleNextFrame = true;
        }
        else if (var->type == boolType)
        {
            changed |= ImGui::Checkbox(label, static_cast<bool*>(var->ValuePtr()));
        }
        else
        {
            ImGui::TextDisabled("%s: unsupported type", label);
        }
        // ImGui reports the rectangle of the last submitted item, so nothing may be drawn between
        // the widget and these calls.
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        m_shown.push_back({var, min.x, min.y, max.x, max.y});
    }

    // The last variable's nodes are still open here and have to be popped before End.
    while (!m_openGroups.empty())
    {
        ImGui::TreePop();
        m_openGroups.pop_back();
    }
    ImGui::End();

    // Saving waits until the loop is over, so a frame writes the file at most once.
    if (changed && m_system.useDbgVars)
        m_system.Save();
}

DbgVarsWindow* DbgVarsSystem::CreateWindow(DbgVarsSystem& system)
{
    return new DbgVarsWindow(system);
}

IEditorWindow* DbgVarsSystem::AsEditorWindow(DbgVarsWindow* window)
{
    return window;
}

void DbgVarsSystem::WindowDeleter::operator()(DbgVarsWindow* window) const
{
    delete window;
}
