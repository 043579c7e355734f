// glslang validation, uniform reflection and preprocessing; GLSL ES restatement.

#include "Glsl.h"

#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <spirv_cross/spirv_glsl.hpp>

#include <sstream>

namespace shadercompiler
{
namespace
{
// Checks a combined GLSL 4.50 stage with glslang, lists the uniforms it declares and produces the
// text to ship. CompileStage parses the source, lets ReflectUniforms walk the resulting tree, then
// runs the preprocessor alone to get the final GLSL. MakeEsText takes GLSL 4.50 text and returns
// it unchanged if it already parses as ES, or else rewrites it by way of SPIR-V and spirv-cross.
// Errors are appended to a message string that callers pass through, with TranslateLog putting
// glslang's log into the tool's own form. A GlslangProcess must be alive around all of this.
const char* const kPredefinedUniforms[] = {"u_viewRect", "u_viewTexel",   "u_view",     "u_invView",      "u_proj",        "u_invProj",
                                           "u_viewProj", "u_invViewProj", "u_model",    "u_modelView",    "u_modelViewProj", "u_alphaRef4"};

// Decides which uniforms stay out of the reflected list. The names must match exactly, and
// everything starting with gl_ is left out too. A uniform that the device sets but this table
// lacks would be listed as one of the shader's own, or refused if its type is not supported.
bool IsPredefined(std::string_view name)
{
    for (const char* p : kPredefinedUniforms)
        if (name == p)
            return true;
    return name.starts_with("gl_");
}

// Turns glslang's "ERROR: 0:12: text" lines into "file:line: error: text" of the source.
void TranslateLog(const char* log, const SourceText* source, std::string& ioMessages)
{
    // A null log counts as empty, since a stream cannot be built from a null pointer.
    std::istringstream stream(log ? log : "");
    std::string line;
    while (std::getline(stream, line))
    {
        if (line.empty())
            continue;
        std::string_view rest = line;
        std::string kind;
        if (rest.starts_with("ERROR: "))
        {
            kind = "error";
            rest.remove_prefix(7);
        }
        else if (rest.starts_with("WARNING: "))
        {
            kind = "warning";
            rest.remove_prefix(9);
        }
        else
        {
            // Lines with neither prefix pass through as they are.
            ioMessages += line + "\n";
            continue;
        }
        // "<string>:<line>: message"
        const size_t c1 = rest.find(':');
        const size_t c2 = c1 == std::string_view::npos ? c1 : rest.find(':', c1 + 1);
        // Both numbers need at least one digit. The loop below then drops the location if anything
        // else stands before the second colon, so a message that merely contains colons is not cut
        // up.
        bool located = c1 != std::string_view::npos && c2 != std::string_view::npos && c1 > 0 && c2 > c1 + 1;
        uint32_t lineNumber = 0;
        for (size_t i = 0; located && i < c2; ++i)
        {
            if (i == c1)
                continue;
            if (rest[i] < '0' || rest[i] > '9')
                located = false;
            else if (i > c1)
                lineNumber = lineNumber * 10 + uint32_t(rest[i] - '0');
        }
        if (!located)
        {
            // "1 compilation errors.  No code generated." and the like carry no place.
            if (rest.find("compilation errors") == std::string_view::npos)
                ioMessages += kind + ": " + std::string(rest) + "\n";
            continue;
        }
        std::string_view message = rest.substr(c2 + 1);
        while (!message.empty() && message.front() == ' ')
            message.remove_prefix(1);
        // Without a source there is nothing to map back to, so the line is given as "<text>:12".
        const std::string where = source ? source->Where(lineNumber) : "<text>:" + std::to_string(lineNumber);
        ioMessages += where + ": " + kind + ": " + std::string(message) + "\n";
    }
}

EShLanguage Language(bool isVertex) { return isVertex ? EShLangVertex : EShLangFragment; }

// Has to run before parse or preprocess. The check, the preprocessing and the SPIR-V route all use
// it, so they read the source under the same rules. SPIR-V wants explicit locations and bindings;
// the two auto-map settings accept shaders that leave them out.
void SetupOpenGl(glslang::TShader& shader, bool isVertex)
{
    shader.setEnvInput(glslang::EShSourceGlsl, Language(isVertex), glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
}

// GLSL spelling of a non-block type ("float", "ivec3", "mat2x3", "bool").
std::string TypeName(const glslang::TType& type)
{
    // Used for error messages only.
    std::string basic = type.getBasicTypeString().c_str();
    if (type.isMatrix())
    {
        // GLSL names columns first, so 2 columns and 3 rows give "mat2x3", while a square matrix
        // has a single number, as in "mat4".
        std::string name = (basic == "double" ? "dmat" : "mat") + std::to_string(type.getMatrixCols());
        if (type.getMatrixRows() != type.getMatrixCols())
            name += "x" + std::to_string(type.getMatrixRows());
        return name;
    }
    if (type.isVector())
    {
        const char* prefix = basic == "float" ? "vec" : basic == "int" ? "ivec" : basic == "uint" ? "uvec" : basic == "bool" ? "bvec" : basic == "double" ? "dvec" : nullptr;
        return prefix ? prefix + std::to_string(type.getVectorSize()) : basic + std::to_string(type.getVectorSize());
    }
    return basic;
}

bool IsWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Finds word only where no identifier character touches it: "u_view" is not found in "u_viewProj".
// The search goes on after a rejected hit, so a later whole word on the same line still counts.
bool HasWord(std::string_view line, std::string_view word)
{
    for (size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1))
    {
        const bool startOk = at == 0 || !IsWordChar(line[at - 1]);
        const bool endOk = at + word.size() >= line.size() || !IsWordChar(line[at + word.size()]);
        if (startOk && endOk)
            return true;
    }
    return false;
}

// The combined line declaring a uniform: glslang keeps no place for the declarations it
// collects, so look for the first line naming both "uniform" (or "buffer") and the name.
uint32_t DeclarationLine(const SourceText& source, std::string_view name)
{
    // Lines count from 1 in the combined text, which is what SourceText::Where is given. The
    // result is 0 when no single line holds both words, for example when a declaration is split
    // over two lines.
    uint32_t lineNumber = 0;
    size_t start = 0;
    while (start < source.text.size())
    {
        size_t end = source.text.find('\n', start);
        if (end == std::string::npos)
            end = source.text.size();
        ++lineNumber;
        const std::string_view line(source.text.data() + start, end - start);
        if ((HasWord(line, "uniform") || HasWord(line, "buffer")) && HasWord(line, name))
            return lineNumber;
        start = end + 1;
    }
    return 0;
}

// Walks the global declarations the parser kept, in the order they were declared.
bool ReflectUniforms(const glslang::TIntermediate& intermediate, const SourceText& source, std::vector<gfx::ShaderUniformDesc>& out,
                     std::string& ioMessages)
{
    glslang::TIntermAggregate* root = intermediate.getTreeRoot() ? intermediate.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root)
        return true;
    // glslang gathers the global symbols under one EOpLinkerObjects node. A tree without it has
    // nothing to reflect, which counts as success.
    glslang::TIntermAggregate* linker = nullptr;
    for (TIntermNode* node : root->getSequence())
    {
        glslang::TIntermAggregate* aggregate = node->getAsAggregate();
        if (aggregate && aggregate->getOp() == glslang::EOpLinkerObjects)
            linker = aggregate;
    }
    if (!linker)
        return true;
    // Errors below clear this flag and go on, so one run reports every unsupported uniform instead
    // of only the first.
    bool ok = true;
    for (TIntermNode* node : linker->getSequence())
    {
        const glslang::TIntermSymbol* symbol = node->getAsSymbolNode();
        if (!symbol)
            continue;
        const glslang::TType& type = symbol->getType();
        if (type.getQualifier().storage != glslang::EvqUniform && type.getQualifier().storage != glslang::EvqBuffer)
            continue;
        const std::string name(symbol->getName().c_str());
        // Blocks are reported by their type name, because the instance name in the source is
        // optional.
        if (type.getBasicType() == glslang::EbtBlock || type.getQualifier().storage == glslang::EvqBuffer)
        {
            const std::string blockName(type.getTypeName().c_str());
            const std::string where = source.Where(DeclarationLine(source, blockName));
            ioMessages += where + ": error: uniform block '" + blockName + "' is not supported; declare plain vec4, mat3, mat4 or sampler uniforms\n";
            ok = false;
            continue;
        }
        // Skipped before the type is looked at, so the type rules below apply only to the shader's
        // own uniforms.
        if (IsPredefined(name))
            continue;
        const std::string where = source.Where(DeclarationLine(source, name));
        gfx::ShaderUniformDesc desc;
        desc.name = name;
        if (type.getBasicType() == glslang::EbtSampler)
            desc.type = gfx::UniformType::Sampler;
        else if (type.getBasicType() == glslang::EbtFloat && type.isVector() && type.getVectorSize() == 4)
            desc.type = gfx::UniformType::Vec4;
        else if (type.getBasicType() == glslang::EbtFloat && type.isMatrix() && type.getMatrixCols() == 3 && type.getMatrixRows() == 3)
            desc.type = gfx::UniformType::Mat3;
        else if (type.getBasicType() == glslang::EbtFloat && type.isMatrix() && type.getMatrixCols() == 4 && type.getMatrixRows() == 4)
            desc.type = gfx::UniformType::Mat4;
        else
        {
            ioMessages += where + ": error: uniform '" + name + "' has the type '" + TypeName(type) +
                          "'; only vec4, mat3, mat4 and samplers are supported\n";
            ok = false;
            continue;
        }
        if (type.isArray())
        {
            // Nested and unsized arrays become 0 and are refused together. The upper limit is what
            // the 16-bit num can hold: 65536 would wrap to 0. "vec4 u_lights[8]" passes the type
            // check through its element type and gets num 8.
            const int size = type.isArrayOfArrays() || type.isUnsizedArray() ? 0 : type.getOuterArraySize();
            if (size <= 0 || size > 0xFFFF)
            {
                ioMessages += where + ": error: uniform '" + name + "' must be a one-dimensional array of known size\n";
                ok = false;
                continue;
            }
            desc.num = uint16_t(size);
        }
        out.push_back(std::move(desc));
    }
    return ok;
}

// Text must come without a #version line, since EsHeader supplies one and GLSL allows it only at
// the start. A null ioMessages makes this a silent test.
bool ValidEs(bool isVertex, const std::string& text, std::string* ioMessages)
{
    const std::string full = EsHeader(isVertex) + text;
    glslang::TShader shader(Language(isVertex));
    const char* strings[] = {full.c_str()};
    shader.setStrings(strings, 1);
    // The 100 is only a default; the "#version 300 es" in the header decides. glslang keeps the
    // pointers given to setStrings, so full has to live until the parse is over.
    const bool ok = shader.parse(GetDefaultResources(), 100, EEsProfile, false, false, EShMsgDefault);
    if (!ok && ioMessages)
        TranslateLog(shader.getInfoLog(), nullptr, *ioMessages);
    return ok;
}

// Acts only if #version opens the text, and leaves text that starts otherwise as it is. A version
// line with no newline after it gives an empty string.
std::string DropVersionLine(const std::string& text)
{
    if (!text.starts_with("#version"))
        return text;
    const size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}
} // namespace

// glslang needs this set-up before the first TShader is made, so the object must outlive the calls
// of CompileStage and MakeEsText.
GlslangProcess::GlslangProcess() { glslang::InitializeProcess(); }
GlslangProcess::~GlslangProcess() { glslang::FinalizeProcess(); }

// On success outGlsl holds the preprocessed text and outUniforms the shader's own uniforms. After
// a failure outGlsl is empty, but outUniforms may already hold entries and must not be used.
bool CompileStage(bool isVertex, const SourceText& inSource, std::vector<gfx::ShaderUniformDesc>& outUniforms, std::string& outGlsl,
                  std::string& ioMessages)
{
    outUniforms.clear();
    outGlsl.clear();
    const char* strings[] = {inSource.text.c_str()};
    {
        glslang::TShader shader(Language(isVertex));
        shader.setStrings(strings, 1);
        SetupOpenGl(shader, isVertex);
        if (!shader.parse(GetDefaultResources(), 450, ECoreProfile, false, false, EShMsgDefault))
        {
            TranslateLog(shader.getInfoLog(), &inSource, ioMessages);
            return false;
        }
        // A successful parse can still leave warnings in the log, and these are passed on too.
        TranslateLog(shader.getInfoLog(), &inSource, ioMessages);
        if (!ReflectUniforms(*shader.getIntermediate(), inSource, outUniforms, ioMessages))
            return false;
    }
    // A fresh TShader, because the first has already parsed the text and is gone with its scope.
    // This one only expands macros and conditionals.
    glslang::TShader shader(Language(isVertex));
    shader.setStrings(strings, 1);
    SetupOpenGl(shader, isVertex);
    // Any #include still in the text is an error here.
    glslang::TShader::ForbidIncluder includer;
    std::string preprocessed;
    if (!shader.preprocess(GetDefaultResources(), 450, ECoreProfile, false, false, EShMsgDefault, &preprocessed, includer))
    {
        TranslateLog(shader.getInfoLog(), &inSource, ioMessages);
        return false;
    }
    outGlsl = std::move(preprocessed);
    return true;
}

std::string EsHeader(bool isVertex)
{
    // GLSL wants #version ahead of everything else, so other header text must follow it.
    std::string h = "#version 300 es\n";
    // ES fragment shaders have no default precision for float, so undecorated floats would not
    // parse without this line.
    h += isVertex ? "precision mediump float;\n" : "precision highp float;\n";
    h += "#define texture2DLod    textureLod\n"
         "#define texture3DLod    textureLod\n"
         "#define textureCubeLod  textureLod\n"
         "#define texture2DGrad   textureGrad\n"
         "#define texture3DGrad   textureGrad\n"
         "#define textureCubeGrad textureGrad\n";
    // The same keyword maps differently in each stage: varying is an output of the vertex stage
    // and an input of the fragment stage. shadow2D adds w = 1.0, so the division in textureProj
    // leaves the coordinate and the compared depth as they were.
    if (isVertex)
        h += "#define attribute in\n"
             "#define varying   out\n";
    else
        h += "#define varying        in\n"
             "#define texture2D      texture\n"
             "#define texture2DArray texture\n"
             "#define texture2DProj  textureProj\n"
             "#define shadow2D(_sampler, _coord) (textureProj(_sampler, vec4(_coord, 1.0) ) )\n"
             "#define shadow2DProj(_sampler, _coord) (textureProj(_sampler, _coord) )\n"
             "#define texture3D   texture\n"
             "#define textureCube texture\n";
    return h;
}

// The text returned has neither a version line nor the header, so it compiles only behind EsHeader
// for the same stage, as ValidEs checks it. On failure outEs is empty and ioMessages says why.
bool MakeEsText(bool isVertex, const std::string& inGlsl450, std::string& outEs, std::string& ioMessages)
{
    outEs.clear();
    const std::string plain = DropVersionLine(inGlsl450);
    // Messages are dropped here because a failure is no error yet, only the reason to take the
    // longer route.
    if (ValidEs(isVertex, plain, nullptr))
    {
        outEs = plain;
        return true;
    }

    // Not valid ES as written (precision of samplers, desktop-only forms): go through SPIR-V.
    glslang::TShader shader(Language(isVertex));
    const char* strings[] = {inGlsl450.c_str()};
    shader.setStrings(strings, 1);
    SetupOpenGl(shader, isVertex);
    // Asks the parser to apply the SPIR-V rules, as its tree is turned into SPIR-V below.
    const EShMessages messages = EShMessages(EShMsgSpvRules);
    if (!shader.parse(GetDefaultResources(), 450, ECoreProfile, false, false, messages))
    {
        TranslateLog(shader.getInfoLog(), nullptr, ioMessages);
        return false;
    }
    glslang::TProgram program;
    // The program keeps a pointer to the shader. Declaring shader first means that it is destroyed
    // after the program.
    program.addShader(&shader);
    // mapIO needs the linked program and assigns the locations and bindings that the shader left
    // open. The || keeps it from running after a failed link.
    if (!program.link(messages) || !program.mapIO())
    {
        TranslateLog(program.getInfoLog(), nullptr, ioMessages);
        return false;
    }
    std::vector<unsigned int> spirv;
    glslang::SpvOptions spvOptions;
    spvOptions.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(Language(isVertex)), spirv, &spvOptions);

    std::string es;
    // spirv-cross reports failures by throwing; the tool turns that into an error message.
    try
    {
        spirv_cross::CompilerGLSL compiler(std::move(spirv));
        spirv_cross::CompilerGLSL::Options options = compiler.get_common_options();
        options.es = true;
        options.version = 300;
        // The shader already writes OpenGL clip depth, from -w to w. The fix-up is for depth from
        // 0 to w and would turn z = 0, w = 1 into z = -1.
        options.vertex.fixup_clipspace = false;
        compiler.set_common_options(options);
        es = compiler.compile();
    }
    catch (const std::exception& error)
    {
        ioMessages += std::string("error: cannot restate the shader as GLSL ES 3.00: ") + error.what() + "\n";
        return false;
    }
    // spirv-cross writes its own #version line, which would collide with the one in EsHeader.
    es = DropVersionLine(es);
    // The generated text is parsed once more behind the header that will stand before it, this
    // time with messages, as there is no further route to try.
    if (!ValidEs(isVertex, es, &ioMessages))
    {
        ioMessages += "error: the GLSL ES 3.00 text of the shader does not compile\n";
        return false;
    }
    outEs = std::move(es);
    return true;
}
} // namespace shadercompiler
