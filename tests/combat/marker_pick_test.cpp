// The shipped game, headless, on its first level: a target marker under a sprite takes the player's
// click. The sprites stand above the markers and cover their tiles: a creature's for an attack, the
// player's own for a potion drunk in a fight. And a fighter killed in a frame is out of the fight
// from that frame on: no marker, no turn, no action of its own.
#include "../assets/support.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/ldtk/project.hpp"
#include "engine/log/log.hpp"
#include "engine/window/window.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/abilities/status/components.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/combat_mode/combat_log.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/selectors/framework.hpp"
#include "src/gameplay/selectors/movement.hpp"
#include "src/gameplay/selectors/skill.hpp"
#include "src/graphics/vfx/vfx.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/interface/combat_actions.hpp"
#include "src/interface/death_screen.hpp"
#include "src/spawning/templates.hpp"
#include "src/system/camera/unproject.hpp"
#include "src/world/definitions.hpp"
#include "tests/support/headless_game.hpp"
#include "tests/support/log_filter.hpp"
#include "tests/support/screen_point.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

using duskmere::gameplay::combat_mode::damage_indicator::CombatFeedbackText;
using duskmere::gameplay::combat_mode::manager::TurnStarted;
using duskmere::gameplay::combat_mode::player_turn::AwaitingPlayerInput;
using duskmere::gameplay::combat_mode::player_turn::SelectedAbility;
using duskmere::gameplay::combat_mode::transition::CombatState;
using duskmere::gameplay::selectors::skill::SkillSelectorSelected;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using engine::math::IVec2;
using engine::math::Vec2;
using norrick_gridcore::components::GridArea;
namespace item_store = duskmere::gameplay::items::item_store;
namespace stats = duskmere::gameplay::entity_stats::combat_stats;

// The first level with the fight against the goblin blade begun beside it, on the player's turn.
struct PlayersTurn {
    // Before the app, which sets the game's filter: that one goes too.
    test_support::LogFilterGuard filter;
    engine::app::App app = test_support::headless_game();
    engine::ecs::World& w = app.world();
    Entity player = Entity::PLACEHOLDER;
    Entity blade = Entity::PLACEHOLDER;
    Entity hunter = Entity::PLACEHOLDER;

    void frames(int n) {
        for (int i = 0; i < n; ++i)
            assets_test::settle_and_update(app);
    }
    bool until(GameState s) {
        for (int i = 0; i < 200 && assets_test::state_of(app) != s; ++i)
            frames(1);
        return assets_test::state_of(app) == s;
    }
    void begin() {
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(50)));
        ASSERT_TRUE(until(GameState::Splash));
        w.resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
        ASSERT_TRUE(until(GameState::MainMenu));
        app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
        ASSERT_TRUE(until(GameState::InGame));
        frames(5);
        for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<duskmere::actors::tags::Player>>(
                 w, 0, w.change_tick()))
            player = e;
        ASSERT_NE(player, Entity::PLACEHOLDER);
        for (auto [e, name] :
             engine::ecs::Query<Entity, const engine::ecs::Name&,
                                engine::ecs::With<duskmere::actors::tags::Creep>>(w, 0, w.change_tick()))
            if (name.value == "Goblin Blade")
                blade = e;
            else if (name.value == "Goblin Hunter")
                hunter = e;
        ASSERT_NE(blade, Entity::PLACEHOLDER);
        ASSERT_NE(hunter, Entity::PLACEHOLDER);
        const GridArea area = *w.get<GridArea>(blade);
        for (int i = 0; i < 10 && w.resource<duskmere::gameplay::mode_manager::GameplayMode>().value !=
                                      duskmere::gameplay::mode_manager::GameplayModeKind::Combat;
             ++i) {
            *w.get_mut<GridArea>(player) = GridArea{area.x - 1, area.y, 1, 1};
            frames(1);
        }
        for (int i = 0; i < 2000 && !w.has<AwaitingPlayerInput>(player); ++i)
            frames(1);
        ASSERT_TRUE(w.has<AwaitingPlayerInput>(player));
        frames(30);
    }
    // The same fight with the blade its last foe: the hunter is gone before its first turn.
    void begin_against_the_blade_alone() {
        begin();
        if (testing::Test::HasFatalFailure())
            return;
        w.despawn(hunter);
        frames(2);
    }
    // A basic attack of `by` on `on`, for one point, queued as the bar or the AI queues it.
    void queue_attack(Entity by, Entity on) {
        duskmere::gameplay::combat_mode::actions::QueuedAction attack;
        attack.action_type = duskmere::gameplay::combat_mode::actions::CombatActionType::Attack;
        attack.target = on;
        attack.cost = 1;
        w.insert(by, std::move(attack));
    }
    void poison(Entity e, std::uint32_t stacks) {
        duskmere::gameplay::abilities::status::components::StatusEffects poisoned;
        poisoned.list.push_back({"poisoned", 3, stacks});
        w.insert(e, std::move(poisoned));
    }
    IVec2 tile_of(Entity e) { return {w.get<GridArea>(e)->x, w.get<GridArea>(e)->y}; }
    // The Attack asked for through the bar; answers whether its markers came up on `tile`.
    bool arm_attack_on(IVec2 tile) {
        w.write_message(duskmere::interface::combat_actions::SelectCombatActionEvent{
            duskmere::interface::combat_actions::CombatAction::Attack});
        for (int i = 0; i < 20 && !marked(tile); ++i)
            frames(1);
        return marked(tile);
    }
    // A live skill marker set (not one shrinking away, which takes no click) marks `tile`.
    bool marked(IVec2 tile) {
        for (const auto& set :
             engine::ecs::Query<const duskmere::gameplay::selectors::skill::SkillSelectorSet&,
                                engine::ecs::Without<duskmere::gameplay::selectors::RemovingSelectorSet>>(
                 w, 0, w.change_tick()))
            if (std::ranges::count(set.tiles, tile) > 0)
                return true;
        return false;
    }
    // Puts `e` first in the turn queue, to take the turn after the player's.
    void next_turn_to(Entity e) {
        auto& queue = w.resource_mut<CombatState>().turn_queue;
        queue.erase(std::remove(queue.begin(), queue.end(), e), queue.end());
        queue.push_front(e);
    }
    // The turns started since the last call.
    std::vector<Entity> turns_started() {
        std::vector<Entity> out;
        w.resource<engine::ecs::Messages<TurnStarted>>().read_from(
            turns_read, [&](const TurnStarted& t) { out.push_back(t.entity); });
        return out;
    }
    std::size_t turns_read = w.resource<engine::ecs::Messages<TurnStarted>>().next_id();
    // Steps until `count` turns have started, or `limit` frames have passed; gives the turns.
    std::vector<Entity> turns_within(int limit, std::size_t count) {
        std::vector<Entity> started;
        for (int i = 0; i < limit && started.size() < count; ++i) {
            frames(1);
            std::ranges::copy(turns_started(), std::back_inserter(started));
        }
        return started;
    }

    // The window pixel over `tile`, `within` tiles from its centre.
    Vec2 pixel_of(IVec2 tile, Vec2 within = {0.0f, 0.0f}) {
        const float size = duskmere::gameplay::selectors::tile_pixels();
        const auto at = test_support::to_screen(
            w, {(float(tile.x) + 0.5f + within.x) * size, (float(tile.y) + 0.5f + within.y) * size});
        EXPECT_TRUE(at);
        return at.value_or(Vec2{});
    }
    // Rests the pointer on `tile`, `within` tiles from its centre.
    void point_at(IVec2 tile, Vec2 within = {0.0f, 0.0f}) {
        w.get_mut<engine::window::Window>(test_support::primary_window(w))
            ->set_cursor_position(pixel_of(tile, within));
    }
    // The picks made since `cursor`.
    std::vector<SkillSelectorSelected> picks_since(std::size_t cursor) {
        std::vector<SkillSelectorSelected> picked;
        w.resource<engine::ecs::Messages<SkillSelectorSelected>>().read_from(
            cursor, [&](const SkillSelectorSelected& m) { picked.push_back(m); });
        return picked;
    }
    std::size_t pick_cursor() { return w.resource<engine::ecs::Messages<SkillSelectorSelected>>().next_id(); }
    // A left click where the pointer rests, pressed in one frame and released in the next; answers
    // the picks it made.
    std::vector<SkillSelectorSelected> press_and_release() {
        const std::size_t cursor = pick_cursor();
        engine::input::synthetic::press_mouse(w, engine::input::MouseButton::Left);
        frames(1);
        engine::input::synthetic::release_mouse(w, engine::input::MouseButton::Left);
        frames(1);
        return picks_since(cursor);
    }
    // A left click at the centre of `tile`.
    std::vector<SkillSelectorSelected> click(IVec2 tile) {
        point_at(tile);
        frames(1);
        return press_and_release();
    }
    void pick_from_grid(const char* ability, std::optional<std::string> item = std::nullopt) {
        w.resource_mut<engine::ecs::Messages<duskmere::interface::ability_grid::SelectAbilityEvent>>().write(
            {ability, std::move(item)});
    }
    // Picks Venom Bolt from the grid and lets its markers settle; gives the blade's tile.
    IVec2 aim_venom_bolt_at_blade() {
        pick_from_grid("venom_bolt");
        frames(10);
        return tile_of(blade);
    }
    // Gives the player `potions` minor healing potions and 250 lost health, and picks the potion
    // from the Items grid.
    void pick_potion_when_hurt(std::uint32_t potions) {
        item_store::add_item_to_store(*w.get_mut<item_store::ItemStore>(player), "minor_healing_potion",
                                      potions);
        w.get_mut<stats::HealthStat>(player)->value = stats::StatValue{100, 100, 350};
        pick_from_grid("use_minor_healing_potion", "minor_healing_potion");
        frames(10);
    }
    template <class Set> std::size_t sets_of() {
        return engine::ecs::Query<Entity, engine::ecs::With<Set>>(w, 0, w.change_tick()).count();
    }
    std::size_t skill_marker_sets() {
        return sets_of<duskmere::gameplay::selectors::skill::SkillSelectorSet>();
    }
    std::int32_t mana() { return w.get<stats::ManaStat>(player)->value.current; }
    // Steps until the player's mana has fallen below `before`, or a few seconds have passed.
    bool cast_since(std::int32_t before) {
        for (int i = 0; i < 100 && mana() >= before; ++i)
            frames(1);
        return mana() < before;
    }
};

TEST(MarkerPick, AClickOnACreatureReachesTheMarkerBeneathIt) {
    PlayersTurn t;
    t.begin();
    if (testing::Test::HasFatalFailure())
        return;
    const IVec2 at = t.tile_of(t.blade);
    t.w.resource_mut<engine::ecs::Messages<duskmere::gameplay::selectors::skill::SpawnSkillSelector>>().write(
        {t.player, {at}, {}, engine::render::Color::WHITE, true});
    t.frames(10);
    const auto picked = t.click(at);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front().source, t.player);
    EXPECT_EQ(picked.front().location, at);
}

// The potion's one marker is the player's own tile, under the player's sprite: picked from the
// Items grid, it is drunk with a click on the player.
TEST(MarkerPick, APotionPickedInAFightIsDrunkWithAClickOnThePlayer) {
    PlayersTurn t;
    t.begin();
    if (testing::Test::HasFatalFailure())
        return;
    t.pick_potion_when_hurt(2);

    const auto picked = t.click(t.tile_of(t.player));
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front().source, t.player);
    for (int i = 0; i < 200 && t.w.get<stats::HealthStat>(t.player)->value.current == 100; ++i)
        t.frames(1);
    EXPECT_GT(t.w.get<stats::HealthStat>(t.player)->value.current, 100);
    EXPECT_EQ(item_store::count_in_store(*t.w.get<item_store::ItemStore>(t.player), "minor_healing_potion"),
              1u);
}

// After a cast the spell's markers come back by themselves; chosen again from the grid, the spell
// lays a new set that grows in while the old one shrinks away. A click on the marked creature's
// tile, off its centre, casts in every frame of that shrink, and after it.
TEST(MarkerPick, AClickOnASpellChosenAgainCastsWhileTheOldMarkersShrink) {
    const int shrink_frames = int(duskmere::gameplay::selectors::SHRINK_MILLIS / 50);
    for (int wait = 0; wait <= shrink_frames + 1; ++wait) {
        SCOPED_TRACE(testing::Message() << "clicked " << wait << " frame(s) after the grid pick");
        PlayersTurn t;
        t.begin();
        if (testing::Test::HasFatalFailure())
            return;
        const IVec2 at = t.aim_venom_bolt_at_blade();
        const std::int32_t full = t.mana();
        ASSERT_EQ(t.click(at).size(), 1u);
        ASSERT_TRUE(t.cast_since(full));

        for (int i = 0; i < 200 && !(t.w.has<AwaitingPlayerInput>(t.player) && t.skill_marker_sets() == 1);
             ++i)
            t.frames(1);
        ASSERT_EQ(t.skill_marker_sets(), 1u) << "the spell's markers come back after the cast";
        t.frames(10);
        t.point_at(at, {0.4f, -0.4f});
        t.frames(1);
        const std::int32_t before = t.mana();
        t.pick_from_grid("venom_bolt");
        t.frames(1);
        ASSERT_EQ(t.skill_marker_sets(), 2u) << "the old set shrinks beside the new";
        t.frames(wait);
        EXPECT_EQ(t.press_and_release().size(), 1u);
        EXPECT_TRUE(t.cast_since(before));
    }
}

// Once the last potion is drunk, the potion's markers do not come back on the player: the pick is
// dropped, the movement markers return, and the spent potion chosen again arms nothing.
TEST(MarkerPick, ASpentPotionsMarkersDoNotComeBack) {
    PlayersTurn t;
    t.begin();
    if (testing::Test::HasFatalFailure())
        return;
    t.pick_potion_when_hurt(1);
    ASSERT_EQ(t.click(t.tile_of(t.player)).size(), 1u);
    for (int i = 0; i < 200 && !(t.w.has<AwaitingPlayerInput>(t.player) &&
                                 t.w.get<stats::HealthStat>(t.player)->value.current > 100);
         ++i)
        t.frames(1);
    ASSERT_EQ(item_store::count_in_store(*t.w.get<item_store::ItemStore>(t.player), "minor_healing_potion"),
              0u);
    t.frames(20);
    EXPECT_EQ(t.skill_marker_sets(), 0u);
    EXPECT_FALSE(t.w.has_resource<SelectedAbility>());
    EXPECT_EQ(t.sets_of<duskmere::gameplay::selectors::movement::MovementSelectorSet>(), 1u);

    std::size_t cursor = t.w.resource<engine::ecs::Messages<CombatFeedbackText>>().next_id();
    std::vector<std::string> floated;
    t.pick_from_grid("use_minor_healing_potion", "minor_healing_potion");
    for (int i = 0; i < 5; ++i) {
        t.frames(1);
        t.w.resource<engine::ecs::Messages<CombatFeedbackText>>().read_from(
            cursor, [&](const CombatFeedbackText& m) { floated.push_back(m.text); });
    }
    EXPECT_EQ(t.skill_marker_sets(), 0u);
    EXPECT_FALSE(t.w.has_resource<SelectedAbility>());
    EXPECT_EQ(floated, std::vector<std::string>{"No item left"});
}

// A fighter whose health reaches 0 is out of the fight from that frame on. The Attack held through
// the bar comes back after each blow; once a blow has killed the blade, the markers it comes back
// with never mark where the blade stood, and a click there casts nothing (with no foe left in reach
// the Attack lets go, and the click is a step onto the loot).
TEST(DeathFrame, TheHeldAttackMarksNothingWhereAFoeJustKilledStood) {
    PlayersTurn t;
    t.begin();
    if (testing::Test::HasFatalFailure())
        return;
    // Points for several more attacks after the one that kills.
    t.w.get_mut<stats::ActionPoints>(t.player)->value = 20;
    t.w.get_mut<stats::ActionPointState>(t.player)->value = 20;
    t.w.get_mut<stats::HealthStat>(t.blade)->value = stats::StatValue{1, 1, 50};
    const IVec2 at = t.tile_of(t.blade);
    ASSERT_TRUE(t.arm_attack_on(at));
    ASSERT_EQ(t.click(at).size(), 1u);
    for (int i = 0; i < 100 && t.w.contains(t.blade); ++i)
        t.frames(1);
    ASSERT_FALSE(t.w.contains(t.blade));
    // Every frame from the blow until the held Attack is back and settled.
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(t.marked(at)) << i << " frame(s) after the blow";
        t.frames(1);
    }
    ASSERT_TRUE(t.w.has<AwaitingPlayerInput>(t.player));
    t.filter.set("warn,duskmere=info");
    engine::log::CaptureSink logs;
    EXPECT_TRUE(t.click(at).empty());
    t.frames(20);
    EXPECT_FALSE(logs.contains("Inserting AbilityCastRequest"));
    EXPECT_FALSE(logs.contains("has no valid targets"));
}

std::size_t warnings(const engine::log::CaptureSink& logs) {
    return std::ranges::count_if(logs.records(),
                                 [](const auto& r) { return r.level >= engine::log::Level::Warn; });
}

// The blade is next, and the player's last point pays for the blow that kills it: the turn passes
// over it.
TEST(DeathFrame, AFoeKilledByThePlayersLastPointNeverStartsATurn) {
    PlayersTurn t;
    t.begin();
    if (testing::Test::HasFatalFailure())
        return;
    t.w.get_mut<stats::HealthStat>(t.blade)->value = stats::StatValue{1, 1, 50};
    t.next_turn_to(t.blade);
    t.w.get_mut<stats::ActionPointState>(t.player)->value = 1;
    const IVec2 at = t.tile_of(t.blade);
    ASSERT_TRUE(t.arm_attack_on(at));
    t.turns_started();
    t.filter.set("warn,duskmere=info");
    engine::log::CaptureSink logs;
    ASSERT_EQ(t.click(at).size(), 1u);
    std::vector<Entity> started = t.turns_within(100, 1);
    ASSERT_FALSE(started.empty());
    EXPECT_FALSE(t.w.contains(t.blade));
    t.frames(40);
    std::ranges::copy(t.turns_started(), std::back_inserter(started));
    EXPECT_EQ(std::ranges::count(started, t.blade), 0);
    EXPECT_EQ(warnings(logs), 0u);
}

// A blow lands, and kills, before the turn moves on: the player's last point pays for an attack on
// the hunter on 1 health, whether the hunter or the blade is next. Nobody starts a turn while the
// hunter stands, and the hunter never starts one.
TEST(DeathFrame, AnAttackWithTheLastPointLandsBeforeTheNextTurnStarts) {
    for (const bool victim_next : {true, false}) {
        SCOPED_TRACE(victim_next ? "the victim is next" : "the blade is next");
        PlayersTurn t;
        t.begin();
        if (testing::Test::HasFatalFailure())
            return;
        const Entity hunter = t.hunter;
        t.w.get_mut<stats::HealthStat>(hunter)->value = stats::StatValue{1, 1, 50};
        t.next_turn_to(victim_next ? hunter : t.blade);
        t.w.get_mut<stats::ActionPointState>(t.player)->value = 1;
        t.turns_started();
        t.filter.set("warn,duskmere=info");
        engine::log::CaptureSink logs;
        t.queue_attack(t.player, hunter);
        t.w.remove<AwaitingPlayerInput>(t.player);
        std::vector<Entity> started;
        for (int i = 0; i < 100 && started.empty(); ++i) {
            t.frames(1);
            started = t.turns_started();
            if (!started.empty()) {
                EXPECT_FALSE(t.w.contains(hunter)) << "a turn started while the blow was still to land";
            }
        }
        ASSERT_EQ(started.size(), 1u);
        EXPECT_NE(started.front(), hunter);
        EXPECT_FALSE(t.w.contains(hunter));
        EXPECT_FALSE(logs.contains(fmt::format("selecting action for entity {}", hunter)));
        const auto& lines = t.w.resource<duskmere::gameplay::combat_mode::combat_log::CombatLog>().lines;
        EXPECT_EQ(std::ranges::count(lines, std::string("Goblin Hunter was defeated")), 1);
        EXPECT_EQ(warnings(logs), 0u);
    }
}

// The hunter is next, on 1 health and poisoned: the poison's tick at its turn start kills it. It
// acts on nothing, leaves its corpse, and the next fighter's turn follows.
TEST(DeathFrame, AFighterFelledByItsOwnPoisonAtItsTurnStartPassesTheTurnOn) {
    PlayersTurn t;
    t.begin();
    if (testing::Test::HasFatalFailure())
        return;
    const Entity hunter = t.hunter;
    t.w.get_mut<stats::HealthStat>(hunter)->value = stats::StatValue{1, 1, 50};
    t.poison(hunter, 1);
    t.next_turn_to(hunter);
    t.turns_started();
    t.filter.set("warn,duskmere=info");
    engine::log::CaptureSink logs;
    t.w.insert(t.player, duskmere::gameplay::combat_mode::player_turn::wait_action());
    const std::vector<Entity> started = t.turns_within(100, 2);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0], hunter);
    EXPECT_NE(started[1], hunter);
    EXPECT_FALSE(t.w.contains(hunter));
    EXPECT_EQ(t.sets_of<duskmere::gameplay::combat_mode::combat_resolution::Death>(), 1u) << "its corpse";
    EXPECT_FALSE(logs.contains(fmt::format("selecting action for entity {}", hunter)));
    EXPECT_EQ(warnings(logs), 0u);
}

// On the player's turn the player and the last foe fall in one frame (as when casts come due at the
// turn's start): the player stops waiting for input at once, and the fight ends in defeat though no
// turn is left in the queue.
TEST(DeathFrame, APlayerFallingWithTheLastFoeLosesTheFightAtOnce) {
    PlayersTurn t;
    t.begin_against_the_blade_alone();
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(t.w.has<AwaitingPlayerInput>(t.player));
    ASSERT_EQ(t.w.resource<CombatState>().current_turn, t.player);
    using duskmere::gameplay::combat_mode::transition::ExitCombat;
    std::size_t exits = t.w.resource<engine::ecs::Messages<ExitCombat>>().next_id();
    t.w.get_mut<stats::HealthStat>(t.player)->value.lose(100000);
    t.w.get_mut<stats::HealthStat>(t.blade)->value.lose(100000);
    t.frames(1);
    EXPECT_TRUE(t.w.has<duskmere::gameplay::combat_mode::combat_resolution::Defeated>(t.player));
    EXPECT_FALSE(t.w.has<AwaitingPlayerInput>(t.player)) << "a fallen player takes no more input";
    std::optional<duskmere::gameplay::combat_mode::transition::CombatResult> result;
    t.w.resource<engine::ecs::Messages<ExitCombat>>().read_from(exits,
                                                                [&](const auto& m) { result = m.result; });
    EXPECT_EQ(result, duskmere::gameplay::combat_mode::transition::CombatResult::Enemy)
        << "in the frame of the falls";
}

// What the fight's end check reports from here on: the first ExitCombat written since the fixture
// started watching.
struct FightEnd {
    using ExitCombat = duskmere::gameplay::combat_mode::transition::ExitCombat;
    using CombatResult = duskmere::gameplay::combat_mode::transition::CombatResult;
    explicit FightEnd(PlayersTurn& fight) : t(fight) {}
    PlayersTurn& t;
    std::size_t cursor = t.w.resource<engine::ecs::Messages<ExitCombat>>().next_id();
    std::optional<CombatResult> result;
    bool ended = false;
    bool poll() {
        t.w.resource<engine::ecs::Messages<ExitCombat>>().read_from(cursor, [&](const ExitCombat& m) {
            if (!ended)
                result = m.result;
            ended = true;
        });
        cursor = t.w.resource<engine::ecs::Messages<ExitCombat>>().next_id();
        return ended;
    }
    // Steps `n` frames, taking every report as it comes.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            t.frames(1);
            poll();
        }
    }
};

// The blade is the last foe, on 1 health, and the player (on 1 health itself) fells it: with its
// last point or with points to spare, by the plain blow or by the bar's Attack. The fight is won in
// the frame the blade falls. No turn starts after the blow, so nothing that a turn start brings
// (the player's lethal poison tick, the hazard under it, its mana) reaches the player.
TEST(FightEnd, FellingTheLastFoeWinsInThatFrameWhateverTheNextTurnStartWouldBring) {
    enum class Blow { Plain, Skill };
    enum class Threat { Poison, Hazard };
    struct Case {
        const char* name;
        Blow blow;
        Threat threat;
        std::int32_t points;
    };
    const Case cases[] = {
        {"plain blow, last point, poisoned", Blow::Plain, Threat::Poison, 1},
        {"plain blow, last point, on a hazard", Blow::Plain, Threat::Hazard, 1},
        {"bar's Attack, last point, poisoned", Blow::Skill, Threat::Poison, 1},
        {"bar's Attack, last point, on a hazard", Blow::Skill, Threat::Hazard, 1},
        {"plain blow, points to spare, poisoned", Blow::Plain, Threat::Poison, 3},
        {"bar's Attack, points to spare, on a hazard", Blow::Skill, Threat::Hazard, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayersTurn t;
        t.begin_against_the_blade_alone();
        if (testing::Test::HasFatalFailure())
            return;
        ASSERT_EQ(t.w.resource<CombatState>().current_turn, t.player);
        const IVec2 at = t.tile_of(t.blade);
        const IVec2 own = t.tile_of(t.player);
        t.w.get_mut<stats::HealthStat>(t.blade)->value = stats::StatValue{1, 1, 50};
        t.w.get_mut<stats::HealthStat>(t.player)->value = stats::StatValue{1, 1, 350};
        t.w.get_mut<stats::ManaStat>(t.player)->value.current = 0;
        if (c.threat == Threat::Poison) {
            t.poison(t.player, 2);
        } else {
            t.w.spawn(
                duskmere::spawning::templates::Hazard{
                    norrick_dice::Dice::Static{10}, duskmere::gameplay::abilities::actions::DamageType::Fire,
                    own, 3},
                duskmere::spawning::templates::HazardCaster{t.player});
        }
        t.w.get_mut<stats::ActionPointState>(t.player)->value = c.points;
        if (c.blow == Blow::Skill) {
            ASSERT_TRUE(t.arm_attack_on(at));
        }
        t.turns_started();
        FightEnd end{t};
        if (c.blow == Blow::Skill) {
            ASSERT_EQ(t.click(at).size(), 1u);
        } else {
            t.queue_attack(t.player, t.blade);
            t.w.remove<AwaitingPlayerInput>(t.player);
        }
        std::vector<Entity> started;
        for (int i = 0; i < 200 && t.w.contains(t.blade); ++i) {
            t.frames(1);
            std::ranges::copy(t.turns_started(), std::back_inserter(started));
        }
        ASSERT_FALSE(t.w.contains(t.blade));
        EXPECT_TRUE(end.poll()) << "the fight ends in the frame its last foe falls";
        end.frames(40);
        std::ranges::copy(t.turns_started(), std::back_inserter(started));
        EXPECT_EQ(end.result, FightEnd::CombatResult::Player);
        EXPECT_TRUE(started.empty()) << started.size() << " turn(s) started after the blow";
        EXPECT_FALSE(t.w.has<duskmere::gameplay::combat_mode::combat_resolution::Defeated>(t.player));
        EXPECT_EQ(t.sets_of<duskmere::interface::death_screen::DeathScreen>(), 0u);
        EXPECT_EQ(t.w.get<stats::HealthStat>(t.player)->value.current, 1);
        EXPECT_EQ(t.w.get<stats::ManaStat>(t.player)->value.current, 0);
        EXPECT_EQ(t.w.resource<duskmere::gameplay::mode_manager::GameplayMode>().value,
                  duskmere::gameplay::mode_manager::GameplayModeKind::Explore);
    }
}

// The mirror: the blade, the last foe, fells the player with its blow, on 1 health itself and
// poisoned to death at its next turn start. The fight is lost in the frame of the fall, and the
// blade's next turn never comes.
TEST(FightEnd, ThePlayerFelledByAFoeDueToDieLosesInThatFrame) {
    PlayersTurn t;
    t.begin_against_the_blade_alone();
    if (testing::Test::HasFatalFailure())
        return;
    t.w.get_mut<stats::HealthStat>(t.player)->value = stats::StatValue{1, 1, 350};
    t.turns_started();
    t.w.insert(t.player, duskmere::gameplay::combat_mode::player_turn::wait_action());
    ASSERT_EQ(t.turns_within(100, 1), std::vector<Entity>{t.blade});
    // Its turn has just been handed over: its blow is queued before it chooses, and the poison
    // comes after its turn start has ticked.
    t.queue_attack(t.blade, t.player);
    t.frames(1);
    t.w.get_mut<stats::HealthStat>(t.blade)->value = stats::StatValue{1, 1, 50};
    t.poison(t.blade, 2);
    FightEnd end{t};
    for (int i = 0;
         i < 200 && !t.w.has<duskmere::gameplay::combat_mode::combat_resolution::Defeated>(t.player); ++i)
        t.frames(1);
    ASSERT_TRUE(t.w.has<duskmere::gameplay::combat_mode::combat_resolution::Defeated>(t.player));
    EXPECT_TRUE(end.poll()) << "the fight ends in the frame of the fall";
    end.frames(40);
    EXPECT_EQ(end.result, FightEnd::CombatResult::Enemy);
    EXPECT_TRUE(t.turns_started().empty());
    ASSERT_TRUE(t.w.contains(t.blade));
    EXPECT_EQ(t.w.get<stats::HealthStat>(t.blade)->value.current, 1) << "its poison never ticked";
}

// An action is over in the frame its animation ends: the player's blow on the blade, with points
// to spare, is marked as playing once, and nothing of it is left once the turn is handed back.
TEST(ActionEnd, AFinishedBlowIsTakenInTheFrameItsAnimationEnds) {
    PlayersTurn t;
    t.begin();
    if (testing::Test::HasFatalFailure())
        return;
    t.w.get_mut<stats::ActionPointState>(t.player)->value = 3;
    t.filter.set("warn,duskmere=info");
    engine::log::CaptureSink logs;
    t.queue_attack(t.player, t.blade);
    t.w.remove<AwaitingPlayerInput>(t.player);
    const std::string completed = fmt::format("Action Attack completed for entity {}", t.player);
    for (int i = 0; i < 200 && !logs.contains(completed); ++i)
        t.frames(1);
    ASSERT_TRUE(logs.contains(completed));
    EXPECT_TRUE(t.w.has<AwaitingPlayerInput>(t.player)) << "the turn is handed back in that frame";
    t.frames(10);
    using duskmere::gameplay::combat_mode::animation::IsAnimatingAction;
    EXPECT_FALSE(t.w.has<IsAnimatingAction>(t.player));
    EXPECT_FALSE(t.w.has<duskmere::gameplay::combat_mode::actions::ExecutingAction>(t.player));
    const std::string started = fmt::format("Animation started for entity {}", t.player);
    EXPECT_EQ(std::ranges::count_if(logs.records(), [&](const auto& r) { return r.message == started; }), 1);
}

// What is only drawn over a marked creature's tile, a spell's effect still fading or a loot bag it
// stands on, leaves the click to the marker.
void show_poison_on(engine::ecs::In<IVec2> tile, engine::ecs::Commands commands,
                    engine::ecs::Res<duskmere::assets::setup::AssetHandles> handles,
                    std::optional<engine::ecs::Res<engine::ldtk::ActiveLevel>> level) {
    const IVec2 tiles[] = {tile.value};
    duskmere::graphics::vfx::spawn_vfx_on_tiles(commands, *handles, level ? &level->get() : nullptr,
                                                "vfx_poison", tiles);
}

TEST(MarkerPick, AMarkedCreatureUnderAnEffectOrOnALootBagTakesTheClick) {
    for (const bool bag : {false, true}) {
        SCOPED_TRACE(bag ? "a loot bag under the creature" : "an effect over the creature");
        PlayersTurn t;
        t.begin();
        if (testing::Test::HasFatalFailure())
            return;
        const IVec2 at = t.aim_venom_bolt_at_blade();
        if (bag)
            t.w.spawn(duskmere::gameplay::items::drops::LootBag{}, GridArea{at.x, at.y, 1, 1});
        else
            ASSERT_TRUE(engine::ecs::run_system_cached_with(t.w, &show_poison_on, at));
        t.frames(2);
        const std::int32_t full = t.mana();
        EXPECT_EQ(t.click(at).size(), 1u);
        EXPECT_TRUE(t.cast_since(full));
    }
}

// Clicks made as a quick hand makes them, the pointer moved on before the frame runs: pressed on the
// marked creature and released beside it picks nothing; pressed and released on it casts, wherever
// the pointer went next.
TEST(MarkerPick, AQuickClickOnAMarkedTargetCastsWhereverThePointerGoesNext) {
    PlayersTurn t;
    t.begin();
    if (testing::Test::HasFatalFailure())
        return;
    const IVec2 at = t.aim_venom_bolt_at_blade();
    ASSERT_EQ(t.skill_marker_sets(), 1u);
    const std::int32_t full = t.mana();
    const Entity window = test_support::primary_window(t.w);
    const Vec2 on = t.pixel_of(at, {0.3f, -0.3f}), beside = t.pixel_of(at + IVec2{0, 2}),
               away = t.pixel_of(t.tile_of(t.player), {0.0f, 4.0f});

    std::size_t cursor = t.pick_cursor();
    engine::window::synthetic::press_and_release_apart(t.w, window, engine::input::MouseButton::Left, on,
                                                       beside);
    engine::window::synthetic::move_cursor_to(t.w, window, away);
    t.frames(2);
    EXPECT_TRUE(t.picks_since(cursor).empty());
    EXPECT_EQ(t.mana(), full);

    cursor = t.pick_cursor();
    test_support::quick_click(t.w, on, away);
    t.frames(1);
    const auto picked = t.picks_since(cursor);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front().source, t.player);
    EXPECT_TRUE(t.cast_since(full));
}

} // namespace
