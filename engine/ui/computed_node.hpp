#pragma once
// What the layout pass found for a node, in physical window pixels. Written in PostUpdate; only
// nodes whose results changed are marked changed.

#include "engine/math/vec.hpp"
#include "engine/ui/edges.hpp"

#include <cstdint>
#include <optional>

namespace engine::ui {

struct ComputedNode {
    math::Vec2 size{};            // border box
    math::Vec2 position{};        // border-box corner in the window, after scrolling, whole pixels
    math::Vec2 content_size{};    // scrollable extent of the children
    Edges padding{};
    Edges border{};
    math::Vec2 scroll_position{}; // this node's own scroll offset, after clamping
    std::optional<math::Rect> clip; // what the ancestors' overflow lets through
    std::uint32_t stack_index = 0;  // drawing order among all UI nodes, back to front
    float inverse_scale_factor = 1.0f; // UI pixels per physical pixel
    bool visible = false;

    math::Rect rect() const { return {position, position + size}; }
    math::Rect padding_rect() const {
        return {{position.x + border.left, position.y + border.top},
                {position.x + size.x - border.right, position.y + size.y - border.bottom}};
    }
    math::Rect content_rect() const {
        return {{position.x + border.left + padding.left, position.y + border.top + padding.top},
                {position.x + size.x - border.right - padding.right,
                 position.y + size.y - border.bottom - padding.bottom}};
    }
    bool operator==(const ComputedNode&) const = default;
};

} // namespace engine::ui
