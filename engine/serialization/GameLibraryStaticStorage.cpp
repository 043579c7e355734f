// The image's registration storage and the static type registrar used by Reflection.h.

#include "serialization/GameLibraryStaticStorage.h"

#include "core/Logging.h"
#include "core/System.h"
#include "reflection/Reflection.h"

GameLibraryStaticStorageImpl& GameLibraryStaticStorage::Get()
{
    // A function-local static is built on first use, so a registrar in one source file can call
    // this before the statics of another are initialised.
    static GameLibraryStaticStorageImpl storage;
    return storage;
}

void GameLibraryStaticStorageImpl::AddSystemRegistrator(SystemRegistratorBase* registrator)
{
    // The pointer is stored without a null or duplicate check, and the registrator must outlive
    // the list's use.
    systemRegistrators.push_back(registrator);
}

void GameLibraryStaticStorageImpl::AddSceneSystemRegistrator(SceneSystemRegistratorBase* registrator)
{
    sceneSystemRegistrators.push_back(registrator);
}

void GameLibraryStaticStorageImpl::AddImporterRegistrator(ImporterRegistratorBase* registrator)
{
    importerRegistrators.push_back(registrator);
}

void GameLibraryStaticStorageImpl::AddRegisteredType(ReflectedTypeBase* type)
{
    registeredTypes.push_back(type);
}

void GameLibraryStaticStorageImpl::AddStaticLibrary(const char* name, GameLibraryCreationFunction creator)
{
    libraryRegistrators.emplace_back(name, creator);
}

bool GameLibraryStaticStorageImpl::Init()
{
    for (ImporterRegistratorBase* registrator : importerRegistrators)
    {
        // A null entry is logged and skipped, so the remaining importers and the types are still
        // registered.
        if (registrator)
            registrator->Register(serializationInfoStorage);
        else
            LOG_ERROR("A null importer registrator was added to the static storage");
    }
    for (ReflectedTypeBase* type : registeredTypes)
        serializationInfoStorage.Register(type);
    return true;
}

void GameLibraryStaticStorageImpl::Term()
{
    // Assigning a fresh value keeps the member at its address, so references handed out by
    // GetSerializationInfoStorage stay valid, but the registrations are gone until Init runs
    // again.
    serializationInfoStorage = SerializationInfoStorage();
}

namespace qx::reflection
{
TypeRegistrar::TypeRegistrar(ReflectedTypeBase* (*typeOf)())
{
    // typeOf is called right here and the pointer it returns is kept; the type enters the registry
    // only when Init walks the list.
    GameLibraryStaticStorage::Get().AddRegisteredType(typeOf());
}
} // namespace qx::reflection

namespace qx::systems_detail
{
void AddToStaticStorage(SystemRegistratorBase* registrator)
{
    GameLibraryStaticStorage::Get().AddSystemRegistrator(registrator);
}

void AddToStaticStorage(SceneSystemRegistratorBase* registrator)
{
    GameLibraryStaticStorage::Get().AddSceneSystemRegistrator(registrator);
}
} // namespace qx::systems_detail
