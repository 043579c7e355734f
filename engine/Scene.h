#pragma once
// Scene: a loaded scene with its game objects, component sets and scene systems. Game
// objects, components and scene systems are not part of this build yet: a scene can be made
// (an empty scene, as start-up requests when no first scene is named) but holds nothing, so
// it has no system to give and nothing to update.

#include <memory>

class ReflectedTypeBase;
class SceneSystemBase;

class Scene : public std::enable_shared_from_this<Scene>
{
public:
    virtual ~Scene() = default;

    /// The scene system of the given type, or null when the scene has none.
    SceneSystemBase* GetSystem(ReflectedTypeBase* type) const;
    /// Runs the scene's fixed tick: its scene systems and component updates (none yet).
    void Update();
    /// Runs the scene's render tick: its scene systems and component render updates (none yet).
    void RenderUpdate();
};
