// Script components that outlive the engine that made them: a prefab with its own instance and
// a copy of it in the running scene, both holding script components whose declared values
// include object pointers, kept past the engine's end and destroyed afterwards, once the Lua
// state and the registry's run-time types are gone; and a component holding the reload
// subscriptions of an ended engine, destroyed while the next engine runs.

#include "game/GameTestSupport.h"

#include "assets/AssetDatabase.h"
#include "core/System.h"
#include "lua/LuaComponent.h"
#include "lua/LuaObjectRef.h"
#include "lua/LuaScript.h"
#include "lua/LuaSystem.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <memory>

using namespace game_tests;

namespace
{
/// A module declaring an object pointer and a vector; its instance logs its enabling.
constexpr const char* kHolderScript = "local Holder = { __editorInfo = { fields = { target = GameObject, speed = Vector3 } } }\n"
                                      "Holder.__index = Holder\n"
                                      "function Holder.new(self, previous) return previous or setmetatable({}, Holder) end\n"
                                      "function Holder:OnEnable() LOG('holder enabled', self.target ~= nil, self.speed.y) end\n"
                                      "return Holder\n";

/// The holder's prefab: its script component points at the prefab's child.
constexpr const char* kHolderPrefab = "GameObject$1:\n"
                                      "  components: [$2, $3]\n"
                                      "  children: [$4]\n"
                                      "Transform$2: {}\n"
                                      "LuaComponent$3:\n"
                                      "  script: scripts/holder.lua$script\n"
                                      "  genericObject:\n"
                                      "    data:\n"
                                      "      target: $4\n"
                                      "      speed: [1, 2, 3]\n"
                                      "    type:\n"
                                      "      target: shared_ptr<GameObject>\n"
                                      "      speed: Vector3\n"
                                      "GameObject$4:\n"
                                      "  components: [$5]\n"
                                      "Transform$5: {}\n";
} // namespace

TEST_CASE("Script components held past their engine's end are destroyed without it", "[lua][engine]")
{
    std::shared_ptr<GameObject> prefab, copy;
    std::shared_ptr<LuaComponent> prefabScript, copyScript;
    std::weak_ptr<ReflectedTypeBase> targetType;
    {
        qxtest::LogCapture log;
        // The scripts convert into the run's library; listed as a block, it is not the form
        // GameRun shares with the process's later runs (those expect the engine's assets in it).
        GameRun game("lua-component-past-engine", "mountAssets: [assets]\nmountLibraries:\n  - library\nassetConvertionEnabled: true\n", {},
                     {{"assets/scripts/holder.lua", kHolderScript}, {"assets/prefabs/holder.asset", kHolderPrefab}});
        AssetDatabase* database = System<AssetDatabase>::GetInternal();
        REQUIRE(database != nullptr);
        prefab = database->Load<GameObject>("prefabs/holder.asset");
        REQUIRE(prefab != nullptr);
        prefabScript = ComponentOf<LuaComponent>(prefab);
        REQUIRE(prefabScript->genericObject.GetFieldPtr("target") != nullptr);
        CHECK(*static_cast<const std::shared_ptr<GameObject>*>(prefabScript->genericObject.GetFieldPtr("target")) != nullptr);
        // The pointer type of "target" is one the registry made at run time, and empties at the engine's end.
        const ReflectedField* target = prefabScript->genericObject.type->FindField("target");
        REQUIRE(target != nullptr);
        for (const std::shared_ptr<ReflectedTypeBase>& owned : GameLibraryStaticStorage::Get().GetSerializationInfoStorage().runtimeCreatedTypes)
            if (owned.get() == target->type)
                targetType = owned;
        REQUIRE_FALSE(targetType.expired());
        // The prefab's component gets an instance too, and keeps it: no scene disables it.
        prefabScript->InitLua();
        REQUIRE(prefabScript->ref != nullptr);
        CHECK(prefabScript->ref->GetState() != nullptr);

        copy = std::dynamic_pointer_cast<GameObject>(Object::Instantiate(prefab));
        REQUIRE(copy != nullptr);
        GameRun::CurrentScene()->AddGameObject(copy);
        game.Tick();
        copyScript = ComponentOf<LuaComponent>(copy);
        CHECK(log.CountExact("holder enabled true 2") == 1);
        REQUIRE(copyScript->ref != nullptr);
        CHECK(copyScript->ref->GetState() != nullptr);
        // The copy stays referenced from here, in its scene and by its Lua instance, while the engine ends.
    }
    REQUIRE(LuaSystem::Get() == nullptr);
    CHECK(GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetAllTypes().empty());
    // The values' types live on with them.
    CHECK_FALSE(targetType.expired());
    // The scene's end disabled the copy's component and dropped its instance; the declared
    // values stay readable.
    CHECK(copyScript->ref == nullptr);
    // The prefab's instance reference forgot the closed state, so its release calls no Lua.
    REQUIRE(prefabScript->ref != nullptr);
    CHECK(prefabScript->ref->GetState() == nullptr);
    const auto* speed = static_cast<const qx::Vector3*>(copyScript->genericObject.GetFieldPtr("speed"));
    REQUIRE(speed != nullptr);
    CHECK(*speed == qx::Vector3(1.0f, 2.0f, 3.0f));

    // Destroyed now, with nothing of the engine left (a crash before the mend).
    const std::weak_ptr<LuaComponent> copyGone = copyScript, prefabGone = prefabScript;
    copyScript.reset();
    copy.reset();
    prefabScript.reset();
    prefab.reset();
    CHECK(copyGone.expired());
    CHECK(prefabGone.expired());
    CHECK(targetType.expired());
}

TEST_CASE("A script component's reload subscriptions from an ended engine leave the next engine's alone", "[lua][engine]")
{
    const FileList files = {{"assets/scripts/holder.lua", kHolderScript}, {"assets/prefabs/holder.asset", kHolderPrefab}};
    const std::string config = "mountAssets: [assets]\nmountLibraries:\n  - library\nassetConvertionEnabled: true\n";
    // What a component still enabled when its engine's Lua system went away holds: the handles
    // and the system of its subscriptions (taken from one enabled in the first engine's scene).
    std::shared_ptr<LuaComponent> stale = std::make_shared<LuaComponent>();
    {
        GameRun game("lua-component-stale-reload-1", config, {}, files);
        const std::shared_ptr<GameObject> copy =
            std::dynamic_pointer_cast<GameObject>(Object::Instantiate(System<AssetDatabase>::GetInternal()->Load<GameObject>("prefabs/holder.asset")));
        REQUIRE(copy != nullptr);
        GameRun::CurrentScene()->AddGameObject(copy);
        game.Tick();
        const std::shared_ptr<LuaComponent> enabled = ComponentOf<LuaComponent>(copy);
        REQUIRE(enabled->onBeforeScriptsReloadingHandler.id != -1);
        stale->onBeforeScriptsReloadingHandler = enabled->onBeforeScriptsReloadingHandler;
        stale->onAfterScriptsReloadingHandler = enabled->onAfterScriptsReloadingHandler;
        stale->reloadSubscriptionsSystem = enabled->reloadSubscriptionsSystem;
        CHECK(stale->reloadSubscriptionsSystem == LuaSystem::Get()->GetInstanceId());
    }

    GameRun game("lua-component-stale-reload-2", config, {}, files);
    const std::shared_ptr<GameObject> copy =
        std::dynamic_pointer_cast<GameObject>(Object::Instantiate(System<AssetDatabase>::GetInternal()->Load<GameObject>("prefabs/holder.asset")));
    REQUIRE(copy != nullptr);
    GameRun::CurrentScene()->AddGameObject(copy);
    game.Tick();
    const std::shared_ptr<LuaComponent> live = ComponentOf<LuaComponent>(copy);
    // The new engine's first subscriptions get the same handle numbers as the old ones.
    REQUIRE(live->onBeforeScriptsReloadingHandler.id == stale->onBeforeScriptsReloadingHandler.id);
    CHECK(live->reloadSubscriptionsSystem != stale->reloadSubscriptionsSystem);

    stale.reset();
    // The live component still hears the reload.
    LuaSystem::Get()->onBeforeScriptsReloading.Invoke();
    CHECK(live->onBeforeReloadingCalled);
    LuaSystem::Get()->onAfterScriptsReloading.Invoke();
    CHECK_FALSE(live->onBeforeReloadingCalled);
    CHECK(live->ref != nullptr);
}
