#pragma once
// Shaders: ShaderQuality, the quality levels a shader is compiled at and the renderer picks
// from, and Shader, the asset that pairs one vertex-stage source (".vs") with one fragment-
// stage source (".fs") and says how to compile them: its defines, its variants (each with
// defines of its own and a condition a material prefers it under), its quality levels, its
// default material parameters, an optional depth-only companion and two render-state flags.
//
// Loading a shader through the asset database compiles every quality x variant for every
// target renderer type through the shader importer (or takes the binaries from the library
// cache while their freshness records hold); the running renderer's binaries become device
// programs. The renderer asks GetProgram(variant) and gets the compiled quality that fits its
// current shader quality. The source files are VertexShader, PixelShader and ShaderInclude
// objects, made by the shader importer (BasicShaderAssetImporter.h).
//
// The compiled device objects have one owner: copies of a shader share them and the last
// holder destroys them.

#include "reflection/Reflection.h"
#include "render/ShaderDefine.h"
#include "render/ShaderParameters.h"
#include "serialization/Object.h"

#include <gfx/gfx.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TextSerializer;
class BinarySerializer;

/// The quality levels of shader variants, lowest first.
enum class ShaderQuality : int32_t
{
    Lowest = 0,
    Low = 1,
    Medium = 2,
    High = 3,
    Highest = 4,
    Count = 5
};
REFLECT_ENUM(ShaderQuality, "ShaderQuality", Lowest, Low, Medium, High, Highest)

/// One variant of a shader: the defines added to its compilation and the condition under
/// which a material prefers it.
struct ShaderVariant
{
    REFLECTED_STRUCT(ShaderVariant)

    enum class Condition : int32_t
    {
        Default = 0,
        HasAlpha = 1,
        Count = 2
    };

    Condition condition = Condition::Default;
    std::vector<ShaderDefine> defines;
};
REFLECT_ENUM(ShaderVariant::Condition, "ShaderVariant::Condition", Default, HasAlpha)

/// The device objects of one compiled (quality, variant) combination; invalid handles mean none.
struct ShaderVariantCompiled
{
    gfx::ProgramHandle program;
    gfx::ShaderHandle vsHandle;
    gfx::ShaderHandle fsHandle;
};

/// An asset file with its modification time as the asset database reported it.
struct AssetWithModificationDate
{
    REFLECTED_STRUCT(AssetWithModificationDate)

    std::string assetPath;
    uint64_t modificationDate = 0;
};

/// A vertex-stage source file (".vs"), object id "shader".
class VertexShader : public Object
{
    REFLECTED_CLASS(VertexShader, Object)
};

/// A fragment-stage source file (".fs"), object id "shader".
class PixelShader : public Object
{
    REFLECTED_CLASS(PixelShader, Object)
};

/// A shader include file (".sh"), object id "shaderInclude".
class ShaderInclude : public Object
{
    REFLECTED_CLASS(ShaderInclude, Object)
};

/// The set of device objects a shader compiled; destroyed with its last holder.
struct ShaderCompiledSet;

class Shader : public Object, public ISerializable
{
    REFLECTED_CLASS(Shader, Object)

public:
    static constexpr const char* uniformParameterPrefix = "uparam_";
    static constexpr const char* samplerParameterPrefix = "sparam_";

    Shader();
    ~Shader() override;
    Shader(const Shader& other);
    /// Copies every member; the compiled objects become shared with other (never duplicated).
    Shader& operator=(const Shader& other);

    /// Releases this shader's hold on its compiled objects (destroying them when it was the
    /// last holder and a device runs) and resets the compiled state. Safe to call repeatedly.
    void Unload();

    /// Reads the fields, then compiles (or takes from the library) every combination when
    /// read through the asset database.
    bool Deserialize(const TextSerializer& serializer) override;
    /// Writes the reflected fields, nothing of the compiled state.
    bool Serialize(TextSerializer& serializer) const override;
    /// A shader has no binary form: nothing is read.
    bool Deserialize(const BinarySerializer& serializer) override;
    /// A shader has no binary form: nothing is written.
    bool Serialize(BinarySerializer& serializer) const override;

    /// The compiled objects of a variant at the renderer's current shader quality (a copy).
    ShaderVariantCompiled GetCompiledVariant(int variantIndex) const;
    /// The same at an explicit current quality.
    ShaderVariantCompiled GetCompiledVariant(int variantIndex, ShaderQuality currentQuality) const;
    /// The program of GetCompiledVariant(variantIndex).
    gfx::ProgramHandle GetProgram(int variantIndex) const;

    /// "<vs asset path> + <fs asset path>" once a program was made for the running renderer.
    std::string GetDbgName() const override;

    /// True when name begins with "uparam_" or "sparam_".
    static bool IsPublicShaderUniformName(std::string_view name);
    /// Sets the value of the first global define of that name, or appends the define.
    static void AddGlobalDefine(const ShaderDefine& define);
    /// Removes the first global define of that name, moving the last one into its place.
    static void RemoveGlobalDefine(std::string_view defineName);

    /// The editor button: shows the preprocessed vertex text (when "vs" is set), then the
    /// fragment text (when "fs" is set).
    void OpenInVsCode();

    /// The compiled qualities, highest first.
    const std::vector<ShaderQuality>& GetCompiledShaderQualities() const { return m_compiledShaderQualities; }

    std::vector<ShaderVariant> variants;
    std::vector<ShaderQuality> shaderQualities;
    std::shared_ptr<Shader> depthOnlyShader;
    ShaderParameters defaultParameters;
    std::vector<ShaderDefine> defines;
    bool disableCulling = false;
    bool wireframe = false;
    bool isAlphaBlending = false;
    std::shared_ptr<PixelShader> fs;
    std::shared_ptr<VertexShader> vs;
    std::vector<ShaderVariantCompiled> variantsCompiled;
    std::string debugName;

private:
    /// Compiles or loads every combination for every target renderer type.
    void Compile(const TextSerializer& serializer);

    std::vector<ShaderQuality> m_compiledShaderQualities;
    /// Owns the device objects listed in variantsCompiled (shared by copies).
    std::shared_ptr<ShaderCompiledSet> m_compiledSet;
};

/// The process-wide defines added to every shader compilation, empty at start-up.
extern std::vector<ShaderDefine> g_globalShaderDefines;
