// The slot of the application's services.

#include "editor/EditorAppServices.h"

namespace
{
EditorAppServices* s_services = nullptr;
} // namespace

void EditorAppServices::Install(EditorAppServices* services)
{
    s_services = services;
}

EditorAppServices* EditorAppServices::Get()
{
    return s_services;
}
