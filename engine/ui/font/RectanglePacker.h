#pragma once
// RectanglePacker: the skyline packer of one glyph-atlas face. The skyline is a list of
// horizontal segments sorted by x; a rectangle rests on the lowest place it fits, the
// narrower segment winning ties. A border of one texel on the left, top and right is never
// used. Rectangles are only ever added; clear starts the face over.

#include <cstdint>
#include <vector>

class RectanglePacker
{
public:
    /// One segment of the skyline: from x, width texels wide, at height y.
    struct Node
    {
        int16_t x = 0;
        int16_t y = 0;
        int32_t width = 0;
    };

    /// An empty packer of size 0 (no skyline).
    RectanglePacker() = default;
    /// A packer of width x height texels.
    RectanglePacker(uint32_t width, uint32_t height);

    /// Sets the size and starts with the single segment {1, 1, width - 2}.
    void init(uint32_t width, uint32_t height);
    /// Places a rectangle; false (outX = outY = 0) when it does not fit.
    bool addRectangle(uint16_t width, uint16_t height, uint16_t& outX, uint16_t& outY);
    /// The y at which a rectangle would rest with its left edge at the node's x, or -1.
    int32_t fit(uint32_t skylineNodeIndex, uint16_t width, uint16_t height) const;
    /// Joins neighbouring segments of equal height.
    void merge();

    /// Sum of the areas of the rectangles added.
    uint32_t getUsedSurface() const { return m_usedSpace; }
    /// width x height.
    uint32_t getTotalSurface() const { return m_width * m_height; }
    /// Used over total surface; 0 for an empty packer.
    float getUsageRatio() const;
    /// Back to the single start segment.
    void clear();
    /// The skyline, sorted by x.
    const std::vector<Node>& getSkyline() const { return m_skyline; }

private:
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_usedSpace = 0;
    std::vector<Node> m_skyline;
};
