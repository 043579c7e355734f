/*
 * Exercises the lists that static registration fills and the type registry that Init builds from
 * them. The first case drives a storage object of its own with fake registrators, so it can state
 * exact contents, order and counts. The second works on the process-wide storage and therefore
 * moves the registry out before it starts and back in at the end. The last two leave the storage
 * alone and check how SortRegistratorsByUpdateOrder ranks system registrators: by update order
 * first, then by the SystemRegistrationOrder table, then by their order in the input.
 */
#include <catch2/catch.hpp>

#include "core/Systems.h"
#include "reflection/Reflection.h"
#include "serialization/FieldAttributes.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace reflection_tests
{
// A class registered through the ordinary static registration.
class RtRegisteredProbe
{
    REFLECTED_CLASS(RtRegisteredProbe)

public:
    virtual ~RtRegisteredProbe() = default;
};
REFLECT_BEGIN(RtRegisteredProbe)
REFLECT_END()

enum class RtRegisteredEnum : uint16_t
{
    One = 1,
};
// Describing the enum and registering it are two separate steps; the process-wide case expects the
// pair to leave exactly one entry in the registered list.
REFLECT_ENUM(RtRegisteredEnum, "RtRegisteredEnum", One)
REGISTER_REFLECTED_TYPE(RtRegisteredEnum)

struct RtNamed
{
    REFLECTED_STRUCT(RtNamed)
};
// Both importers of the first case hand this type to the storage themselves, so it can arrive
// there by a route other than the list of registered types.
REFLECT_BEGIN_UNREGISTERED(RtNamed)
REFLECT_END()

// An importer that registers the type it produces, and records that it ran.
struct FakeImporterRegistrator : ImporterRegistratorBase
{
    // Neither pointer is owned. Both must be set before Init runs, because Register uses them
    // without a check, and the journal must outlive the registrator.
    ReflectedTypeBase* producedType = nullptr;
    std::vector<std::string>* journal = nullptr;
    const char* name = "";
    void Register(SerializationInfoStorage& storage) override
    {
        // The name is noted before the type is handed over, so the journal shows the order of the
        // calls even when the type is already present.
        journal->push_back(name);
        storage.Register(producedType);
    }
};

struct FakeSystemRegistrator : SystemRegistratorBase
{
    // Leaves the tie order to the base class; the sorting cases show that a name listed in the
    // registration table then gets its rank from there.
    FakeSystemRegistrator(const char* name, int32_t updateOrder)
        : SystemRegistratorBase(name)
        , order(updateOrder)
    {
    }
    // Passes an explicit tie order, which takes the place of the rank the name would otherwise
    // get.
    FakeSystemRegistrator(const char* name, int32_t updateOrder, int32_t tieOrder)
        : SystemRegistratorBase(name, tieOrder)
        , order(updateOrder)
    {
    }
    int32_t GetUpdateOrder() const override { return order; }
    // Null is enough because the cases only store and sort these fakes; none of them asks a fake
    // for its system.
    SystemBase* CreateSystem() override { return nullptr; }
    int32_t order;
};

struct FakeSceneSystemRegistrator : SceneSystemRegistratorBase
{
    FakeSceneSystemRegistrator(const char* name, int32_t updateOrder)
        : SceneSystemRegistratorBase(name)
        , order(updateOrder)
    {
    }
    int32_t GetUpdateOrder() const override { return order; }
    SceneSystemBase* CreateSystem(const std::weak_ptr<Scene>&) override { return nullptr; }
    int32_t order;
};

// Keeps the order of GetAllTypes, so comparing the result checks the registration order as well as
// the contents.
std::vector<std::string> TypeNames(const SerializationInfoStorage& storage)
{
    std::vector<std::string> names;
    for (const ReflectedTypeBase* type : storage.GetAllTypes())
        names.push_back(type->GetName());
    return names;
}

// A template because global and scene registrators have different base classes; all it needs from
// either is systemName.
template <class Registrator>
std::vector<std::string> Names(const std::vector<Registrator*>& registrators)
{
    std::vector<std::string> names;
    for (const Registrator* registrator : registrators)
        names.push_back(registrator->systemName);
    return names;
}
} // namespace reflection_tests

using namespace reflection_tests;

TEST_CASE("Init registers importers, then types; Term empties the registry and keeps the lists", "[reflection]")
{
    // A second type object under a name an importer's type already took.
    static ReflectedType<RtNamed> duplicate("RtNamed");
    std::vector<std::string> journal;
    FakeImporterRegistrator first;
    first.producedType = RtNamed::TypeOf();
    first.journal = &journal;
    first.name = "first";
    // Copies producedType and journal as well, so the two importers offer the same type and write
    // to the same journal, and differ in name alone.
    FakeImporterRegistrator second = first;
    second.name = "second";
    FakeSystemRegistrator system("SomeSystem", 3);
    FakeSceneSystemRegistrator sceneSystem("SomeSceneSystem", -3);

    GameLibraryStaticStorageImpl storage;
    storage.AddRegisteredType(GetReflectedType<int32_t>());
    storage.AddRegisteredType(&duplicate);
    storage.AddRegisteredType(RtRegisteredProbe::TypeOf());
    storage.AddImporterRegistrator(&first);
    storage.AddImporterRegistrator(&second);
    storage.AddSystemRegistrator(&system);
    storage.AddSceneSystemRegistrator(&sceneSystem);
    // The library entry has null as its second part, and Init still has to succeed with it in the
    // list.
    storage.AddStaticLibrary("SomeGame", nullptr);

    // Adding only fills the lists; the registry stays empty until Init.
    CHECK(storage.GetSerializationInfoStorage().GetAllTypes().empty());
    REQUIRE(storage.Init());
    CHECK(journal == std::vector<std::string>{"first", "second"});
    // Five registrations give three types. The importers run first, so RtNamed leads although
    // int32_t was added before it; the second importer's repeat adds nothing. Then come int32_t,
    // the duplicate, which is skipped because its name is taken, and RtRegisteredProbe.
    const std::vector<std::string> expected = {"RtNamed", "int32_t", "RtRegisteredProbe"};
    CHECK(TypeNames(storage.GetSerializationInfoStorage()) == expected);
    // Compares addresses: the name must lead to the importer's object and not to the duplicate,
    // which has the same name.
    CHECK(storage.GetSerializationInfoStorage().GetTypeByName("RtNamed") == RtNamed::TypeOf());
    CHECK(storage.GetSerializationInfoStorage().GetTypeByName("int32_t") == GetReflectedType<int32_t>());
    CHECK(storage.GetSerializationInfoStorage().GetTypeByName("missing") == nullptr);

    storage.Term();
    CHECK(storage.GetSerializationInfoStorage().GetAllTypes().empty());
    CHECK(storage.GetSerializationInfoStorage().GetTypeByName("int32_t") == nullptr);
    // The duplicate still counts here, because names are compared when Init fills the registry and
    // not when a type is added to the list.
    CHECK(storage.registeredTypes.size() == 3);
    CHECK(storage.importerRegistrators.size() == 2);
    CHECK(storage.systemRegistrators == std::vector<SystemRegistratorBase*>{&system});
    CHECK(storage.sceneSystemRegistrators == std::vector<SceneSystemRegistratorBase*>{&sceneSystem});
    REQUIRE(storage.libraryRegistrators.size() == 1);
    CHECK(std::string(storage.libraryRegistrators[0].first) == "SomeGame");

    REQUIRE(storage.Init());
    CHECK(TypeNames(storage.GetSerializationInfoStorage()) == expected);
    CHECK(storage.GetSerializationInfoStorage().GetTypeByName("RtNamed") == RtNamed::TypeOf());
    // Two entries from each of the two Init calls, so the importers run again after Term.
    CHECK(journal.size() == 4);
}

TEST_CASE("The process-wide storage holds every static registration and survives Init, Term, Init", "[reflection]")
{
    GameLibraryStaticStorageImpl& storage = GameLibraryStaticStorage::Get();
    CHECK(&storage == &GameLibraryStaticStorage::Get());
    const std::vector<ReflectedTypeBase*>& registered = storage.registeredTypes;
    CHECK(std::count(registered.begin(), registered.end(), RtRegisteredProbe::TypeOf()) == 1);
    CHECK(std::count(registered.begin(), registered.end(), GetReflectedType<RtRegisteredEnum>()) == 1);
    CHECK(std::count(registered.begin(), registered.end(), static_cast<ReflectedTypeBase*>(nullptr)) == 0);

    // The reflection unit registers its two fixture classes, then the scalars, in this order.
    const auto test = std::find_if(registered.begin(), registered.end(),
                                   [](const ReflectedTypeBase* type) { return std::string(type->GetName()) == "Test"; });
    // If "Test" is not found, the distance is 0 and the case stops here, before the loop below
    // would step past the end of the list.
    REQUIRE(std::distance(test, registered.end()) >= 16);
    std::vector<std::string> names;
    for (auto it = test; it != test + 16; ++it)
        names.push_back((*it)->GetName());
    CHECK(names == std::vector<std::string>{"Test", "TestInh", "void", "uint8_t", "uint16_t", "uint32_t", "uint64_t",
                                            "int8_t", "int16_t", "int32_t", "int64_t", "float", "double", "bool",
                                            "string", "string_view"});
    CHECK(std::string((*(test + 1))->GetParentType()->GetName()) == "Test");

    // Other cases may have run an engine or registered fixture types of their own: start from
    // an empty registry and put their state back at the end.
    SerializationInfoStorage before = std::move(storage.GetSerializationInfoStorage());
    // Taken before the Term and Init cycles, to show at the end that they neither drop nor repeat
    // a system registrator.
    const size_t systems = storage.systemRegistrators.size();
    storage.Term();
    REQUIRE(storage.Init());
    // Has to be a copy, because the Term below empties the registry it is taken from.
    const std::vector<ReflectedTypeBase*> firstRun = storage.GetSerializationInfoStorage().GetAllTypes();
    CHECK(storage.GetSerializationInfoStorage().GetTypeByName("RtRegisteredProbe") == RtRegisteredProbe::TypeOf());
    CHECK(storage.GetSerializationInfoStorage().GetTypeByName("RangeAttribute") == RangeAttribute::TypeOf());
    storage.Term();
    CHECK(storage.GetSerializationInfoStorage().GetAllTypes().empty());
    REQUIRE(storage.Init());
    CHECK(storage.GetSerializationInfoStorage().GetAllTypes() == firstRun);
    // Each listed type must be the one its name finds, which also rules out two listed types with
    // the same name.
    for (ReflectedTypeBase* type : firstRun)
        CHECK(storage.GetSerializationInfoStorage().GetTypeByName(type->GetName()) == type);
    CHECK(storage.systemRegistrators.size() == systems);
    storage.GetSerializationInfoStorage() = std::move(before);
}

TEST_CASE("Systems of equal update order keep the registration table's order whatever the link order", "[reflection]")
{
    // Holds the orders that differ from 0: twelve negative and four positive. The other 32 names
    // of the table get 0 in the loop below.
    const std::map<std::string, int32_t> updateOrders = {
        {"StringsStorageSystem", -2000}, {"AssetDatabase_AssetChangeListenerSystem", -1001},
        {"AudioSystemInternal", -1001},  {"OnScreenLogSystem", -1001},
        {"AssetDatabase", -1000},        {"RenderBackend", -950},
        {"LuaSystem", -900},             {"SceneManager", -800},
        {"Render", -500},                {"VertexLayoutSystem", -499},
        {"PhysicsSystem", -250},         {"EditorUI", -250},
        {"DbgVarsSystem", 1},            {"AssetBrowser", 1},
        {"AssetPreviewSystem", 1},       {"OnScreenLogWindow", 1},
    };
    std::vector<FakeSystemRegistrator> registrators;
    for (std::string_view name : SystemRegistrationOrder::kGlobalSystems)
    {
        const auto it = updateOrders.find(std::string(name));
        // The constructor takes a C string, so each view in the table must be followed by a
        // terminating null character.
        registrators.emplace_back(name.data(), it != updateOrders.end() ? it->second : 0);
    }
    REQUIRE(registrators.size() == 48);

    // The twelve negative orders, ascending. Equal orders follow the table, as with the three
    // systems at -1001 and the two at -250.
    std::vector<std::string> expected = {"StringsStorageSystem", "AssetDatabase_AssetChangeListenerSystem",
                                         "AudioSystemInternal",  "OnScreenLogSystem",
                                         "AssetDatabase",        "RenderBackend",
                                         "LuaSystem",            "SceneManager",
                                         "Render",               "VertexLayoutSystem",
                                         "PhysicsSystem",        "EditorUI"};
    // The names with order 0 come next, in table order. With the four systems of order 1 after
    // them, that makes 12 + 32 + 4 = 48.
    for (std::string_view name : SystemRegistrationOrder::kGlobalSystems)
        if (!updateOrders.count(std::string(name)))
            expected.emplace_back(name);
    for (const char* name : {"DbgVarsSystem", "AssetBrowser", "AssetPreviewSystem", "OnScreenLogWindow"})
        expected.emplace_back(name);
    REQUIRE(expected.size() == 48);
    // The middle of the expected list is built from the same table the ranks come from, so a
    // changed table would agree with itself; these literal names pin the start of that part.
    CHECK(expected[12] == "Cmd");
    CHECK(expected[13] == "CompressionSystem");
    CHECK(expected[14] == "Engine");
    // A fixed seed repeats the same shuffles on each run with the same standard library.
    std::mt19937 random(1234);
    for (int shuffle = 0; shuffle < 5; ++shuffle)
    {
        std::vector<SystemRegistratorBase*> list;
        // Addresses are taken only now that the vector is full; growing it would have moved the
        // registrators and left the pointers dangling.
        for (FakeSystemRegistrator& registrator : registrators)
            list.push_back(&registrator);
        std::shuffle(list.begin(), list.end(), random);
        SortRegistratorsByUpdateOrder(list);
        CHECK(Names(list) == expected);
    }
}

TEST_CASE("Unlisted systems follow the listed ones of their order; an explicit order wins", "[reflection]")
{
    FakeSystemRegistrator gameB("GameSystemB", 0);
    FakeSystemRegistrator time("Time", 0);
    FakeSystemRegistrator gameA("GameSystemA", 0);
    FakeSystemRegistrator cmd("Cmd", 0);
    FakeSystemRegistrator early("EarlyGameSystem", 0, -1);
    FakeSystemRegistrator late("Engine", 5);
    std::vector<SystemRegistratorBase*> list = {&gameB, &time, &late, &gameA, &cmd, &early};
    SortRegistratorsByUpdateOrder(list);
    // EarlyGameSystem leads through its explicit -1. Cmd and Time follow in table order, then the
    // unlisted GameSystemB and GameSystemA as they stood in the input. Engine is in the table too,
    // but its update order of 5 outweighs that and puts it last.
    CHECK(Names(list) == std::vector<std::string>{"EarlyGameSystem", "Cmd", "Time", "GameSystemB", "GameSystemA", "Engine"});

    FakeSceneSystemRegistrator input("SceneInput", -100);
    FakeSceneSystemRegistrator time2("SceneTime", 0);
    FakeSceneSystemRegistrator dbg("SceneDbgInstance", -850);
    FakeSceneSystemRegistrator decals("DecalSystem", 0);
    std::vector<SceneSystemRegistratorBase*> scene = {&time2, &input, &decals, &dbg};
    SortRegistratorsByUpdateOrder(scene);
    // The orders -850 and -100 come first; at 0 the table puts DecalSystem before SceneTime,
    // although the input had them the other way round.
    CHECK(Names(scene) == std::vector<std::string>{"SceneDbgInstance", "SceneInput", "DecalSystem", "SceneTime"});
    CHECK(SystemRegistrationOrder::Of("CorpseRemoveSystem") == 13);
    CHECK(SystemRegistrationOrder::Of("DuskwarrenGame") == 47);
    // An unlisted name gets this shared value instead of a position, so such systems tie with each
    // other and keep their input order.
    CHECK(SystemRegistrationOrder::Of("NoSuchSystem") == SystemRegistrationOrder::kUnlisted);
}
