// The text object form outside the database: Object::Instantiate of a YAML document of
// "Type$id" entries, with every type the engine registers.

#include "FuzzSupport.h"

#include "serialization/Object.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qx_fuzz::InitTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::shared_ptr<Object> object = Object::Instantiate(qx_fuzz::AsText(data, size));
    object.reset();
    return 0;
}
