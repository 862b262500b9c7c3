// The shipped game, headless: a new game's player walks the first level's road east and meets its
// first fight there, before the next level's warband. Played on both sides by the AI's own chooser
// (the player's side as an aggressive melee creature), the player wins that fight in at least 8 of
// 10 seeds; and the next level's road leads in without a fight.
#include "../assets/support.hpp"
#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/text.hpp"
#include "libs/dice/roll.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/faction.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/status/manager.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/ai/context.hpp"
#include "src/gameplay/combat_mode/ai/decision.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/world/definitions.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace duskmere::gameplay;
using combat_mode::actions::CombatActionType;
using combat_mode::actions::QueuedAction;
using combat_mode::player_turn::AwaitingPlayerInput;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using engine::ecs::Query;
using engine::ecs::With;
using engine::math::IVec2;
using norrick_gridcore::components::GridArea;
namespace stats = entity_stats::combat_stats;

constexpr std::string_view FIRST_LEVEL = "the_academy_of_tests_entrance";
constexpr std::string_view NEXT_LEVEL = "duskmere_outskirts";

// The player's turn decided as a creature's: its abilities, else a melee chase.
struct PlayerDecision {
    Entity player;
    std::optional<QueuedAction> out;
};
void decide_for_player(engine::ecs::In<PlayerDecision*> call,
                       Query<Entity, const stats::GridSpeed&, const stats::ActionPointState&,
                             const abilities::components::AbilityInventory*, const stats::ManaStat*,
                             const abilities::components::AbilityCooldowns*>
                           players,
                       combat_mode::ai::CombatantQuery combatants, movement::path_manager::PathManager paths,
                       abilities::action_execution::modifier_manager::ModifierManager modifiers,
                       engine::ecs::Res<norrick_gridcore::tracking::GridTracker> tracker,
                       engine::ecs::Res<duskmere::assets::setup::AssetHandles> handles,
                       engine::ecs::Res<engine::asset::Assets<abilities::ability_def::AbilityDef>> defs,
                       abilities::targeting_managers::TargetingManager targeting,
                       combat_mode::ai::CasterSummonsQuery summons, combat_mode::ai::SummonLimitQuery limits,
                       abilities::status::manager::StatusManager statuses) {
    auto found = players.get((*call)->player);
    if (!found)
        return;
    const auto& [e, speed, points, inventory, mana, cooldowns] = *found;
    const combat_mode::ai::DeciderState decider{
        e,           duskmere::spawning::template_file::BasicAiType::Melee,
        speed.value, points.value,
        inventory,   mana,
        cooldowns};
    auto ctx =
        combat_mode::ai::build_decision_context(decider, combatants, summons, limits, paths, *handles, *defs);
    const combat_mode::ai::targeting::ChooserServices services{modifiers, targeting, *tracker, &statuses};
    (*call)->out = combat_mode::ai::decide_action(combat_mode::ai::AIType::Aggressive, ctx, services);
}

struct FightOutcome {
    std::string level;
    std::set<std::string> foes;
    bool ended = false;
    bool won = false;
};

struct Road {
    engine::app::App app = [] {
        duskmere::EngineDefaults defaults;
        defaults.headless = true;
        return duskmere::build_app(std::move(defaults));
    }();
    engine::ecs::World& w = app.world();
    Entity player = Entity::PLACEHOLDER;

    void frame() { assets_test::settle_and_update(app); }
    template <class F> bool frames_until(int limit, F done) {
        for (int i = 0; i < limit && !done(); ++i)
            frame();
        return done();
    }
    GameState state() { return assets_test::state_of(app); }
    bool in_combat() {
        return w.resource<mode_manager::GameplayMode>().value == mode_manager::GameplayModeKind::Combat;
    }
    std::string level() { return w.resource<engine::ldtk::ActiveLevel>().identifier; }
    IVec2 tile_of(Entity e) { return {w.get<GridArea>(e)->x, w.get<GridArea>(e)->y}; }

    void boot() {
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
        ASSERT_TRUE(frames_until(200, [&] { return state() == GameState::Splash; }));
        w.resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
        ASSERT_TRUE(frames_until(200, [&] { return state() == GameState::MainMenu; }));
    }

    // From the main menu, "Start Game" clicked: a fresh player on the first level.
    void new_game() {
        if (state() != GameState::MainMenu) {
            w.resource_mut<engine::app::NextState<GameState>>().set(GameState::MainMenu);
            ASSERT_TRUE(frames_until(20, [&] { return state() == GameState::MainMenu; }));
        }
        std::optional<Entity> start;
        for (auto [e, text] : Query<Entity, const engine::ui::Text&>(w, 0, w.change_tick()))
            if (text.text == "Start Game")
                start = e;
        ASSERT_TRUE(start);
        w.trigger_targets(
            engine::picking::Pointer<engine::picking::Click>{
                engine::picking::PointerId::MOUSE, *start, {}, {}},
            *start);
        ASSERT_TRUE(frames_until(20, [&] { return state() == GameState::InGame; }));
        find_player();
    }
    // The player of the level just entered, a few frames in.
    void find_player() {
        frames_until(3, [] { return false; });
        player = Entity::PLACEHOLDER;
        for (Entity e :
             Query<Entity, With<duskmere::actors::tags::Player>, With<GridArea>>(w, 0, w.change_tick()))
            player = e;
        ASSERT_NE(player, Entity::PLACEHOLDER);
    }

    // A walk to `to`, as a click on the map would ask for. True when it ends in a fight.
    bool walk_until_a_fight(IVec2 to) {
        w.insert(player, movement::processing::MovementTarget{movement::processing::InputSource::Defer, to});
        const std::string here = level();
        return frames_until(3000, [&] { return in_combat() || level() != here || tile_of(player) == to; }) &&
               in_combat();
    }

    FightOutcome fight() {
        FightOutcome out{level(), {}, false, false};
        bool skill_pending = false;
        // The step under way when the fight began ends by itself, and combat takes its end for the end
        // of the player's action: the first choice waits for it, as a player would.
        int still = 0;
        out.ended = frames_until(20000, [&] {
            still = w.has<movement::processing::IsMoving>(player) ? 0 : still + 1;
            for (auto [e, name, side] :
                 Query<Entity, const engine::ecs::Name&, const duskmere::actors::faction::Faction&,
                       With<combat_mode::turn_order::Combatant>>(w, 0, w.change_tick()))
                if (side == duskmere::actors::faction::Faction::Enemy)
                    out.foes.insert(name.value);
            if (still > 3 && w.get<AwaitingPlayerInput>(player) && !w.get<QueuedAction>(player)) {
                QueuedAction action;
                if (skill_pending && w.get<abilities::cast_request::FailedCastRequest>(player)) {
                    action.action_type = CombatActionType::Wait;
                } else {
                    PlayerDecision call{player, std::nullopt};
                    (void)engine::ecs::run_system_cached_with(w, &decide_for_player, &call);
                    if (call.out)
                        action = std::move(*call.out);
                }
                skill_pending = action.action_type == CombatActionType::Skill;
                w.insert(player, std::move(action));
                w.remove<AwaitingPlayerInput>(player);
            }
            return !in_combat();
        });
        out.won = out.ended && !w.get<combat_mode::combat_resolution::Defeated>(player);
        return out;
    }
};

// The road's rows on the first level, as grid rows; the row of its exit on the next level.
constexpr std::int32_t ROAD_ROWS[] = {18, 19, 20};
constexpr std::int32_t ROAD_END = 97;
constexpr std::int32_t NEXT_ROAD_ROW = 15;
constexpr std::int32_t NEXT_ROAD_END = 29;

TEST(FirstFight, TheFirstLevelsRoadLeadsToAFairFightBeforeTheWarband) {
    engine::log::set_filter(engine::log::Filter::parse("warn"));
    Road road;
    road.boot();
    if (testing::Test::HasFatalFailure())
        return;
    // Along one of the road's rows, straight east from its western end.
    auto walk_the_road = [&](std::int32_t row) {
        EXPECT_FALSE(road.walk_until_a_fight({7, row}));
        return road.walk_until_a_fight({ROAD_END, row});
    };
    int won = 0;
    std::optional<std::uint64_t> a_won_seed;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        road.new_game();
        if (testing::Test::HasFatalFailure())
            return;
        norrick_dice::seed_thread_generator(seed);
        ASSERT_TRUE(walk_the_road(ROAD_ROWS[seed % 3])) << "the road east meets no fight on the first level";
        const FightOutcome fight = road.fight();
        EXPECT_EQ(fight.level, FIRST_LEVEL);
        EXPECT_EQ(fight.foes, (std::set<std::string>{"Goblin Hunter", "Goblin Blade"}));
        ASSERT_TRUE(fight.ended);
        won += fight.won ? 1 : 0;
        if (fight.won && !a_won_seed)
            a_won_seed = seed;
    }
    EXPECT_GE(won, 8) << "won " << won << " of 10";

    // Past the fight, the road leads on into the next level, and its own road in without a fight.
    ASSERT_TRUE(a_won_seed);
    road.new_game();
    norrick_dice::seed_thread_generator(*a_won_seed);
    const std::int32_t row = ROAD_ROWS[*a_won_seed % 3];
    ASSERT_TRUE(walk_the_road(row));
    ASSERT_TRUE(road.fight().won);
    EXPECT_FALSE(road.walk_until_a_fight({ROAD_END + 1, row}));
    ASSERT_TRUE(road.frames_until(
        20, [&] { return road.level() == NEXT_LEVEL && road.state() == GameState::InGame; }));
    road.find_player();
    EXPECT_FALSE(road.walk_until_a_fight({NEXT_ROAD_END, NEXT_ROAD_ROW})) << "the warband waits further on";
    EXPECT_EQ(road.tile_of(road.player), (IVec2{NEXT_ROAD_END, NEXT_ROAD_ROW}));
    engine::log::set_filter(engine::log::Filter::parse("warn,duskmere=debug"));
}

} // namespace
