// The embedded-data source: four byte arrays and their sizes, written in one piece.

#include "editor/EmbeddedDataGenerator.h"

#include "core/FileUtils.h"
#include "core/Logging.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace EmbeddedDataGenerator
{
namespace
{
// One embedded file. Generate appends fileName straight to the folder, so it has to start with a
// slash; arrayName becomes the C++ identifier and the stem of its "Size" constant.
struct Input
{
    const char* fileName;
    const char* arrayName;
};

// The row order is a contract: BuildSource pairs row i with its i-th argument, and Generate passes
// contents[0] to contents[3] in the same order. Reordering only one side would put a file's bytes
// under another's name.
constexpr Input kInputs[] = {
    {"/config.yaml", "config"},
    {"/settings.yaml", "settings"},
    {"/assets.zip", "assets"},
    {"/library.zip", "library"},
};

constexpr std::string_view kHeader = "#include \"EmbeddedData.h\"\n"
                                     "#include <stdint.h>\n"
                                     "namespace qx {namespace embedded_data {\n";

void AppendArray(std::string& ioText, std::string_view name, std::string_view bytes)
{
    // Each byte takes exactly five characters, so the text is grown once and filled through a
    // pointer: the bytes 0x41 0x0a add ten characters, "0x41,0x0a,".
    static constexpr char kHex[] = "0123456789abcdef";
    ioText.append("const uint8_t ").append(name).append("[]={");
    const size_t start = ioText.size();
    ioText.resize(start + bytes.size() * 5);
    // Taken only after the resize, which may move the buffer.
    char* out = ioText.data() + start;
    for (const char c : bytes)
    {
        // Where char is signed, 0xFF would be -1 and the shift below would give a negative index
        // into kHex.
        const unsigned char byte = static_cast<unsigned char>(c);
        out[0] = '0';
        out[1] = 'x';
        out[2] = kHex[byte >> 4];
        out[3] = kHex[byte & 0x0F];
        out[4] = ',';
        out += 5;
    }
    ioText.append("};\n");
    ioText.append("const size_t ").append(name).append("Size = sizeof(").append(name).append(");\n");
}

// The whole file, or false with errno set.
bool ReadWhole(const std::string& path, std::string& outBytes)
{
    outBytes.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        outBytes.append(buffer, got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may overwrite errno.
    const int error = errno;
    std::fclose(file);
    if (failed)
    {
        outBytes.clear();
        errno = error != 0 ? error : EIO;
    }
    return !failed;
}
} // namespace

std::string BuildSource(std::string_view config, std::string_view settings, std::string_view assets, std::string_view library)
{
    const std::string_view contents[] = {config, settings, assets, library};
    size_t size = kHeader.size() + 2;
    // 96 covers the text around the bytes: 51 fixed characters plus the name three times, so 75
    // for "settings". A much longer name would only cost a reallocation.
    for (const std::string_view bytes : contents)
        size += bytes.size() * 5 + 96;
    std::string text;
    text.reserve(size);
    text.append(kHeader);
    for (size_t i = 0; i < std::size(kInputs); ++i)
        AppendArray(text, kInputs[i].arrayName, contents[i]);
    text.append("}}");
    return text;
}

bool Generate(std::string_view folder)
{
    bool ok = true;
    std::string contents[std::size(kInputs)];
    for (size_t i = 0; i < std::size(kInputs); ++i)
    {
        const std::string path = std::string(folder) + kInputs[i].fileName;
        if (!ReadWhole(path, contents[i]))
        {
            LOG_ERROR("Failed to read '%s' for the embedded data: %s", path.c_str(), std::strerror(errno));
            // The loop goes on, so one run reports every unreadable input, and the output is still
            // written below.
            ok = false;
        }
    }
    const std::string text = BuildSource(contents[0], contents[1], contents[2], contents[3]);
    const std::string output = std::string(folder) + "/" + std::string(kOutputFileName);
    const qx::file_utils::FileWriteResult written =
        qx::file_utils::WriteFileReplacing(output, text, qx::file_utils::TemporaryFileName::Hidden);
    if (!written)
    {
        LOG_ERROR("Failed to write '%s': %s", output.c_str(), std::strerror(written.error));
        return false;
    }
    return ok;
}
} // namespace EmbeddedDataGenerator
