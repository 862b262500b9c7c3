// Using an item outside combat: the ability runs on the player at once and one unit is paid, or
// the request is refused and nothing changes.
#include "../abilities/execution_fixture.hpp"

#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/items/use_item.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/interface/inventory_screen.hpp"

namespace items_test {

using namespace exec_test;
using abilities::actions::ApplyStatusAction;
using abilities::actions::CasterMoveMode;
using abilities::actions::MoveCasterAction;
using abilities::targeting::RangeDef;
using duskmere::gameplay::items::item_def::ItemDef;
using duskmere::gameplay::items::item_def::ItemKind;
using duskmere::gameplay::items::item_store::ItemStack;
using duskmere::gameplay::items::item_store::ItemStore;
using duskmere::interface::inventory_screen::UseItemFromInventory;
using engine::log::Level;

// Adds items, the game mode, the item-use plugin and one player to the ability fixture. Apart from
// "potion", each item is set up so that its use stops at a different point; the refusal test goes
// through them one by one.
struct UseWorld : ExecWorld {
    engine::asset::Assets<ItemDef>& items() { return world().resource_mut<engine::asset::Assets<ItemDef>>(); }
    duskmere::assets::setup::AssetHandles& handles() {
        return world().resource_mut<duskmere::assets::setup::AssetHandles>();
    }
    Entity player;

    UseWorld() {
        // items() fetches this resource from the world, so it must be inserted before the first
        // call to item() further down.
        app.insert_resource(engine::asset::Assets<ItemDef>{});
        // The first two tests never set the mode, so they rely on the default being one in which
        // items can be used.
        app.insert_resource(mode_manager::GameplayMode{});
        app.add_plugins(duskmere::gameplay::items::use_item::plugin);
        status("regenerating");
        ability("drink", RangeDef{RangeDef::SelfOnly{}},
                {ApplyStatusAction{ActionTarget::PrimaryTarget, "regenerating", 4}});
        // The same action as "drink", only with a fixed range of 3 instead of self-only, so the
        // range alone explains why "dart" is refused and "potion" is not.
        ability("fling", RangeDef{RangeDef::Fixed{3}},
                {ApplyStatusAction{ActionTarget::PrimaryTarget, "regenerating", 4}});
        // Passes every lookup and fails only while running: used on oneself, there is no target to
        // move toward.
        ability("fizzle", RangeDef{RangeDef::SelfOnly{}},
                {MoveCasterAction{CasterMoveMode::TowardTarget, 3, false}});
        ability("forgotten", RangeDef{RangeDef::SelfOnly{}}, {});
        // The definition is removed but its handle stays in the map, which gives "not loaded" and
        // not "no handle". It has to be registered first, as the handle supplies the id to remove.
        world().resource_mut<engine::asset::Assets<AbilityDef>>().remove(
            handles().abilities.at("forgotten").id());
        item("potion", ItemKind{ItemKind::Usable{"drink"}});
        item("tooth", ItemKind{ItemKind::TradeGood{}});
        item("dart", ItemKind{ItemKind::Usable{"fling"}});
        item("dud", ItemKind{ItemKind::Usable{"fizzle"}});
        // Names an ability that is never registered, so the handle lookup fails.
        item("riddle", ItemKind{ItemKind::Usable{"nobody_knows"}});
        item("relic", ItemKind{ItemKind::Usable{"forgotten"}});
        item("gone", ItemKind{ItemKind::Material{}});
        // The same trick as for "forgotten", on the item's side: the map still knows "gone", but
        // its definition no longer exists.
        items().remove(handles().items.at("gone").id());
        player = actor({2, 2});
        world().insert(player, duskmere::actors::tags::Player{});
    }
    // Registers an ability whose actions all sit in the complete phase. The id is copied into the
    // definition because it is needed again as the map key.
    void ability(std::string id, RangeDef range, std::vector<AbilityAction> complete) {
        AbilityDef def;
        def.id = id;
        def.targeting.range = range;
        def.complete_phase = std::move(complete);
        handles().abilities[id] =
            world().resource_mut<engine::asset::Assets<AbilityDef>>().add(std::move(def));
    }
    void item(std::string id, ItemKind kind) {
        handles().items[id] = items().add(ItemDef{id, id, "", {}, std::move(kind), 0.5f, 1});
    }
    // Gives the player a store with exactly these stacks and no coins.
    void carry(std::vector<ItemStack> stacks) { world().insert(player, ItemStore{std::move(stacks), 0}); }
    // Writes all the requests first and then updates once, so several ids are handled in the same
    // frame.
    void use(std::vector<std::string> ids) {
        for (auto& id : ids)
            world().write_message(UseItemFromInventory{std::move(id)});
        app.update();
    }
    const std::vector<ItemStack>& stacks() { return world().get<ItemStore>(player)->stacks; }
    // Looks only at the first status. A player without the component or with an empty list counts
    // as not regenerating.
    bool regenerating() {
        const auto* statuses = world().get<StatusEffects>(player);
        return statuses && !statuses->list.empty() && statuses->list[0].id == "regenerating";
    }
};

TEST(ExploreItemUse, APotionRunsOnThePlayerAndCostsOneUnit) {
    UseWorld w;
    engine::log::CaptureSink logs;
    // The potion is not the first stack, so the unit has to be taken by id: "tooth" must stay at
    // 1.
    w.carry({{"tooth", 1}, {"potion", 2}});
    w.use({"potion"});
    EXPECT_EQ(w.stacks(), (std::vector<ItemStack>{{"tooth", 1}, {"potion", 1}}));
    EXPECT_TRUE(w.regenerating());
    EXPECT_TRUE(logs.contains(Level::Info, "Consumed 1x 'potion' via explore item use"));
    EXPECT_TRUE(w.pending().empty());

    // Drops the first use's messages, so the "Consumed" line found below can only come from the
    // second round.
    logs.clear();
    w.use({"potion", "potion"}); // one unit left for two requests in one frame
    EXPECT_EQ(w.stacks(), (std::vector<ItemStack>{{"tooth", 1}})) << "the last unit takes its stack along";
    EXPECT_TRUE(logs.contains(Level::Info, "Consumed 1x 'potion' via explore item use"));
    EXPECT_TRUE(logs.contains(Level::Warn, "UseItemFromInventory: 'potion' is not in store"));
}

TEST(ExploreItemUse, RefusalsKeepTheItem) {
    struct Case {
        const char* item;
        const char* warning; // empty: refused without a word
    };
    // The warnings follow the lookup step by step: stack in the store, item handle, item
    // definition, ability handle, ability definition, then the run itself. The last two are
    // refused silently: "tooth" is not a usable kind, and "dart" has an ability that isn't
    // self-only.
    const Case cases[] = {
        {"absent", "UseItemFromInventory: 'absent' is not in store"},
        {"stranger", "UseItemFromInventory: no ItemDef handle for 'stranger'"},
        {"gone", "UseItemFromInventory: ItemDef not loaded for 'gone'"},
        {"riddle", "UseItemFromInventory: no AbilityDef handle for 'nobody_knows'"},
        {"relic", "UseItemFromInventory: AbilityDef not loaded for 'forgotten'"},
        {"dud",
         R"(UseItemFromInventory: execute_immediate failed: ActionFailed("No target for TowardTarget movement"))"},
        {"tooth", ""},
        {"dart", ""},
    };
    for (const Case& c : cases) {
        // A fresh world for each case, so that no status or stack carries over from the one
        // before.
        UseWorld w;
        // Everything but "absent" is carried, so the other cases get past the store check.
        // "stranger" is carried but was never registered as an item.
        const std::vector<ItemStack> held = {{"stranger", 1}, {"gone", 1},  {"riddle", 1}, {"relic", 1},
                                             {"dud", 1},      {"tooth", 1}, {"dart", 1}};
        w.carry(held);
        // Created after the world, so messages from the setup are not counted.
        engine::log::CaptureSink logs;
        w.use({c.item});
        EXPECT_EQ(w.stacks(), held) << c.item;
        EXPECT_FALSE(w.regenerating()) << c.item;
        // Collects every warning and compares the whole list, so a second, unexpected warning
        // fails the case too.
        std::vector<std::string> warnings;
        for (const auto& r : logs.records())
            if (r.level == Level::Warn)
                warnings.push_back(r.message);
        if (*c.warning)
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.item;
        else
            EXPECT_TRUE(warnings.empty()) << c.item;
    }
}

TEST(ExploreItemUse, NeedsExploreModeAndOnePlayer) {
    UseWorld w;
    w.carry({{"potion", 3}});
    w.world().resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Combat;
    // use() already runs one update in combat and two more follow. A request that was merely held
    // back would be carried out in the update after the switch to Explore and leave 2 potions.
    w.use({"potion"});
    w.app.update();
    w.app.update();
    w.world().resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Explore;
    w.app.update();
    EXPECT_EQ(w.stacks()[0].count, 3u) << "a request made in combat lapses";

    // The second player carries a potion as well, so the checks on both stores show that neither
    // of the two was picked to pay.
    const Entity twin = w.actor({4, 4});
    w.world().insert(twin, duskmere::actors::tags::Player{}, ItemStore{{{"potion", 1}}, 0});
    engine::log::CaptureSink logs;
    w.use({"potion"});
    EXPECT_EQ(w.stacks()[0].count, 3u);
    EXPECT_EQ(w.world().get<ItemStore>(twin)->stacks[0].count, 1u);
    EXPECT_FALSE(logs.contains(Level::Warn, "UseItemFromInventory")) << "two players: skipped without a word";
}

} // namespace items_test
