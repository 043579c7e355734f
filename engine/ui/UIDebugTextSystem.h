#pragma once
// UIDebugTextSystem: collects the lines of Dbg::Text for the on-screen debug text, which the UI
// system of the scene rendered as the game view draws (UISystemImpl::drawDebugWindow): white
// text over a translucent black box in the top-left corner. Lines live for one tick of the
// kind that added them: lines of render ticks are emptied by the next RenderUpdate, all others
// by the next Update. The system is Dbg's text sink from Init to Term, and for the same time
// it gives the render pipeline the drawing of each scene's UI (RenderInterfaces::SetUI).

#include "core/System.h"
#include "reflection/Reflection.h"
#include "render/Dbg.h"

#include <string>
#include <string_view>
#include <vector>

class UIDebugTextSystem : public System<UIDebugTextSystem>, public IDbgTextSystem
{
    REFLECTED_CLASS(UIDebugTextSystem)

public:
    void AddText(std::string_view text) override = 0;
};

class UIDebugTextSystemImpl : public UIDebugTextSystem
{
    REFLECTED_CLASS(UIDebugTextSystemImpl, UIDebugTextSystem)

public:
    /// Registers as Dbg's text sink and installs the scene UI drawing of the render pipeline.
    bool Init() override;
    /// Removes itself from Dbg and the UI drawing from the render pipeline.
    void Term() override;
    ~UIDebugTextSystemImpl() override;
    /// Into stringsRender inside a render tick, else into strings.
    void AddText(std::string_view text) override;
    /// Empties strings, keeping the lines' storage for the next tick's.
    void Update() override;
    /// Empties stringsRender, keeping the lines' storage likewise.
    void RenderUpdate() override;

    std::vector<std::string> strings;
    std::vector<std::string> stringsRender;

private:
    /// Strings of emptied lines, kept for their storage (of fixed and of render ticks).
    std::vector<std::string> m_spare;
    std::vector<std::string> m_spareRender;
};
