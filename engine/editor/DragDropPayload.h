#pragma once
// DragDropPayload: the one record every editor drag carries. A drag source (an asset-browser
// row, an inspector object row, an outliner row) fills it with an object, or the editor UI
// fills it with the path of a file dragged onto the window from outside; Dear ImGui carries
// only a pointer to it, under the payload type "DragDropPayload". A target looks at it before
// accepting and reads the object or the file once the drop happened:
//
//     if (ImGui::BeginDragDropSource()) {                      // source, every frame of the drag
//         DragDropPayload::GetStaticPtr()->SetObject(asset);
//         DragDropPayload::SetToImgui(DragDropPayload::GetStaticPtr());
//         ImGui::EndDragDropSource();
//     }
//     if (ImGui::BeginDragDropTarget()) {                      // target
//         DragDropPayload* payload = DragDropPayload::GetFromImgui();
//         if (payload && !payload->IsExternal() && ImGui::AcceptDragDropPayload(DragDropPayload::ImguiPayloadType))
//             Use(payload->GetObject());
//         ImGui::EndDragDropTarget();
//     }
//
// Since ImGui holds a pointer and not a copy, a change of the record is seen by every target
// at once. The editor UI clears it while no such drag runs and when it stops, so no object
// outlives its drag or its engine.

#include <memory>
#include <string>
#include <string_view>

class Object;

class DragDropPayload
{
public:
    /// The ImGui payload type the pointer travels under.
    static constexpr const char* ImguiPayloadType = "DragDropPayload";

    DragDropPayload(const DragDropPayload&) = delete;
    DragDropPayload& operator=(const DragDropPayload&) = delete;

    /// The one record, made empty on first use.
    static DragDropPayload* GetStaticPtr();

    /// Releases the object and forgets the external file.
    void Clear();
    /// Clear, then holds obj (null leaves the record empty).
    void SetObject(std::shared_ptr<Object> obj);
    /// Clear, then marks the record external with a copy of filePath.
    void SetExternal(std::string_view filePath);
    /// True when the record carries a file from outside the program.
    bool IsExternal() const { return isExternal; }
    /// A copy of the external file's path (empty for none).
    std::string GetExternalFilePath() const { return externalFile; }
    /// The held object, possibly null.
    std::shared_ptr<Object> GetObject() const { return object; }

    /// Hands ImGui the pointer to payload as the current drag's data, refreshed on every call.
    static void SetToImgui(DragDropPayload* payload);
    /// The record of the current ImGui drag; null without a drag, before its source submitted
    /// data, for a payload of another type or of another size than a pointer.
    static DragDropPayload* GetFromImgui();

    std::shared_ptr<Object> object;
    bool isExternal = false;
    std::string externalFile;

private:
    DragDropPayload() = default;
};
