#pragma once
// TextureViewerSystem: the editor window "TextureViewer", showing one texture of the
// renderer's debug registry of named textures (the shadow-map atlas as "shadowmap", the
// texture packer's atlas, imported textures under their names). A combo picks the name; the
// window keeps showing that name and follows its texture when it is made again under the same
// name. Hidden by default, no hotkey, not drawn while the editor is hidden.

#include "core/EditorWindow.h"
#include "core/System.h"

#include <gfx/gfx.h>

#include <string>
#include <utility>
#include <vector>

class TextureViewerSystem : public System<TextureViewerSystem>, public IEditorWindow
{
    REFLECTED_CLASS(TextureViewerSystem, SystemBase)

public:
    static constexpr int32_t updateOrder = 0;

    /// Registers the window with the editor UI; true.
    bool Init() override;
    /// Unregisters the window.
    void Term() override;

    void Draw() override;
    const char* GetName() const override { return "TextureViewer"; }
    bool ShownByDefault() const override { return false; }

    /// The handle to show among the registry's entries for currentTextureName (see the .cpp);
    /// remembers it in prevTexture. Invalid when none.
    gfx::TextureHandle ChooseTexture(const std::vector<std::pair<gfx::TextureHandle, std::string>>& registry);

    /// The name of the texture shown.
    std::string currentTextureName = "shadowmap";
    /// The handle shown last; keeps the view on that texture while it stays registered.
    gfx::TextureHandle prevTexture = {0};
};
