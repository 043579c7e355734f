// The inspector's pointer and asset-reference rows, the game object page and the asset file
// page, driven in a running editor through the UI test layer and a headless mouse; under Xvfb
// the pixels of the mixed static box.

#include "EditorViewsTestSupport.h"
#include "TestGl.h"
#include "TestLogCapture.h"

#include "editor/GameView.h"

#include "assets/AssetReferenceBase.h"
#include "core/StringUtils.h"
#include "editor/DragDropPayload.h"
#include "editor/InspectorClassMenu.h"
#include "editor/InspectorUtils.h"
#include "editor/UndoSystem.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "reflection/GetReflectedType.h"
#include "render/RenderBackend.h"
#include "render/Texture.h"
#include "scene/AbstractClassAttribute.h"
#include "scene/Component.h"
#include "scene/RequireComponentAttribute.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/SerializationInfoStorage.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

using namespace editor_tests;

namespace pointer_tests
{
class PtrTarget : public Object
{
    REFLECTED_CLASS(PtrTarget, Object)

public:
    int32_t value = 0;
};

class PtrHolder : public Object
{
    REFLECTED_CLASS(PtrHolder, Object)

public:
    // Gives a pointer type to reference and leaves untypedReference without one. The tests need
    // both: the first has a row with a picker, the second must have none.
    PtrHolder() { reference.baseSharedPtrType = GetReflectedType<std::shared_ptr<PtrTarget>>(); }

    int32_t value = 0;
    std::shared_ptr<PtrTarget> target;
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<MeshRenderer> renderer;
    std::shared_ptr<Material> material;
    AssetReferenceBase reference;
    AssetReferenceBase untypedReference;
};

// Serves twice: as the component with a pointer field in the holder scene, and as the component
// that aLightAlpha requires, which is why adding aLightAlpha adds two components.
class PtrComponent : public Component
{
    REFLECTED_CLASS(PtrComponent, Component)

public:
    std::shared_ptr<PtrTarget> target;
};

/// The "Add Component" fixtures: two orders that differ with case, an abstract class, a plain object.
class aLightAlpha : public Component
{
    // By character code "ALightBeta" comes before "aLightAlpha", as 'A' is 65 and 'a' is 97.
    // Ignoring case, "alighta" comes before "alightb", so this class must be listed first.
    REFLECTED_CLASS(aLightAlpha, Component)
};
class ALightBeta : public Component
{
    REFLECTED_CLASS(ALightBeta, Component)
};
class ALightAbstract : public Component
{
    // Its name matches the filter "light", so its absence from the menu has to come from the
    // abstract attribute given to it below.
    REFLECTED_CLASS(ALightAbstract, Component)
};
class ALightObject : public Object
{
    // Matches the filter "light" as well but derives from Object, so a menu that tested names
    // alone would list it.
    REFLECTED_CLASS(ALightObject, Object)
};

/// The "Add Object" fixtures: one that is made, one without a default constructor.
class PtrSettingsAThing : public Object
{
    REFLECTED_CLASS(PtrSettingsAThing, Object)

public:
    int32_t level = 4;
};
class PtrSettingsZNoDefault : public Object
{
    REFLECTED_CLASS(PtrSettingsZNoDefault, Object)

public:
    // Declaring this constructor suppresses the implicit default one. The "Add Object" menu still
    // lists the class, and the test checks that picking it logs one error and leaves the file as
    // it was.
    explicit PtrSettingsZNoDefault(int32_t inLevel)
        : level(inLevel)
    {
    }
    int32_t level;
};

REFLECT_BEGIN(PtrTarget)
REFLECT_FIELD(value);
REFLECT_END()

REFLECT_BEGIN(PtrHolder)
REFLECT_FIELD(value);
REFLECT_FIELD(target);
REFLECT_FIELD(mesh);
REFLECT_FIELD(renderer);
REFLECT_FIELD(material);
REFLECT_FIELD(reference);
REFLECT_FIELD(untypedReference);
REFLECT_END()

REFLECT_BEGIN(PtrComponent)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(target);
REFLECT_END()

REFLECT_BEGIN(aLightAlpha)
REFLECT_COMPONENT_ATTRIBUTE();
// The requirement names PtrComponent by its reflected type. Adding aLightAlpha to an object
// without a PtrComponent therefore has to add both, in one undo step.
REFLECT_CLASS_ATTRIBUTE(RequireComponentAttribute(PtrComponent::TypeOf()));
REFLECT_END()

REFLECT_BEGIN(ALightBeta)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()

REFLECT_BEGIN(ALightAbstract)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(AbstractClassAttribute());
REFLECT_END()

REFLECT_BEGIN(ALightObject)
REFLECT_END()

REFLECT_BEGIN(PtrSettingsAThing)
REFLECT_FIELD(level);
REFLECT_END()

REFLECT_BEGIN(PtrSettingsZNoDefault)
REFLECT_FIELD(level);
REFLECT_END()

namespace
{
/// The holder and two targets; the holder's reference names the first target.
const char* const kPtrAsset = "PtrHolder$1:\n"
                              "  value: 0\n"
                              "  reference:\n"
                              "    pathDescriptor: ptr.asset$2\n"
                              "PtrTarget$2:\n"
                              "  value: 1\n"
                              "PtrTarget$3:\n"
                              "  value: 2\n";

/// A scene of one game object "holder" with a PtrComponent pointing at the second target.
const char* const kHolderScene = "Scene$1:\n"
                                 "  gameObjects: [$2]\n"
                                 "GameObject$2:\n"
                                 "  tag: holder\n"
                                 "  components: [$3]\n"
                                 "PtrComponent$3:\n"
                                 "  target: ptr.asset$3\n";

/// A window of the test's own rows.
class RowsWindow final : public IEditorWindow
{
public:
    void Draw() override
    {
        // The window spans x from 20 to 620, left of the inspector that PointerRun moves to x =
        // 700, so a click or drag in one does not land on the other.
        ImGui::SetNextWindowPos(ImVec2(20.0f, 30.0f));
        ImGui::SetNextWindowSize(ImVec2(600.0f, 500.0f));
        ImGui::Begin("Rows");
        // draw is empty until a test sets it and may be reset to null later. The window then still
        // appears, without rows.
        if (draw)
            draw();
        ImGui::End();
    }
    const char* GetName() const override { return "Rows"; }

    std::function<void()> draw;
};

/// The recorded item named by ref in the newest frame, or null.
const qx::uitest::ItemInfo* FindItem(std::string_view ref)
{
    // Null covers three cases alike: a ref that does not parse, one that resolves to no ID, and an
    // item that was not drawn. Tests use it to check that a row is absent, so a misspelt ref would
    // also look like an absent row.
    qx::uitest::ItemRef parsed;
    if (!qx::uitest::ParseRef(ref, parsed))
        return nullptr;
    const std::vector<ImGuiID> ids = qx::uitest::ResolveRef(parsed);
    return ids.empty() ? nullptr : qx::uitest::FindRecordedItem(ids.back());
}

// For items that must exist: a missing one ends the test with its ref in the message. An item from
// (100, 40) to (180, 60) gives (140, 50).
ImVec2 CentreOf(std::string_view ref)
{
    const qx::uitest::ItemInfo* item = FindItem(ref);
    INFO(std::string(ref));
    REQUIRE(item);
    return ImVec2((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f);
}

/// The characters drawn into the window named name, in drawing order (spaces draw nothing).
std::string GlyphsOf(const char* name)
{
    // The two placeholder strings appear in the failed comparison, which tells a missing window or
    // font apart from a window that drew no text.
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (!window || !window->DrawList)
        return "<no window>";
    const ImFont* font = window->DrawList->_Data ? window->DrawList->_Data->Font : nullptr;
    if (!font)
        return "<no font>";
    std::string text;
    // Each glyph is a quad with one corner at the glyph's top-left texture coordinate.
    for (const ImDrawVert& vertex : window->DrawList->VtxBuffer)
        for (ImWchar c = 33; c < 127; ++c)
        {
            // Exact float comparison works because the text drawing copies the glyph's corner
            // coordinates into the vertex. FindGlyphNoFallback gives null for a character the font
            // lacks, where the plain lookup would give the fallback glyph and match the wrong
            // letter.
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
            if (glyph && glyph->U0 == vertex.uv.x && glyph->V0 == vertex.uv.y)
            {
                text += static_cast<char>(c);
                break;
            }
        }
    return text;
}

/// The newest open popup's window; null without one.
ImGuiWindow* NewestPopup()
{
    // The last entry of the stack is the innermost popup. Its Window may still be null if the
    // popup was opened but not yet drawn, so null can also mean "not shown so far".
    const ImGuiContext* g = GImGui;
    return g && g->OpenPopupStack.Size > 0 ? g->OpenPopupStack.back().Window : nullptr;
}

/// The names of types that have a row in popup, top to bottom.
std::vector<std::string> RowsOf(const ImGuiWindow* popup)
{
    // A row's ID is computed as ImGui does for an item placed directly in the window: the label
    // hashed with the window's ID as seed. Rows drawn under a further pushed ID would not be
    // found. Sorting the pairs orders by the top edge first, then by name.
    std::vector<std::pair<float, std::string>> shown;
    for (ReflectedTypeBase* type : GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetAllTypes())
        if (const qx::uitest::ItemInfo* item = qx::uitest::FindRecordedItem(ImHashStr(type->GetName(), 0, popup->ID)))
            shown.emplace_back(item->min.y, type->GetName());
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> names;
    for (const auto& row : shown)
        names.push_back(row.second);
    return names;
}

// Neighbours that are equal apart from case are in order. An empty list or a single name passes as
// well, so the callers also check what the list contains.
bool SortedIgnoringCase(const std::vector<std::string>& names)
{
    for (size_t i = 1; i < names.size(); ++i)
        if (qx::string_utils::CompareI(names[i - 1], names[i]) > 0)
            return false;
    return true;
}

bool Contains(const std::vector<std::string>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

/// Types chars into the focused text box without Enter.
void TypeChars(qx::uitest::TestContext& ctx, std::string_view chars)
{
    // The characters go to whichever box has the keyboard focus; nothing is clicked first, so the
    // menu must focus its filter by itself on opening. Text already in the box is not cleared
    // here.
    for (const char c : chars)
        ctx.engine.input.chars.push_back(static_cast<unsigned char>(c));
    ctx.Yield(2);
}

void PressEnter(qx::uitest::TestContext& ctx)
{
    // The key is held for one frame and then released, and the two frames that follow let the
    // release and the effects of the press go through before the script continues.
    ctx.engine.input.keysDown = {ImGuiKey_Enter};
    ctx.Yield(1);
    ctx.engine.input.keysDown.clear();
    ctx.Yield(2);
}

/// An editor run with "game/ptr.asset" loaded, the inspector given room and a "Rows" window.
struct PointerRun
{
    explicit PointerRun(const std::string& name, const char* scene = nullptr)
        : run(name, {"imguiFastTestEngineSpeed=true"})
    {
        // The files are written before StartWithScene, so they are on disk when the project is
        // first read. Files that a test writes later are absent from whatever was listed at the
        // start.
        run.folder.WriteFile("game/ptr.asset", kPtrAsset);
        run.folder.WriteFile("game/props/bare.asset", "GameObject$1:\n  tag: bare\n  components: [$2]\nTransform$2: {}\n");
        run.folder.WriteFile("game/props/drawn.asset",
                             "GameObject$1:\n  tag: drawn\n  components: [$2, $3]\nTransform$2: {}\nMeshRenderer$3: {}\n");
        // Replaces the scene file the run would otherwise start with. With null, the default scene
        // stays, which has the object tagged "a" that other tests look up.
        if (scene)
            run.folder.WriteFile("game/levels/a.asset", scene);
        run.StartWithScene();
        holder = run.database().Load<PtrHolder>("ptr.asset$1");
        first = run.database().Load<PtrTarget>("ptr.asset$2");
        second = run.database().Load<PtrTarget>("ptr.asset$3");
        REQUIRE(holder);
        REQUIRE(first);
        REQUIRE(second);
        RunningUI().RegisterWindow(&rows);
        // The inspector must have been drawn once before it can be placed: ImGui's setters by
        // window name do nothing for a window that does not exist yet. The second frame lays it
        // out at the new place.
        run.Frame();
        ImGui::SetWindowPos("Inspector", ImVec2(700.0f, 30.0f));
        ImGui::SetWindowSize("Inspector", ImVec2(560.0f, 650.0f));
        run.Frame();
    }
    ~PointerRun()
    {
        // The UI holds the address of rows, so it has to be taken out before rows is destroyed.
        // The check covers a run whose UI is already gone.
        if (EditorUI::Get())
            RunningUI().UnregisterWindow(&rows);
    }

    // A position in the undo history, not a running total: an undo lowers it and a redo raises it
    // again. Tests compare it with a value taken earlier.
    int32_t Steps() const { return UndoSystem::Get()->lastDoneAction; }

    /// Clicks open, then each of rows of the "Select Object" dialog ("#CLOSE" its close button),
    /// and returns what probe gives after each click.
    template <class Probe>
    auto ClicksInDialog(const std::string& open, const std::vector<std::string>& rows, Probe probe)
    {
        // The element type follows from probe, so the same helper collects tuples in one test and
        // address strings in another. The parameter rows hides the member of that name inside this
        // method.
        std::vector<decltype(probe())> seen;
        CHECK(editor_tests::RunUiTest(run, [&](qx::uitest::TestContext& ctx) {
            ctx.ItemClick(open);
            for (const std::string& row : rows)
            {
                ctx.ItemClick("Select Object/" + row);
                seen.push_back(probe());
            }
            // Gives the dialog time to finish closing before the script ends, so the next opening
            // starts from a closed one.
            ctx.Yield(2);
        }) == qx::uitest::TestStatus::Success);
        return seen;
    }

    /// One step was recorded since steps; it holds after in memory and in the saved file, and
    /// its undo and redo give before and after again.
    void CheckReferenceStep(int32_t steps, const std::string& before, const std::string& after)
    {
        // Ends with the redo, so on return the object holds after and one more undo takes the step
        // back. before must be the address from ahead of the step, not one that was merely
        // previewed.
        CHECK(Steps() == steps + 1);
        CHECK(holder->reference.pathDescriptor == after);
        REQUIRE(run.editor().SaveAllDirty());
        CHECK(run.folder.ReadFile("game/ptr.asset").find("pathDescriptor: " + after) != std::string::npos);
        // The step re-reads the object from the tree: the address must be there too.
        REQUIRE(UndoSystem::Get()->UndoOneAction());
        CHECK(holder->reference.pathDescriptor == before);
        REQUIRE(UndoSystem::Get()->RedoOneAction());
        CHECK(holder->reference.pathDescriptor == after);
    }

    /// Saves, forgets every loaded asset and loads the holder again (holder is stale then):
    /// the address its reference was read with.
    std::string ReloadedReference()
    {
        REQUIRE(run.editor().SaveAllDirty());
        // Without unloading, Load could hand back the object already in memory and the check would
        // say nothing about the file. Saving has to come first, or the unload would discard the
        // pending change.
        run.database().UnloadAll();
        const auto reloaded = run.database().Load<PtrHolder>("ptr.asset$1");
        REQUIRE(reloaded);
        return reloaded->reference.pathDescriptor;
    }

    /// Drags from one item's centre onto another's and lets go; true when the target took the
    /// drag while hovered (highlighted).
    bool Drag(std::string_view from, std::string_view to)
    {
        HeadlessImGuiMouse mouse;
        run.Frame();
        // Both centres are taken before the button goes down, so the rows must not move during the
        // drag.
        const ImVec2 a = CentreOf(from);
        const ImVec2 b = CentreOf(to);
        mouse.position = a;
        run.Frame();
        mouse.leftDown = true;
        run.Frame();
        bool highlighted = false;
        for (int i = 1; i <= 4; ++i)
        {
            // Moving in quarters gives ImGui several frames in which to start the drag and then
            // hover the target. From x = 100 to x = 300 the mouse stops at 150, 200, 250 and 300.
            mouse.position = ImVec2(a.x + (b.x - a.x) * i / 4.0f, a.y + (b.y - a.y) * i / 4.0f);
            run.Frame();
            // ImGui clears this ID at the start of a frame and sets it when a target accepts the
            // payload, so it is read after each frame and accumulated. A target accepted on the
            // way counts too, not just the final one.
            highlighted = highlighted || GImGui->DragDropAcceptIdCurr != 0;
        }
        mouse.leftDown = false;
        // The first frame delivers the release and with it the drop; the second lets follow-up
        // changes settle before the caller checks them.
        run.Frame();
        run.Frame();
        return highlighted;
    }

    /// A row of holder's field drawn through the dispatch, counting its finished changes.
    template <class T>
    void DrawField(std::shared_ptr<T>& field, const char* name)
    {
        // The path is rooted at holder and names the field, so name has to be the field's
        // reflected name for a change to be recorded against the right entry.
        const InspectorUtils::ValueChangeInfo info =
            InspectorUtils::DrawInspector(&field, GetReflectedType<std::shared_ptr<T>>(), nullptr, editor_utils::VarInfo(holder, nullptr).Child(name),
                                          SkipSerializationHelper(false), true, {});
        // Adds 0 or 1 for each frame, so one completed drop must leave the counter at exactly 1. A
        // row that reported its change again in the next frame would give 2.
        finishedFrames += info.finishedChanging;
    }

    // Declared before run, so it is destroyed after it. The UI that run drives holds the address
    // of this window.
    RowsWindow rows;
    EditorRun run;
    std::shared_ptr<PtrHolder> holder;
    std::shared_ptr<PtrTarget> first;
    std::shared_ptr<PtrTarget> second;
    // Read by DrawSource in each frame of a drag, so a test sets it before calling Drag and keeps
    // it unchanged until the drop.
    std::shared_ptr<Object> dragged;
    int finishedFrames = 0;
};

/// A drag source button "source" carrying run's dragged object.
void DrawSource(PointerRun& r)
{
    ImGui::Button("source");
    // True just while the button drawn above is being dragged. The payload is set again in each of
    // those frames from the shared payload object, so the drag carries whatever dragged holds at
    // that moment.
    if (ImGui::BeginDragDropSource())
    {
        DragDropPayload::GetStaticPtr()->SetObject(r.dragged);
        DragDropPayload::SetToImgui(DragDropPayload::GetStaticPtr());
        ImGui::EndDragDropSource();
    }
}

} // namespace

TEST_CASE("A pointer row takes dropped objects of its class only, and an empty one names its class", "[editor]")
{
    PointerRun r("pointer-drops");
    r.rows.draw = [&] {
        DrawSource(r);
        r.DrawField(r.holder->mesh, "mesh");
        r.DrawField(r.holder->renderer, "renderer");
        r.DrawField(r.holder->material, "material");
        // Draws second as an inspector root whose row is labelled "PtrTarget". The last section
        // drags that row itself, which exercises the inspector's own drag source in place of the
        // test's button.
        InspectorUtils::DrawInspectorObject(r.second);
        r.DrawField(r.holder->target, "target");
    };
    r.run.Frame();

    SECTION("an empty Mesh field: its name and, hovered, its class")
    {
        HeadlessImGuiMouse mouse;
        r.run.Frame();
        mouse.position = CentreOf("Rows/mesh/nullptr (Object)");
        r.run.Frame();
        r.run.Frame();
        // The space of "nullptr (Mesh)" draws no quad, so it is missing from the expected text.
        // The row's own label says "(Object)" for any pointer class; the tooltip is where the
        // declared class shows.
        CHECK(GlyphsOf("##Tooltip_00") == "nullptr(Mesh)");
    }
    SECTION("a game object on a MeshRenderer field: its renderer, or nothing without one")
    {
        const int32_t steps = r.Steps();
        r.dragged = r.run.database().Load<GameObject>("props/bare.asset$1");
        REQUIRE(r.dragged);
        // This object has a Transform and no MeshRenderer, so there is nothing to convert the drop
        // into: no highlight, no value, no finished change and no step.
        CHECK_FALSE(r.Drag("Rows/source", "Rows/renderer/nullptr (Object)"));
        CHECK_FALSE(r.holder->renderer);
        CHECK(r.finishedFrames == 0);
        CHECK(r.Steps() == steps);

        const auto withRenderer = r.run.database().Load<GameObject>("props/drawn.asset$1");
        REQUIRE(withRenderer);
        REQUIRE(withRenderer->components.size() == 2);
        r.dragged = withRenderer;
        CHECK(r.Drag("Rows/source", "Rows/renderer/nullptr (Object)"));
        // drawn.asset lists the Transform first and the MeshRenderer second, so index 1 is the
        // renderer. The field must share that very component, not a new one.
        CHECK(r.holder->renderer == withRenderer->components[1]);
        CHECK(r.finishedFrames == 1);
        CHECK(r.Steps() == steps + 1);
    }
    SECTION("a texture on a material field: refused, not highlighted")
    {
        // Made in memory without an address. The refusal has to come from its class, and it has to
        // show while hovering, since Drag reports the highlight.
        r.dragged = std::make_shared<Texture>();
        CHECK_FALSE(r.Drag("Rows/source", "Rows/material/nullptr (Object)"));
        CHECK_FALSE(r.holder->material);
        CHECK(r.finishedFrames == 0);
    }
    SECTION("the inspector's own root row dragged onto a field")
    {
        CHECK(r.Drag("Rows/PtrTarget", "Rows/target/nullptr (Object)"));
        CHECK(r.holder->target == r.second);
        CHECK(r.finishedFrames == 1);
    }
}

TEST_CASE("A read-only pointer row opens no dialog and takes no drop, but its name still selects", "[editor]")
{
    PointerRun r("pointer-read-only");
    r.holder->target = r.first;
    r.rows.draw = [&] {
        DrawSource(r);
        // Pushed after the source button is drawn, so the drag can still start and the refusal can
        // be put down to the target row.
        ImGui::PushItemFlag(ImGuiItemFlags_ReadOnly, true);
        r.DrawField(r.holder->target, "target");
        ImGui::PopItemFlag();
    };
    r.run.Frame();
    r.dragged = r.second;
    CHECK_FALSE(r.Drag("Rows/source", "Rows/target/ptr"));
    CHECK(r.holder->target == r.first);
    CHECK(editor_tests::RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
        // The picker button exists on a read-only row and can be clicked; what must not follow is
        // a popup. The script then clicks the row's name, which is expected to select the object
        // pointed to.
        ctx.ItemClick("Rows/target/@");
        ctx.Yield(2);
        if (NewestPopup())
            ctx.Fail("the dialog opened");
        ctx.ItemClick("Rows/target/ptr");
    }) == qx::uitest::TestStatus::Success);
    CHECK(r.run.editor().GetSelectedObject() == r.first);
}

TEST_CASE("The Select Object dialog previews on a first click, confirms on a second, and restores when closed", "[editor]")
{
    PointerRun r("pointer-dialog");
    r.run.editor().SetSelectedObject(r.holder);
    // The same field in another window, drawn after the inspector: its closed dialog is not this one.
    r.rows.draw = [&] { r.DrawField(r.holder->target, "target"); };
    r.run.Frame();
    const int32_t steps = r.Steps();
    const std::string open = "Inspector/PtrHolder/target/@";
    // What the field holds, the steps recorded and whether the dialog is open, after each click.
    using Seen = std::tuple<std::shared_ptr<Object>, int32_t, bool>;
    const auto probe = [&] { return Seen{r.holder->target, r.Steps(), NewestPopup() != nullptr}; };
    // Clicking ptr.asset$2 and then ptr.asset$3 previews each in turn, as the second click hits a
    // different row. The third click repeats the second row, which confirms: one step is added and
    // the dialog closes.
    const std::vector<Seen> picked = r.ClicksInDialog(open, {"$$1/ptr.asset$2", "$$2/ptr.asset$3", "$$2/ptr.asset$3"}, probe);
    CHECK(picked == std::vector<Seen>{{r.first, steps, true}, {r.second, steps, true}, {r.second, steps + 1, false}});
    REQUIRE(UndoSystem::Get()->UndoOneAction());
    // The undo goes back to the empty field from before the dialog, not to the first target that
    // was previewed on the way.
    CHECK_FALSE(r.holder->target);

    // Previewed, then closed: the value from the opening, and no step.
    r.holder->target = r.second;
    const int32_t before = r.Steps();
    // Previewing nullptr really empties the field for a while, so the close button has to put the
    // second target back. The value was assigned directly above, which recorded no step of its
    // own.
    CHECK(r.ClicksInDialog(open, {"nullptr", "#CLOSE"}, probe) ==
          std::vector<Seen>{{nullptr, before, true}, {r.second, before, false}});
}

TEST_CASE("The Select Object dialog finds addresses ignoring case and tells equal rows apart by position", "[editor]")
{
    PointerRun r("pointer-dialog-rows");
    // Two entries under one key: the list shows the same address twice.
    r.run.folder.WriteFile("game/dup.asset", "PtrTarget$7:\n  value: 7\nPtrTarget$7:\n  value: 8\n");
    // dup.asset was written after the run had started, so the list of addresses is built again to
    // include it. Its two rows come ahead of the ptr.asset ones, at positions 1 and 2.
    r.run.database().CacheAllAssetsInfo();
    r.run.editor().SetSelectedObject(r.holder);
    r.run.Frame();
    const int32_t steps = r.Steps();
    int32_t stepsAfterMoves = -1;
    bool openAfterMoves = false;
    CHECK(editor_tests::RunUiTest(r.run, [&](qx::uitest::TestContext& ctx) {
        ctx.ItemClick("Inspector/PtrHolder/target/@");
        // The same text at positions 1 and 2: a click on the other one moves the preview.
        ctx.ItemClick("Select Object/$$2/dup.asset$7");
        // If rows were told apart by their text, this click would count as a repeat of the one
        // before and confirm it. The step count and the open dialog, sampled right after, show
        // that it did not.
        ctx.ItemClick("Select Object/$$1/dup.asset$7");
        ctx.Yield(2);
        stepsAfterMoves = r.Steps();
        openAfterMoves = NewestPopup() != nullptr;
        // The address on disk is lower case. Filtering leaves it as the first address row, so its
        // position is 1 here although it stands further down in the full list.
        ctx.ItemInputValue("Select Object/##name filter", "PTR.ASSET$3");
        ctx.ItemClick("Select Object/$$1/ptr.asset$3");
        ctx.ItemClick("Select Object/$$1/ptr.asset$3");
        ctx.Yield(2);
    }) == qx::uitest::TestStatus::Success);
    CHECK(stepsAfterMoves == steps);
    CHECK(openAfterMoves);
    CHECK(r.holder->target == r.second);
    CHECK(r.Steps() == steps + 1);
}

TEST_CASE("The dialog's filter is kept between dialogs and not between engines", "[editor]")
{
    // The order matters: the first pass types a filter and the second starts a new engine in the
    // same process. Text kept in static storage beyond the engine's life would show in the second
    // pass.
    for (const bool firstEngine : {true, false})
    {
        CAPTURE(firstEngine);
        PointerRun r(firstEngine ? "pointer-filter-a" : "pointer-filter-b");
        r.run.editor().SetSelectedObject(r.holder);
        r.run.Frame();
        std::vector<bool> filtered;
        CHECK(editor_tests::RunUiTest(r.run, [&](qx::uitest::TestContext& ctx) {
            for (int opening = 0; opening < 2; ++opening)
            {
                ctx.ItemClick("Inspector/PtrHolder/target/@");
                // Typed at the first opening only. The second opening must still be filtered
                // without any input, so the first engine gives {true, true} and the second, which
                // types nothing, gives {false, false}.
                if (firstEngine && opening == 0)
                    ctx.ItemInputValue("Select Object/##name filter", "asset$3");
                ctx.Yield(1);
                // Filtered, the first address row is the second target.
                filtered.push_back(FindItem("Select Object/$$1/ptr.asset$3") != nullptr);
                ctx.ItemClick("Select Object/#CLOSE");
            }
        }) == qx::uitest::TestStatus::Success);
        CHECK(filtered == std::vector<bool>{firstEngine, firstEngine});
    }
}

TEST_CASE("An asset reference stores the confirmed address before recording it, in memory, tree and file", "[editor]")
{
    PointerRun r("pointer-reference");
    r.run.editor().SetSelectedObject(r.holder);
    r.run.Frame();
    const int32_t steps = r.Steps();
    const std::string kOpen = "Inspector/PtrHolder/reference/@";
    // Returns a copy of the string, so the list built by ClicksInDialog holds the address as it
    // was after each click and not the final one several times.
    const auto address = [&] { return r.holder->reference.pathDescriptor; };

    SECTION("a confirmation holds after a save and a reload, and one undo takes it back")
    {
        // The address is the same after both clicks because the preview already writes it. What
        // the second click adds is the recorded step, which the next check looks for.
        CHECK(r.ClicksInDialog(kOpen, {"$$2/ptr.asset$3", "$$2/ptr.asset$3"}, address) ==
              std::vector<std::string>{"ptr.asset$3", "ptr.asset$3"});
        r.CheckReferenceStep(steps, "ptr.asset$2", "ptr.asset$3");
        REQUIRE(UndoSystem::Get()->UndoOneAction());
        // Saves before it reloads, so the file read on the next line already contains the undone
        // address.
        CHECK(r.ReloadedReference() == "ptr.asset$2");
        CHECK(r.run.folder.ReadFile("game/ptr.asset").find("pathDescriptor: ptr.asset$2") != std::string::npos);
    }
    SECTION("nullptr twice empties it")
    {
        CHECK(r.ClicksInDialog(kOpen, {"nullptr", "nullptr"}, address) == std::vector<std::string>{"", ""});
        CHECK(r.Steps() == steps + 1);
        CHECK(r.ReloadedReference().empty());
        CHECK(r.run.folder.ReadFile("game/ptr.asset").find("pathDescriptor: ptr.asset$2") == std::string::npos);
    }
    SECTION("closed unconfirmed: the opening address, no step")
    {
        // The first entry shows that the preview reached the reference, the second that closing
        // put the opening address back. Without the first, a dialog that ignored clicks would pass
        // as well.
        CHECK(r.ClicksInDialog(kOpen, {"$$2/ptr.asset$3", "#CLOSE"}, address) ==
              std::vector<std::string>{"ptr.asset$3", "ptr.asset$2"});
        CHECK(r.Steps() == steps);
    }
    SECTION("a reference without its pointer type has no row")
    {
        r.run.Frame();
        // A control: the typed reference has its row on the same page, so the missing row below is
        // not due to the page being absent.
        CHECK(FindItem("Inspector/PtrHolder/reference/@"));
        CHECK_FALSE(FindItem("Inspector/PtrHolder/untypedReference/@"));
    }
}

TEST_CASE("An object dropped on an asset reference is recorded with its address, in memory, tree and file", "[editor]")
{
    PointerRun r("pointer-reference-drop");
    r.rows.draw = [&] {
        DrawSource(r);
        InspectorUtils::DrawInspector(&r.holder->reference, AssetReferenceBase::TypeOf(), nullptr,
                                      editor_utils::VarInfo(r.holder, nullptr).Child("reference"), SkipSerializationHelper(false), true, {});
    };
    r.run.Frame();
    const int32_t steps = r.Steps();
    r.dragged = r.second;
    CHECK(r.Drag("Rows/source", "Rows/reference/ptr"));
    r.CheckReferenceStep(steps, "ptr.asset$2", "ptr.asset$3");
    // Stops the window from drawing the reference of the old holder, which is stale once the
    // reload has unloaded the assets.
    r.rows.draw = nullptr;
    CHECK(r.ReloadedReference() == "ptr.asset$3");
}

TEST_CASE("A dialog left open while its object goes away puts the value back and writes nothing into the next object", "[editor]")
{
    PointerRun r("pointer-dialog-abandoned", kHolderScene);
    // Holding the scene keeps it alive across the switch to play mode. It also serves as the mark
    // for telling when the current scene has changed.
    const std::shared_ptr<Scene> editScene = r.run.CurrentScene();
    const std::shared_ptr<GameObject> a = editScene->FindGameObjectByTag("holder");
    REQUIRE(a);
    const auto component = std::dynamic_pointer_cast<PtrComponent>(a->GetComponents().at(0));
    REQUIRE(component);
    REQUIRE(component->target == r.second);
    r.run.editor().SetSelectedObject(a);
    r.run.Frame();
    const int32_t steps = r.Steps();
    CHECK(editor_tests::RunUiTest(r.run, [&](qx::uitest::TestContext& ctx) {
        ctx.ItemClick("Inspector/$$0/PtrComponent/target/@");
        // A single click, so the value is a preview. The script ends here on purpose with the
        // dialog still open.
        ctx.ItemClick("Select Object/$$1/ptr.asset$2");
    }) == qx::uitest::TestStatus::Success);
    REQUIRE(component->target == r.first);

    // The edit/play switch acts during the modal; then another object of the same layout is shown.
    r.run.Press(SDL_SCANCODE_F4);
    // The switch need not happen in the frame of the key press, so up to five frames are allowed;
    // the REQUIRE below reports a switch that did not come.
    for (int i = 0; i < 5 && r.run.CurrentScene() == editScene; ++i)
        r.run.Frame();
    REQUIRE(r.run.CurrentScene() != editScene);
    const std::shared_ptr<GameObject> b = r.run.CurrentScene()->FindGameObjectByTag("holder");
    REQUIRE(b);
    REQUIRE(b != a);
    const auto copy = std::dynamic_pointer_cast<PtrComponent>(b->GetComponents().at(0));
    REQUIRE(copy);
    // Taken before b is selected, so the frames that follow can be shown to leave it unchanged
    // whichever target the copy was made with.
    const std::shared_ptr<PtrTarget> copyValue = copy->target;
    r.run.editor().SetSelectedObject(b);
    for (int i = 0; i < 4; ++i)
        r.run.Frame();
    CHECK(copy->target == copyValue);
    // The put-back must reach the component the dialog was opened on, although that object is
    // neither selected nor in the current scene any more.
    CHECK(component->target == r.second);
    CHECK_FALSE(NewestPopup());
    CHECK(r.Steps() == steps);

    // Back in edit mode, a saved edit of the holder holds the stored value only.
    r.run.Press(SDL_SCANCODE_F4);
    // The current scene may be null for a moment during the switch, so the loop tests the pointer
    // before asking for the mode.
    for (int i = 0; i < 5 && !(r.run.CurrentScene() && r.run.CurrentScene()->IsInEditMode()); ++i)
        r.run.Frame();
    REQUIRE(r.run.CurrentScene()->IsInEditMode());
    const std::shared_ptr<GameObject> again = r.run.CurrentScene()->FindGameObjectByTag("holder");
    REQUIRE(again);
    again->tag = "renamed";
    // Assigning the tag changes the object in memory alone; this call records the change so that
    // the save has something to write.
    editor_utils::undoable_actions::execute::ApplyFieldChange(again, "tag", nullptr);
    REQUIRE(r.run.editor().SaveAllDirty());
    const std::string saved = r.run.folder.ReadFile("game/levels/a.asset");
    CHECK(saved.find("renamed") != std::string::npos);
    CHECK(saved.find("ptr.asset$3") != std::string::npos);
    // ptr.asset$2 was nothing but a preview. Finding it in the file would mean that the abandoned
    // dialog's value had leaked into the saved entry.
    CHECK(saved.find("ptr.asset$2") == std::string::npos);
}

namespace
{
/// A static parent with one child that is static only by inheritance.
const char* const kStaticScene = "Scene$1:\n"
                                 "  gameObjects: [$2]\n"
                                 "GameObject$2:\n"
                                 "  tag: parent\n"
                                 "  children: [$3]\n"
                                 "GameObject$3:\n"
                                 "  tag: child\n";

/// The rows the dispatch reached while one frame was drawn.
std::vector<InspectorUtils::InspectorRow> RowsOfOneFrame(EditorRun& run)
{
    InspectorUtils::SetDispatchRecording(true);
    run.Frame();
    // Copied while recording is still on, so the result does not depend on what switching it off
    // does to the recorder's list.
    std::vector<InspectorUtils::InspectorRow> rows = InspectorUtils::GetRecordedRows();
    InspectorUtils::SetDispatchRecording(false);
    return rows;
}
} // namespace

TEST_CASE("Each flag box of the game object page records one step, and the static box shows inheritance as mixed", "[editor]")
{
    PointerRun r("gameobject-flags", kStaticScene);
    const std::shared_ptr<GameObject> parent = r.run.CurrentScene()->FindGameObjectByTag("parent");
    const std::shared_ptr<GameObject> child = r.run.CurrentScene()->FindGameObjectByTag("child");
    REQUIRE(parent);
    REQUIRE(child);
    parent->SetStatic(true);
    child->SetInheritStaticFromParent(true);
    REQUIRE(child->IsStatic());
    // Together with the check above this is the mixed state: the child counts as static through
    // its parent, while its own flag is not set.
    REQUIRE_FALSE(child->HasFlag(GameObject::Flags::IsStaticSelf));
    r.run.editor().SetSelectedObject(child);
    r.run.Frame();

    const int32_t steps = r.Steps();
    std::vector<int32_t> stepsSeen;
    CHECK(editor_tests::RunUiTest(r.run, [&](qx::uitest::TestContext& ctx) {
        ctx.ItemClick("Inspector/##IsStaticSelf");
        stepsSeen.push_back(r.Steps());
        ctx.ItemClick("Inspector/IsActive");
        stepsSeen.push_back(r.Steps());
        // A slash separates levels in a ref, so the one inside this label is escaped. The text
        // after ## is part of the label too.
        ctx.ItemClick("Inspector/is\\/inherit static##inheritStatic");
        stepsSeen.push_back(r.Steps());
    }) == qx::uitest::TestStatus::Success);
    CHECK(stepsSeen == std::vector<int32_t>{steps + 1, steps + 2, steps + 3});
    CHECK(child->HasFlag(GameObject::Flags::IsStaticSelf));
    CHECK_FALSE(child->IsActiveSelf());
    CHECK_FALSE(child->HasFlag(GameObject::Flags::IsInheritStaticFromParent));
    // The child no longer inherits, yet it stays static because the first click set its own flag.
    CHECK(child->IsStatic());
    // The steps wrote the child's flags into its entry.
    REQUIRE(r.run.editor().SaveAllDirty());
    const std::string saved = r.run.folder.ReadFile("game/levels/a.asset");
    const size_t childEntry = saved.find("tag: child");
    REQUIRE(childEntry != std::string::npos);
    CHECK(saved.rfind("GameObject$3:", childEntry) != std::string::npos);
    // The search starts at the child's own header, found by going back from its tag, so a flags
    // line in an entry before it cannot satisfy the check.
    CHECK(saved.find("flags:", saved.rfind("GameObject$3:", childEntry)) != std::string::npos);

    REQUIRE(UndoSystem::Get()->UndoOneAction());
    // Undo runs in reverse order of the clicks. This one restores the inherit flag, with the
    // object still inactive; the next restores the active flag and leaves the static one set.
    CHECK(child->HasFlag(GameObject::Flags::IsInheritStaticFromParent));
    CHECK_FALSE(child->IsActiveSelf());
    REQUIRE(UndoSystem::Get()->UndoOneAction());
    CHECK(child->IsActiveSelf());
    CHECK(child->HasFlag(GameObject::Flags::IsStaticSelf));
}

TEST_CASE("An inheriting asset object shows its __parent row, and the game object page opens prefabs", "[editor]")
{
    PointerRun r("gameobject-parent");
    r.run.folder.WriteFile("game/props/crate.asset", "GameObject$1:\n  tag: crate\n  components: [$2]\nTransform$2: {}\n");
    r.run.folder.WriteFile("game/props/big.asset", "GameObject$1:\n  __parent: props/crate.asset$1\n  tag: big crate\n");
    const auto big = r.run.database().Load<GameObject>("props/big.asset$1");
    REQUIRE(big);
    const std::shared_ptr<GameObject> sceneObject = r.run.CurrentScene()->FindGameObjectByTag("a");
    REQUIRE(sceneObject);

    // The asset object links and opens; the scene object does neither. Both have their tag row.
    for (const bool isAsset : {true, false})
    {
        CAPTURE(isAsset);
        r.run.editor().SetSelectedObject(isAsset ? big : sceneObject);
        r.run.Frame();
        r.run.Frame();
        // A found item converts to true, so one comparison covers both passes: the row has to
        // exist for the asset object and be absent for the scene object.
        CHECK(bool(FindItem("Inspector/__parent/@")) == isAsset);
        CHECK(bool(FindItem("Inspector/open in editor")) == isAsset);
        CHECK(FindItem("Inspector/##tag"));
    }

    // Any other object that inherits shows the link on its node's line.
    r.run.folder.WriteFile("game/kid.asset", "PtrTarget$1:\n  __parent: ptr.asset$2\n");
    const auto kid = r.run.database().Load<PtrTarget>("kid.asset$1");
    REQUIRE(kid);
    // kid has a __parent entry and ptr.asset$2 does not. Showing both rules out a link that
    // appears on every object of this class.
    for (const std::shared_ptr<PtrTarget>& target : {kid, r.first})
    {
        r.run.editor().SetSelectedObject(target);
        r.run.Frame();
        r.run.Frame();
        CHECK(bool(FindItem("Inspector/PtrTarget/__parent/@")) == (target == kid));
    }

    r.run.editor().SetSelectedObject(big);
    r.run.Frame();
    CHECK(editor_tests::RunUiTest(r.run, [](qx::uitest::TestContext& ctx) { ctx.ItemClick("Inspector/open in editor"); }) ==
          qx::uitest::TestStatus::Success);
    REQUIRE(RunningUI().gameViews.size() == 1);
    // Checks the view's edited object and not just that a view opened: the prefab being edited
    // must be the selected one.
    CHECK(r.run.editor().GetEditedObject(RunningUI().gameViews[0]->scene) == big);
}

TEST_CASE("Add Component lists concrete component classes in case-insensitive order and Enter adds the first", "[editor]")
{
    PointerRun r("gameobject-add-component");
    const std::shared_ptr<GameObject> go = r.run.CurrentScene()->FindGameObjectByTag("a");
    REQUIRE(go);
    r.run.editor().SetSelectedObject(go);
    r.run.Frame();
    const size_t componentsBefore = go->GetComponents().size();
    const int32_t steps = r.Steps();

    SECTION("closing the menu adds nothing")
    {
        CHECK(editor_tests::RunUiTest(r.run, [&](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("Inspector/Add Component");
            if (!NewestPopup())
                ctx.Fail("no menu");
            // An item of the inspector outside the menu. Clicking there dismisses the popup, which
            // must add no component and record no step.
            ctx.ItemClick("Inspector/##menubar/\xef\x82\x9c##lockbutton");
            ctx.Yield(2);
            if (NewestPopup())
                ctx.Fail("the menu stayed open");
        }) == qx::uitest::TestStatus::Success);
        CHECK(go->GetComponents().size() == componentsBefore);
        CHECK(r.Steps() == steps);
    }
    SECTION("the filter \"light\", then Enter")
    {
        std::vector<std::string> rows;
        CHECK(editor_tests::RunUiTest(r.run, [&](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("Inspector/Add Component");
            const ImGuiWindow* popup = NewestPopup();
            if (!popup)
                ctx.Fail("no menu");
            TypeChars(ctx, "light");
            // Read between typing and Enter, so the list is the filtered one that Enter acts on.
            rows = RowsOf(popup);
            PressEnter(ctx);
        }) == qx::uitest::TestStatus::Success);
        REQUIRE_FALSE(rows.empty());
        CHECK(rows.front() == "aLightAlpha");
        CHECK(SortedIgnoringCase(rows));
        for (const std::string& name : rows)
            CHECK(InspectorUtils::IsValidForFilter(name, "light"));
        CHECK(Contains(rows, "ALightBeta"));
        CHECK(Contains(rows, "PointLight"));
        // This name and the two below all contain "light" when case is ignored, so the text filter
        // alone would let them through. Their absence shows that the menu also chooses by class.
        CHECK_FALSE(Contains(rows, "ALightAbstract"));
        CHECK_FALSE(Contains(rows, "Light"));
        CHECK_FALSE(Contains(rows, "ALightObject"));

        // The first class and the component it requires, as one step.
        CHECK(go->GetComponents().size() == componentsBefore + 2);
        CHECK(go->GetComponent<aLightAlpha>());
        CHECK(go->GetComponent<PtrComponent>());
        // A single undo has to remove both components. Had the required one been recorded as its
        // own step, one of them would be left.
        REQUIRE(UndoSystem::Get()->UndoOneAction());
        CHECK(go->GetComponents().size() == componentsBefore);
        CHECK(r.Steps() == steps);
    }
}

TEST_CASE("The file page draws a file's objects and selects the first, or shows only its button", "[editor]")
{
    using InspectorUtils::InspectorRow;
    PointerRun r("file-page");
    r.run.folder.WriteFile("game/three.asset", "PtrTarget$1:\n  value: 1\nPtrTarget$2:\n  value: 2\nPtrTarget$3:\n  value: 3\n");
    r.run.folder.WriteFile("game/empty.asset", "{}\n");
    r.run.editor().SetSelectedObject(nullptr);

    SECTION("three objects")
    {
        r.run.editor().selectedFile = "three.asset";
        // One object row and one int32 row for the field value. Repeated for the three objects,
        // that makes six rows in the first frame.
        const std::vector<InspectorRow> target = {InspectorRow::ObjectWithFields, InspectorRow::Int32};
        std::vector<InspectorRow> three;
        for (int i = 0; i < 3; ++i)
            three.insert(three.end(), target.begin(), target.end());
        // Drawing this frame also selects the first object, so the file page is visible for one
        // frame. The next recorded frame shows that object alone, which is two rows.
        CHECK(RowsOfOneFrame(r.run) == three);
        const auto first = r.run.database().Load<PtrTarget>("three.asset$1");
        CHECK(r.run.editor().GetSelectedObject() == first);
        CHECK(RowsOfOneFrame(r.run) == target);
    }
    SECTION("no objects: the button, frame after frame")
    {
        r.run.editor().selectedFile = "empty.asset";
        // With nothing to select, the selection stays empty and the page is drawn again. The
        // second pass checks that the button does not vanish after one frame.
        for (int i = 0; i < 2; ++i)
        {
            CHECK(RowsOfOneFrame(r.run).empty());
            CHECK(FindItem("Inspector/Add Object"));
            CHECK_FALSE(r.run.editor().GetSelectedObject());
        }
    }
    SECTION("no button for a file without a YAML tree")
    {
        r.run.folder.WriteFile("game/pic.png", "not really a picture");
        r.run.editor().selectedFile = "pic.png";
        r.run.Frame();
        r.run.Frame();
        CHECK_FALSE(FindItem("Inspector/Add Object"));
    }
}

TEST_CASE("Objects can be added only to YAML asset files", "[editor]")
{
    struct Case
    {
        const char* path;
        bool offered;
    };
    // The edge cases are a bare ".asset" with no name before it, an ending that merely begins with
    // ".asset", and an empty path. A picture is refused while the .meta file beside it is
    // accepted.
    const Case cases[] = {
        {"levels/a.asset", true}, {"textures/wall.png.meta", true}, {"textures/wall.png", false},
        {"models/crate.glb", false}, {".asset", false}, {"notes.assets", false}, {"", false},
    };
    for (const Case& c : cases)
    {
        INFO(c.path);
        CHECK(InspectorUtils::CanAddObjectsToFile(c.path) == c.offered);
    }
}

TEST_CASE("Add Object makes an object of the chosen class in the file and saves it at once", "[editor]")
{
    PointerRun r("file-add-object");
    r.run.folder.WriteFile("game/made.asset", "{}\n");
    // The page shows while the selection is empty; a frame after an addition it moves on.
    r.run.editor().selectedFile = "made.asset";
    r.run.editor().SetSelectedObject(nullptr);
    // Clears picker state and filter text that earlier tests in this process may have left.
    // TypeChars does not empty the box, so old text could otherwise change which rows match.
    InspectorUtils::ResetPickersAndFilters();

    const auto openMenu = [&](qx::uitest::TestContext& ctx, const char* filter) {
        ctx.ItemClick("Inspector/Add Object");
        const ImGuiWindow* popup = NewestPopup();
        if (!popup)
            ctx.Fail("no menu");
        TypeChars(ctx, filter);
        // Callers take the popup's name from this window to build the refs of its rows, so they
        // need not know how the menu names itself.
        return popup;
    };

    SECTION("the filter \"settings\" and a click")
    {
        std::vector<std::string> rows;
        CHECK(editor_tests::RunUiTest(r.run, [&](qx::uitest::TestContext& ctx) {
            const ImGuiWindow* popup = openMenu(ctx, "settings");
            rows = RowsOf(popup);
            ctx.ItemClick(std::string(popup->Name) + "/PtrSettingsAThing");
            ctx.Yield(2);
        }) == qx::uitest::TestStatus::Success);
        CHECK(SortedIgnoringCase(rows));
        for (const std::string& name : rows)
            CHECK(InspectorUtils::IsValidForFilter(name, "settings"));
        CHECK(Contains(rows, "PtrSettingsAThing"));
        // The menu lists this class although it cannot be made; the failure comes later, on the
        // click, as the next section shows.
        CHECK(Contains(rows, "PtrSettingsZNoDefault"));
        const std::string saved = r.run.folder.ReadFile("game/made.asset");
        // The test does not call a save between the click and this read, so the addition itself
        // must have written the file.
        CHECK(saved.find("PtrSettingsAThing$") != std::string::npos);
    }
    SECTION("a class that cannot be made")
    {
        const std::string before = r.run.folder.ReadFile("game/made.asset");
        qxtest::LogCapture log;
        CHECK(editor_tests::RunUiTest(r.run, [&](qx::uitest::TestContext& ctx) {
            const ImGuiWindow* popup = openMenu(ctx, "ptrsettingsz");
            ctx.ItemClick(std::string(popup->Name) + "/PtrSettingsZNoDefault");
            ctx.Yield(2);
        }) == qx::uitest::TestStatus::Success);
        CHECK(log.Count(LogLevel::Error, "failed to create object of type 'PtrSettingsZNoDefault'") == 1);
        // The failed creation must leave no trace: the file's text is the same as before, and
        // loading the file yields no objects.
        CHECK(r.run.folder.ReadFile("game/made.asset") == before);
        CHECK(r.run.database().LoadAll("made.asset").empty());
    }
    SECTION("Enter adds the first class and keeps the menu open")
    {
        bool openAfterEnter = false;
        CHECK(editor_tests::RunUiTest(r.run, [&](qx::uitest::TestContext& ctx) {
            openMenu(ctx, "ptrsettings");
            // Written out instead of calling PressEnter, which runs two more frames before it
            // returns. The popup is looked at here right after the frame that saw the key.
            ctx.engine.input.keysDown = {ImGuiKey_Enter};
            ctx.Yield(1);
            ctx.engine.input.keysDown.clear();
            openAfterEnter = NewestPopup() != nullptr;
            ctx.Yield(1);
        }) == qx::uitest::TestStatus::Success);
        CHECK(openAfterEnter);
        const std::string saved = r.run.folder.ReadFile("game/made.asset");
        CHECK(saved.find("PtrSettingsAThing$") != std::string::npos);
        // Both classes match "ptrsettings". Enter must take the first row alone, and that is the
        // class that can be made.
        CHECK(saved.find("PtrSettingsZNoDefault") == std::string::npos);
    }
}

// The static box under Xvfb: mixed for an object static through its parent (a square of the
// check-mark colour in its middle), the frame colour in an unchecked box's middle.
namespace
{
// Channels are floats on the 0 to 255 scale, so blended colours keep their fractions until they
// are compared.
struct Rgb
{
    float c[3] = {};
};

Rgb PixelAt(const std::vector<uint8_t>& pixels, int width, ImVec2 at)
{
    Rgb p;
    // Pixels are four bytes each, row after row. With a width of 1280, the point (10, 2) starts at
    // byte (2 * 1280 + 10) * 4 = 10280. The point must lie inside the picture, as there is no
    // bounds check here.
    const uint8_t* px = &pixels[(size_t(at.y) * size_t(width) + size_t(at.x)) * 4];
    for (int i = 0; i < 3; ++i)
        p.c[i] = float(px[i]);
    return p;
}

// Ordinary alpha blending, with the colour scaled from 0..1 to 0..255 first. A channel of 1.0 at
// alpha 0.5 over 100 gives 100 + (255 - 100) * 0.5 = 177.5; at alpha 1 the background drops out.
Rgb Over(const Rgb& background, const ImVec4& colour)
{
    const float source[3] = {colour.x * 255.0f, colour.y * 255.0f, colour.z * 255.0f};
    Rgb p;
    for (int i = 0; i < 3; ++i)
        p.c[i] = background.c[i] + (source[i] - background.c[i]) * colour.w;
    return p;
}

// Each channel must be within the tolerance on its own, the limit included. One channel that is
// off is enough to fail, however close the others are.
bool Near(const Rgb& a, const Rgb& b, float tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a.c[i] - b.c[i]) > tolerance)
            return false;
    return true;
}

std::string Text(const Rgb& p)
{
    return std::to_string(int(p.c[0])) + "," + std::to_string(int(p.c[1])) + "," + std::to_string(int(p.c[2]));
}

/// The middle of the square of the check box ref (its label, if any, is right of it).
ImVec2 BoxCentre(const char* ref)
{
    const qx::uitest::ItemInfo* item = FindItem(ref);
    INFO(ref);
    REQUIRE(item);
    // The square is as wide as the item is high. An item from (710, 100) to (900, 120) has side
    // 20, so the point is (720, 110), clear of the label. Flooring gives a whole pixel.
    const float side = item->max.y - item->min.y;
    return ImVec2(std::floor(item->min.x + side * 0.5f), std::floor(item->min.y + side * 0.5f));
}

} // namespace

TEST_CASE("The static box of an object static through its parent is drawn mixed", "[editor][gl]")
{
    EditorRun run("inspector-static-gl", {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11",
                                          "forcedInitialScreenWidth=1280", "forcedInitialScreenHeight=720"});
    run.folder.WriteFile("game/levels/a.asset", kStaticScene);
    run.MountEngineAssets();
    run.StartWithScene();
    // Without a window or an initialized renderer there are no pixels to read, so the test reports
    // that and ends before its checks.
    if (!RenderBackend::GetWindow() || !gfx::isInitialized())
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    const std::shared_ptr<GameObject> parent = run.CurrentScene()->FindGameObjectByTag("parent");
    const std::shared_ptr<GameObject> child = run.CurrentScene()->FindGameObjectByTag("child");
    REQUIRE(parent);
    REQUIRE(child);
    parent->SetStatic(true);
    child->SetInheritStaticFromParent(true);
    REQUIRE(child->IsStatic());

    HeadlessImGuiMouse mouse;
    // Parks the mouse in the lower left corner, outside the inspector's area of x 700 to 1260 and
    // y 30 to 680, so no box is drawn in its hover colour.
    mouse.position = ImVec2(5.0f, 715.0f);
    run.editor().SetSelectedObject(child);
    run.Frame();
    ImGui::SetWindowPos("Inspector", ImVec2(700.0f, 30.0f));
    ImGui::SetWindowSize("Inspector", ImVec2(560.0f, 650.0f));
    ImGui::SetWindowFocus("Inspector");
    for (int i = 0; i < 4; ++i)
        run.Frame();
    const ImVec2 mixedAt = BoxCentre("Inspector/##IsStaticSelf");
    int width = 0, height = 0;
    const std::vector<uint8_t> mixedShot = Screenshot(run, "inspector-static-mixed", width, height);
    REQUIRE_FALSE(mixedShot.empty());
    // PixelAt indexes without a check, so the point is compared with the size that Screenshot has
    // just filled in.
    REQUIRE(mixedAt.x < float(width));
    REQUIRE(mixedAt.y < float(height));

    // The parent: static by itself, not inheriting: its inherit box is unchecked.
    run.editor().SetSelectedObject(parent);
    for (int i = 0; i < 4; ++i)
        run.Frame();
    const ImVec2 uncheckedAt = BoxCentre("Inspector/is\\/inherit static##inheritStatic");
    const ImGuiWindow* window = ImGui::FindWindowByName("Inspector");
    REQUIRE(window);
    // An empty spot of the window, below its rows.
    const ImVec2 emptyAt(std::floor(window->InnerRect.Max.x - 20.0f), std::floor(window->InnerRect.Max.y - 20.0f));
    const std::vector<uint8_t> uncheckedShot = Screenshot(run, "inspector-static-unchecked", width, height);
    REQUIRE_FALSE(uncheckedShot.empty());

    const ImGuiStyle& style = ImGui::GetStyle();
    const Rgb mixed = PixelAt(mixedShot, width, mixedAt);
    const Rgb unchecked = PixelAt(uncheckedShot, width, uncheckedAt);
    const Rgb windowBg = PixelAt(uncheckedShot, width, emptyAt);
    // Alpha is forced to 1, so the black background passed in has no influence and the result is
    // the style's colour on the 0 to 255 scale.
    const Rgb checkMark = Over(Rgb{}, ImVec4(style.Colors[ImGuiCol_CheckMark].x, style.Colors[ImGuiCol_CheckMark].y,
                                             style.Colors[ImGuiCol_CheckMark].z, 1.0f));
    // The frame colour may be translucent, so it is blended over the window colour sampled from
    // the same screenshot and not over the one named in the style.
    const Rgb frame = Over(windowBg, style.Colors[ImGuiCol_FrameBg]);
    INFO("mixed " << Text(mixed) << ", check mark " << Text(checkMark) << ", unchecked " << Text(unchecked) << ", frame "
                  << Text(frame) << ", window " << Text(windowBg));
    CHECK(Near(mixed, checkMark, 4.0f));
    CHECK(Near(unchecked, frame, 4.0f));
    // Guards the two checks above: if the style's check-mark and frame colours were nearly equal,
    // both could pass without a visible mark. At least one channel has to differ by more than 20.
    CHECK_FALSE(Near(mixed, unchecked, 20.0f));
}
} // namespace pointer_tests
