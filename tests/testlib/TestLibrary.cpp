// A game library as a shared object: one reflected type, one global system and one scene
// system, all registered in the library's own storage, and the exported entry function.

#include "app/GameLibrary.h"
#include "core/Logging.h"
#include "core/System.h"
#include "reflection/Reflection.h"
#include "serialization/Config.h"

namespace quorvex_test_library
{
class QuorvexTestLibraryType
{
    REFLECTED_CLASS(QuorvexTestLibraryType)

public:
    virtual ~QuorvexTestLibraryType() = default;
    int32_t value = 7;
};

// Steered by the configuration, so a test of the executable can see inside a run: it fails
// its Init on "quorvexTestLibraryFailInit" and logs each render update on
// "quorvexTestLibraryLogFrames".
class QuorvexTestLibrarySystem : public System<QuorvexTestLibrarySystem>
{
public:
    bool Init() override
    {
        m_logFrames = CfgGet("quorvexTestLibraryLogFrames", false);
        return !CfgGet("quorvexTestLibraryFailInit", false);
    }
    void RenderUpdate() override
    {
        if (m_logFrames)
            LOG("QuorvexTestLibrarySystem render update");
    }

private:
    bool m_logFrames = false;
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
