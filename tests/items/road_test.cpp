// The shipped game, headless, on its first level: the items load, the chest holds potions to take
// and drink, and a creature's loot lands in a bag on its tile or in the chest it dies on.
#include "../assets/support.hpp"
#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/render/sprite.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/status/components.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/items/interaction.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/interface/inventory_screen.hpp"
#include "src/world/definitions.hpp"

#include <gtest/gtest.h>

#include <set>

namespace items_test {

using namespace duskmere::gameplay;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using engine::ecs::Query;
using engine::ecs::With;
using items::drops::DropLoot;
using items::drops::LootBag;
using items::item_store::ItemStack;
using items::item_store::ItemStore;
using items::item_store::LootTable;
using norrick_gridcore::components::GridArea;

// Lists the entities that carry every one of the given components. The ids are copied into a
// vector, so callers can change the world while they go through the result.
template <class... Terms> std::vector<Entity> entities_with(engine::ecs::World& w) {
    std::vector<Entity> out;
    for (Entity e : Query<Entity, With<Terms>...>(w, 0, w.change_tick()))
        out.push_back(e);
    return out;
}

// Builds the game through build_app, as a headless app, and steers it from the splash screen into
// the first level. Call boot() before anything else.
struct FirstLevel {
    // The lambda lets the defaults be changed to headless before the app is built, all within a
    // member initialiser.
    engine::app::App app = [] {
        duskmere::EngineDefaults defaults;
        defaults.headless = true;
        return duskmere::build_app(std::move(defaults));
    }();
    engine::ecs::World& w() { return app.world(); }

    // Updates until the state is reached, at most 100 times, so a state that never comes shows up
    // as false and not as a hang. If the app is already in the state, no update runs.
    bool run_until(GameState s) {
        for (int i = 0; i < 100 && assets_test::state_of(app) != s; ++i)
            assets_test::settle_and_update(app);
        return assets_test::state_of(app) == s;
    }
    // Returns void because the ASSERT macros need that.
    void boot() {
        // Each update advances time by a fixed 100 ms, so the run doesn't depend on the speed of
        // the machine.
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
        ASSERT_TRUE(run_until(GameState::Splash));
        // Loading is requested by hand, so the test doesn't rely on the splash screen ending by
        // itself.
        w().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
        ASSERT_TRUE(run_until(GameState::MainMenu));
        // The level has to be named while the app is in the main menu; the wait for InGame follows
        // from it.
        app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
        ASSERT_TRUE(run_until(GameState::InGame));
        // Item definitions may still be loading once the level runs. This waits up to 20 updates
        // for the three items that the test expects, and one more update follows after they are
        // in.
        for (int i = 0; i < 20 && w().resource<duskmere::assets::AssetHandles>().items.size() < 3; ++i)
            assets_test::settle_and_update(app);
        assets_test::settle_and_update(app);
    }
    ItemStore& store(Entity e) { return *w().get_mut<ItemStore>(e); }
    // Compares only the origin and ignores width and height, so the area of the 2x2 chest can be
    // passed as well as a single tile.
    std::vector<Entity> bags_at(GridArea tile) {
        std::vector<Entity> out;
        for (Entity e : entities_with<LootBag>(w())) {
            const GridArea* area = w().get<GridArea>(e);
            if (area && area->x == tile.x && area->y == tile.y)
                out.push_back(e);
        }
        return out;
    }
};

TEST(ItemRoad, ChestPotionsGoblinLootAndBags) {
    FirstLevel level;
    level.boot();
    engine::ecs::World& w = level.w();
    const auto& handles = w.resource<duskmere::assets::AssetHandles>();
    // A set, so the comparison doesn't depend on the order of the item map.
    std::set<std::string> ids;
    for (const auto& [id, _] : handles.items)
        ids.insert(id);
    EXPECT_EQ(ids, (std::set<std::string>{"orc_tooth", "bone_shard", "minor_healing_potion"}));

    const auto players = entities_with<duskmere::actors::tags::Player, ItemStore>(w);
    ASSERT_EQ(players.size(), 1u);
    const Entity player = players[0];
    // PLACEHOLDER stands for "not found"; the ASSERT after the loop stops the test before it could
    // be used as an entity.
    Entity chest = Entity::PLACEHOLDER;
    for (Entity e : entities_with<duskmere::actors::tags::Pickup, ItemStore>(w))
        if (w.get<items::interaction::Interactable>(e)->label == "town_chest")
            chest = e;
    ASSERT_NE(chest, Entity::PLACEHOLDER);
    // A reference to the chest's live list, not a copy. The checks below pin the potions to its
    // last place, which is why the transfer can address them as size() - 1. Other stacks may lie
    // in between.
    const std::vector<ItemStack>& in_chest = level.store(chest).stacks;
    ASSERT_GE(in_chest.size(), 2u);
    EXPECT_EQ(in_chest.front(), (ItemStack{"orc_tooth", 3}));
    EXPECT_EQ(in_chest.back(), (ItemStack{"minor_healing_potion", 2}));

    // Take the potions and drink both, wounded, in explore mode: each heals its 3d10+15 as it is drunk
    // (no turn starts outside a fight to tick a status), the second adds to the first, and each leaves
    // the player regenerating for four turns, the second refreshing the first's.
    items::item_store::transfer_stack(level.store(chest), in_chest.size() - 1, level.store(player));
    w.resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Explore;
    namespace stats = entity_stats::combat_stats;
    using abilities::status::components::ActiveStatus;
    // Sets a known starting health of 100, so the first potion must bring the player to between
    // 118 and 145.
    w.get_mut<stats::HealthStat>(player)->value = stats::StatValue{100, 100, 350};
    // Created before the potions are used, so that it catches their log messages.
    engine::log::CaptureSink logs;
    std::int32_t health = 100;
    // `left` is the number of potions expected after each use: one, then none.
    for (std::uint32_t left : {1u, 0u}) {
        SCOPED_TRACE(testing::Message() << left << " left");
        w.write_message(duskmere::interface::inventory_screen::UseItemFromInventory{"minor_healing_potion"});
        assets_test::settle_and_update(level.app);
        EXPECT_EQ(items::item_store::count_in_store(level.store(player), "minor_healing_potion"), left);
        const std::int32_t now = w.get<stats::HealthStat>(player)->value.current;
        // The bounds are the extremes of 3d10+15: 3 + 15 = 18 and 30 + 15 = 45.
        EXPECT_GE(now - health, 18) << "the potion heals when drunk";
        EXPECT_LE(now - health, 45);
        // Moves the baseline, so the second potion's healing is measured by itself.
        health = now;
        const auto* statuses = w.get<abilities::status::components::StatusEffects>(player);
        ASSERT_TRUE(statuses);
        // The whole list is compared, so after the second potion there must still be a single
        // entry with 4 turns, not two entries or 8 turns.
        EXPECT_EQ(statuses->list, (std::vector<ActiveStatus>{{"regenerating", 4, 1}}));
    }
    EXPECT_TRUE(level.store(player).stacks.empty());
    EXPECT_TRUE(
        logs.contains(engine::log::Level::Info, "Consumed 1x 'minor_healing_potion' via explore item use"));

    // A creature's death asks for its loot as the death handling does: its loot table, its origin.
    Entity goblin = Entity::PLACEHOLDER;
    // Any creature with a loot table will do; the loop keeps the last one found.
    for (Entity e : entities_with<duskmere::actors::tags::Creep, LootTable>(w))
        goblin = e;
    ASSERT_NE(goblin, Entity::PLACEHOLDER);
    // The table and the area are copied, so they stay usable whatever the updates below do to the
    // creature.
    const LootTable loot = *w.get<LootTable>(goblin);
    const GridArea at = *w.get<GridArea>(goblin);
    w.write_message(DropLoot{loot.inventory, {at.x, at.y}});
    assets_test::settle_and_update(level.app);
    // The second update is for the sprite checked below, which is not expected together with the
    // bag itself.
    assets_test::settle_and_update(level.app);
    const auto bags = level.bags_at(at);
    ASSERT_EQ(bags.size(), 1u);
    const ItemStore& bag = level.store(bags[0]);
    // 2 to 12 is the range of two six-sided dice.
    EXPECT_GE(bag.coins, 2u);
    EXPECT_LE(bag.coins, 12u);
    EXPECT_EQ(w.get<items::interaction::Interactable>(bags[0])->verb, "Open");
    ASSERT_TRUE(w.get<engine::render::Sprite>(bags[0]));
    EXPECT_EQ(w.get<engine::render::Sprite>(bags[0])->image, handles.get_image("drops_loot_bag"));

    // Dying on the chest's origin fills the chest instead.
    const GridArea chest_at = *w.get<GridArea>(chest);
    // The chest's coins are read before the drop, as only the difference of 2 to 12 is known, not
    // the total.
    const std::uint32_t coins_before = level.store(chest).coins;
    w.write_message(DropLoot{loot.inventory, {chest_at.x, chest_at.y}});
    assets_test::settle_and_update(level.app);
    EXPECT_TRUE(level.bags_at(chest_at).empty());
    EXPECT_GE(level.store(chest).coins, coins_before + 2);
    EXPECT_LE(level.store(chest).coins, coins_before + 12);
}

} // namespace items_test
