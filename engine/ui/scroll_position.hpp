#pragma once
// Scrolling of a node whose overflow is Scroll on an axis: the offset of its content in UI
// pixels, 0 at the top-left. The layout clamps it to the content and writes the clamped value back.

#include "engine/math/vec.hpp"

namespace engine::ui {

struct ScrollPosition {
    math::Vec2 offset{};
    bool operator==(const ScrollPosition&) const = default;
};

// On a child of a scrolling node: stays put on the given axes while the parent scrolls.
struct IgnoreScroll {
    bool x = false;
    bool y = true;
    bool operator==(const IgnoreScroll&) const = default;
};

} // namespace engine::ui
