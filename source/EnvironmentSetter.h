#pragma once
// EnvironmentSetter: makes its SceneEnvironment asset (sky, fog, exposure, light probes) the
// environment of the scene that holds it, each time it is enabled. Nothing is undone when it is
// disabled, so a scene's look follows the setter enabled last.

#include "scene/Component.h"

#include <memory>

class SceneEnvironment;

class EnvironmentSetter : public Component
{
    REFLECTED_CLASS(EnvironmentSetter, Component)

public:
    /// Installs environment (empty: none) as its scene's environment.
    void OnEnable() override;

    std::shared_ptr<SceneEnvironment> environment;
};
