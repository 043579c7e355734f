#pragma once
// Material: a shader with values for its exposed parameters (vectors and textures addressed
// by uniform name). Stored as YAML or binary objects field by field ("params", "shader");
// made by the importer and changed at run time through the setters. It also keeps two caches
// of its parameters resolved for drawing, one for ordinary draws and one for draws during a
// level-of-detail transition; the render system bakes a cache on the first draw that finds it
// stale, and every setter and every read in place marks both caches stale, so a change
// reaches both kinds of draw.

#include "math/Color.h"
#include "math/Vector4.h"
#include "reflection/Reflection.h"
#include "render/BakedShaderParameters.h"
#include "render/ShaderParameters.h"
#include "serialization/Object.h"

#include <gfx/gfx.h>

#include <memory>
#include <string_view>

class IRenderMaterials;
class Material;
class Shader;
class Texture;

namespace material_render
{
/// The materials' answers to the render system (shader, program, parameter upload), which
/// VertexLayoutSystem installs while it runs.
IRenderMaterials& Access();
} // namespace material_render

class Material : public Object, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(Material, Object)

public:
    /// Sets the vector parameter uniformName to (r, g, b, a).
    void SetColor(std::string_view uniformName, const Color& color);
    /// Sets the vector parameter uniformName to (x, y, z, w).
    void SetVector4(std::string_view uniformName, const qx::Vector4& vector);
    /// Sets the texture parameter uniformName (null is stored as null).
    void SetTexture(std::string_view uniformName, const std::shared_ptr<Texture>& texture);
    /// Marks both caches stale.
    void OnAfterDeserializeCallback() override;
    /// Marks both caches stale (after a change made to params directly).
    void MarkParametersChanged();

    /// The program of the shader's variant shaderVariantIndex; invalid without a shader.
    gfx::ProgramHandle GetProgram() const;

    ShaderParameters params;
    /// Filled by the render system on the first draw that finds it stale (hence mutable).
    mutable BakedShaderParameters backedParams;
    mutable BakedShaderParameters backedParamsLodTransition;
    std::shared_ptr<Shader> shader;
    int32_t shaderVariantIndex = 0;
};
