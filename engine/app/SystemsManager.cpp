// The running set of global systems: creation in update order, publishing to Lua,
// initialisation, the per-tick walks and termination in reverse.

#include "app/SystemsManager.h"

#include "app/Engine.h"
#include "core/Logging.h"
#include "core/System.h"
#include "core/TinyProfiler.h"
#include "lua/LuaSystem.h"
#include "reflection/Reflection.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <cstring>
#include <memory>
#include <string>
#include <tsl/robin_map.h>

namespace
{
// Set at the start of Init and cleared at the end of Term, so systems can reach the manager from
// their own Init and Term.
SystemsManager* g_manager = nullptr;

// Registration names of the running manager's systems, for log lines and profiler scopes.
// Filled by Init, emptied by Term.
tsl::robin_map<const SystemBase*, const char*>& NameMap()
{
    static tsl::robin_map<const SystemBase*, const char*> names;
    return names;
}

const char* NameOf(const SystemBase* system)
{
    const auto it = NameMap().find(system);
    // An unknown system gives an empty string, not null, so the result can go straight into "%s"
    // or a string_view.
    return it != NameMap().end() ? it->second : "";
}
} // namespace

SystemsManager::~SystemsManager()
{
    if (!systems.empty())
        Term();
}

SystemsManager* SystemsManager::Get()
{
    return g_manager;
}

std::string_view SystemsManager::GetSystemName(const SystemBase* system)
{
    return NameOf(system);
}

// The list must be empty on entry, because names starts empty and the loops below pair both by
// index. After a failed Init the later systems have not been initialised, yet Term still visits
// them, so a system's Term must cope with that.
bool SystemsManager::Init()
{
    QX_PROFILE_FUNCTION();
    g_manager = this;
    NameMap().clear();

    GameLibraryStaticStorageImpl& storage = GameLibraryStaticStorage::Get();
    // Scene systems are only put in order here; the loop below creates global ones alone.
    SortRegistratorsByUpdateOrder(storage.sceneSystemRegistrators);
    SortRegistratorsByUpdateOrder(storage.systemRegistrators);

    std::vector<const char*> names;
    names.reserve(storage.systemRegistrators.size());
    for (SystemRegistratorBase* registrator : storage.systemRegistrators)
    {
        if (!registrator)
            continue;
        SystemBase* system = nullptr;
        // The Engine already exists, so it takes its registration's place in the list instead of
        // being created a second time.
        if (std::strcmp(registrator->systemName, "Engine") == 0)
        {
            system = Engine::Get();
            if (!system)
            {
                LOG_ERROR("No Engine exists to take the place of the 'Engine' system");
                continue;
            }
            // CreateSystem is not called for the Engine, so its order is copied from the
            // registrator by hand.
            system->m_updateOrder = registrator->GetUpdateOrder();
        }
        else
        {
            system = registrator->CreateSystem();
            // A system that cannot be created is left out and the start goes on; only a false from
            // a system's Init ends it.
            if (!system)
            {
                LOG_ERROR("Failed to create '%s' system", registrator->systemName);
                continue;
            }
        }
        // Both lists grow together and a skipped registrator adds to neither, which keeps index i
        // on the same system in both.
        systems.push_back(system);
        names.push_back(TinyProfilerPermanentName(registrator->systemName));
    }
    // The tick flags are copied once, so changing them on a system later does not alter the walk.
    m_slots.clear();
    m_slots.reserve(systems.size());
    for (size_t i = 0; i < systems.size(); ++i)
        m_slots.push_back({systems[i], names[i], systems[i]->m_hasUpdate, systems[i]->m_hasRenderUpdate});

    // Every system exists before any is published or initialised.
    for (size_t i = 0; i < systems.size(); ++i)
    {
        NameMap().insert_or_assign(systems[i], names[i]);
        if (LuaSystem* lua = LuaSystem::Get())
            lua->RegisterRawGlobalObject(names[i], systems[i]->GetType(), systems[i]);
    }

    QX_PROFILE_SCOPE("Init systems");
    for (size_t i = 0; i < systems.size(); ++i)
    {
        QX_PROFILE_FUNCTION_DYNAMIC(names[i]);
        LOG("Init %s", names[i]);
        if (!systems[i]->Init())
        {
            LOG("Failed to init '%s' system", names[i]);
            return false;
        }
    }
    LOG("All systems inited");
    return true;
}

// The flags of a slot decide whether the virtual call is made. Where systems[i] no longer matches
// its slot, the system is called regardless of flags and its name comes from NameMap.
template <bool isRender>
void SystemsManager::Walk(TinyProfilerSiblingScopes& scopes)
{
    for (size_t i = 0; i < systems.size(); ++i)
    {
        const Slot* slot = SlotAt(i);
        // A system whose class keeps the empty slot still shows in the profiler, at no cost.
        if (slot && !(isRender ? slot->hasRenderUpdate : slot->hasUpdate))
        {
            scopes.NextInstant(slot->name);
            continue;
        }
        scopes.Next(slot ? slot->name : NameOf(systems[i]));
        if constexpr (isRender)
            systems[i]->RenderUpdate();
        else
            systems[i]->Update();
    }
}

void SystemsManager::Update()
{
    QX_PROFILE_FUNCTION();
    QX_PROFILE_SIBLINGS(scopes);
    Walk<false>(scopes);
}

void SystemsManager::RenderUpdate()
{
    QX_PROFILE_FUNCTION();
    QX_PROFILE_SIBLINGS(scopes);
    Walk<true>(scopes);
}

void SystemsManager::Term()
{
    QX_PROFILE_FUNCTION();
    for (size_t i = systems.size(); i-- > 0;)
    {
        SystemBase* system = systems[i];
        const char* name = NameOf(system);
        QX_PROFILE_FUNCTION_DYNAMIC(name);
        LOG("Term %s", name);
        // Init did not create the Engine, so it is neither terminated nor deleted here; only its
        // entry is dropped.
        if (system->GetType() == Engine::TypeOf())
        {
            LOG("Found engine");
        }
        else
        {
            system->Term();
            delete system;
        }
        // Systems earlier in the order terminate next, and one that looks through the list then
        // finds null instead of a deleted object.
        systems[i] = nullptr;
    }
    systems.clear();
    m_slots.clear();
    // Emptied only after the loop, which still needs the names for its log lines.
    NameMap().clear();
    // If another manager's Init has run since, that one stays current.
    if (g_manager == this)
        g_manager = nullptr;
}

// The type every system without a reflected type of its own is published with.
REFLECT_BEGIN(SystemBase)
REFLECT_END()
