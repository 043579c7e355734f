#pragma once
// GameLibraryStaticStorage: the registry every source file's static initialiser writes into
// before the program's entry runs: reflected types, global and scene system registrators,
// asset-importer registrators and statically linked game libraries. Nothing is found by
// scanning. Each loaded image has its own instance; Init fills the registry of types and
// importers (SerializationInfoStorage) from the lists, Term empties that registry and keeps
// the lists, so every engine run of the process starts from the same registrations.

#include "serialization/SerializationInfoStorage.h"

#include <utility>
#include <vector>

class ReflectedTypeBase;
class SystemRegistratorBase;
class SceneSystemRegistratorBase;
class GameLibrary;
class GameLibraryStaticStorageImpl;

/// Creates a new instance of a game library.
using GameLibraryCreationFunction = GameLibrary* (*)();

/// A static object that registers one asset importer with the registry.
class ImporterRegistratorBase
{
public:
    /// Registers the importer (and the asset type it produces) with storage.
    virtual void Register(SerializationInfoStorage& storage) = 0;

protected:
    ~ImporterRegistratorBase() = default;
};

/// The interface of the registration storage.
class GameLibraryStaticStorage
{
public:
    /// This image's storage, created on the first call (usable from any static initialiser).
    static GameLibraryStaticStorageImpl& Get();

    /// The registry of types by name and importers by extension.
    virtual SerializationInfoStorage& GetSerializationInfoStorage() = 0;
    /// Appends a global system registrator.
    virtual void AddSystemRegistrator(SystemRegistratorBase* registrator) = 0;
    /// Appends a scene system registrator.
    virtual void AddSceneSystemRegistrator(SceneSystemRegistratorBase* registrator) = 0;
    /// Appends an importer registrator.
    virtual void AddImporterRegistrator(ImporterRegistratorBase* registrator) = 0;
    /// Appends a type object.
    virtual void AddRegisteredType(ReflectedTypeBase* type) = 0;
    /// Appends a statically linked game library.
    virtual void AddStaticLibrary(const char* name, GameLibraryCreationFunction creator) = 0;
    /// Fills the registry: importers first, then types, each in addition order. Always true.
    virtual bool Init() = 0;
    /// Replaces the registry by an empty one; the lists stay.
    virtual void Term() = 0;

protected:
    ~GameLibraryStaticStorage() = default;
};

/// The storage of one image. Every list keeps the order of its additions and owns nothing.
class GameLibraryStaticStorageImpl final : public GameLibraryStaticStorage
{
public:
    SerializationInfoStorage& GetSerializationInfoStorage() override { return serializationInfoStorage; }
    void AddSystemRegistrator(SystemRegistratorBase* registrator) override;
    void AddSceneSystemRegistrator(SceneSystemRegistratorBase* registrator) override;
    void AddImporterRegistrator(ImporterRegistratorBase* registrator) override;
    void AddRegisteredType(ReflectedTypeBase* type) override;
    void AddStaticLibrary(const char* name, GameLibraryCreationFunction creator) override;
    bool Init() override;
    void Term() override;

    SerializationInfoStorage serializationInfoStorage;
    std::vector<SystemRegistratorBase*> systemRegistrators;
    std::vector<SceneSystemRegistratorBase*> sceneSystemRegistrators;
    std::vector<ImporterRegistratorBase*> importerRegistrators;
    std::vector<ReflectedTypeBase*> registeredTypes;
    std::vector<std::pair<const char*, GameLibraryCreationFunction>> libraryRegistrators;
};
