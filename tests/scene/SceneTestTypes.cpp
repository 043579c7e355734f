// The probe components and recording scene systems of the scene tests.

#include "SceneTestSupport.h"

namespace scene_tests
{
// The list is a function-local static, built on the first call, so it is ready no matter which
// translation unit asks first. It outlives the single test, which is why a test that cares about
// events starts with Events().clear(); the returned reference makes that clear act on the shared
// list.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// Starts false and is changed by assigning through the returned reference. The value stays set for
// whatever runs next, so a test that turns it on has to turn it off again.
bool& SystemsListening()
{
    static bool listening = false;
    return listening;
}

void Probe::Update()
{
    // Counter and event come before the hook. The hook therefore already sees its own call
    // counted, and events caused by the hook land after this one in the list.
    ++updates;
    Events().push_back(name + ".Update");
    // Calling an empty std::function throws std::bad_function_call, so a probe without a hook must
    // skip the call.
    if (onUpdate)
        onUpdate(*this);
}

void Probe::RenderUpdate()
{
    ++renderUpdates;
    Events().push_back(name + ".RenderUpdate");
    if (onRenderUpdate)
        onRenderUpdate(*this);
}

void Probe::OnEnable()
{
    ++enables;
    Events().push_back(name + ".OnEnable");
    // The callable lives inside the probe. A hook may change the scene, but it must not reassign
    // itself or release the last reference to its probe while it runs.
    if (onEnable)
        onEnable(*this);
}

void Probe::OnDisable()
{
    ++disables;
    Events().push_back(name + ".OnDisable");
    if (onDisable)
        onDisable(*this);
}

REFLECT_BEGIN(Probe)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()

REFLECT_BEGIN(ProbeAtMinus99)
REFLECT_COMPONENT_ATTRIBUTE();
// This type inherits its callbacks from Probe, and events carry the instance name rather than the
// type. Probes of different types in one test need distinct names to be told apart.
REFLECT_END()

REFLECT_BEGIN(ProbeAt100)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()

REFLECT_BEGIN(RenderOnlyAt1000)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()

REFLECT_BEGIN(NoWorkProbe)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()

REFLECT_BEGIN(EditModeProbe)
REFLECT_COMPONENT_ATTRIBUTE();
// The edit-mode attribute comes on top of the component attribute, and of the probes here only
// this class has it; the base Probe is registered without it.
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_END()

REFLECT_BEGIN(UndeclaredComponent)
REFLECT_END()

REFLECT_BEGIN(AbstractProbe)
REFLECT_COMPONENT_ATTRIBUTE();
// Registered like the other probes although Required() is pure virtual, so the type has an entry
// but no instance of it can exist.
REFLECT_END()

// Scene systems at the update orders of the engine's own scene systems; they record their
// ticks only while a test listens, so the other tests' scenes are not affected.
#define SCENE_TEST_SYSTEM(ClassName, order)                                                                          \
    class ClassName : public SceneSystem<ClassName>                                                                  \
    {                                                                                                                \
        REFLECTED_CLASS(ClassName)                                                                                   \
    public:                                                                                                          \
        static constexpr int32_t updateOrder = order;                                                                \
        void Update() override                                                                                       \
        {                                                                                                            \
            if (SystemsListening())                                                                                  \
                Events().push_back(#ClassName ".Update");                                                            \
        }                                                                                                            \
        void RenderUpdate() override                                                                                 \
        {                                                                                                            \
            if (SystemsListening())                                                                                  \
                Events().push_back(#ClassName ".RenderUpdate");                                                      \
        }                                                                                                            \
    };                                                                                                               \
    REFLECT_BEGIN_UNREGISTERED(ClassName)                                                                            \
    REFLECT_END()                                                                                                    \
    static SceneSystemRegistrator<ClassName> QX_REFLECT_CONCAT(registrator, ClassName)(#ClassName);

SCENE_TEST_SYSTEM(TestSystemAtMinus850, -850)
SCENE_TEST_SYSTEM(TestSystemAtMinus100, -100)
SCENE_TEST_SYSTEM(TestSystemAtMinus1, -1)
SCENE_TEST_SYSTEM(TestSystemAt0, 0)
SCENE_TEST_SYSTEM(TestSystemAt100, 100)

REFLECT_BEGIN_UNREGISTERED(TestSystemFamily)
REFLECT_END()
REFLECT_BEGIN_UNREGISTERED(TestDerivedSystem)
REFLECT_END()
static SceneSystemRegistrator<TestDerivedSystem> derivedSystemRegistrator("TestDerivedSystem");
} // namespace scene_tests

#include "InputsRecorderStandIn.h"

namespace scene_tests
{
// The namespace is closed before the include and reopened here, so that the header's own
// declarations do not end up nested inside scene_tests.
REFLECT_BEGIN_UNREGISTERED(InputsRecorderStandIn)
REFLECT_END()
} // namespace scene_tests
