// The inspector's field labels and the ground grid under the main camera.

#include "editor/EditorGrid.h"
#include "editor/EditorUtils.h"

#include "core/TinyProfiler.h"
#include "math/Color.h"
#include "math/Vector3.h"
#include "render/Camera.h"
#include "render/Dbg.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace editor_utils
{
std::string BeautifyVarName(std::string_view varName)
{
    const auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (varName.starts_with("m_") || varName.starts_with("u_"))
        varName.remove_prefix(2);
    else if (varName.size() >= 3 && varName[0] == 'm' && isUpper(varName[1]))
        varName.remove_prefix(1);
    else if (varName.starts_with("uparam_") || varName.starts_with("sparam_"))
        varName.remove_prefix(7);

    std::string label;
    label.reserve(varName.size() + 4);
    for (const char c : varName)
    {
        if (c == '_')
            continue;
        if (isUpper(c))
        {
            if (!label.empty())
                label.push_back(' ');
            label.push_back(static_cast<char>(c - 'A' + 'a'));
        }
        else
            label.push_back(c);
    }
    return label;
}

namespace
{
constexpr int kGridRadius = 100;

/// 201 lines along x and 201 along z, cell apart around centre, fading from centreColor at the
/// middle lines to farColor at the outermost ones.
void DrawGridLines(const qx::Vector3& centre, float cell, const Color& centreColor, const Color& farColor)
{
    const float extent = float(kGridRadius) * cell;
    constexpr float kFadePerLine = 1.0f / float(kGridRadius);
    for (int i = -kGridRadius; i <= kGridRadius; ++i)
    {
        const Color color = Color::Lerp(centreColor, farColor, float(std::abs(i)) * kFadePerLine);
        const float offset = float(i) * cell;
        Dbg::DrawLine(qx::Vector3(centre.x - extent, centre.y, centre.z + offset),
                      qx::Vector3(centre.x + extent, centre.y, centre.z + offset), color);
        Dbg::DrawLine(qx::Vector3(centre.x + offset, centre.y, centre.z - extent),
                      qx::Vector3(centre.x + offset, centre.y, centre.z + extent), color);
    }
}

/// v moved to the nearest whole multiple of cell.
float SnapToCell(float v, float cell)
{
    return std::floor(v / cell + 0.5f) * cell;
}
} // namespace

void DrawGrid(const std::shared_ptr<Scene>& scene)
{
    QX_PROFILE_FUNCTION();
    const std::shared_ptr<Camera> camera = Camera::GetMain(scene);
    const std::shared_ptr<GameObject> owner = camera ? camera->gameObject() : nullptr;
    const std::shared_ptr<Transform> transform = owner ? owner->transform() : nullptr;
    if (!transform)
        return;
    const qx::Vector3 position = transform->GetPosition();

    // The fine cell is a power of ten that steps up at every power of ten of the height; the
    // fine lines fade out as the height approaches the next step. At or below the ground the
    // logarithm is undefined: the height's size counts, and never less than 0.1.
    const double height = std::max(std::fabs(double(position.y)), 0.1);
    const double logHeight = std::log10(height);
    const double fineGridSizeUndiscrete = std::pow(10.0, logHeight - 1.0);
    const double fineGridSize = std::pow(10.0, std::floor(logHeight) - 1.0);
    const float transitionPercent = float((fineGridSize / fineGridSizeUndiscrete - 0.1) / 0.9);
    const float fineCell = float(fineGridSize);
    const float coarseCell = float(fineGridSize * 10.0);

    const qx::Vector3 fineCentre(SnapToCell(position.x, fineCell), 0.0f, SnapToCell(position.z, fineCell));
    const qx::Vector3 coarseCentre(SnapToCell(position.x, coarseCell), 0.0f, SnapToCell(position.z, coarseCell));

    const Color fineColor(1.0f, 1.0f, 1.0f, 0.1f * transitionPercent);
    const Color coarseColor(1.0f, 1.0f, 1.0f,
                            0.1f + 0.1f * std::clamp(transitionPercent * (1.0f - transitionPercent), 0.0f, 1.0f));
    const Color farColor(1.0f, 1.0f, 1.0f, 0.0f);

    Dbg::SetSeeThroughEnabled(false);
    DrawGridLines(fineCentre, fineCell, fineColor, farColor);
    DrawGridLines(coarseCentre, coarseCell, coarseColor, farColor);
    Dbg::SetSeeThroughEnabled(true);
}
} // namespace editor_utils
