#pragma once
// Helpers of the reflection system: linking a field into a type's list, completing a type
// with what it inherits (fields, inheritable class attributes, methods) exactly once, the
// names of array and pointer types, and the walks that find the objects an object owns or
// depends on through its flagged fields.

#include "reflection/GetReflectedType.h"
#include "reflection/ReflectedTypeBase.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class Object;

namespace ReflectUtils
{
/// Fills node with a fresh field (no flags, no attributes), links it at the tail of type's
/// field list and returns the field.
ReflectedField& AddField(qx::reflection::FieldNode& node, ReflectedTypeBase* type, ReflectedTypeBase* fieldType,
                         const char* name, size_t offset);

/// Completes type with what it inherits, once. While the registration of the type or of an
/// ancestor is still running, completion is put off until that registration ends, so that a
/// type never misses fields its parent registers later.
void EnsureInited(ReflectedTypeBase* type);

/// The inheritance step of EnsureInited: copies of every parent field behind the own ones,
/// then the parent's inheritable class attributes.
void AddInfoFromParentType(ReflectedTypeBase* type);

/// Completes the types whose completion was put off and that nothing blocks any more.
void CompleteDeferredTypes();

/// "vector<" + element name + ">".
std::string MakeVectorTypeName(const ReflectedTypeBase* elementType);
/// "shared_ptr<" + element name + ">".
std::string MakeSharedPointerTypeName(const ReflectedTypeBase* elementType);

namespace detail
{
/// Receives one non-null shared pointer found by a walk.
using ObjectSink = void (*)(void* context, const void* sharedPtrValue);

/// The walk over the owning (or depend-on) fields of object, whose dynamic type is type;
/// rootPointerType is the type object of a shared pointer to the root class.
void CollectObjects(const void* object, const ReflectedTypeBase* type, const ReflectedTypeBase* rootPointerType,
                    bool dependOn, ObjectSink sink, void* context);

template <class Root>
void AppendObject(void* context, const void* sharedPtrValue)
{
    static_cast<std::vector<std::shared_ptr<Root>>*>(context)->push_back(
        *static_cast<const std::shared_ptr<Root>*>(sharedPtrValue));
}
} // namespace detail

/// Appends the objects held by object's owning fields (shared pointers and arrays of them,
/// at any depth) to out, in field order; null entries are skipped. Records held by value
/// are searched for flagged fields too, and a flagged record, or a flagged array of records,
/// gives every object pointer in it (a material's named textures).
template <class Root = Object>
void GetChildObjects(std::type_identity_t<Root>* object, std::vector<std::shared_ptr<Root>>& out)
{
    if (!object)
        return;
    detail::CollectObjects(dynamic_cast<const void*>(object), object->GetType(), GetReflectedType<std::shared_ptr<Root>>(),
                           false, &detail::AppendObject<Root>, &out);
}

/// Appends the objects held by the depend-on fields of the object object points to, by the
/// same rules.
template <class Root = Object>
void GetDependOnObjects(const std::shared_ptr<std::type_identity_t<Root>>& object, std::vector<std::shared_ptr<Root>>& out)
{
    if (!object)
        return;
    detail::CollectObjects(dynamic_cast<const void*>(object.get()), object->GetType(),
                           GetReflectedType<std::shared_ptr<Root>>(), true, &detail::AppendObject<Root>, &out);
}
} // namespace ReflectUtils
