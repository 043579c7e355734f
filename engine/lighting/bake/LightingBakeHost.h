#pragma once
// LightingBakeHost: what the editor lends the lighting bake while it runs: its undo steps, the
// recording of field edits against their asset, saving, the profiler's frame snapshots and
// texture loading with import. The editor installs it; without it (no editor, a headless run)
// a bake keeps its results in memory only, records and saves nothing, and loads the baked
// textures through the main asset database.

#include <memory>
#include <string_view>

class Object;
class Texture;

class ILightingBakeHost
{
public:
    virtual ~ILightingBakeHost() = default;
    /// Opens an undo step: the edits recorded until the matching EndAtomicAction undo together.
    virtual void BeginAtomicAction() = 0;
    /// Closes the innermost open undo step.
    virtual void EndAtomicAction() = 0;
    /// Records the change of object's field fieldName, already made in memory, as an undoable edit of its asset.
    virtual void ApplyFieldChange(const std::shared_ptr<Object>& object, std::string_view fieldName) = 0;
    /// Writes every modified asset to its file.
    virtual void SaveAllDirty() = 0;
    /// Asks the profiler window to keep the current frame under name.
    virtual void SaveCurrentFrame(std::string_view name) = 0;
    /// The texture at an asset path, imported when needed; empty when missing.
    virtual std::shared_ptr<Texture> LoadTexture(std::string_view assetPath) = 0;
};

namespace LightingBakeHost
{
/// Installs (or with null removes) the host.
void Set(ILightingBakeHost* host);
/// The installed host, or null.
ILightingBakeHost* Get();
} // namespace LightingBakeHost
