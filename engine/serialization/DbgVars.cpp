// The list of debug-variable records, the engine-wide switches, and DbgVarsSystem: default
// capture, "dbgvars.yaml" and the trigger pulses.

#include "reflection/Reflection.h"
#include "serialization/DbgVars.h"

#include "core/EditorWindow.h"
#include "core/FileUtils.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "reflection/ReflectedTypeBase.h"
#include "serialization/Config.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

static SystemRegistrator<DbgVarsSystem> dbgVarsSystemRegistrator("DbgVarsSystem");

REFLECT_BEGIN(DbgVarsSystem)
REFLECT_END()

// Triggers: bools whose minimum equals their maximum.
DBG_VAR(bool, dbg_genEmbeded, "Build/GenEmbeded", false, false, false);
DBG_VAR(bool, dbg_makeBuild, "Build/MakeBuild", false, false, false);

DBG_VAR(bool, dbg_drawGizmosInEditMode, "Editor/Draw gizmos in edit mode", true, false, true);
DBG_VAR(bool, dbg_drawGizmosInGameMode, "Editor/Draw gizmos in game mode", false, false, true);
DBG_VAR(bool, dbg_hideEditorInPlayMode, "Editor/Hide editor in play mode", false, false, true);
DBG_VAR(bool, dbg_readInputsFromFile, "Inputs/read from file", false, false, true);
DBG_VAR(float, dbg_meshLodOffset, "LOD/Offset", 0.0f, 0.0f, 5.0f);
DBG_VAR(float, dbg_meshLodScreenSizeScale, "LOD/ScreenSizeScale", 1.0f, 0.0f, 1.0f);
DBG_VAR(bool, dbg_meshLodTransitionEnabled, "LOD/Transition enabled", true, false, true);
DBG_VAR(bool, dbg_lodUseScreenCoverage, "LOD/Use screen coverage", true, false, true);
DBG_VAR(bool, dbg_capturePerf, "Perf/Enable Capture", false, false, true);
DBG_VAR(bool, dbg_drawPhysShapes, "Physics/draw phys shapes", false, false, true);
DBG_VAR(bool, dbg_debugCulling, "Render/Debug Culling", false, false, true);
DBG_VAR(bool, dbg_debugShadows, "Render/Debug Shadows", false, false, true);
DBG_VAR(bool, dbg_disableRender, "Render/Disable Render", false, false, true);
DBG_VAR(bool, dbg_drawBones, "Render/Draw Bones", false, false, true);
DBG_VAR(bool, dbg_drawStaticShadowsEveryFrame, "Render/Draw static shadows every frame", false, false, true);
DBG_VAR(bool, dbg_alwaysConservativeRender, "Render/Force Conservative", false, false, true);
DBG_VAR(bool, dbg_wireframeAll, "Render/Wireframe", false, false, true);
DBG_VAR(float, dbg_drawProbesScale, "SceneEnv/Draw Probes Scale", 0.0f, 0.0f, 1.0f);
DBG_VAR(bool, dbg_debugProbeRender, "SceneEnv/debug probe render", false, false, true);
DBG_VAR(bool, dbg_drawCalcPoses, "SceneEnv/draw calc poses", false, false, true);
DBG_VAR(bool, dbg_drawProbesDepth, "SceneEnv/draw probes depth", false, false, true);
DBG_VAR(bool, dbg_rebakeEveryFrame, "SceneEnv/rebake scene every frame", false, false, true);
DBG_VAR(int, dbg_skippedTextureMips, "Texture/Skipped mips on loading", 0, 0, 16);

namespace
{
// Where Load moves a file it cannot read, so the next save does not destroy it.
constexpr const char* kUnreadableFileName = "dbgvars.yaml.bad";

// The whole content of a file, or false when it cannot be opened or read.
bool ReadWholeFile(const char* fileName, std::string& outText)
{
    FILE* file = std::fopen(fileName, "rb");
    if (!file)
        return false;
    outText.clear();
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        outText.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}
} // namespace

DbgVarsSystem::DbgVarsSystem() = default;
DbgVarsSystem::~DbgVarsSystem() = default;

void DbgVarsSystem::AddDbgVar(DbgVarBase* var)
{
    GetVars().push_back(var);
}

void DbgVarsSystem::RemoveDbgVar(DbgVarBase* var)
{
    std::vector<DbgVarBase*>& vars = GetVars();
    vars.erase(std::remove(vars.begin(), vars.end(), var), vars.end());
}

std::vector<DbgVarBase*>& DbgVarsSystem::GetVars()
{
    static std::vector<DbgVarBase*> vars;
    return vars;
}

bool DbgVarsSystem::Init()
{
    std::vector<DbgVarBase*>& vars = GetVars();
    for (DbgVarBase* var : vars)
        var->type->CopyAssign(var->DefaultPtr(), var->ValuePtr());
    std::stable_sort(vars.begin(), vars.end(), [](const DbgVarBase* a, const DbgVarBase* b) {
        return qx::string_utils::CompareI(a->path, b->path) < 0;
    });

    useDbgVars = !CfgGet("disableDbgVars", false) && CfgGet("godMode", false);
    m_keepUnreadableFile = false;
    if (useDbgVars)
        Load();
    m_initialised = true;

    m_window.reset(CreateWindow(*this));
    EditorWindows::Register(AsEditorWindow(m_window.get()));
    return true;
}

void DbgVarsSystem::Update()
{
    for (DbgVarBase* var : GetVars())
    {
        if (!var->IsTrigger())
            continue;
        // Without the switches a press is dropped and the variable is left alone.
        if (useDbgVars)
            *static_cast<bool*>(var->ValuePtr()) = var->toggleNextFrame;
        var->toggleNextFrame = false;
    }
}

void DbgVarsSystem::Term()
{
    // Termination also reaches systems whose Init never ran: nothing was loaded to save.
    if (!m_initialised)
        return;
    m_initialised = false;
    EditorWindows::Unregister(AsEditorWindow(m_window.get()));
    m_window.reset();
    if (useDbgVars)
        Save();
    // The next engine run captures the compiled defaults again, so a restart neither keeps
    // this run's values as its defaults nor drops them from the file.
    for (DbgVarBase* var : GetVars())
    {
        var->type->CopyAssign(var->ValuePtr(), var->DefaultPtr());
        var->toggleNextFrame = false;
    }
}

bool DbgVarsSystem::Load()
{
    std::string text;
    if (!ReadWholeFile(kFileName, text))
    {
        // A file that exists but cannot be read must not be replaced by the next save.
        const int error = errno;
        if (error != ENOENT)
        {
            m_keepUnreadableFile = true;
            LOG_WARNING("Failed to read '%s': %s; it is left as it is", kFileName, std::strerror(error));
        }
        return false;
    }

    qx::yaml::Tree tree;
    const bool parsed = qx::yaml::Parse(tree, text, kFileName);
    const qx::yaml::NodeRef root = tree.Root();
    if (!parsed || !root.IsMap())
    {
        // The next save replaces the file: keep the unreadable one beside it for its owner.
        if (std::rename(kFileName, kUnreadableFileName) == 0)
            LOG_WARNING("'%s' does not hold a map of debug variables; nothing read, kept as '%s'", kFileName,
                        kUnreadableFileName);
        else
            LOG_WARNING("'%s' does not hold a map of debug variables; nothing read", kFileName);
        return false;
    }

    TextSerializerContext context;
    for (DbgVarBase* var : GetVars())
    {
        const qx::yaml::NodeRef node = root[var->varName];
        if (node.IsValid() && !var->IsTrigger())
            var->type->Deserialize(TextSerializer(&context, node), var->ValuePtr());
    }
    return true;
}

bool DbgVarsSystem::Save()
{
    if (m_keepUnreadableFile)
    {
        LOG_WARNING("Not writing '%s': the file could not be read at start-up", kFileName);
        return false;
    }
    qx::yaml::Tree tree;
    qx::yaml::NodeRef root = tree.Root();
    TextSerializerContext context;
    for (DbgVarBase* var : GetVars())
    {
        // A trigger is a pulse, not a setting: it is never stored.
        if (var->IsDefaulted() || var->IsTrigger())
            continue;
        TextSerializer serializer(&context, root.AppendChild(var->varName));
        var->type->Serialize(serializer, var->ValuePtr());
    }
    const std::string text = qx::yaml::EmitToString(root);

    // The text replaces the file only once it is written whole, so a failed write keeps the old one.
    const qx::file_utils::FileWriteResult written = qx::file_utils::WriteFileReplacing(kFileName, text);
    if (!written)
    {
        LOG_WARNING("Failed to write '%s': %s", kFileName, std::strerror(written.error));
        return false;
    }
    return true;
}
