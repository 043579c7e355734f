// The debug text lines and the overlay that draws them.

#include "ui/UIDebugTextSystem.h"

#include "input/Input.h"
#include "render/RenderInterfaces.h"
#include "scene/Scene.h"
#include "ui/UISystem.h"
#include "ui/font/TextMetrics.h"

#include <algorithm>
#include <utility>

namespace
{
/// The scene passes' UI drawing: the UI system of the scene drawn, if it has one.
class SceneUIDrawing final : public IRenderUI
{
public:
    void DrawTo(const Scene& scene, gfx::ViewId uiView, gfx::ViewId geometryView, bool isGameView, ICamera& camera) override
    {
        if (UISystem* ui = scene.GetSystem<UISystem>())
            ui->DrawTo(uiView, geometryView, isGameView, camera);
    }
};
SceneUIDrawing s_sceneUIDrawing;

void RemoveSceneUIDrawing()
{
    if (RenderInterfaces::GetUI() == &s_sceneUIDrawing)
        RenderInterfaces::SetUI(nullptr);
}
} // namespace

bool UIDebugTextSystemImpl::Init()
{
    Dbg::RegisterTextSystem(this);
    RenderInterfaces::SetUI(&s_sceneUIDrawing);
    return true;
}

void UIDebugTextSystemImpl::Term()
{
    Dbg::UnregisterTextSystem(this);
    RemoveSceneUIDrawing();
}

UIDebugTextSystemImpl::~UIDebugTextSystemImpl() { Dbg::UnregisterTextSystem(this); }

namespace
{
/// Appends text to lines in a string taken from spare, whose storage an earlier tick's line left.
void AppendLine(std::vector<std::string>& lines, std::vector<std::string>& spare, std::string_view text)
{
    if (spare.empty())
    {
        lines.emplace_back(text);
        return;
    }
    lines.push_back(std::move(spare.back()));
    spare.pop_back();
    lines.back().assign(text.data(), text.size());
}

/// Empties lines into spare, last line first, so that the next tick's first line gets the
/// storage of this tick's first: the same lines every tick allocate nothing.
void EmptyLines(std::vector<std::string>& lines, std::vector<std::string>& spare)
{
    for (size_t i = lines.size(); i-- > 0;)
        spare.push_back(std::move(lines[i]));
    lines.clear();
}
} // namespace

void UIDebugTextSystemImpl::AddText(std::string_view text)
{
    // The engine tells the input system whether its render tick runs.
    const Input::RenderUpdateQuery query = Input::GetRenderUpdateQuery();
    if (query && query())
        AppendLine(stringsRender, m_spareRender, text);
    else
        AppendLine(strings, m_spare, text);
}

void UIDebugTextSystemImpl::Update() { EmptyLines(strings, m_spare); }

void UIDebugTextSystemImpl::RenderUpdate() { EmptyLines(stringsRender, m_spareRender); }

void UISystemImpl::drawDebugWindow(gfx::ViewId viewId)
{
    (void)viewId;
    auto* system = static_cast<UIDebugTextSystemImpl*>(System<UIDebugTextSystem>::GetInternal());
    if (!system || !renderer.HasFont() || (system->strings.empty() && system->stringsRender.empty()))
        return;
    const size_t n = system->strings.size() + system->stringsRender.size();
    TextMetrics metrics(renderer.GetFontManager());
    float maxWidth = 0.0f;
    float totalHeight = 0.0f;
    const auto measure = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
        {
            metrics.clearText();
            metrics.appendText(renderer.GetFont(), line.c_str());
            maxWidth = std::max(maxWidth, metrics.getWidth());
            totalHeight += metrics.getHeight();
        }
    };
    measure(system->strings);
    measure(system->stringsRender);
    const float k = 20.0f / static_cast<float>(UIRenderer::sdfFontSize);
    renderer.DrawRect(Rect{{4.0f, 4.0f}, {maxWidth * k + 8.0f, 2.0f * static_cast<float>(n) + totalHeight * k + 8.0f}}, Sprite{},
                      Color(0.0f, 0.0f, 0.0f, 0.2f));
    size_t i = 0;
    const auto draw = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
        {
            const float y = 22.0f * static_cast<float>(i++);
            renderer.DrawText(line.c_str(), Rect{{8.0f, 8.0f + y}, {maxWidth * k + 8.0f, 24.0f + y}}, 20.0f, {0.0f, 0.0f},
                              Color(1.0f, 1.0f, 1.0f, 1.0f));
        }
    };
    draw(system->strings);
    draw(system->stringsRender);
}

REFLECT_BEGIN(UIDebugTextSystem)
REFLECT_END()

REFLECT_BEGIN(UIDebugTextSystemImpl)
REFLECT_END()

static SystemRegistrator<UIDebugTextSystem, UIDebugTextSystemImpl> uiDebugTextSystemRegistrator("UIDebugTextSystem");
static SceneSystemRegistrator<UISystem, UISystemImpl> uiSystemRegistrator("UISystem");
