#pragma once
// The profiler window's call tree built level by level, one pass over the whole event list per
// depth: the reference the window's single-pass build is checked and measured against.

#include "editor/TinyProfilerUI.h"

#include <vector>

namespace editor_tests
{
/// For depth 0, 1, ...: every event with that many ancestors is appended under the node its
/// ancestors lead to; stops after a level that adds nothing or at depthLimit levels.
inline void BuildTreeByDepth(const std::vector<TinyProfilerEvent>& events, int depthLimit, TinyProfilerUI::EventNode& outRoot)
{
    outRoot = TinyProfilerUI::EventNode{};
    static_cast<TinyProfilerEvent&>(outRoot) = TinyProfilerEvent{};
    std::vector<size_t> positions(events.size(), 0);
    std::vector<int64_t> ancestors;
    for (int depth = 0;; ++depth)
    {
        bool added = false;
        for (size_t j = 0; j < events.size(); ++j)
        {
            ancestors.clear();
            for (int64_t a = events[j].parentIndex; a >= 0; a = events[a].parentIndex)
                ancestors.push_back(a);
            if (static_cast<int>(ancestors.size()) != depth)
                continue;
            TinyProfilerUI::EventNode* node = &outRoot;
            for (auto a = ancestors.rbegin(); a != ancestors.rend(); ++a)
                node = &node->children[positions[*a]];
            positions[j] = node->children.size();
            TinyProfilerUI::EventNode child;
            static_cast<TinyProfilerEvent&>(child) = events[j];
            node->children.push_back(std::move(child));
            added = true;
        }
        if (!added || depth + 1 >= depthLimit)
            break;
    }
}
} // namespace editor_tests
