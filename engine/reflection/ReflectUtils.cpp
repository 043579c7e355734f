// Field linking, one-time completion of types with what they inherit, type names and the
// owned / depend-on object walks.

#include "reflection/ReflectUtils.h"

#include "core/Logging.h"
#include "reflection/ClassAttribute.h"
#include "reflection/ReflectedTypeSharedPtr.h"
#include "reflection/ReflectedTypeStdVector.h"

#include <algorithm>

namespace
{
/// Types whose completion waits for a registration still running. Empty again once the
/// outermost registration has finished.
std::vector<ReflectedTypeBase*>& DeferredTypes()
{
    static std::vector<ReflectedTypeBase*> deferred;
    return deferred;
}

bool IsBlockedByRunningRegistration(const ReflectedTypeBase* type)
{
    for (const ReflectedTypeBase* t = type; t; t = t->__parentType__)
        if (t->registrationRunning)
            return true;
    return false;
}

bool IsObjectPointer(const ReflectedTypeBase* type, const ReflectedTypeBase* rootPointerType)
{
    return ReflectedTypeBase::IsAssignable(rootPointerType, type);
}

/// A record held by value (a set of parameters, say): a type with fields of its own that is
/// neither a pointer, an array nor an enumeration.
bool IsValueRecord(const ReflectedTypeBase* type)
{
    return type && !type->IsSharedPtr() && !type->IsQxVector() && !type->IsEnum() && !type->fields.empty();
}

void CollectFromRecord(const void* record, const ReflectedTypeBase* type, const ReflectedTypeBase* rootPointerType,
                       bool dependOn, bool wholeRecord, ReflectUtils::detail::ObjectSink sink, void* context);

/// Appends the non-null object pointers of an array (of arrays…) of them, or those held by
/// its records; false, with "Unknown type" unless quiet, when the innermost elements are
/// neither object pointers nor records.
bool AddObjectFromVector(const void* vector, const ReflectedTypeStdVectorBase* vectorType,
                         const ReflectedTypeBase* rootPointerType, bool dependOn, bool quiet,
                         ReflectUtils::detail::ObjectSink sink, void* context)
{
    const ReflectedTypeBase* elementType = vectorType->GetElementType();
    const size_t count = vectorType->GetSize(vector);
    if (elementType && elementType->IsQxVector())
    {
        const auto* inner = static_cast<const ReflectedTypeStdVectorBase*>(elementType);
        for (size_t i = 0; i < count; ++i)
            if (!AddObjectFromVector(vectorType->GetElement(vector, i), inner, rootPointerType, dependOn, quiet, sink, context))
                return false;
        return true;
    }
    if (IsObjectPointer(elementType, rootPointerType))
    {
        // Pointers are stored one after the other: no call per element to find it.
        const auto* data = static_cast<const char*>(count > 0 ? vectorType->GetData(vector) : nullptr);
        const size_t stride = elementType->SizeOf();
        for (size_t i = 0; i < count; ++i)
        {
            const void* element = data + i * stride;
            if (ReflectedTypeSharedPtrBase::AsUntyped(element))
                sink(context, element);
        }
        return true;
    }
    if (IsValueRecord(elementType))
    {
        // A flagged array of records (named textures, say) holds its objects in their fields.
        for (size_t i = 0; i < count; ++i)
            CollectFromRecord(vectorType->GetElement(vector, i), elementType, rootPointerType, dependOn, true, sink, context);
        return true;
    }
    if (!quiet)
        LOG_ERROR("Unknown type");
    return false;
}

/// The walk over the fields of an object or of a record held in one. A flagged field hands
/// over its object pointers; a record held by value is searched for flagged fields of its own,
/// and every object pointer of a flagged record (wholeRecord) counts, its other fields quietly
/// passed over.
void CollectFromRecord(const void* record, const ReflectedTypeBase* type, const ReflectedTypeBase* rootPointerType,
                       bool dependOn, bool wholeRecord, ReflectUtils::detail::ObjectSink sink, void* context)
{
    for (const ReflectedField& field : type->fields)
    {
        const void* value = field.GetPtr(record);
        if (!wholeRecord && !(dependOn ? field.isDependOnObject : field.isOwningObject))
        {
            if (IsValueRecord(field.type))
                CollectFromRecord(value, field.type, rootPointerType, dependOn, false, sink, context);
            continue;
        }
        if (IsObjectPointer(field.type, rootPointerType))
        {
            if (ReflectedTypeSharedPtrBase::AsUntyped(value))
                sink(context, value);
        }
        else if (field.type && field.type->IsQxVector())
            AddObjectFromVector(value, static_cast<const ReflectedTypeStdVectorBase*>(field.type), rootPointerType, dependOn,
                                wholeRecord, sink, context);
        else if (IsValueRecord(field.type))
            CollectFromRecord(value, field.type, rootPointerType, dependOn, true, sink, context);
        else if (!wholeRecord)
            LOG_ERROR("Unknown type");
    }
}
} // namespace

namespace ReflectUtils
{
ReflectedField& AddField(qx::reflection::FieldNode& node, ReflectedTypeBase* type, ReflectedTypeBase* fieldType,
                         const char* name, size_t offset)
{
    node.object = ReflectedField(fieldType, name ? name : "", offset);
    type->fields.push_back(node);
    return node.object;
}

void EnsureInited(ReflectedTypeBase* type)
{
    if (!type || type->IsInitialized())
        return;
    if (IsBlockedByRunningRegistration(type))
    {
        std::vector<ReflectedTypeBase*>& deferred = DeferredTypes();
        if (std::find(deferred.begin(), deferred.end(), type) == deferred.end())
            deferred.push_back(type);
        return;
    }
    type->SetFlag(ReflectedTypeBase::isInitialized);
    ReflectedTypeBase* parent = type->__parentType__;
    if (parent)
        EnsureInited(parent);
    AddInfoFromParentType(type);
    if (parent)
        type->methods.insert(type->methods.end(), parent->methods.begin(), parent->methods.end());
}

void AddInfoFromParentType(ReflectedTypeBase* type)
{
    const ReflectedTypeBase* parent = type ? type->__parentType__ : nullptr;
    if (!parent)
        return;
    if (!type->parentDataBlob)
    {
        const size_t count = parent->fields.size();
        if (count > 0)
        {
            type->parentDataBlob = std::make_unique<qx::reflection::FieldNode[]>(count);
            size_t index = 0;
            for (const ReflectedField& field : parent->fields)
            {
                qx::reflection::FieldNode& copy = type->parentDataBlob[index++];
                copy.object = field;
                type->fields.push_back(copy);
            }
        }
    }
    for (ClassAttribute* attribute : parent->attributes)
        if (attribute && attribute->inheritedByChildClasses)
            type->attributes.push_back(attribute);
}

void CompleteDeferredTypes()
{
    std::vector<ReflectedTypeBase*>& deferred = DeferredTypes();
    if (deferred.empty())
        return;
    std::vector<ReflectedTypeBase*> waiting;
    waiting.swap(deferred);
    for (ReflectedTypeBase* type : waiting)
        EnsureInited(type); // a type still blocked goes back on the list
}

std::string MakeVectorTypeName(const ReflectedTypeBase* elementType)
{
    return std::string("vector<") + (elementType ? elementType->GetName() : "") + ">";
}

std::string MakeSharedPointerTypeName(const ReflectedTypeBase* elementType)
{
    return std::string("shared_ptr<") + (elementType ? elementType->GetName() : "") + ">";
}

namespace detail
{
void CollectObjects(const void* object, const ReflectedTypeBase* type, const ReflectedTypeBase* rootPointerType,
                    bool dependOn, ObjectSink sink, void* context)
{
    if (!object || !type)
        return;
    CollectFromRecord(object, type, rootPointerType, dependOn, false, sink, context);
}
} // namespace detail
} // namespace ReflectUtils
