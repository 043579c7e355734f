// DrawTo of one canvas of 1,000 image buttons in a vertical layout against a plain loop that
// computes the same rects, point tests and vertices.

#include "UITestSupport.h"

using namespace uitest;

// Times UISystemImpl::DrawTo and a hand-written loop over the same thousand one-unit rows. The
// scene and pointer are set up once, so neither benchmark body includes that cost. Each body
// returns a value that depends on its work, which keeps the compiler from dropping it.
TEST_CASE("UI DrawTo of 1,000 image buttons in a vertical layout", "[ui][!benchmark]")
{
    UIFixture f;
    auto root = f.AddCanvas("canvas");
    auto list = std::make_shared<GameObject>();
    list->AddComponent(std::make_shared<UITransform>());
    list->AddComponent(std::make_shared<UILinearLayout>());
    list->SetParent(root);
    for (int i = 0; i < 1000; ++i)
    {
        auto go = std::make_shared<GameObject>();
        auto t = std::make_shared<UITransform>();
        // The two vertical values make each element one unit tall, the row height the plain loop
        // uses.
        t->pivotMin = {0, 1};
        t->offsetMin = {0, -1};
        go->AddComponent(t);
        auto image = std::make_shared<UIImage>();
        image->sprite = SpriteOf(f.white);
        go->AddComponent(image);
        go->AddComponent(std::make_shared<UIButton>());
        go->SetParent(list);
    }
    f.scene->AddGameObject(root);
    UIFixture::MoveMouse(5, 500);
    input_tests::ScopedRenderQuery::renderTick = true;
    f.input.input.RenderUpdate();

    BENCHMARK("UISystemImpl::DrawTo")
    {
        f.ui->DrawTo(kOverlayView, kGeometryView, false, f.camera);
        return f.ui->renderer.vertices.size();
    };

    struct V
    {
        float x, y, u, v, r, g, b, a;
    };
    std::vector<V> vertices;
    vertices.reserve(4000);
    BENCHMARK("plain loop: rects, point tests and vertices")
    {
        vertices.clear();
        float top = 1080.0f;
        int hits = 0;
        // The pointer's y of 500 counts down from the top, while the rects count up, hence 1080 -
        // 500 = 580. Both edges are inclusive, so rows 499 (580 to 581) and 500 (579 to 580) each
        // count a hit.
        const float mx = 5.0f, my = 1080.0f - 500.0f;
        for (int i = 0; i < 1000; ++i)
        {
            const float minY = top - 1.0f, maxY = top;
            const float d0 = 1080.0f - maxY, d1 = 1080.0f - minY;
            vertices.push_back({0, d0, 0, 0, 1, 1, 1, 1});
            vertices.push_back({0, d1, 0, 1, 1, 1, 1, 1});
            vertices.push_back({1920, d1, 1, 1, 1, 1, 1, 1});
            vertices.push_back({1920, d0, 1, 0, 1, 1, 1, 1});
            hits += (mx >= 0 && mx <= 1920 && my >= minY && my <= maxY) ? 1 : 0;
            top = minY;
        }
        return vertices.size() + size_t(hits);
    };
    input_tests::ScopedRenderQuery::renderTick = false;
}
