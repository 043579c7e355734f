// The root object class: its type object "Object", its log names, and instantiation: deep
// copies through the binary object form and new objects from YAML object-graph texts.
//
// A read builds its objects as one temporary document. References inside the document are
// set to the document's own new objects; references to other asset files go to the asset
// database, which gives objects it has loaded (and loads files it has not) and null for
// anything it cannot find.

#include "serialization/Object.h"

#include "core/Logging.h"
#include "core/StringsStorage.h"
#include "core/TinyProfiler.h"
#include "serialization/BinarySerializer.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/ObjectDatabase.h"
#include "serialization/SerializationInfoStorage.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>
#include <charconv>

#include <tsl/robin_map.h>

#include <memory>
#include <utility>
#include <vector>


std::string ObjectId::ToString() const
{
    std::string text;
    ToString(text);
    return text;
}

void ObjectId::ToString(std::string& outText) const
{
    outText.assign(staticName);
    if (id == 0 && !staticName.empty())
        return;
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), id);
    outText.append(digits, end.ptr);
}

std::string Object::GetDbgName() const
{
    if (const ObjectDatabase* database = ObjectDatabase::GetMain())
    {
        const std::shared_ptr<Object> self = database->FindSharedPtrFromRaw(this);
        const std::string_view path = self ? database->GetAssetFilePath(self) : std::string_view();
        if (!path.empty())
        {
            const size_t slash = path.rfind('/');
            std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
            const size_t dot = name.rfind('.');
            if (dot != std::string_view::npos)
                name = name.substr(0, dot);
            return std::string(name);
        }
    }
    return GetType()->GetName();
}

std::string Object::GetDbgName(const std::shared_ptr<Object>& object, const ReflectedTypeBase* expectedType)
{
    if (object)
        return object->GetDbgName();
    if (expectedType)
        return std::string("nullptr (") + expectedType->GetName() + ")";
    return "nullptr";
}

const char* NameForLog(const Object* object)
{
    if (!object)
        return "nullptr";
    if (const ObjectDatabase* database = ObjectDatabase::GetMain())
        if (const std::shared_ptr<Object> shared = database->FindSharedPtrFromRaw(object))
        {
            const std::string_view uid = database->GetAssetUID(shared);
            if (!uid.empty())
                return StringsStorage::GetView(uid).data();
        }
    return StringsStorage::Get(object->GetDbgName());
}

namespace
{
/// The context of this thread's last copy, recycled (it holds no object, database or text):
/// the next copy takes it, with its storage. A copy made while another is under way (from a
/// callback of its read) finds none and makes its own.
thread_local std::unique_ptr<BinarySerializerContext> t_spareCopyContext;
} // namespace

std::shared_ptr<Object> Object::Instantiate(const std::shared_ptr<Object>& object)
{
    QX_PROFILE_FUNCTION();
    std::unique_ptr<BinarySerializerContext> context = std::move(t_spareCopyContext);
    if (!context)
        context = std::make_unique<BinarySerializerContext>();
    context->database = ObjectDatabase::GetMain();
    // This scope times the copy: its write and read open none of their own.
    context->profileSteps = false;
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &object, *context);
    std::shared_ptr<Object> copy = BinarySerializer::ReadMainObject(*context);
    if (context->Recycle())
        t_spareCopyContext = std::move(context);
    return copy;
}

std::shared_ptr<Object> Object::Instantiate(const BinarySerializer& serializer)
{
    QX_PROFILE_FUNCTION();
    if (!serializer.context)
        return nullptr;
    return BinarySerializer::ReadMainObject(*serializer.context);
}

void Object::SerializeToContext(const std::shared_ptr<Object>& object, TextSerializerContext& context)
{
    context = TextSerializerContext();
    context.isMergingParent = true;
    context.database = ObjectDatabase::GetMain();
    TextSerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &object, context);
}

void Object::SerializeToContext(const std::shared_ptr<Object>& object, BinarySerializerContext& context)
{
    context.database = ObjectDatabase::GetMain();
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &object, context);
}

std::string Object::SerializeToString(const std::shared_ptr<Object>& object)
{
    TextSerializerContext context;
    context.isMergingParent = true;
    context.database = ObjectDatabase::GetMain();
    return TextSerializer::SerializeToString(GetReflectedType<std::shared_ptr<Object>>(), &object, &context);
}

REFLECT_BEGIN(Object)
REFLECT_END()
