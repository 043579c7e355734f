// Command-line parsing of the shader compiler tool.

#include "shaderc/ShaderCompiler.h"

#include <charconv>

namespace shadercompiler
{
namespace
{
// Turns the argument list into an Options value in one pass from left to right, stopping at the
// first problem with a message for the user. ParseArguments walks the list and hands the text of
// each --define to ParseDefines, which splits it and checks names with IsIdentifier and values
// with IsInteger. Results gather in a local Options that reaches the caller only after the final
// check for required arguments. Nothing here touches the file system, so a path to a file that
// does not exist still parses.
bool IsIdentifier(std::string_view text)
{
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

// The whole text must be a decimal number that fits long long. from_chars skips no spaces and
// takes no plus sign, and the test on ptr refuses leftovers: "0x10" stops at the x. Empty text and
// overflow come back as an error code.
bool IsInteger(std::string_view text)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// "A=1;B=-2": every item is a name, optionally '=' and an integer value.
bool ParseDefines(std::string_view list, std::vector<Define>& out, std::string& outError)
{
    size_t start = 0;
    // With <= the loop also sees the empty item after a trailing ';'. "A=1;" has size 4 and start
    // becomes 4, so the empty name is refused; an empty list fails the same way. "A=1;B=-2" ends
    // with start = 9, past its size of 8.
    while (start <= list.size())
    {
        size_t end = list.find(';', start);
        if (end == std::string_view::npos)
            end = list.size();
        const std::string_view item = list.substr(start, end - start);
        const size_t eq = item.find('=');
        Define define;
        // Without '=' eq is npos and substr takes the whole item. The first '=' splits, so "A=1=2"
        // has the value "1=2" and is refused below.
        define.name = std::string(item.substr(0, eq));
        if (eq != std::string_view::npos)
            define.value = std::string(item.substr(eq + 1));
        if (!IsIdentifier(define.name))
        {
            outError = "define name '" + define.name + "' is not an identifier (in '" + std::string(list) + "')";
            return false;
        }
        // "A" alone is fine and keeps an empty value, but "A=" is refused, because an '=' calls
        // for a number.
        if (eq != std::string_view::npos && !IsInteger(define.value))
        {
            outError = "define '" + define.name + "' has the value '" + define.value + "', which is not an integer";
            return false;
        }
        out.push_back(std::move(define));
        start = end + 1;
    }
    return true;
}
} // namespace

std::string Usage()
{
    return "usage: shaderc -f <source> -o <binary> --type v|f --platform linux [-i <include folder>]... -p <profile>\n"
           "               [--depends] [--define \"A=1;B=-2\"] [--debug] [-O 0|1|2|3] --varyingdef <file> [--disasm]\n"
           "profiles: \"430\" and \"\" (GLSL 4.50), \"300_es\" (GLSL ES 3.00 text)\n";
}

bool ParseArguments(const std::vector<std::string>& inArgs, Options& outOptions, std::string& outError)
{
    // Filled in place of outOptions, so a failed parse leaves the caller's value as it was.
    Options o;
    bool haveInput = false, haveOutput = false, haveType = false, haveVarying = false;
    for (size_t i = 0; i < inArgs.size(); ++i)
    {
        const std::string& arg = inArgs[i];
        // Must name every option whose branch below reads inArgs[++i]. One left out would read
        // past the end when it comes last. The value is taken as it stands, so "-f -o" makes "-o"
        // the input path.
        const bool takesValue = arg == "-f" || arg == "-o" || arg == "--type" || arg == "--platform" || arg == "-i" ||
                                arg == "-p" || arg == "--define" || arg == "-O" || arg == "--varyingdef";
        if (takesValue && i + 1 >= inArgs.size())
        {
            outError = "argument '" + arg + "' needs a value";
            return false;
        }
        if (arg == "-f")
        {
            o.inputPath = inArgs[++i];
            haveInput = true;
        }
        else if (arg == "-o")
        {
            o.outputPath = inArgs[++i];
            haveOutput = true;
        }
        else if (arg == "--type")
        {
            const std::string& type = inArgs[++i];
            if (type != "v" && type != "f")
            {
                outError = "unknown shader type '" + type + "' (expected v or f)";
                return false;
            }
            o.isVertex = type == "v";
            haveType = true;
        }
        else if (arg == "--platform")
        {
            o.platform = inArgs[++i];
            // Checked only when the option is given; without it platform stays empty and parsing
            // goes on.
            if (o.platform != "linux")
            {
                outError = "platform '" + o.platform + "' is not supported";
                return false;
            }
        }
        else if (arg == "-i")
            o.includeFolders.push_back(inArgs[++i]);
        else if (arg == "-p")
            o.profile = inArgs[++i];
        else if (arg == "--depends")
            o.depends = true;
        else if (arg == "--define")
        {
            // A repeated --define adds to the list, as -i does, whereas a repeated -f or -o
            // replaces the earlier value.
            if (!ParseDefines(inArgs[++i], o.defines, outError))
                return false;
        }
        else if (arg == "--debug")
            o.debug = true;
        else if (arg == "-O")
        {
            const std::string& level = inArgs[++i];
            // Exactly one digit, so "03" and "-1" are refused and the subtraction below yields 0
            // to 3.
            if (level.size() != 1 || level[0] < '0' || level[0] > '3')
            {
                outError = "optimization level '" + level + "' is not one of 0, 1, 2, 3";
                return false;
            }
            o.optimization = level[0] - '0';
        }
        else if (arg == "--varyingdef")
        {
            o.varyingDefPath = inArgs[++i];
            haveVarying = true;
        }
        else if (arg == "--disasm")
            o.disasm = true;
        else
        {
            outError = "unknown argument '" + arg + "'";
            return false;
        }
    }
    // Input and output paths must also be non-empty. For --varyingdef only its presence counts.
    if (!haveInput || !haveOutput || !haveType || !haveVarying || o.inputPath.empty() || o.outputPath.empty())
    {
        outError = "the arguments -f, -o, --type and --varyingdef are required";
        return false;
    }
    outOptions = std::move(o);
    return true;
}
} // namespace shadercompiler
