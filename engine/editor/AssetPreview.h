#pragma once
// AssetPreview: the editor window "AssetPreview". It shows the object selected in the editor
// (or the one the user locked) rendered in a small scene of its own: a game object or prefab,
// a model, a mesh, a material, a shader or a cube map; a plain texture is shown as an image
// with a choice of channels and mip level. A right click on the picture writes it to
// "export.png" in the working folder a few frames later, once the GPU has handed it over.
//
// The look and the scene come from the editor-only settings asset AssetPreviewSettings; the
// system works on a copy of the settings' scene (or, without one, on a scene with one camera
// that the editor's camera controller steers), so previews never change the asset:
//
//     std::shared_ptr<Scene> scene = GetAssetPreviewScene();   // the copy, while the system runs
//
// A game object is copied once per selection and kept; every other kind is built anew in every
// frame. The menu bar shows the controls for the object of the previous frame.

#include "assets/SettingsManager.h"
#include "core/EditorWindow.h"
#include "core/System.h"
#include "editor/AssetPreviewSystem.h"
#include "editor/GameView.h"
#include "math/RectInt.h"
#include "reflection/Reflection.h"

#include <cstdint>
#include <memory>
#include <vector>

class GameObject;
class Material;
class Mesh;
class Object;
class Scene;
class Texture;

/// What the asset preview looks like and the scene it shows objects in.
class AssetPreviewSettings : public EditorSettingsBase
{
    REFLECTED_CLASS(AssetPreviewSettings, EditorSettingsBase)

public:
    /// Given to the meshes of model previews, the base of shader previews, the first material of
    /// mesh previews.
    std::shared_ptr<Material> defaultMaterial;
    /// What material and shader previews are drawn on.
    std::shared_ptr<Mesh> defaultMesh;
    /// Copied into the preview scene to show a cube map.
    std::shared_ptr<GameObject> cubemapPreviewGameObject;
    /// The scene previews are shown in; only ever copied.
    std::shared_ptr<Scene> previewScene;
    /// The entries of the "Material" choice of mesh previews.
    std::vector<std::shared_ptr<Material>> previewMaterials;
};

class AssetPreviewSystem : public System<AssetPreviewSystem>, public IEditorWindow
{
    REFLECTED_CLASS(AssetPreviewSystem, SystemBase)

public:
    static constexpr int32_t updateOrder = 1;

    /// Texture-id flags of a texture image (the flag byte of ImGuiGlue's texture ids).
    static constexpr uint8_t kImageAlphaBlend = 0x01;
    static constexpr uint8_t kImageShowRed = 0x02;
    static constexpr uint8_t kImageShowGreen = 0x04;
    static constexpr uint8_t kImageShowBlue = 0x08;
    static constexpr uint8_t kImageShowAlpha = 0x10;
    static constexpr uint8_t kImageChannelMask = 0x20;
    /// The file the picture export writes, in the working folder.
    static constexpr const char* kExportFileName = "export";
    static constexpr const char* kExportFileExtension = ".png";

    /// Loads the settings (filling in the default mesh, material and scene), starts the copy
    /// of the preview scene and registers the window; true.
    bool Init() override;
    /// Unregisters the window and terminates the preview scene.
    void Term() override;

    /// The window body (see the .cpp).
    void Draw() override;
    const char* GetName() const override { return "AssetPreview"; }

    /// The flag byte of the texture image for the channels shown.
    uint8_t GetTextureImageFlags() const;
    /// The texture id of a texture image: texture's handle, GetTextureImageFlags and mip.
    uint32_t MakeTextureImageId(const Texture& texture, uint8_t mip) const;
    /// Starts writing what the preview shows to "export.png": converted to RGBA8, read back and
    /// written once the GPU has handed the pixels over; an error line when it cannot start.
    void ExportAsPng();
    /// Hands pixels (width x height RGBA8, owned from here on, freed in every case) to the
    /// writer of "export.png" once readyFrame is rendered. A refused read-back (readyFrame
    /// UINT32_MAX) logs its line and writes nothing.
    void SchedulePngWrite(uint32_t readyFrame, uint16_t width, uint16_t height, uint8_t* pixels);
    /// Writes width x height RGBA8 pixels as "export.png", replacing the file only once the
    /// new one is complete; one error line naming the file on failure.
    static bool WritePng(uint16_t width, uint16_t height, const uint8_t* pixels);

    /// The settings loaded at start-up.
    std::shared_ptr<AssetPreviewSettings> settings;
    /// The system's copy of the settings' scene, in which previews are built and drawn.
    std::shared_ptr<Scene> previewScene;
    /// The object shown in previewScene.
    std::shared_ptr<GameObject> previewGameObject;
    /// The copy of a selected game object, kept while the selection lasts.
    std::shared_ptr<GameObject> instantiatedAssetGameObject;
    /// The window shows lockedSelectedObject instead of the editor's selection.
    bool isSelectionLocked = false;
    std::shared_ptr<Object> lockedSelectedObject;
    /// The object shown in the previous frame, to notice a change of selection.
    std::weak_ptr<Object> previousSelectedObject;
    /// The screen rectangle of the preview image, in pixels.
    RectInt windowRect;
    bool showFloor = false;
    bool showGrid = true;
    /// Which menu-bar controls are shown (set for the next frame by the kind shown).
    bool showShowFloorCheckbox = true;
    bool showAlphaCheckbox = true;
    bool showMaterialSelector = true;
    /// The channels of a texture image that are shown.
    bool showWithRed = true;
    bool showWithGreen = true;
    bool showWithBlue = true;
    bool showWithAlpha = true;
    /// The preview camera's far plane before the first framing; -1 until then.
    float originalCameraFarPlane = -1.0f;
    /// The material of mesh previews.
    std::shared_ptr<Material> meshPreviewMaterial;
    /// Renders the preview scene into the window.
    GameView gv;
    /// The frame at which the read-back of the last export completes.
    uint32_t requestedTexturePngReadyFrame = UINT32_MAX;
    /// The mip level of texture previews: -1 the whole texture, else that level. Shared by all
    /// textures and kept across selections.
    int32_t textureMipLevel = -1;

private:
    /// What the preview shows for an object, in the order the object's type is tested.
    enum class Kind
    {
        Nothing,
        GameObject,
        Model,
        Mesh,
        Material,
        Shader,
        Cubemap,
        Texture,
    };

    /// Builds the scene used when the settings name none: one camera tagged "Camera".
    static std::shared_ptr<Scene> MakeFallbackScene();
    /// The kind of preview of object (Nothing for null and for other types).
    static Kind KindOf(const std::shared_ptr<Object>& object);
    /// The menu bar: lock, floor and grid, channel buttons and size, the "Material" choice.
    void DrawMenuBar(const std::shared_ptr<Object>& selected, Kind kind, const std::shared_ptr<Object>& editorSelection);
    /// The object to show for selected (null for none; keptCopy for a game object still
    /// selected), after the previous one left the preview scene; the mip slider of textures
    /// and the mip level shown (outMip). Sets the menu-bar controls of the next frame.
    std::shared_ptr<GameObject> BuildPreviewObject(Kind kind, const std::shared_ptr<Object>& selected,
                                                   std::shared_ptr<GameObject> keptCopy, int32_t& outMip);
    /// Makes previewObject the one shown: at the origin unless near it, unrotated unless
    /// nearly so, in the preview scene.
    void PlacePreviewObject(const std::shared_ptr<GameObject>& previewObject);
    /// Updates the preview scene, frames its camera on the object, switches the floor and
    /// draws the scene (or the edited scene through a selected camera) into the window.
    void DrawPreviewScene(Kind kind, const std::shared_ptr<Object>& selected, const std::shared_ptr<GameObject>& previewObject,
                          bool floorShown);
    /// Draws texture at mip (or whole, fitted) over the black texture.
    void DrawTextureImage(const Texture& texture, int32_t mip);
};
