/*
 * Rolls dropped loot into item stores on the grid and gives new bags their look. handle_drop_loot
 * merges each DropLoot message into a pickup on its tile or into a pending bag, and spawns the
 * pending bags at the end. attach_loot_bag_sprite finds bags by their missing sprite, so the two
 * systems need no fixed order: a bag not yet visible to it is drawn on a later run.
 */
#include "src/gameplay/items/drops.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/state.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/render/sprite.hpp"
#include "libs/dice/roll.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/items/interaction.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/graphics/y_sort.hpp"
#include "src/spawning/loot.hpp"
#include "src/system/state.hpp"

namespace duskmere::gameplay::items::drops {

using engine::ecs::Commands;
using engine::ecs::Entity;
using engine::ecs::MessageReader;
using engine::ecs::Mut;
using engine::ecs::Query;
using engine::ecs::With;
using item_store::ItemStore;
using norrick_gridcore::components::GridArea;

namespace {

constexpr float BAG_DEPTH = 200.0f;
constexpr engine::render::Anchor BAG_ANCHOR{0.0f, -0.25f};

// Adds to what the store already holds, so one store can take several drops; the coin sum
// saturates instead of wrapping round.
void add_loot(ItemStore& store, const spawning::template_file::RolledLoot& loot) {
    store.coins = item_store::saturating_add(store.coins, static_cast<std::uint32_t>(loot.coins));
    for (const auto& drop : loot.drops)
        item_store::add_item_to_store(store, drop.item, static_cast<std::uint32_t>(drop.count));
}

struct NewBag {
    engine::math::IVec2 tile;
    ItemStore store;
};

} // namespace

void handle_drop_loot(Commands commands, MessageReader<DropLoot> drops,
                      Query<const GridArea&, Mut<ItemStore>, With<actors::tags::Pickup>> pickups) {
    // Leaves before a random source is forked, so updates without drops do not draw on the dice
    // library.
    if (drops.is_empty())
        return;
    auto source = norrick_dice::fork_random_source();
    // Spawns go through commands and do not show up in the pickups query during this run, so new
    // bags are collected here for later drops on the same tile to find.
    std::vector<NewBag> bags;
    for (const DropLoot* drop : drops.read()) {
        auto loot = spawning::template_file::roll_loot(drop->loot, source);
        // Removes counts of zero or less before add_loot converts them to unsigned, where a
        // negative count would become a huge one.
        std::erase_if(loot.drops, [](const auto& d) { return d.count <= 0; });
        // A roll that yields nothing must not leave an empty bag on the tile.
        if (loot.coins <= 0 && loot.drops.empty())
            continue;
        bool placed = false;
        for (auto [area, store] : pickups) {
            // Only the origin is compared: a 2x1 chest at (4, 4) takes a drop on (4, 4), while one
            // on (5, 4) gets its own bag.
            if (area.x != drop->tile.x || area.y != drop->tile.y)
                continue;
            add_loot(*store, loot);
            placed = true;
            break;
        }
        if (placed)
            continue;
        auto bag =
            std::find_if(bags.begin(), bags.end(), [&](const NewBag& b) { return b.tile == drop->tile; });
        // insert may reallocate the vector, so the iterator is replaced by the returned one, which
        // points at the new bag.
        if (bag == bags.end())
            bag = bags.insert(bags.end(), NewBag{drop->tile, {}});
        add_loot(bag->store, loot);
    }
    // Runs after all messages are read, because each store is moved out of its pending bag here
    // and must be complete.
    for (NewBag& bag : bags)
        commands.spawn(
            LootBag{}, actors::tags::Pickup{}, std::move(bag.store), GridArea{bag.tile.x, bag.tile.y, 1, 1},
            interaction::Interactable{interaction::InteractionKind::OpenContainer, "Open", ""},
            engine::app::DespawnOnExit<system::state::GameState>{system::state::GameState::InGame});
}

void attach_loot_bag_sprite(
    Commands commands, engine::ecs::Res<assets::setup::AssetHandles> handles,
    Query<Entity, const GridArea&, With<LootBag>, engine::ecs::Without<engine::render::Sprite>> bags) {
    // Inserting the sprite takes the bag out of this query, so each bag is set up once.
    for (auto [entity, area] : bags) {
        const float t = static_cast<float>(norrick_gridcore::TILE_SIZE.load());
        auto sprite = engine::render::Sprite::from_image(handles->get_image("drops_loot_bag"));
        sprite.anchor = BAG_ANCHOR;
        // The bag is opened with the interact key, not the pointer: a click on its tile reaches the
        // target marker of a creature standing on it.
        commands.entity(entity).insert(
            std::move(sprite),
            engine::ecs::Transform::from_xyz(static_cast<float>(area.x) * t + t / 2.0f,
                                             static_cast<float>(area.y) * t + t / 2.0f, BAG_DEPTH),
            graphics::y_sort::YSort{}, engine::picking::Pickable::IGNORE);
    }
}

void ItemDropsPlugin::build(engine::app::App& app) {
    app.add_message<DropLoot>();
    app.add_systems(engine::app::Update, &handle_drop_loot);
    app.add_systems(engine::app::Update, &attach_loot_bag_sprite);
}

} // namespace duskmere::gameplay::items::drops
