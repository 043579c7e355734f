// The preprocessed-shader view.

#include "render/ShaderPreprocessedView.h"

#include "assets/AssetDatabase.h"
#include "render/BasicShaderAssetImporter.h"
#include "core/ExternalProgram.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Runs one shader stage through the compiler into a temporary file, rewrites that file with a GLSL
// ES header in front, renames it by stage and hands it to the editor. The steps depend on each
// other in that order, and a failed lookup, compile or rename returns without a message. The
// output paths are fixed, so each run reuses the same files.
constexpr const char* kOutput = "temp/shaderPreprocess";
// Must stay kOutput plus ".disasm", the file that is read back after the compile.
constexpr const char* kDisasm = "temp/shaderPreprocess.disasm";

// Maps older GLSL names to their ES 3.0 forms. In the vertex stage attributes are inputs and
// varyings are outputs.
constexpr const char* kVertexHeader = "#version 300 es\n"
                                      "precision mediump float;\n"
                                      "#define texture2DLod    textureLod\n"
                                      "#define texture3DLod    textureLod\n"
                                      "#define textureCubeLod  textureLod\n"
                                      "#define texture2DGrad   textureGrad\n"
                                      "#define texture3DGrad   textureGrad\n"
                                      "#define textureCubeGrad textureGrad\n"
                                      "#define attribute in\n"
                                      "#define varying   out\n";

// Here varyings are inputs, the reverse of the vertex header. shadow2D adds a w of 1 to its
// coordinate, so the projective divide leaves it unchanged.
constexpr const char* kFragmentHeader = "#version 300 es\n"
                                        "precision highp float;\n"
                                        "#define texture2DLod    textureLod\n"
                                        "#define texture3DLod    textureLod\n"
                                        "#define textureCubeLod  textureLod\n"
                                        "#define texture2DGrad   textureGrad\n"
                                        "#define texture3DGrad   textureGrad\n"
                                        "#define textureCubeGrad textureGrad\n"
                                        "#define varying        in\n"
                                        "#define texture2D      texture\n"
                                        "#define texture2DArray texture\n"
                                        "#define texture2DProj  textureProj\n"
                                        "#define shadow2D(_sampler, _coord) (textureProj(_sampler, vec4(_coord, 1.0) ) )\n"
                                        "#define shadow2DProj(_sampler, _coord) (textureProj(_sampler, _coord) )\n"
                                        "#define texture3D   texture\n"
                                        "#define textureCube texture\n";
} // namespace

const char* PreprocessedShaderHeader(bool isVertex) { return isVertex ? kVertexHeader : kFragmentHeader; }

void OpenPreprocessedShader(Object* shader, bool isVertex)
{
    AssetDatabase* database = AssetDatabase::Get();
    if (!database || !shader)
        return;
    // The database calls below take a shared pointer, so the raw one is first traced to its owner;
    // an object the database does not hold ends the operation.
    const std::shared_ptr<Object> owner = database->FindSharedPtrFromRaw(shader);
    if (!owner)
        return;
    const std::string assetFilePath(database->GetAssetFilePath(owner));
    if (assetFilePath.empty())
        return;
    const std::string sourcePath = database->AssetFilePathToSystemPath(assetFilePath);
    if (sourcePath.empty())
        return;
    const std::string varyingDefPath = database->AssetFilePathToSystemPath("engine/shaders/varying.def.sc");

    // The compiler writes beside its output, so the temp folder has to be there.
    std::error_code error;
    // The error is not checked here: an existing folder is fine, and the later steps stop if the
    // output never appears.
    std::filesystem::create_directories("temp", error);
    // The target is OpenGL ES whatever renderer is running, and no defines are passed, so variant
    // and global defines do not show in the text.
    if (!BasicShaderAssetImporter::CallShaderc(sourcePath, kOutput, gfx::RendererType::OpenGLES, isVertex, false, {}, varyingDefPath, true))
        return;
    if (!std::filesystem::exists(kDisasm, error))
        return;

    std::string text;
    bool opened = false;
    {
        // The whole text is read into memory and the stream closed by this scope before the same
        // path is opened for truncation; otherwise the text would be lost.
        std::ifstream in(kDisasm, std::ios::binary);
        if (in)
        {
            std::ostringstream buffer;
            buffer << in.rdbuf();
            text = buffer.str();
            opened = true;
        }
    }
    if (opened)
    {
        // Skipped when the read could not open the file, so the text is not replaced by a bare
        // header. The header goes first because GLSL wants #version ahead of other code. Leaving
        // the block closes the file before the rename.
        std::ofstream out(kDisasm, std::ios::binary | std::ios::trunc);
        out << PreprocessedShaderHeader(isVertex) << text;
    }

    const std::string shown = isVertex ? "temp/shaderPreprocess.vert" : "temp/shaderPreprocess.frag";
    // Replaces the result of an earlier run for the same stage; the vertex and fragment files do
    // not overwrite each other.
    std::filesystem::rename(kDisasm, shown, error);
    if (error)
        return;
    ExternalProgram::CallApp("code", {shown});
}
