// Shared libraries opened at run time through dlopen and dlsym.

#include "core/SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

SharedLibrary::SharedLibrary(std::string fileName)
    : m_fileName(std::move(fileName))
{
}

bool SharedLibrary::Open()
{
    if (m_tried)
        return m_handle != nullptr;
    m_tried = true;
    // Its functions are bound by name, never by the loader: nothing of it joins the global scope.
    m_handle = dlopen(m_fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
    {
        const char* reason = dlerror();
        m_error = "cannot open the shared library '" + m_fileName + "': " + (reason ? reason : "unknown error");
    }
    return m_handle != nullptr;
}

void* SharedLibrary::FindSymbol(const char* name)
{
    if (!name)
        return nullptr;
    if (!m_handle)
    {
        if (m_error.empty())
            m_error = "the shared library '" + m_fileName + "' is not open";
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(m_handle, name);
    if (!symbol)
    {
        if (!m_error.empty())
            m_error += "; ";
        m_error += "the shared library '" + m_fileName + "' has no function '" + name + "'";
    }
    return symbol;
}
