#pragma once
// Plain colours behind a node: the background fills the border box, the border colour paints the
// node's border widths.

#include "engine/render/color.hpp"

namespace engine::ui {

struct BackgroundColor {
    render::Color color = render::Color::NONE;
    bool operator==(const BackgroundColor&) const = default;
};

struct BorderColor {
    render::Color color = render::Color::NONE;
    bool operator==(const BorderColor&) const = default;
};

} // namespace engine::ui
