#pragma once
// Shared libraries opened at run time. Libraries that only rare paths need (the call-stack
// symboliser, the build-archive writer) are not linked into the executable, so that the
// dynamic loader does not map and relocate them, and everything they pull in, at every start:
// such a path opens its library on first use and takes the C functions it calls by name. A
// library that cannot be opened, or lacks a function, makes that path fail with a reason
// instead of the whole program failing to start.

#include <string>

/// A shared library named by its file name (a soname such as "libzip.so.4"), opened on the
/// first call of Open and kept open until the process ends: the functions taken from it may
/// be held anywhere. Not thread-safe: callers open it once, under their own lock or static
/// initialisation, and share the result.
class SharedLibrary
{
public:
    /// Names the library; nothing is opened yet.
    explicit SharedLibrary(std::string fileName);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    /// Opens the library on the first call; later calls repeat the first call's result. False
    /// when it cannot be opened, with the reason in Error().
    bool Open();

    /// Takes the C function name from the opened library into outFunction. False (outFunction
    /// null, the reason appended to Error()) when the library is not open or lacks it.
    template <class Function>
    bool Bind(const char* name, Function*& outFunction)
    {
        outFunction = reinterpret_cast<Function*>(FindSymbol(name));
        return outFunction != nullptr;
    }

    /// Why Open or a Bind failed, naming the library; empty while nothing failed.
    const std::string& Error() const { return m_error; }
    /// The file name the library is opened by.
    const std::string& FileName() const { return m_fileName; }

private:
    void* FindSymbol(const char* name);

    std::string m_fileName;
    std::string m_error;
    void* m_handle = nullptr;
    bool m_tried = false;
};

/// The process-wide instance of Api, made on the first call: a struct of the functions a path
/// takes from one library, whose constructor opens its SharedLibrary member `library` and sets
/// its bool `ok` when every function was bound. It holds no engine state, so it outlives engine
/// runs. Null when the library cannot be used, with the reason in outError.
template <class Api>
const Api* GetLibraryApi(std::string& outError)
{
    static const Api api;
    if (api.ok)
        return &api;
    outError = api.library.Error();
    return nullptr;
}
