#pragma once
// The shared tooltip: a small nine-slice panel under the element id "tooltip" that floats beside
// the cursor, ignores the pointer, and stays invisible until something is shown in it.
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"

#include <string>
#include <string_view>

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::interface::components::widgets::tooltip {

using assets::setup::AssetHandles;

// Keeps a UI node `offset` logical pixels right of and below the cursor, inside the window.
struct FollowMouse {
    engine::math::Vec2 offset{};
    bool operator==(const FollowMouse&) const = default;
};

struct TooltipWidget {
    std::string id = "tooltip";
    std::string text; // shown before anything else is
    engine::math::Vec2 offset{};

    // Spawns the tooltip as a UI root of its own; returns its entity. The caller adds the state
    // scope it lives in.
    engine::ecs::Entity spawn(engine::ecs::Commands& commands, const AssetHandles& assets) const;
};

// Spawns a `TooltipWidget` with the id, text and pointer offset; returns its entity.
engine::ecs::Entity titled_panel(engine::ecs::Commands& commands, const AssetHandles& assets,
                                 std::string_view id, std::string_view text, engine::math::Vec2 offset);

} // namespace duskmere::interface::components::widgets::tooltip
