// A game library as a shared object: one reflected type, one global system and one scene
// system, all registered in the library's own storage, and the exported entry function.

#include "Config.h"
#include "GameLibrary.h"
#include "Reflection.h"
#include "System.h"

namespace quorvex_test_library
{
class QuorvexTestLibraryType
{
    REFLECTED_CLASS(QuorvexTestLibraryType)

public:
    virtual ~QuorvexTestLibraryType() = default;
    int32_t value = 7;
};

// Fails its Init when the configuration says so, so a test can stop an engine's start-up
// from outside the program.
class QuorvexTestLibrarySystem : public System<QuorvexTestLibrarySystem>
{
public:
    bool Init() override { return !CfgGet("quorvexTestLibraryFailInit", false); }
};

class QuorvexTestLibrarySceneSystem : public SceneSystem<QuorvexTestLibrarySceneSystem>
{
    REFLECTED_CLASS(QuorvexTestLibrarySceneSystem)
};

REFLECT_BEGIN(QuorvexTestLibraryType)
    REFLECT_FIELD(value);
REFLECT_END()

REFLECT_BEGIN(QuorvexTestLibrarySceneSystem)
REFLECT_END()

static SystemRegistrator<QuorvexTestLibrarySystem> systemRegistrator("QuorvexTestLibrarySystem");
static SceneSystemRegistrator<QuorvexTestLibrarySceneSystem> sceneSystemRegistrator("QuorvexTestLibrarySceneSystem");

class QuorvexTestLibrary final : public GameLibrary
{
public:
    GameLibraryStaticStorage& GetStaticStorage() override { return GameLibraryStaticStorage::Get(); }
};
} // namespace quorvex_test_library

QUORVEX_GAME_LIBRARY_ENTRY(quorvex_test_library::QuorvexTestLibrary)
