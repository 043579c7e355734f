// The editor as the lighting bake's host: installed while it runs, its undo steps, recorded field
// edits that mark the asset for saving, saving, and texture loading; gone once it stops.

#include "EditorTestSupport.h"

#include "editor/UndoSystem.h"
#include "lighting/SHField.h"
#include "lighting/bake/LightingBakeHost.h"
#include "render/Texture.h"

using namespace editor_tests;

TEST_CASE("The editor lends the lighting bake its undo steps, field edits, saving and texture loading", "[editor]")
{
    EditorRun e("lighting-bake-host");
    e.folder.WriteFile("game/levels/field.asset", "SHField$field:\n  cellSize: 1\n");
    e.StartWithScene();
    ILightingBakeHost* host = LightingBakeHost::Get();
    REQUIRE(host);
    UndoSystem& undo = *UndoSystem::Get();
    const std::shared_ptr<SHField> field = std::static_pointer_cast<SHField>(e.database().Load("levels/field.asset$field", SHField::TypeOf()));
    REQUIRE(field);

    const int32_t doneBefore = undo.lastDoneAction;
    host->BeginAtomicAction();
    CHECK(undo.atomicDepth == 1);
    field->cellSize = 2.0f;
    host->ApplyFieldChange(field, "cellSize");
    field->gridSize = {2, 3, 4};
    host->ApplyFieldChange(field, "gridSize");
    host->EndAtomicAction();
    CHECK(undo.atomicDepth == 0);
    CHECK(e.editor().HasUnsavedFiles());
    host->SaveAllDirty();
    CHECK_FALSE(e.editor().HasUnsavedFiles());
    const std::string saved = e.folder.ReadFile("game/levels/field.asset");
    CHECK(saved.find("cellSize: 2") != std::string::npos);
    CHECK(saved.find("gridSize") != std::string::npos);
    // The two edits are one step.
    REQUIRE(undo.UndoOneAction());
    CHECK(field->cellSize == 1.0f);
    CHECK(field->gridSize.x == 0);
    CHECK(undo.lastDoneAction == doneBefore);

    CHECK_FALSE(host->LoadTexture("levels/missing.dds"));
    e.Terminate();
    CHECK(LightingBakeHost::Get() == nullptr);
}
