#include <catch2/catch.hpp>

#include "reflection/ReflectedTypeSharedPtr.h"
#include "reflection/Reflection.h"
#include "serialization/AssetImporter.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"
#include "TestLogCapture.h"

#include <memory>
#include <string>
#include <vector>

namespace serialization_tests
{
class TsAsset : public Object
{
    REFLECTED_CLASS(TsAsset, Object)
};
REFLECT_BEGIN_UNREGISTERED(TsAsset)
REFLECT_END()

class TsOtherAsset : public Object
{
    REFLECTED_CLASS(TsOtherAsset, Object)
};
REFLECT_BEGIN_UNREGISTERED(TsOtherAsset)
REFLECT_END()

/// A library's own class registered under a name the executable already has.
class TsShadow : public Object
{
    REFLECTED_CLASS(TsShadow, Object)
};
REFLECT_BEGIN_UNREGISTERED(TsShadow)
REFLECT_END()

namespace
{
class FakeImporter final : public AssetImporter
{
public:
    explicit FakeImporter(std::vector<std::string> inExtensions)
        : extensions(std::move(inExtensions))
    {
    }
    std::vector<std::string> GetListOfAcceptableFileExtentions() const override { return extensions; }
    void GetListOfObjectInfos(std::vector<ObjectInfo>&, const AssetDatabase_BinaryImporterHandle&) override {}
    bool ImportAll(AssetDatabase_BinaryImporterHandle&) override { return true; }
    ReflectedTypeBase* GetMetaType() const override { return nullptr; }

    std::vector<std::string> extensions;
};

/// A type object that only carries a name, to stand for a library's type of a taken name.
class NamedType final : public ReflectedTypeBase
{
public:
    explicit NamedType(const char* name)
        : ReflectedTypeBase(name, 1, false)
    {
    }
};
} // namespace

TEST_CASE("Type registry: names, shared-pointer types made on demand", "[serialization]")
{
    SerializationInfoStorage storage;
    storage.Register(TsAsset::TypeOf());
    storage.Register(GetReflectedType<int32_t>());
    const size_t registered = storage.GetAllTypes().size();

    CHECK(storage.GetTypeByName("TsAsset") == TsAsset::TypeOf());
    CHECK(storage.GetTypeByName("missing") == nullptr);

    ReflectedTypeBase* pointer = storage.GetTypeByName("shared_ptr<TsAsset>");
    REQUIRE(pointer);
    CHECK(pointer->IsSharedPtr());
    CHECK(static_cast<ReflectedTypeSharedPtrBase*>(pointer)->GetElementType() == TsAsset::TypeOf());
    CHECK(std::string(pointer->GetName()) == "shared_ptr<TsAsset>");
    CHECK(storage.GetTypeByName("shared_ptr<TsAsset>") == pointer);
    CHECK(storage.GetAllTypes().size() == registered + 1);

    ReflectedTypeBase* nested = storage.GetTypeByName("shared_ptr<shared_ptr<TsAsset>>");
    REQUIRE(nested);
    CHECK(static_cast<ReflectedTypeSharedPtrBase*>(nested)->GetElementType() == pointer);

    CHECK(storage.GetTypeByName("shared_ptr<>") == nullptr);
    CHECK(storage.GetTypeByName("shared_ptr<Nope>") == nullptr);
    CHECK(storage.GetTypeByName("shared_ptr<TsAsset") == nullptr);

    // A registered pointer type is found before a new one is made.
    SerializationInfoStorage withStatic;
    withStatic.Register(TsAsset::TypeOf());
    withStatic.Register(GetReflectedType<std::shared_ptr<TsAsset>>());
    CHECK(withStatic.GetSharedPtrType(TsAsset::TypeOf()) == GetReflectedType<std::shared_ptr<TsAsset>>());

    SECTION("a taken name keeps its first type and the list does not grow")
    {
        NamedType impostor("TsAsset");
        storage.Register(&impostor);
        CHECK(storage.GetTypeByName("TsAsset") == TsAsset::TypeOf());
        CHECK(storage.GetAllTypes().size() == registered + 2);
    }
}

TEST_CASE("Type registry: importers by extension and by type", "[serialization]")
{
    qxtest::LogCapture log;
    SerializationInfoStorage storage;
    auto textures = std::make_shared<FakeImporter>(std::vector<std::string>{"png", "tga"});
    auto others = std::make_shared<FakeImporter>(std::vector<std::string>{"png", "exr"});
    storage.Register(TsAsset::TypeOf(), textures);
    storage.Register(TsOtherAsset::TypeOf(), others);

    CHECK(log.Count(LogLevel::Error, "multiple importers for extention 'png'") == 1);
    CHECK(storage.GetBinaryImporter(std::string_view("png")) == textures);
    CHECK(storage.GetBinaryImporter(std::string_view("exr")) == others);
    CHECK(storage.GetBinaryImporter(std::string_view("PNG")) == nullptr);
    CHECK(storage.GetBinaryImporter(std::string_view("")) == nullptr);
    CHECK(storage.GetBinaryImporter(TsAsset::TypeOf()) == textures);
    CHECK(storage.GetBinaryImporter(TsOtherAsset::TypeOf()) == others);
    CHECK(storage.GetBinaryImporter(Object::TypeOf()) == nullptr);
    CHECK(storage.GetTypeByName("TsOtherAsset") == TsOtherAsset::TypeOf());

    SECTION("UnregisterBinary takes the text as a type name and as an extension")
    {
        storage.UnregisterBinary("tga");
        CHECK(storage.GetBinaryImporter(std::string_view("tga")) == nullptr);
        storage.UnregisterBinary("TsAsset");
        CHECK(storage.GetTypeByName("TsAsset") == nullptr);
        storage.UnregisterBinary("unknown");
        CHECK(storage.GetTypeByName("TsOtherAsset") == TsOtherAsset::TypeOf());
    }
}

TEST_CASE("Type registry: merging and unmerging a library registry", "[serialization]")
{
    SerializationInfoStorage executable;
    auto exeImporter = std::make_shared<FakeImporter>(std::vector<std::string>{"png"});
    executable.Register(TsAsset::TypeOf(), exeImporter);
    executable.Register(GetReflectedType<float>());
    NamedType shadowName("TsShadowName");
    executable.Register(&shadowName);

    // The library brings its own type, a type whose name the executable has, the executable's
    // own float type again, and an importer claiming "png" and "lib".
    SerializationInfoStorage library;
    NamedType libraryShadow("TsShadowName");
    auto libImporter = std::make_shared<FakeImporter>(std::vector<std::string>{"png", "lib"});
    library.Register(TsOtherAsset::TypeOf(), libImporter);
    library.Register(&libraryShadow);
    library.Register(GetReflectedType<float>());
    library.Register(TsShadow::TypeOf());

    const std::vector<ReflectedTypeBase*> before = executable.GetAllTypes();
    qxtest::LogCapture log;
    executable.Register(library);
    CHECK(executable.GetTypeByName("TsOtherAsset") == TsOtherAsset::TypeOf());
    CHECK(executable.GetTypeByName("TsShadow") == TsShadow::TypeOf());
    CHECK(executable.GetTypeByName("TsShadowName") == &shadowName);
    CHECK(executable.GetBinaryImporter(std::string_view("png")) == exeImporter);
    CHECK(executable.GetBinaryImporter(std::string_view("lib")) == libImporter);
    CHECK(log.Count(LogLevel::Error, "multiple importers for extention 'png'") == 1);
    // A pointer type made over a library type while the library is loaded.
    REQUIRE(executable.GetTypeByName("shared_ptr<TsShadow>"));

    executable.Unregister(library);
    CHECK(executable.GetAllTypes() == before);
    CHECK(executable.runtimeCreatedTypes.empty());
    CHECK(executable.GetTypeByName("TsShadowName") == &shadowName);
    CHECK(executable.GetTypeByName("float") == GetReflectedType<float>());
    CHECK(executable.GetTypeByName("TsAsset") == TsAsset::TypeOf());
    CHECK(executable.GetTypeByName("TsOtherAsset") == nullptr);
    CHECK(executable.GetTypeByName("TsShadow") == nullptr);
    CHECK(executable.GetBinaryImporter(std::string_view("png")) == exeImporter);
    CHECK(executable.GetBinaryImporter(std::string_view("lib")) == nullptr);
    CHECK(executable.GetBinaryImporter(TsAsset::TypeOf()) == exeImporter);
    CHECK(executable.GetBinaryImporter(TsOtherAsset::TypeOf()) == nullptr);
}
} // namespace serialization_tests
