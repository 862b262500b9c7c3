// Loot drops: what a dying creature's loot table puts on the grid, and the bag it may leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/app/state.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/json/read.hpp"
#include "engine/render/sprite.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/actors/tags.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/items/interaction.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/graphics/y_sort.hpp"
#include "src/system/state.hpp"

namespace items_test {

using duskmere::actors::tags::Pickup;
using duskmere::gameplay::items::drops::DropLoot;
using duskmere::gameplay::items::drops::ItemDropsPlugin;
using duskmere::gameplay::items::drops::LootBag;
using duskmere::gameplay::items::item_store::ItemStack;
using duskmere::gameplay::items::item_store::ItemStore;
using duskmere::spawning::template_file::InventorySpec;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using norrick_gridcore::components::GridArea;

// Parses a loot table from JSON text. Text that doesn't parse is reported by the non-fatal EXPECT
// along with the text itself, and an empty spec is returned, so the empty result is never
// dereferenced and the test runs on to its own checks.
InventorySpec loot(const char* json) {
    auto loot_spec = engine::json::read_text<InventorySpec>(json);
    EXPECT_TRUE(loot_spec) << json;
    return loot_spec ? *loot_spec : InventorySpec{};
}

// A headless app in the InGame state with the drop plugin and just the resources the tests hand
// it. Tests write drops, call app.update() to have them handled, then look at the bags and stores
// in the world.
struct DropWorld {
    engine::app::App app;
    engine::asset::Assets<engine::asset::Image> images;
    // The initialiser calls images.add, so `images` has to stay declared above this member:
    // members are initialised in the order of declaration.
    engine::asset::Handle<engine::asset::Image> bag_image = images.add(engine::asset::Image{});

    DropWorld() {
        // A global of the grid library, set here so that positions can be predicted: the sprite
        // test's expected 20 and 44 for tile (2, 5) rest on 8.
        norrick_gridcore::TILE_SIZE = 8;
        app.add_plugins(engine::app::HeadlessPlugins{});
        engine::app::init_state(app, GameState::InGame);
        duskmere::assets::setup::AssetHandles handles;
        handles.images["drops_loot_bag"] = bag_image;
        app.insert_resource(std::move(handles));
        app.add_plugins(ItemDropsPlugin{});
        app.update();
    }
    engine::ecs::World& w() { return app.world(); }
    // Only queues the message; nothing reaches the grid until the next app.update(). Drops written
    // before the same update are handled together, which the one-bag-per-tile test depends on.
    void drop(const InventorySpec& loot_spec, std::int32_t x, std::int32_t y) {
        w().write_message(DropLoot{loot_spec, {x, y}});
    }
    // The area is 2x2 on purpose: with more than one tile, a test can tell a drop on the origin
    // (x, y) from one elsewhere inside the area.
    Entity chest(std::int32_t x, std::int32_t y, ItemStore store = {}) {
        return w().spawn(Pickup{}, GridArea{x, y, 2, 2}, std::move(store));
    }
    // The order is that of the world's entity list, not of the drops, so tests with several bags
    // tell them apart by GridArea and not by index.
    std::vector<Entity> bags() {
        std::vector<Entity> out;
        for (Entity e : w().entities())
            if (w().get<LootBag>(e))
                out.push_back(e);
        return out;
    }
    // The entity must carry an ItemStore, since the pointer is dereferenced directly.
    const ItemStore& store(Entity e) { return *w().get<ItemStore>(e); }
};

TEST(LootDrops, CoinsAlwaysAndEntriesByChance) {
    DropWorld d;
    const InventorySpec goblin =
        loot(R"({"coins": "2d6", "drops": [{"item": "orc_tooth", "chance": 0.75, "amount": "1d3"}]})");
    // At a chance of 0.75, 400 drops give 300 bags with teeth on average and a standard deviation
    // of about 8.7. The bounds of 240 and 360 checked at the end are thus almost seven deviations
    // away.
    constexpr int DROPS = 400;
    // Each drop gets its own x, so no two can merge and the number of bags must equal the number
    // of drops.
    for (int i = 0; i < DROPS; ++i)
        d.drop(goblin, i, 0);
    d.app.update();
    const auto bags = d.bags();
    ASSERT_EQ(bags.size(), std::size_t(DROPS)) << "the coins alone make every drop non-empty";
    int with_teeth = 0;
    for (Entity bag : bags) {
        const ItemStore& store = d.store(bag);
        EXPECT_GE(store.coins, 2u);
        EXPECT_LE(store.coins, 12u);
        // A failed chance roll adds no stack at all, not one with count 0, so an empty list marks
        // a bag of coins only.
        if (store.stacks.empty())
            continue;
        ++with_teeth;
        ASSERT_EQ(store.stacks.size(), 1u);
        EXPECT_EQ(store.stacks[0].item, "orc_tooth");
        EXPECT_GE(store.stacks[0].count, 1u);
        EXPECT_LE(store.stacks[0].count, 3u);
    }
    // Three in four on average; the bounds lie far beyond any run's spread.
    EXPECT_GT(with_teeth, DROPS * 6 / 10);
    EXPECT_LT(with_teeth, DROPS * 9 / 10);
}

TEST(LootDrops, EmptyRollsLeaveNoTrace) {
    // Four ways to roll nothing: a chance of 0, amounts of 0, negative amounts and a table without
    // entries. A negative amount must count as nothing; taken as unsigned, -4 would turn into
    // 4294967292 coins.
    const char* empty[] = {
        R"({"drops": [{"item": "a", "chance": 0.0, "amount": "3"}]})",
        R"({"coins": "0", "drops": [{"item": "a", "chance": 1.0, "amount": "0"}]})",
        R"({"coins": "-4", "drops": [{"item": "a", "chance": 1.0, "amount": "-2"}]})",
        R"({})",
    };
    for (const char* json : empty) {
        DropWorld d;
        const Entity chest = d.chest(3, 3, ItemStore{{{"b", 1}}, 4});
        // The same table falls once on the chest and once on a bare tile: the first must leave the
        // chest's contents as they were, the second must not create a bag.
        d.drop(loot(json), 3, 3);
        d.drop(loot(json), 9, 9);
        d.app.update();
        // A second update would also reveal a bag that turned up a frame late.
        d.app.update();
        EXPECT_TRUE(d.bags().empty()) << json;
        EXPECT_EQ(d.store(chest).stacks, (std::vector<ItemStack>{{"b", 1}})) << json;
        EXPECT_EQ(d.store(chest).coins, 4u) << json;
    }
}

TEST(LootDrops, PickupsAtTheOriginTakeTheLoot) {
    DropWorld d;
    const Entity chest = d.chest(4, 4, ItemStore{{{"orc_tooth", 1}}, 10});
    // The table names orc_tooth twice to show that entries of one id merge. On the chest's single
    // tooth this gives 1 + 2 + 3 = 6, bone_shard is appended behind it, and the coins go from 10
    // to 15.
    const InventorySpec twice =
        loot(R"({"coins": "5", "drops": [{"item": "orc_tooth", "chance": 1.0, "amount": "2"},
                                                                 {"item": "bone_shard", "chance": 1.0, "amount": "1"},
                                                                 {"item": "orc_tooth", "chance": 1.0, "amount": "3"}]})");
    d.drop(twice, 4, 4);
    d.app.update();
    EXPECT_TRUE(d.bags().empty()) << "the chest's origin takes the drop";
    EXPECT_EQ(d.store(chest).stacks, (std::vector<ItemStack>{{"orc_tooth", 6}, {"bone_shard", 1}}));
    EXPECT_EQ(d.store(chest).coins, 15u);

    d.drop(twice, 5, 5); // inside the chest's 2x2 area, not its origin
    d.app.update();
    ASSERT_EQ(d.bags().size(), 1u);
    const Entity bag = d.bags()[0];
    EXPECT_EQ(*d.w().get<GridArea>(bag), (GridArea{5, 5, 1, 1}));
    // The new bag starts empty, so the two tooth entries give 2 + 3 = 5 in one stack, at the place
    // of the first entry.
    EXPECT_EQ(d.store(bag).stacks, (std::vector<ItemStack>{{"orc_tooth", 5}, {"bone_shard", 1}}));
    EXPECT_EQ(d.store(chest).coins, 15u);

    d.drop(loot(R"({"coins": "7"})"), 5, 5); // a later drop on the bag's tile grows the bag
    d.app.update();
    EXPECT_EQ(d.bags().size(), 1u);
    // 5 coins from the drop that made the bag plus 7 from this one.
    EXPECT_EQ(d.store(bag).coins, 12u);
}

TEST(LootDrops, OneTileGetsOneBagPerRunAndCoinsStopAtTheMaximum) {
    DropWorld d;
    // Both drops for tile (7, 1) wait for the same update, so the second must join the bag of the
    // first even though no bag stood there before: 2 + 3 coins and 1 + 2 of "a". The drop on (8,
    // 1) gets a bag of its own.
    d.drop(loot(R"({"coins": "2", "drops": [{"item": "a", "chance": 1.0, "amount": "1"}]})"), 7, 1);
    d.drop(loot(R"({"coins": "3", "drops": [{"item": "a", "chance": 1.0, "amount": "2"}]})"), 7, 1);
    d.drop(loot(R"({"coins": "1"})"), 8, 1);
    d.app.update();
    const auto bags = d.bags();
    ASSERT_EQ(bags.size(), 2u);
    for (Entity bag : bags) {
        if (d.w().get<GridArea>(bag)->x != 7)
            continue;
        EXPECT_EQ(d.store(bag).coins, 5u);
        EXPECT_EQ(d.store(bag).stacks, (std::vector<ItemStack>{{"a", 3}}));
    }

    // Both counts start 5 below the u32 maximum. Adding 100 to the stack would wrap to 94, and the
    // coins would wrap as well, so only saturation gives the expected values.
    const Entity rich = d.chest(0, 20, ItemStore{{{"a", 4294967290u}}, 4294967290u});
    d.drop(loot(R"({"coins": "2147483647", "drops": [{"item": "a", "chance": 1.0, "amount": "100"}]})"), 0,
           20);
    d.app.update();
    EXPECT_EQ(d.store(rich).coins, 4294967295u) << "coins saturate instead of wrapping";
    EXPECT_EQ(d.store(rich).stacks[0].count, 4294967295u);
}

TEST(LootDrops, BagComponentsSpriteAndLifetime) {
    DropWorld d;
    d.drop(loot(R"({"coins": "3"})"), 2, 5);
    d.app.update();
    ASSERT_EQ(d.bags().size(), 1u);
    const Entity bag = d.bags()[0];
    engine::ecs::World& w = d.w();
    EXPECT_TRUE(w.get<Pickup>(bag));
    const auto* interactable = w.get<duskmere::gameplay::items::interaction::Interactable>(bag);
    ASSERT_NE(interactable, nullptr);
    EXPECT_EQ(interactable->verb, "Open");
    EXPECT_EQ(interactable->label, "");
    EXPECT_EQ(interactable->kind, duskmere::gameplay::items::interaction::InteractionKind::OpenContainer);
    EXPECT_EQ(w.get<engine::app::DespawnOnExit<GameState>>(bag)->state, GameState::InGame);

    // The sprite and the transform are checked only after this second update, while the components
    // above are already there after the first.
    d.app.update();
    const auto* sprite = w.get<engine::render::Sprite>(bag);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->image, d.bag_image);
    EXPECT_EQ(sprite->color, engine::render::Color::WHITE);
    EXPECT_EQ(sprite->anchor, (engine::render::Anchor{0.0f, -0.25f}));
    // The centre of tile (2, 5) at 8 units a tile: 2 * 8 + 4 = 20 and 5 * 8 + 4 = 44.
    EXPECT_EQ(w.get<engine::ecs::Transform>(bag)->translation, (engine::math::Vec3{20.0f, 44.0f, 200.0f}));
    EXPECT_TRUE(w.get<duskmere::graphics::y_sort::YSort>(bag));

    // This only requests the change of state; the update below carries it out, and leaving InGame
    // removes the bag through its DespawnOnExit.
    w.resource_mut<engine::app::NextState<GameState>>().set(GameState::MainMenu);
    d.app.update();
    EXPECT_FALSE(w.contains(bag)) << "bags go with the level";
}

} // namespace items_test
