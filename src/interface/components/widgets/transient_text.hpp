#pragma once
// A line of text floating in the world above a speaker, animated away by the interaction module.
#include "engine/ecs/ecs.hpp"
#include "engine/render/color.hpp"

#include <string>

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::interface::components::widgets {

// Spawns the text 12 units above (x, y), in front of every sprite of the level.
void spawn_transient_text(engine::ecs::Commands& commands, const assets::setup::AssetHandles& handles,
                          std::string text, engine::render::Color colour, float x, float y);

} // namespace duskmere::interface::components::widgets
