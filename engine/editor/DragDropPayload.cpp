// The editor's drag-and-drop record and its hand-over to ImGui.

#include "editor/DragDropPayload.h"

#include "serialization/Object.h"

#include <imgui.h>

#include <cstring>

DragDropPayload* DragDropPayload::GetStaticPtr()
{
    static DragDropPayload payload;
    return &payload;
}

void DragDropPayload::Clear()
{
    object = nullptr;
    isExternal = false;
    externalFile.clear();
}

void DragDropPayload::SetObject(std::shared_ptr<Object> obj)
{
    // obj is a parameter of its own, so Clear cannot destroy the object even when the record held
    // it already.
    Clear();
    object = std::move(obj);
}

void DragDropPayload::SetExternal(std::string_view filePath)
{
    // filePath must not view externalFile itself, since Clear empties that string before the copy.
    Clear();
    isExternal = true;
    externalFile = filePath;
}

void DragDropPayload::SetToImgui(DragDropPayload* payload)
{
    // ImGui copies the bytes of the pointer, so taking the address of a parameter is fine here.
    ImGui::SetDragDropPayload(ImguiPayloadType, &payload, sizeof(payload), ImGuiCond_Always);
}

DragDropPayload* DragDropPayload::GetFromImgui()
{
    // GetDragDropPayload works on the current context and needs one to exist.
    if (!ImGui::GetCurrentContext())
        return nullptr;
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    if (!payload || payload->DataFrameCount == -1 || !payload->IsDataType(ImguiPayloadType) ||
        payload->DataSize != static_cast<int>(sizeof(DragDropPayload*)) || !payload->Data)
        return nullptr;
    DragDropPayload* result = nullptr;
    std::memcpy(&result, payload->Data, sizeof(result));
    return result;
}
