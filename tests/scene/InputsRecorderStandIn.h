#pragma once
// A stand-in for the input recorder: a GlobalInputsState that keeps, per frame, the values
// written through ReadOrWrite in their YAML text, and replays a given list of frames (each
// value a YAML document, as recorded).

#include "reflection/ReflectedTypeBase.h"
#include "scene/GlobalInputsState.h"
#include "scene/Scene.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace scene_tests
{
class InputsRecorderStandIn : public GlobalInputsState
{
    REFLECTED_CLASS(InputsRecorderStandIn, GlobalInputsState)

public:
    using Frame = std::map<std::string, std::string>;

    /// Ends the current frame: the recorded one is kept, replay moves to the next.
    void Update() override
    {
        if (!IsReading())
            recorded.emplace_back();
        ++frame;
    }

    void ReadOrWrite(std::string_view key, void* value, ReflectedTypeBase* type) override
    {
        exchangedTypes.push_back(type);
        if (IsReading())
        {
            if (frame >= replayed.size())
                return;
            const auto it = replayed[frame].find(std::string(key));
            if (it == replayed[frame].end())
                return;
            qx::yaml::Tree tree;
            if (!qx::yaml::Parse(tree, it->second))
                return;
            TextSerializerContext context;
            type->Deserialize(TextSerializer(&context, tree.Root()), value);
            return;
        }
        qx::yaml::Tree tree;
        TextSerializerContext context;
        TextSerializer cursor(&context, tree.Root().AppendChild("v"));
        type->Serialize(cursor, value);
        std::string text = qx::yaml::EmitToString(tree.Root()["v"]);
        if (recorded.empty())
            recorded.emplace_back();
        recorded.back()[std::string(key)] = text;
    }

    /// The values written, one map per frame (the frame in progress last).
    std::vector<Frame> recorded;
    /// The frames replayed while reading.
    std::vector<Frame> replayed;
    std::vector<const ReflectedTypeBase*> exchangedTypes;
    size_t frame = 0;
};

/// Adds a recorder stand-in to a running scene in place of the engine's recorder (the scene
/// owns and deletes it).
inline InputsRecorderStandIn* AddRecorder(Scene& scene)
{
    if (const auto it = scene.sceneSystems.find(GlobalInputsState::TypeOf()); it != scene.sceneSystems.end())
    {
        SceneSystemBase* engineRecorder = it->second;
        scene.sceneSystems.erase(it);
        std::erase(scene.sceneSystemsList, engineRecorder);
        engineRecorder->Term();
        delete engineRecorder;
    }
    auto* recorder = new InputsRecorderStandIn();
    recorder->scene = std::static_pointer_cast<Scene>(scene.shared_from_this());
    scene.sceneSystems.emplace(recorder->GetType(), recorder);
    scene.sceneSystemsList.push_back(recorder);
    return recorder;
}
} // namespace scene_tests
