// The skyline packer of one atlas face.

#include "ui/font/RectanglePacker.h"

#include <climits>
#include <cstddef>

// Packs rectangles by keeping only the outline of the used area, as segments that each carry the
// first free y above them. addRectangle tries every segment through fit, picks the best, raises
// the outline there, trims the segments it covers and lets merge join equal neighbours. Space
// enclosed below the outline is not found again until clear.
RectanglePacker::RectanglePacker(uint32_t width, uint32_t height)
{
    init(width, height);
}

void RectanglePacker::init(uint32_t width, uint32_t height)
{
    m_width = width;
    m_height = height;
    clear();
}

// A 512 wide face starts with 510 texels from x = 1. A width of 2 or less leaves no segment, so
// every later add fails.
void RectanglePacker::clear()
{
    m_usedSpace = 0;
    m_skyline.clear();
    if (m_width > 2)
        m_skyline.push_back({1, 1, int32_t(m_width) - 2});
}

float RectanglePacker::getUsageRatio() const
{
    const uint32_t total = getTotalSurface();
    return total > 0 ? float(m_usedSpace) / float(total) : 0.0f;
}

int32_t RectanglePacker::fit(uint32_t skylineNodeIndex, uint16_t width, uint16_t height) const
{
    if (skylineNodeIndex >= m_skyline.size())
        return -1;
    const Node& base = m_skyline[skylineNodeIndex];
    if (int64_t(base.x) + width > int64_t(m_width) - 1)
        return -1;
    // The rectangle may span several segments and must rest on the highest of them, so y only
    // rises during the walk.
    int64_t y = base.y;
    int64_t widthLeft = width;
    size_t i = skylineNodeIndex;
    while (widthLeft > 0)
    {
        if (i >= m_skyline.size())
            return -1;
        const Node& node = m_skyline[i];
        if (node.y > y)
            y = node.y;
        if (y + height > int64_t(m_height) - 1)
            return -1;
        widthLeft -= node.width;
        ++i;
    }
    return int32_t(y);
}

bool RectanglePacker::addRectangle(uint16_t width, uint16_t height, uint16_t& outX, uint16_t& outY)
{
    outX = 0;
    outY = 0;
    int64_t bestHeight = INT32_MAX;
    int64_t bestWidth = INT32_MAX;
    int64_t bestIndex = -1;
    for (size_t i = 0; i < m_skyline.size(); ++i)
    {
        const int32_t y = fit(uint32_t(i), width, height);
        if (y < 0)
            continue;
        const Node& node = m_skyline[i];
        // Compares the far edge, y + height, and not y alone.
        if (y + int64_t(height) < bestHeight || (y + int64_t(height) == bestHeight && node.width < bestWidth))
        {
            bestHeight = y + int64_t(height);
            bestWidth = node.width;
            bestIndex = int64_t(i);
            outX = uint16_t(node.x);
            outY = uint16_t(y);
        }
    }
    if (bestIndex < 0)
    {
        outX = 0;
        outY = 0;
        return false;
    }

    // Adding 10 x 20 to {1, 1, 510} inserts {1, 21, 10}; the loop then cuts the old segment to
    // {11, 1, 500}. Segments that are fully covered are erased.
    m_skyline.insert(m_skyline.begin() + bestIndex, Node{int16_t(outX), int16_t(outY + height), int32_t(width)});
    for (size_t i = size_t(bestIndex) + 1; i < m_skyline.size();)
    {
        Node& node = m_skyline[i];
        const Node& previous = m_skyline[i - 1];
        const int32_t previousEnd = previous.x + previous.width;
        if (node.x >= previousEnd)
            break;
        const int32_t shrink = previousEnd - node.x;
        node.x = int16_t(node.x + shrink);
        node.width -= shrink;
        if (node.width > 0)
            break;
        m_skyline.erase(m_skyline.begin() + int64_t(i));
    }
    merge();
    m_usedSpace += uint32_t(width) * uint32_t(height);
    return true;
}

void RectanglePacker::merge()
{
    for (size_t i = 0; i + 1 < m_skyline.size();)
    {
        // The index stays put after a join, so a run of equal heights collapses into one segment.
        if (m_skyline[i].y == m_skyline[i + 1].y)
        {
            m_skyline[i].width += m_skyline[i + 1].width;
            m_skyline.erase(m_skyline.begin() + int64_t(i) + 1);
        }
        else
        {
            ++i;
        }
    }
}
