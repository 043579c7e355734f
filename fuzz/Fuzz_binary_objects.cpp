// The binary object form: a document of records, local ids and references read back into a
// new graph with every type the engine registers.

#include "FuzzSupport.h"

#include "serialization/BinarySerializer.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/Object.h"

#include "reflection/GetReflectedType.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
/// With QX_FUZZ_SEED_FROM=<yaml file> and QX_FUZZ_SEED_TO=<file>: writes the binary form of
/// the first object of the YAML document as a starting input, and ends the process.
void WriteSeedWhenAsked()
{
    const char* from = std::getenv("QX_FUZZ_SEED_FROM");
    const char* to = std::getenv("QX_FUZZ_SEED_TO");
    if (!from || !to)
        return;
    std::ifstream in(from, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::shared_ptr<Object> root = Object::Instantiate(text);
    if (!root)
        std::exit(1);
    BinarySerializerContext context;
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &root, context);
    std::fprintf(stderr, "seed: %s (%zu bytes of text) -> %zu bytes\n", root->GetType()->GetName(), text.size(),
                 static_cast<size_t>(context.buffer.TotalSize()));
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (const char* prefix = std::getenv("QX_FUZZ_SEED_PREFIX"))
        out << prefix;
    out.write(reinterpret_cast<const char*>(context.buffer.begin), static_cast<std::streamsize>(context.buffer.TotalSize()));
    out.close();
    std::exit(out ? 0 : 1);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qx_fuzz::InitTypes();
    WriteSeedWhenAsked();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of its own, so that reads past the end hit the sanitizer's guard.
    std::vector<uint8_t> bytes(data, data + size);
    BinarySerializerContext context;
    context.buffer = RawBinaryBuffer(bytes.data(), bytes.size());
    context.types = &GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
    std::shared_ptr<Object> object = BinarySerializer::ReadMainObject(context);
    object.reset();
    return 0;
}
