#pragma once
// The inventory's footer: the carried weight and coins at the left end, the key hints at the right.
#include "engine/ecs/ecs.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::interface::components::widgets::inventory_footer {

// The shortest decimal text that reads back as the same float, never in exponent form and without
// a decimal point for a whole number: 250 -> "250", 12.5 -> "12.5", 1e10 -> "10000000000".
std::string plain_float(float value);

// Spawns the two groups under `parent`, a row that pushes them to its ends. `use_name` names the
// item E would use, when there is one.
void spawn_inventory_footer(engine::ecs::ChildSpawner& parent, const assets::setup::AssetHandles& handles,
                            float weight, float capacity, std::uint32_t coins,
                            const std::optional<std::string>& use_name);

} // namespace duskmere::interface::components::widgets::inventory_footer
