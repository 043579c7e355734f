#pragma once
// The preprocessed-shader view of the shader inspector: compiles one stage of a shader source
// for OpenGL ES with its final text kept, puts the small header in front that makes the text
// one self-contained GLSL ES 3.0 file, moves it to "temp/shaderPreprocess.vert" or ".frag"
// and opens it with the "code" command. Nothing of the library cache or the loaded shader is
// touched, and every failure simply ends the operation.

class Object;

/// The header that makes the compiler's GLSL ES text of a stage a self-contained file.
const char* PreprocessedShaderHeader(bool isVertex);

/// Shows the preprocessed text of one stage of shader (the VertexShader or PixelShader object
/// of a source file, found among the loaded assets).
void OpenPreprocessedShader(Object* shader, bool isVertex);
