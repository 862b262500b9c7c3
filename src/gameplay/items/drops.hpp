#pragma once
// Loot on the grid: a dying creature's loot table is rolled into the pickup that stands on its tile
// (a chest, an earlier bag) or into a new loot bag there.

#include <cstdint>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"
#include "libs/gridcore/components.hpp"
#include "src/spawning/template_file.hpp"

namespace duskmere::assets::setup {
struct AssetHandles;
}
namespace duskmere::gameplay::items::item_store {
struct ItemStore;
}
namespace duskmere::actors::tags {
struct Pickup;
}
namespace engine::render {
struct Sprite;
}

namespace duskmere::gameplay::items::drops {

// Asks for a creature's loot: a copy of its loot table and the origin tile of its grid area.
struct DropLoot {
    spawning::template_file::InventorySpec loot;
    engine::math::IVec2 tile;
};

// Marks a bag spawned for dropped loot: a one-tile pickup with a store and an "Open" interaction.
struct LootBag {};

// Rolls each message's loot (one generator per run, forked from the dice library's) and adds it to
// the first pickup whose grid origin is the tile, else to a new bag. Drops for one tile within one
// run share one new bag, so a tile never shows two.
void handle_drop_loot(
    engine::ecs::Commands commands, engine::ecs::MessageReader<DropLoot> drops,
    engine::ecs::Query<const norrick_gridcore::components::GridArea&, engine::ecs::Mut<item_store::ItemStore>,
                       engine::ecs::With<actors::tags::Pickup>>
        pickups);

// Draws every bag that has no sprite yet at its tile's centre; y-sorting takes the depth over.
void attach_loot_bag_sprite(
    engine::ecs::Commands commands, engine::ecs::Res<assets::setup::AssetHandles> handles,
    engine::ecs::Query<engine::ecs::Entity, const norrick_gridcore::components::GridArea&,
                       engine::ecs::With<LootBag>, engine::ecs::Without<engine::render::Sprite>>
        bags);

// Registers the message and the two systems.
struct ItemDropsPlugin {
    void build(engine::app::App& app);
};

} // namespace duskmere::gameplay::items::drops
