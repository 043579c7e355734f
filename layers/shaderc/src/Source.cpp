// Builds the combined stage text: prelude, varyings, and the source with includes expanded.

#include "Source.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace shadercompiler
{
namespace
{
// The uniforms the render device fills for every draw.
const char* const kDeviceUniforms[] = {
    "uniform vec4 u_viewRect;",     "uniform vec4 u_viewTexel;",   "uniform mat4 u_view;",
    "uniform mat4 u_invView;",      "uniform mat4 u_proj;",        "uniform mat4 u_invProj;",
    "uniform mat4 u_viewProj;",     "uniform mat4 u_invViewProj;", "uniform mat4 u_model[256];",
    "uniform mat4 u_modelView;",    "uniform mat4 u_modelViewProj;", "uniform vec4 u_alphaRef4;",
};
// Build turns this count into i_data0 to i_data4 in the vertex prelude, and Varyings skips names
// with that prefix, so this number alone decides how many exist.
constexpr int kInstanceDataCount = 5;

std::string_view TrimLeft(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    // On an all-blank string i equals the size, and substr then gives an empty view instead of
    // throwing.
    return s.substr(i);
}

std::string_view Trim(std::string_view s)
{
    s = TrimLeft(s);
    // A carriage return counts as trailing blank, since getline leaves one on lines that end in CR
    // LF.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The directive name of a preprocessor line ("include" for "  #  include ..."), and the rest.
bool Directive(std::string_view line, std::string_view& outName, std::string_view& outRest)
{
    // The two results are views into the caller's line, so that line must outlive them. They stay
    // untouched when the line is no directive.
    line = TrimLeft(line);
    if (line.empty() || line[0] != '#')
        return false;
    line = TrimLeft(line.substr(1));
    size_t n = 0;
    // The name ends at the first character that is not a lower-case letter or underscore, so
    // #include"a.sh" without a blank still splits into include and "a.sh". A lone # gives an empty
    // name and true.
    while (n < line.size() && ((line[n] >= 'a' && line[n] <= 'z') || line[n] == '_'))
        ++n;
    outName = line.substr(0, n);
    outRest = Trim(line.substr(n));
    return true;
}

std::string JoinPath(const std::string& folder, std::string_view name)
{
    // With an empty folder the name stands alone and so resolves against the working directory.
    // Otherwise exactly one slash is added where the folder lacks it: "inc" and "inc/" both give
    // "inc/a.sh".
    if (folder.empty())
        return std::string(name);
    if (folder.back() == '/')
        return folder + std::string(name);
    return folder + "/" + std::string(name);
}

// Gives one key to different spellings of a file, so "inc/a.sh" and "inc/../inc/a.sh" count as the
// same include. If the path cannot be resolved, its spelling is the key.
std::string IdentityOf(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// Assembles the text in one pass: Build emits the prelude, then Varyings, then ExpandFile
// recursively. It keeps references to the options, the output and the messages, which must outlive
// it.
class Builder
{
public:
    Builder(const Options& options, SourceText& out, std::string& messages) : m_options(options), m_out(out), m_messages(messages) {}

    // The single place that appends text, which keeps text and lines in step. The line must hold
    // no newline of its own, or every later origin would be off by one.
    void Emit(std::string_view line, uint32_t file, uint32_t lineNumber)
    {
        m_out.text.append(line);
        m_out.text.push_back('\n');
        m_out.lines.push_back({file, lineNumber});
    }

    uint32_t AddFile(const std::string& name)
    {
        m_out.files.push_back(name);
        return uint32_t(m_out.files.size() - 1);
    }

    // Only records the message; the caller must also set its ok flag or return false for the build
    // to fail.
    void Error(uint32_t file, uint32_t line, const std::string& message)
    {
        m_messages += m_out.files[file] + ":" + std::to_string(line) + ": error: " + message + "\n";
    }

    bool Varyings(const std::string& path)
    {
        std::string text;
        if (!ReadFile(path, text))
        {
            m_messages += path + ": error: cannot read the varying definition file\n";
            return false;
        }
        const uint32_t file = AddFile(path);
        std::istringstream stream(text);
        std::string raw;
        uint32_t lineNumber = 0;
        bool ok = true;
        while (std::getline(stream, raw))
        {
            ++lineNumber;
            std::string_view line = raw;
            const size_t comment = line.find("//");
            if (comment != std::string_view::npos)
                line = line.substr(0, comment);
            line = Trim(line);
            if (line.empty())
                continue;
            // "[qualifiers] type name [: SEMANTIC] [= default];"
            size_t end = line.find_first_of(":=;");
            // Cutting at the first of : = ; drops the semantic and the default. "flat vec4 v_tint
            // : TEXCOORD1;" leaves "flat vec4 v_tint"; with none of the three, end is npos and the
            // whole line stays.
            std::string_view decl = Trim(line.substr(0, end));
            std::vector<std::string_view> words;
            while (!decl.empty())
            {
                size_t space = decl.find_first_of(" \t");
                words.push_back(decl.substr(0, space));
                // Trimming after each word means runs of blanks never produce an empty word.
                decl = space == std::string_view::npos ? std::string_view() : TrimLeft(decl.substr(space));
            }
            // A bad line is reported and skipped, so one run lists all of them.
            if (words.size() < 2)
            {
                Error(file, lineNumber, "cannot read the varying definition '" + std::string(line) + "'");
                ok = false;
                continue;
            }
            // Interpolation qualifiers go before the storage qualifier, as GLSL ES requires.
            const std::string_view name = words.back();
            std::string qualifiers;
            // Written as w + 2 because size() is unsigned. Three words give one qualifier, two
            // words give none.
            for (size_t w = 0; w + 2 < words.size(); ++w)
                qualifiers += std::string(words[w]) + " ";
            const std::string typeAndName = std::string(words[words.size() - 2]) + " " + std::string(name) + ";";
            // Must come before the "i_" test below, which would declare these inputs a second time
            // in a vertex stage.
            if (name.starts_with("i_data"))
                continue; // declared by the prelude
            // Attributes and instance inputs exist in the vertex stage only; a fragment stage gets
            // no line for them.
            if (name.starts_with("a_") || name.starts_with("i_"))
            {
                if (m_options.isVertex)
                    Emit("in " + typeAndName, file, lineNumber);
                continue;
            }
            // The same definition serves both sides of the interface: "flat vec4 v_tint" becomes
            // "flat out vec4 v_tint;" for vertex and "flat in vec4 v_tint;" for fragment.
            Emit(qualifiers + (m_options.isVertex ? "out " : "in ") + typeAndName, file, lineNumber);
        }
        return ok;
    }

    // Emits one combined line for each source line and puts an include's lines right after its
    // directive. Most errors only clear ok, so the remaining lines are still checked.
    bool ExpandFile(const std::string& path, uint32_t file, int depth)
    {
        std::string text;
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error) || !ReadFile(path, text))
        {
            m_messages += path + ": error: cannot read the file\n";
            return false;
        }
        std::istringstream stream(text);
        std::string raw;
        uint32_t lineNumber = 0;
        bool ok = true;
        while (std::getline(stream, raw))
        {
            ++lineNumber;
            if (!raw.empty() && raw.back() == '\r')
                raw.pop_back();
            std::string_view name, rest;
            if (!Directive(raw, name, rest))
            {
                Emit(raw, file, lineNumber);
                continue;
            }
            if (name == "version" || (name == "pragma" && rest == "once"))
            {
                Emit("", file, lineNumber); // the prelude sets the version; files are included once anyway
                continue;
            }
            // Conditionals are passed on, not evaluated. An #include inside an inactive #if is
            // therefore still looked up, expanded and listed as a dependency.
            if (name != "include")
            {
                Emit(raw, file, lineNumber);
                continue;
            }
            // The length test rejects an empty name and also a lone quote, whose front and back
            // are the same character.
            if (rest.size() < 3 || !((rest.front() == '"' && rest.back() == '"') || (rest.front() == '<' && rest.back() == '>')))
            {
                Error(file, lineNumber, "malformed #include");
                ok = false;
                Emit("", file, lineNumber);
                continue;
            }
            const std::string_view includeName = rest.substr(1, rest.size() - 2);
            std::string found;
            // Folders are tried in the order given and the first match wins. Quotes and angle
            // brackets search alike, and the including file's own folder is not tried unless it is
            // listed.
            for (const std::string& folder : m_options.includeFolders)
            {
                const std::string candidate = JoinPath(folder, includeName);
                std::error_code error;
                if (std::filesystem::is_regular_file(candidate, error))
                {
                    found = candidate;
                    break;
                }
            }
            if (found.empty())
            {
                Error(file, lineNumber, "cannot find include '" + std::string(includeName) + "'");
                ok = false;
                Emit("", file, lineNumber);
                continue;
            }
            // A blank line replaces the directive, so the combined text keeps no well-formed
            // #include.
            Emit("", file, lineNumber);
            // The identity is stored before recursing, so a cycle such as a.sh to b.sh to a.sh
            // ends here with nothing emitted.
            if (!m_seen.insert(IdentityOf(found)).second)
                continue;
            // The stage source has depth 0, so a file at depth 64 may still include a new one and
            // a file at depth 65 may not. Cycles never get this far.
            if (depth > 64)
            {
                Error(file, lineNumber, "includes nest too deeply");
                return false;
            }
            m_out.includes.push_back(found);
            const uint32_t included = AddFile(found);
            if (!ExpandFile(found, included, depth + 1))
                ok = false;
        }
        return ok;
    }

    bool Build()
    {
        // Must be the first file added, as the prelude lines below use index 0 directly.
        AddFile("<prelude>");
        uint32_t preludeLine = 0;
        // GLSL wants #version ahead of everything but comments and blanks, so no other line may be
        // emitted before it.
        Emit("#version 450 core", 0, ++preludeLine);
        Emit(m_options.isVertex ? "#define QX_SHADER_TYPE_VERTEX 1" : "#define QX_SHADER_TYPE_FRAGMENT 1", 0, ++preludeLine);
        for (const Define& define : m_options.defines)
            Emit("#define " + define.name + " " + (define.value.empty() ? std::string("1") : define.value), 0, ++preludeLine);
        for (const char* uniform : kDeviceUniforms)
            Emit(uniform, 0, ++preludeLine);
        if (m_options.isVertex)
        {
            for (int i = 0; i < kInstanceDataCount; ++i)
                Emit("in vec4 i_data" + std::to_string(i) + ";", 0, ++preludeLine);
        }
        if (!Varyings(m_options.varyingDefPath))
            return false;
        const uint32_t input = AddFile(m_options.inputPath);
        // Marks the stage source as seen, so an include that leads back to it adds nothing.
        m_seen.insert(IdentityOf(m_options.inputPath));
        return ExpandFile(m_options.inputPath, input, 0);
    }

private:
    const Options& m_options;
    SourceText& m_out;
    std::string& m_messages;
    std::set<std::string> m_seen;
};
} // namespace

std::string SourceText::Where(uint32_t combinedLine) const
{
    if (combinedLine == 0 || combinedLine > lines.size())
        return (files.size() > 1 ? files.back() : std::string("<source>")) + ":" + std::to_string(combinedLine);
    const Origin& o = lines[combinedLine - 1];
    return files[o.file] + ":" + std::to_string(o.line);
}

bool ReadFile(const std::string& path, std::string& outText)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    // An empty file sets the fail state on buffer, not on file, so it still reads successfully as
    // empty text.
    if (file.bad())
        return false;
    outText = buffer.str();
    return true;
}

bool BuildSource(const Options& inOptions, SourceText& outSource, std::string& ioMessages)
{
    // Clears what an earlier build left in the output, while messages are only appended to. After
    // a failure the output may hold partial text.
    outSource = SourceText{};
    Builder builder(inOptions, outSource, ioMessages);
    return builder.Build();
}
} // namespace shadercompiler
