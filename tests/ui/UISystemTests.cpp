// The in-game UI: the rectangle and layout rules, the button state machine and tint, canvas
// order, hit testing, the canvas transforms and what the UI renderer records and submits.

#include "UITestSupport.h"

#include "render/Dbg.h"
#include "render/RenderInterfaces.h"
#include "scene/CustomInspectorAttribute.h"
#include "scene/Scene.h"
#include "ui/UIDebugTextSystem.h"
#include "ui/UIRenderer.h"
#include "ui/font/TextBufferManager.h"

#include <cmath>

using namespace uitest;

namespace
{
// Shorthand for a rectangle given by its min and max corners. In layout space the first pair is
// bottom-left and the second top-right, since layout y grows upwards.
Rect R(float x0, float y0, float x1, float y1) { return Rect{{x0, y0}, {x1, y1}}; }

// Rectangles are compared as text, so a failed CHECK prints both sets of corners. std::to_string
// keeps six decimals, so float differences smaller than that do not fail a test.
std::string Str(const Rect& r)
{
    return "(" + std::to_string(r.min.x) + ", " + std::to_string(r.min.y) + ")-(" + std::to_string(r.max.x) + ", " +
           std::to_string(r.max.y) + ")";
}
} // namespace

// Exercises the two pieces of layout arithmetic on their own, without a scene or a render tick:
// UITransform turning a parent rect into its own, and UILayoutCursor shrinking the space left for
// the next child.
TEST_CASE("UITransform rect rule and the linear layout cursor", "[ui]")
{
    // The pivots are fractions of the parent and act as anchors. offsetMin is added to the min
    // corner while offsetMax is subtracted from the max corner, so equal positive offsets inset on
    // both sides.
    struct Case
    {
        const char* name;
        qx::Vector2 pivotMin, pivotMax, offsetMin, offsetMax;
        Rect parent, expected;
    };
    // The third row shows the signs: the anchor is the point (50, 50), min becomes 50 - 20 = 30
    // and 50 - 10 = 40, max becomes 50 + 20 = 70 and 50 + 10 = 60. In the fourth, x starts at 100
    // + 0.25 * 200 = 150, so the parent's own origin counts as well as its size.
    const Case cases[] = {
        {"default fills the parent", {0, 0}, {1, 1}, {0, 0}, {0, 0}, R(3, 4, 50, 60), R(3, 4, 50, 60)},
        {"equal offsets inset", {0, 0}, {1, 1}, {10, 5}, {10, 5}, R(0, 0, 100, 50), R(10, 5, 90, 45)},
        {"point anchor with negative offsets", {0.5f, 0.5f}, {0.5f, 0.5f}, {-20, -10}, {-20, -10}, R(0, 0, 100, 100),
         R(30, 40, 70, 60)},
        {"anchors are fractions of an offset parent", {0.25f, 0.5f}, {0.75f, 1}, {0, 0}, {0, 0}, R(100, 200, 300, 400),
         R(150, 300, 250, 400)},
    };
    for (const Case& c : cases)
    {
        // Names the failing row of the table, which the line number of the CHECK alone would not
        // tell.
        INFO(c.name);
        UITransform t;
        t.pivotMin = c.pivotMin;
        t.pivotMax = c.pivotMax;
        t.offsetMin = c.offsetMin;
        t.offsetMax = c.offsetMax;
        CHECK(Str(t.CalcRect(c.parent)) == Str(c.expected));
    }
    // The same offsets that gave (10, 5)-(90, 45) in the table must have no effect here: only the
    // anchors count, and the default ones fill the parent.
    UITransform inset;
    inset.offsetMin = {10, 5};
    inset.offsetMax = {10, 5};
    CHECK(Str(inset.CalcRectWithoutOffset(R(0, 0, 100, 50))) == Str(R(0, 0, 100, 50)));

    // A vertical layout consumes the space from the top down. The child's lower edge is 80, less
    // the padding of 5, so the next child is offered a rect that ends at y 75.
    UILinearLayout vertical;
    vertical.padding = 5;
    UILayoutCursor cursor(R(0, 0, 100, 100), &vertical);
    cursor.Advance(R(0, 80, 100, 100));
    CHECK(Str(cursor.Cursor()) == Str(R(0, 0, 100, 75)));
    cursor.Advance(Rect{}); // an empty child moves nothing
    CHECK(Str(cursor.Cursor()) == Str(R(0, 0, 100, 75)));

    // A horizontal layout consumes from the left: the child ends at x 20, plus 2 of padding, so
    // the next one starts at 22. The second child ends at 40 and moves the start to 42. The empty
    // child between them adds neither size nor padding.
    UILinearLayout horizontal;
    horizontal.isVertical = false;
    horizontal.padding = 2;
    horizontal.fitChildrenSize = true;
    UILayoutCursor row(R(0, 0, 100, 100), &horizontal);
    CHECK(Str(row.Reported()) == Str(R(0, 0, 100, 100))); // no child: the own rect
    row.Advance(R(0, 10, 20, 30));
    row.Advance(Rect{});
    row.Advance(R(22, 5, 40, 25));
    CHECK(Str(row.Cursor()) == Str(R(42, 0, 100, 100)));
    // With fitChildrenSize the reported rect is the union of the non-empty children: x from 0 to
    // 40, y from 5 (second child) to 30 (first child). An empty child must not pull a corner of
    // the union towards its own zeros.
    CHECK(Str(row.Reported()) == Str(R(0, 5, 40, 30)));

    // Without a layout the children share the full rect, so advancing leaves the cursor where it
    // was.
    UILayoutCursor none(R(0, 0, 10, 10), nullptr);
    none.Advance(R(0, 5, 10, 10));
    CHECK(Str(none.Cursor()) == Str(R(0, 0, 10, 10)));
}

// Runs the same stacking through a real tree and DrawRecursive, where the children that must not
// take up space sit between two that do.
TEST_CASE("UI trees: layout through the system, inactive and UI-less children skipped", "[ui]")
{
    UIFixture f;
    auto root = f.AddCanvas("canvas");
    auto panel = UIFixture::AddElement(root, "panel", R(0, 0, 100, 100));
    auto layout = std::make_shared<UILinearLayout>();
    layout->padding = 5;
    layout->fitChildrenSize = true;
    panel->AddComponent(layout);
    // Children stacking from the top: anchored to the top of the cursor, 20 high.
    auto makeRow = [&](const std::string& tag) {
        // offsetMax and the rest keep their defaults, so a row spans the full width of the cursor
        // and covers its top 20 units: 80 to 100 for the first one.
        auto go = std::make_shared<GameObject>();
        go->tag = tag;
        auto t = std::make_shared<UITransform>();
        t->pivotMin = {0, 1};
        t->pivotMax = {1, 1};
        t->offsetMin = {0, -20};
        go->AddComponent(t);
        go->SetParent(panel);
        return t;
    };
    auto first = makeRow("first");
    auto inactive = makeRow("inactive");
    // Placed between the two visible rows on purpose: if it advanced the cursor, the parentRect of
    // the second row would show it.
    auto plain = std::make_shared<GameObject>(); // no UI component at all
    plain->tag = "plain";
    plain->SetParent(panel);
    auto second = makeRow("second");
    f.scene->AddGameObject(root);
    // If the inactive row still took its 20 units plus padding, the cursor would drop from 75 to
    // 50 and the second row would be offered a rect ending at 50.
    f.scene->SetGameObjectActive(inactive->gameObject(), false);

    bool hovered = false;
    // Starts at the panel instead of the canvas so that the rect the panel reports can be read
    // from the return value. The rows lie at 80 to 100 and 55 to 75, so their union is (0,
    // 55)-(100, 100).
    const Rect reported = f.ui->DrawRecursive(root->GetDirectChildren()[0], {0, 0}, {1920, 1080}, 1080, 1, hovered);
    CHECK(Str(first->parentRect) == Str(R(0, 0, 100, 100)));
    CHECK(Str(second->parentRect) == Str(R(0, 0, 100, 75)));
    CHECK(Str(reported) == Str(R(0, 55, 100, 100)));
    // An object with no UI reports the empty rect to its parent.
    bool h2 = false;
    CHECK(f.ui->DrawRecursive(plain, {0, 0}, {10, 10}, 10, 1, h2).IsEmpty());
}

// Pins down the reflected data of the UI components: which ones want a fixed update, which ones
// run in edit mode, who draws the inspector, and the names that end up in saved YAML.
TEST_CASE("UI types: reflection, attributes and YAML names of the alignments", "[ui]")
{
    scene_tests::RegistryScope registry;
    // One row for each component type under test. A change to a component's attributes has to be
    // matched here.
    const struct
    {
        ReflectedTypeBase* type;
        bool hasUpdate;
        bool editMode;
    } types[] = {{UITransform::TypeOf(), false, false}, {UICanvas::TypeOf(), false, true},   {UICanvas3DPivot::TypeOf(), false, false},
                 {UIText::TypeOf(), false, false},      {UIImage::TypeOf(), false, true},    {UILinearLayout::TypeOf(), false, false},
                 {UIButton::TypeOf(), true, false},     {UISimpleButtonColors::TypeOf(), true, false}};
    for (const auto& t : types)
    {
        INFO(t.type->GetName());
        auto* attribute = static_cast<ComponentAttribute*>(t.type->FindAttribute(ComponentAttribute::TypeOf()));
        // REQUIRE rather than CHECK, because the lines below dereference the pointer.
        REQUIRE(attribute);
        CHECK(attribute->hasUpdate == t.hasUpdate);
        CHECK_FALSE(attribute->hasRenderUpdate);
        CHECK(attribute->updateOrder == 0);
        CHECK((t.type->FindAttribute(ExecuteInEditModeAttribute::TypeOf()) != nullptr) == t.editMode);
    }
    // UITransform draws its inspector through the default drawer the editor installs.
    auto* inspector = static_cast<CustomInspectorAttribute*>(UITransform::TypeOf()->FindAttribute(CustomInspectorAttribute::TypeOf()));
    REQUIRE(inspector);
    CHECK(inspector->inheritedByChildClasses);
    REQUIRE(inspector->inspectorFunction == &UITransformInspector);
    UITransform transform;
    // The drawer below is a lambda without captures, so it can only hand its results out through
    // statics. They outlive a run of the test, hence the explicit reset of the counter.
    static CustomInspectorArgs s_drawn;
    static int s_draws = 0;
    s_draws = 0;
    // Called before a drawer is installed, this has to return quietly. It also shows that the
    // drawer is looked up at the time of the call: the same function pointer reaches the drawer a
    // few lines further down.
    inspector->inspectorFunction({&transform, UITransform::TypeOf(), "transform"}); // no editor: nothing drawn
    CustomInspector::SetDefaultDrawer([](CustomInspectorArgs args) {
        s_drawn = args;
        ++s_draws;
    });
    inspector->inspectorFunction({&transform, UITransform::TypeOf(), "transform"});
    // The default drawer is shared state that would stay installed after this test, so it is
    // removed before the checks.
    CustomInspector::SetDefaultDrawer(nullptr);
    CHECK(s_draws == 1);
    CHECK(s_drawn.object == &transform);
    CHECK(s_drawn.type == UITransform::TypeOf());
    CHECK(s_drawn.fieldName == "transform");
    CHECK(UIText::TypeOf()->FindAttribute(CustomInspectorAttribute::TypeOf()) == nullptr);

    CHECK(GetReflectedType<TextAlignHorizontal>()->GetName() == std::string_view("TextAlignHorizontal"));
    CHECK(GetReflectedType<TextAlignVertical>()->GetName() == std::string_view("TextAlignVertical"));
    // The alignments must be written by name and not by number. A default UIText is enough, since
    // its defaults, Left and Baseline, appear in the output too.
    const std::string yaml = Object::SerializeToString(std::make_shared<UIText>());
    CHECK(yaml.find("horizontalAlign: Left") != std::string::npos);
    CHECK(yaml.find("verticalAlign: Baseline") != std::string::npos);
}

namespace
{
/// A canvas with one image button at layout (100, 100)-(200, 200) (drawing y 880-980).
struct ButtonScene
{
    // Builds the tree and counts the clicks. The onClick handler captures this, so the struct has
    // to stay where it was constructed for as long as the button can fire: do not copy or move it.
    explicit ButtonScene(UIFixture& f)
    {
        root = f.AddCanvas("canvas");
        go = UIFixture::AddElement(root, "button", R(100, 100, 200, 200));
        image = std::make_shared<UIImage>();
        image->sprite = SpriteOf(f.white);
        go->AddComponent(image);
        button = std::make_shared<UIButton>();
        go->AddComponent(button);
        colors = std::make_shared<UISimpleButtonColors>();
        go->AddComponent(colors);
        button->onClick.Subscribe([this] { ++clicks; });
        f.scene->AddGameObject(root);
        root->SetParent(nullptr);
    }
    std::shared_ptr<GameObject> root, go;
    std::shared_ptr<UIImage> image;
    std::shared_ptr<UIButton> button;
    std::shared_ptr<UISimpleButtonColors> colors;
    int clicks = 0;
};
// The middle of the button, in window pixels. Layout y counts from the bottom and window y from
// the top, so layout y 150 on a view 1080 high is window y 930.
constexpr int kInX = 150, kInY = 1080 - 150;
} // namespace

// A render tick does the hit test and latches the mouse state, and the next fixed tick turns that
// into the public flags and the click. Catch2 runs the test case from its start for each section,
// so every section begins with a fresh, untouched button.
TEST_CASE("UI buttons: hover, hold and click across render and fixed ticks", "[ui]")
{
    UIFixture f;
    ButtonScene b(f);
    REQUIRE(b.button->IsEnabled());

    // The press seen by the first render tick still arrives as a hold, although the mouse is
    // already up again when the fixed tick runs. No earlier fixed tick has seen the hold, so there
    // is no click.
    SECTION("press and release within one fixed interval does not click")
    {
        UIFixture::Left(true, kInX, kInY);
        f.Render();
        UIFixture::Left(false, kInX, kInY);
        f.Render();
        f.Fixed();
        CHECK(b.clicks == 0);
        CHECK(b.button->isHovered);
        CHECK(b.button->isHeld);
        CHECK_FALSE(b.button->isPressed);
    }
    SECTION("press, fixed tick, release clicks once in the next fixed tick")
    {
        UIFixture::Left(true, kInX, kInY);
        f.Render();
        f.Fixed();
        CHECK(b.button->isHeld);
        CHECK(b.clicks == 0);
        f.Render(); // still held over it
        f.Fixed();
        CHECK(b.button->isHeld);
        UIFixture::Left(false, kInX, kInY);
        f.Render();
        // The render tick that sees the release must not fire the click itself; handlers run in
        // the fixed tick.
        CHECK(b.clicks == 0);
        f.Fixed();
        CHECK(b.clicks == 1);
        CHECK(b.button->isPressed);
        // isPressed lasts for a single fixed tick. Another pair of ticks clears it and must not
        // click a second time.
        f.Render();
        f.Fixed();
        CHECK(b.clicks == 1);
        CHECK_FALSE(b.button->isPressed);
    }
    SECTION("two fixed ticks between render ticks while held lose the hold")
    {
        UIFixture::Left(true, kInX, kInY);
        f.Render();
        f.Fixed();
        // This fixed tick has no new render tick before it, so no fresh hit test backs the hold
        // and it ends. The mouse button is still down, but later render ticks do not start the
        // hold again without a new press, and the release then clicks nothing.
        f.Fixed();
        CHECK_FALSE(b.button->isHeld);
        f.Render();
        f.Fixed();
        CHECK_FALSE(b.button->isHeld);
        UIFixture::Left(false, kInX, kInY);
        f.Render();
        f.Fixed();
        CHECK(b.clicks == 0);
    }
    SECTION("leaving while held ends the hold; coming back does not restore it")
    {
        UIFixture::Left(true, kInX, kInY);
        f.Render();
        f.Fixed();
        // Window position (10, 10) is near the top left, far from the button. The hold ends there;
        // returning brings back only the hover, so the release over the button does not count as a
        // click.
        UIFixture::MoveMouse(10, 10);
        f.Render();
        f.Fixed();
        CHECK_FALSE(b.button->isHovered);
        CHECK_FALSE(b.button->isHeld);
        UIFixture::MoveMouse(kInX, kInY);
        f.Render();
        f.Fixed();
        CHECK(b.button->isHovered);
        CHECK_FALSE(b.button->isHeld);
        UIFixture::Left(false, kInX, kInY);
        f.Render();
        f.Fixed();
        CHECK(b.clicks == 0);
    }
    SECTION("the tint follows the public flags")
    {
        // No render tick has run yet: the flags are still false and the first fixed tick applies
        // the default tint. In each later step one render and one fixed tick are enough for both
        // the flags and the tint to change.
        f.Fixed();
        CHECK(b.image->tint == b.colors->defaultTint);
        UIFixture::MoveMouse(kInX, kInY);
        f.Render();
        f.Fixed();
        CHECK(b.image->tint == b.colors->hoveredTint);
        UIFixture::Left(true, kInX, kInY);
        f.Render();
        f.Fixed();
        CHECK(b.image->tint == b.colors->heldTint);
        // Releases away from the button, so neither hover nor hold remains and the tint goes
        // straight back to the default.
        UIFixture::Left(false, 5, 5);
        f.Render();
        f.Fixed();
        CHECK(b.image->tint == b.colors->defaultTint);
    }
}

TEST_CASE("UI button tint needs both a button and an image", "[ui]")
{
    UIFixture f;
    auto root = f.AddCanvas("canvas");
    auto onlyImage = UIFixture::AddElement(root, "image", R(0, 0, 10, 10));
    auto image = std::make_shared<UIImage>();
    // A tint set by hand reveals a write by UISimpleButtonColors, which must leave the image alone
    // when its object has no button.
    image->tint = Color(0.1f, 0.2f, 0.3f, 1.0f);
    onlyImage->AddComponent(image);
    onlyImage->AddComponent(std::make_shared<UISimpleButtonColors>());
    // The opposite half: a button without an image. Nothing is checked for it afterwards; the
    // fixed tick merely has to get through without an image to tint.
    auto onlyButton = UIFixture::AddElement(root, "button", R(0, 0, 10, 10));
    onlyButton->AddComponent(std::make_shared<UIButton>());
    onlyButton->AddComponent(std::make_shared<UISimpleButtonColors>());
    f.scene->AddGameObject(root);
    f.Render();
    f.Fixed();
    CHECK(image->tint == Color(0.1f, 0.2f, 0.3f, 1.0f));
}

TEST_CASE("UI hit testing: order, edges, layout leftovers, inactive and disabled elements", "[ui]")
{
    UIFixture f;
    auto root = f.AddCanvas("canvas");
    auto addButton = [&](const std::shared_ptr<GameObject>& parent, const std::string& tag, Rect rect) {
        auto go = UIFixture::AddElement(parent, tag, rect);
        auto button = std::make_shared<UIButton>();
        go->AddComponent(button);
        return button;
    };
    // The order matters: the render tick has to see the new mouse position before the fixed tick
    // publishes isHovered. The position is in window pixels, so the callers write y as 1080 minus
    // the layout y.
    const auto hoveredAfter = [&](int x, int y) {
        UIFixture::MoveMouse(x, y);
        f.Render();
        f.Fixed();
    };

    SECTION("overlapping siblings: the earlier one; nested: the inner one; edges are inside")
    {
        auto first = addButton(root, "first", R(0, 0, 100, 100));
        auto second = addButton(root, "second", R(50, 0, 150, 100));
        auto outer = addButton(root, "outer", R(300, 0, 500, 200));
        auto inner = addButton(outer->gameObject(), "inner", R(10, 10, 50, 50));
        f.scene->AddGameObject(root);
        // Layout (75, 50) lies in both siblings, which overlap from x 50 to 100.
        hoveredAfter(75, 1080 - 50);
        CHECK(first->isHovered);
        CHECK_FALSE(second->isHovered);
        // The inner rect is relative to the outer one's corner, so it covers (310, 10)-(350, 50)
        // of the canvas and contains the point (320, 20).
        hoveredAfter(320, 1080 - 20);
        CHECK(inner->isHovered);
        CHECK_FALSE(outer->isHovered);
        hoveredAfter(150, 1080 - 100); // right and top edge of the second
        CHECK(second->isHovered);
        hoveredAfter(151, 1080 - 100);
        CHECK_FALSE(second->isHovered);
    }
    SECTION("a button with a layout is tested against the rect its layout left")
    {
        // The row takes the top 40 units, y 60 to 100, and the layout leaves the list only the
        // part below. The hit test uses that remainder, so y 80 misses the list although it lies
        // within its original 100 x 100 rect, and y 30 hits it.
        auto list = addButton(root, "list", R(0, 0, 100, 100));
        list->gameObject()->AddComponent(std::make_shared<UILinearLayout>());
        auto row = std::make_shared<GameObject>();
        auto t = std::make_shared<UITransform>();
        t->pivotMin = {0, 1};
        t->offsetMin = {0, -40};
        row->AddComponent(t);
        row->SetParent(list->gameObject());
        f.scene->AddGameObject(root);
        hoveredAfter(50, 1080 - 80); // over the row, above what the layout left
        CHECK_FALSE(list->isHovered);
        hoveredAfter(50, 1080 - 30);
        CHECK(list->isHovered);
    }
    SECTION("an inactive subtree is hidden; disabled components are still drawn and tested")
    {
        // Both buttons have the same rect and an image each, so the vertex count and the hover
        // flags tell which of them was handled.
        auto hiddenParent = UIFixture::AddElement(root, "hidden", R(0, 0, 100, 100));
        auto hidden = addButton(hiddenParent, "hiddenButton", R(0, 0, 100, 100));
        auto img = std::make_shared<UIImage>();
        img->sprite = SpriteOf(f.white);
        hidden->gameObject()->AddComponent(img);
        auto visible = addButton(root, "visible", R(0, 0, 100, 100));
        auto visibleImage = std::make_shared<UIImage>();
        visibleImage->sprite = SpriteOf(f.white);
        visible->gameObject()->AddComponent(visibleImage);
        f.scene->AddGameObject(root);
        f.scene->SetGameObjectActive(hiddenParent, false);
        visibleImage->SetEnabled(false);
        UIFixture::MoveMouse(50, 1080 - 50);
        // Only a render tick: isHoveredInternal is the latch it writes, checked here before a
        // fixed tick can turn it into isHovered. One image makes four vertices, so a drawn hidden
        // one would give eight.
        f.Render();
        CHECK(f.ui->renderer.vertices.size() == 4); // only the visible image
        CHECK(visible->isHoveredInternal);
        CHECK_FALSE(hidden->isHoveredInternal);
        visible->SetEnabled(false);
        f.Render();
        CHECK(visible->isHoveredInternal); // latched even while disabled
    }
    // The rule that the earlier element wins holds within a canvas only. Both buttons cover the
    // same pixels, and each canvas finds its own hit.
    SECTION("one hit per canvas: buttons of two canvases are hovered together")
    {
        auto a = addButton(root, "a", R(0, 0, 100, 100));
        auto other = f.AddCanvas("other");
        auto b = addButton(other, "b", R(0, 0, 100, 100));
        f.scene->AddGameObject(root);
        hoveredAfter(50, 1080 - 50);
        CHECK(a->isHovered);
        CHECK(b->isHovered);
    }
}

TEST_CASE("UI canvases: scale, aspect ratio, order, bad scales and the world transform", "[ui]")
{
    UIFixture f;
    // Layout size is the view divided by the scale, 1920 / 2 = 960 and 1080 / 2 = 540, and
    // positions are multiplied back when the vertices are made. Vertices 0 and 2 are opposite
    // corners of the quad, top-left and bottom-right, with y growing downwards.
    SECTION("scale 2 on 1920 x 1080 lays out 960 x 540 and doubles the vertices")
    {
        auto root = f.AddCanvas("canvas", 2.0f);
        auto full = std::make_shared<UITransform>();
        auto element = std::make_shared<GameObject>();
        element->AddComponent(full);
        auto image = std::make_shared<UIImage>();
        image->sprite = SpriteOf(f.white);
        element->AddComponent(image);
        element->SetParent(root);
        f.scene->AddGameObject(root);
        f.Render();
        CHECK(Str(full->parentRect) == Str(R(0, 0, 960, 540)));
        const auto& v = f.ui->renderer.vertices;
        REQUIRE(v.size() == 4);
        CHECK(v[0].pos == qx::Vector2{0, 0});
        CHECK(v[2].pos == qx::Vector2{1920, 1080});
    }
    SECTION("keepAspectRatio draws a centred square")
    {
        auto root = f.AddCanvas("canvas");
        // The rect is 200 wide and 100 high while the texture is 1 x 1, so the image shrinks to
        // 100 x 100 and leaves 50 free on either side: x 50 to 150. Layout y 980 to 1080 is the
        // top of the view, hence drawing y 0 to 100.
        auto element = UIFixture::AddElement(root, "img", R(0, 980, 200, 1080));
        auto image = std::make_shared<UIImage>();
        image->sprite = SpriteOf(f.white);
        image->keepAspectRatio = true;
        element->AddComponent(image);
        f.scene->AddGameObject(root);
        f.Render();
        const auto& v = f.ui->renderer.vertices;
        REQUIRE(v.size() == 4);
        CHECK(v[0].pos == qx::Vector2{50, 0});
        CHECK(v[2].pos == qx::Vector2{150, 100});
    }
    SECTION("screen-space canvases flush before world-space ones, each in enable order")
    {
        std::vector<std::shared_ptr<GameObject>> roots;
        // Every third canvas gets a UICanvas3DPivot, which makes it a world-space one: 14 of the
        // 40. With the two kinds interleaved, a sort that is not stable would be likely to show up
        // as a wrong order.
        for (int i = 0; i < 40; ++i)
        {
            auto root = scene_tests::MakeObject("c" + std::to_string(i));
            if (i % 3 == 0)
            {
                root->AddComponent(std::make_shared<Transform>());
                root->AddComponent(std::make_shared<UICanvas3DPivot>());
            }
            root->AddComponent(std::make_shared<UICanvas>());
            f.scene->AddGameObject(root);
            roots.push_back(root);
        }
        f.Render();
        std::vector<std::string> order;
        for (UICanvas* canvas : f.ui->canvases)
            order.push_back(canvas->gameObject()->tag);
        std::vector<std::string> expected;
        for (int i = 0; i < 40; ++i)
            if (i % 3 != 0)
                expected.push_back("c" + std::to_string(i));
        for (int i = 0; i < 40; i += 3)
            expected.push_back("c" + std::to_string(i));
        CHECK(order == expected);
        // The list is read again without another render tick, so disabling the canvas must remove
        // it at once and keep the order of the rest.
        roots[5]->GetComponent<UICanvas>()->SetEnabled(false);
        expected.erase(std::find(expected.begin(), expected.end(), "c5"));
        order.clear();
        for (UICanvas* canvas : f.ui->canvases)
            order.push_back(canvas->gameObject()->tag);
        CHECK(order == expected);
    }
    SECTION("a canvas scale of 0, below or not finite is not drawn, one warning")
    {
        // A scale of 0 leaves no usable layout size, as the view is divided by it. The second
        // render tick is there to show that the warning is not repeated every frame.
        auto root = f.AddCanvas("bad", 0.0f);
        auto image = std::make_shared<UIImage>();
        image->sprite = SpriteOf(f.white);
        root->AddComponent(std::make_shared<UITransform>());
        root->AddComponent(image);
        f.Render();
        f.Render();
        CHECK(f.ui->renderer.vertices.empty());
        CHECK(f.log.Count(LogLevel::Warning, "is not drawn until its scale") == 1);
        // NaN compares false with everything, so a plain test for a scale of 0 or below would let
        // it through.
        root->GetComponent<UICanvas>()->scale = std::nanf("");
        f.Render();
        CHECK(f.ui->renderer.vertices.empty());
    }
    // The pivot's size is 1 x 0.5 meters at 100 layout units per meter, which gives a layout of
    // 100 x 50.
    SECTION("the world canvas lands at the object's pivot, flushed into the geometry view")
    {
        auto root = scene_tests::MakeObject("world");
        root->AddComponent(std::make_shared<Transform>());
        auto pivot = std::make_shared<UICanvas3DPivot>();
        pivot->size = {1.0f, 0.5f};
        root->AddComponent(pivot);
        root->AddComponent(std::make_shared<UICanvas>());
        auto full = std::make_shared<UITransform>();
        root->AddComponent(full);
        auto image = std::make_shared<UIImage>();
        image->sprite = SpriteOf(f.white);
        root->AddComponent(image);
        root->transform()->SetPosition({3.0f, 2.0f, 1.0f});
        f.scene->AddGameObject(root);
        f.Render();
        CHECK(Str(full->parentRect) == Str(R(0, 0, 100, 50)));
        // Pushes the same transform the render tick used, only to read the matrix, and pops it
        // again so that the stack stays balanced. The recorded draw is compared with this matrix
        // further down.
        f.ui->PushCanvasTransform(100, 50, root->transform().get(), pivot->pivot, 100.0f);
        const qx::Matrix4 m = f.ui->canvasTransformMatrices.back();
        f.ui->PopCanvasTransform();
        // The object's position (3, 2, 1) is the middle of the canvas, so the corners lie half its
        // size away: x 3 - 0.5 = 2.5 and 3 + 0.5 = 3.5. Canvas y points down and world y up, so
        // the top is 2 + 0.25 = 2.25 and the bottom 2 - 0.25 = 1.75.
        const qx::Vector3 topLeft = m * qx::Vector3{0, 0, 0};
        const qx::Vector3 bottomRight = m * qx::Vector3{100, 50, 0};
        CHECK(topLeft.x == Approx(2.5f));
        CHECK(topLeft.y == Approx(2.25f));
        CHECK(topLeft.z == Approx(1.0f));
        CHECK(bottomRight.x == Approx(3.5f));
        CHECK(bottomRight.y == Approx(1.75f));
        // Frame ends the current frame and returns what was recorded in it. View returns a pointer
        // into that frame, or null if the view is not in it.
        const gfx::RecordedFrame& frame = UIFixture::Frame();
        const gfx::RecordedView* geometry = UIFixture::View(frame, kGeometryView);
        REQUIRE(geometry);
        CHECK(geometry->mode == gfx::ViewMode::Sequential);
        REQUIRE(geometry->draws.size() == 1);
        const auto& draw = geometry->draws[0];
        REQUIRE(draw.transforms.size() == 16);
        CHECK(qx::Matrix4(draw.transforms.data()) == m);
        // Without this flag the loop would pass silently if the uniform were never recorded.
        bool sawLod = false;
        for (const auto& u : draw.uniforms)
            if (u.name == "u_imageLodEnabled")
            {
                sawLod = true;
                CHECK(u.values[3] == 0.0f); // linear view
            }
        CHECK(sawLod);
    }
    SECTION("a world button is hovered where it is drawn, not at the screen's corner")
    {
        // Camera at the origin looking down +z (identity view), orthographic 8 x 4.5 meters.
        gfx::mtxOrtho(&f.camera.projectionMatrix(0), -4.0f, 4.0f, -2.25f, 2.25f, 0.1f, 100.0f, 0.0f, true, gfx::Handedness::Left);
        auto root = scene_tests::MakeObject("world");
        root->AddComponent(std::make_shared<Transform>());
        auto pivot = std::make_shared<UICanvas3DPivot>();
        root->AddComponent(pivot);
        root->AddComponent(std::make_shared<UICanvas>());
        root->AddComponent(std::make_shared<UITransform>());
        auto button = std::make_shared<UIButton>();
        root->AddComponent(button);
        root->transform()->SetPosition({2.0f, 1.0f, 5.0f});
        f.scene->AddGameObject(root);
        // World (2, 1) -> pixel x = (2 + 4) / 8 * 1920 = 1440, y = (2.25 - 1) / 4.5 * 1080 = 300.
        UIFixture::MoveMouse(1440, 300);
        f.Render();
        f.Fixed();
        CHECK(button->isHovered);
        // Near the bottom-left corner. A hit test that ignored the camera and the object's
        // transform would find the button here.
        UIFixture::MoveMouse(50, 1080 - 50); // where the flat canvas would sit
        f.Render();
        f.Fixed();
        CHECK_FALSE(button->isHovered);
    }
}

TEST_CASE("UI drawing for the render pipeline: installed by the debug text system, it draws the scene's UI into the given view",
          "[ui]")
{
    UIFixture f;
    auto root = f.AddCanvas("canvas");
    auto panel = UIFixture::AddElement(root, "panel", R(0, 0, 100, 50));
    auto image = std::make_shared<UIImage>();
    image->sprite = SpriteOf(f.white);
    panel->AddComponent(image);
    f.scene->AddGameObject(root);

    // The registered UI is global, so this also catches an earlier test that left one behind.
    REQUIRE(RenderInterfaces::GetUI() == nullptr);
    {
        UIDebugTextSystemImpl system;
        REQUIRE(system.Init());
        IRenderUI* drawing = RenderInterfaces::GetUI();
        REQUIRE(drawing);

        // Ids that differ from the fixture's overlay and geometry views, so a draw that ignored
        // the arguments would land in the wrong view.
        constexpr gfx::ViewId uiView = 9, geometryView = 8;
        // Does by hand what the fixture's Render does, but goes through the registered interface.
        // The flag has to be set around both the input update and the drawing for them to count as
        // a render tick.
        input_tests::ScopedRenderQuery::renderTick = true;
        f.input.input.RenderUpdate();
        drawing->DrawTo(*f.scene, uiView, geometryView, false, f.camera);
        input_tests::ScopedRenderQuery::renderTick = false;
        const gfx::RecordedFrame& frame = UIFixture::Frame();
        const gfx::RecordedView* drawn = UIFixture::View(frame, uiView);
        REQUIRE(drawn);
        REQUIRE(drawn->draws.size() == 1);
        // The fixture gave this program to the renderer of its own scene's UI system, so finding
        // it here shows that the draw came from there.
        CHECK(drawn->draws[0].program == f.program);
        CHECK(UIFixture::View(frame, kOverlayView) == nullptr);

        // A scene without a UI system draws nothing.
        Scene bare;
        drawing->DrawTo(bare, uiView, geometryView, false, f.camera);
        CHECK(UIFixture::View(UIFixture::Frame(), uiView) == nullptr);

        system.Term();
        CHECK(RenderInterfaces::GetUI() == nullptr);
    }
    // An answer installed by someone else stays when the system stops.
    struct OtherUI final : IRenderUI
    {
        void DrawTo(const Scene&, gfx::ViewId, gfx::ViewId, bool, ICamera&) override {}
    } other;
    // Term may clear the registration only while it is still the system's own. Here it has been
    // replaced after Init, so the replacement has to survive.
    UIDebugTextSystemImpl system;
    REQUIRE(system.Init());
    RenderInterfaces::SetUI(&other);
    system.Term();
    CHECK(RenderInterfaces::GetUI() == &other);
    // The registered object is a local of this test, so the global pointer is cleared before it
    // goes out of scope.
    RenderInterfaces::SetUI(nullptr);
}
