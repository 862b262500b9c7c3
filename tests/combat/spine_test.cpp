// The spine of a fight: entering and leaving combat, the turn order and its pacing, run through the
// combat plugin with the stand-in decisions (every turn holder waits).
#include "spine_fixture.hpp"

#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/movement.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/combat_mode/summons.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/spawning/areas.hpp"
#include "src/spawning/templates.hpp"
#include "src/world/definitions.hpp"

#include <algorithm>

namespace spine_test {
namespace {

using combat_mode::actions::CombatActionType;
using combat_mode::actions::ExecutingAction;
using combat_mode::actions::QueuedAction;
using combat_mode::transition::CombatResult;
using movement::processing::IsMoving;
using movement::processing::MovementPath;
using movement::processing::MovementTarget;

TEST(EnteringCombat, EnrolsActorsAndStartsTheFirstTurnOnceTheQueueIsBuilt) {
    SpineWorld w;
    const Entity player = w.fighter(Faction::Ally, 3);
    w.world().insert(player, duskmere::actors::tags::Player{});
    const Entity a = w.fighter(), b = w.fighter();
    // Not an actor: a chest of the group would stall the turns.
    const Entity chest = w.world().spawn(Faction::Enemy);
    // A walker (in the fight or not) stops where its step under way ends.
    const Entity walker =
        w.world().spawn(MovementTarget{}, MovementPath{{{1, 1}}}, IsMoving{}, ExecutingAction{});
    w.combat().turn_count = 9;
    w.enter({player, a, b, chest, a});
    w.step();
    EXPECT_EQ(w.mode(), GameplayModeKind::Combat);
    EXPECT_TRUE(w.logged("=== ENTERING COMBAT MODE ==="));
    EXPECT_TRUE(w.logged(fmt::format("Combatants: [{}, {}, {}, {}, {}]", text(player), text(a), text(b),
                                     text(chest), text(a))));
    EXPECT_TRUE(
        w.logs.contains(engine::log::Level::Debug, fmt::format("Added entity {} to combat", text(a))));
    EXPECT_TRUE(
        w.logs.contains(engine::log::Level::Debug,
                        fmt::format("Cleared movement and animation state for entity {}", text(walker))));
    EXPECT_EQ(w.combat().turn_count, 0u);
    EXPECT_TRUE(w.combat().turn_queue.empty());
    EXPECT_TRUE(w.started().empty());
    for (Entity e : {player, a, b}) {
        ASSERT_TRUE(w.get<Combatant>(e));
        const std::int32_t initiative = w.get<TurnOrder>(e)->initiative;
        EXPECT_GE(initiative, 1);
        EXPECT_LE(initiative, 20);
    }
    EXPECT_FALSE(w.get<Combatant>(chest));
    EXPECT_FALSE(w.get<MovementTarget>(walker) || w.get<MovementPath>(walker) ||
                 w.get<ExecutingAction>(walker));
    // The step under way keeps its mark until its slide ends: no new walk starts under it.
    EXPECT_TRUE(w.get<IsMoving>(walker));

    // The queue is built, and the first turn starts, in the next frame; the fight does not end.
    w.step();
    const auto first = w.started();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(w.combat().current_turn, first[0]);
    EXPECT_EQ(w.combat().turn_queue.size(), 2u);
    EXPECT_EQ(w.mode(), GameplayModeKind::Combat);
}

TEST(EnteringCombat, TurnsRotateInInitiativeOrderWithPacingAndUpkeep) {
    SpineWorld w;
    const Entity a = w.combatant(12), b = w.combatant(17), c = w.combatant(12);
    for (Entity e : {a, b, c})
        w.world().insert(e, entity_stats::combat_stats::ManaStat{{18, 18, 20}});
    w.set_mode(GameplayModeKind::Combat);
    std::vector<Entity> order;
    std::vector<int> frames;
    for (int frame = 0; frame < 40 && order.size() < 5; ++frame) {
        w.step();
        for (Entity e : w.started()) {
            order.push_back(e);
            frames.push_back(frame);
        }
        if (!order.empty() && frame == frames.back() + 1) {
            // The turn-start systems see the message in the next frame.
            EXPECT_TRUE(w.logged(fmt::format("Reset action points for {} to 2", text(order.back()))));
        }
    }
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order, (std::vector<Entity>{b, a, c, b, a}));
    // At least 0.55 s (six frames of 100 ms) from one turn start to the next.
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_GE(frames[i] - frames[i - 1], 6);
    // Mana regenerated at a's turn starts (the second read in the next frame): 18 -> 19 -> 20.
    w.step();
    EXPECT_EQ(w.get<entity_stats::combat_stats::ManaStat>(a)->value.current, 20);
    EXPECT_EQ(w.mode(), GameplayModeKind::Combat);
}

TEST(LeavingCombat, StripsEveryCombatComponentAndExpiresSummons) {
    SpineWorld w;
    const Entity a = w.combatant(5), b = w.combatant(3, Faction::Ally);
    const Entity summon = w.world().spawn(duskmere::spawning::templates::SummonLifetime{2});
    w.world().insert(a, QueuedAction{}, ExecutingAction{}, combat_mode::animation::IsAnimatingAction{},
                     combat_mode::movement::CombatMovementTarget{{1, 2}},
                     combat_mode::player_turn::AwaitingPlayerInput{}, MovementPath{{{2, 2}}},
                     abilities::cast_request::FailedCastRequest{},
                     abilities::cast_request::AbilityCastRequest{"basic_attack", {}});
    w.set_mode(GameplayModeKind::Combat);
    w.combat().turn_queue = {a};
    w.combat().current_turn = b;
    w.combat().waiting_for_animation = true;
    w.world().write_message(ExitCombat{CombatResult::Player});
    std::size_t cursor = 0;
    w.step();
    EXPECT_EQ(w.mode(), GameplayModeKind::Explore);
    EXPECT_TRUE(w.logged("=== EXITING COMBAT MODE ==="));
    EXPECT_TRUE(w.logged("Combat result: Player"));
    EXPECT_TRUE(w.logged("Returned to explore mode"));
    EXPECT_TRUE(w.combat().turn_queue.empty());
    EXPECT_FALSE(w.combat().current_turn);
    EXPECT_FALSE(w.combat().waiting_for_animation);
    for (Entity e : {a, b}) {
        EXPECT_FALSE(w.get<Combatant>(e));
        EXPECT_FALSE(w.get<TurnOrder>(e));
    }
    EXPECT_FALSE(w.get<QueuedAction>(a) || w.get<ExecutingAction>(a) ||
                 w.get<combat_mode::animation::IsAnimatingAction>(a) ||
                 w.get<combat_mode::movement::CombatMovementTarget>(a) ||
                 w.get<combat_mode::player_turn::AwaitingPlayerInput>(a) || w.get<MovementPath>(a) ||
                 w.get<abilities::cast_request::FailedCastRequest>(a) ||
                 w.get<abilities::cast_request::AbilityCastRequest>(a));
    std::vector<Entity> expired;
    w.world().resource<engine::ecs::Messages<combat_mode::summons::SummonExpired>>().read_from(
        cursor, [&](const auto& m) { expired.push_back(m.entity); });
    EXPECT_EQ(expired, std::vector<Entity>{summon});
}

TEST(LeavingCombat, TheEndOfAFightIsDecidedByDefeatThenByTheEnemiesLeft) {
    {
        // The player defeated with no enemy left: the defeat decides.
        SpineWorld w;
        const Entity player = w.combatant(5, Faction::Ally);
        w.world().insert(player, duskmere::actors::tags::Player{},
                         combat_mode::combat_resolution::Defeated{});
        w.set_mode(GameplayModeKind::Combat);
        // The queue is built; the judgement comes in that frame or the next, as the scheduler orders
        // the transition against the turn queue.
        w.step();
        if (w.mode() == GameplayModeKind::Combat)
            w.step();
        EXPECT_TRUE(w.logged("Combat ended: player defeated"));
        EXPECT_TRUE(w.logged("Combat result: Enemy"));
        EXPECT_EQ(w.mode(), GameplayModeKind::Explore);
    }
    {
        // The last enemy despawned: the fight ends in the first frame with a queue, in that frame.
        SpineWorld w;
        const Entity player = w.combatant(5, Faction::Ally, 3);
        const Entity enemy = w.combatant(9);
        w.set_mode(GameplayModeKind::Combat);
        w.steps(3);
        EXPECT_EQ(w.mode(), GameplayModeKind::Combat);
        w.world().despawn(enemy);
        for (int i = 0; i < 3 && w.mode() == GameplayModeKind::Combat; ++i)
            w.step();
        EXPECT_TRUE(w.logged("Combat ended: all enemies defeated"));
        EXPECT_TRUE(w.logged("Combat result: Player"));
        EXPECT_EQ(w.mode(), GameplayModeKind::Explore);
        EXPECT_FALSE(w.get<Combatant>(player));
    }
}

TEST(LeavingCombat, LeavingTheGameMidFightReturnsToExploreWithAFreshTurnOrder) {
    SpineWorld w;
    const Entity a = w.combatant(5), b = w.combatant(7, Faction::Ally);
    w.set_mode(GameplayModeKind::Combat);
    w.steps(2);
    ASSERT_TRUE(w.combat().current_turn);
    w.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::MainMenu);
    w.step();
    EXPECT_EQ(w.mode(), GameplayModeKind::Explore);
    EXPECT_FALSE(w.combat().current_turn);
    EXPECT_TRUE(w.combat().turn_queue.empty());
    EXPECT_EQ(w.combat().turn_count, 0u);
    (void)a, (void)b;
}

} // namespace
} // namespace spine_test

namespace spine_test {
namespace {

// A move onto a level exit during a fight must not change the level; once the fight is over the
// player steps off and back on to leave.
TEST(LeavingCombat, LevelExitsWaitForTheEndOfTheFight) {
    namespace areas = duskmere::spawning::areas;
    engine::app::App app;
    app.add_plugins(engine::app::HeadlessPlugins{}, areas::plugin);
    app.insert_resource(mode_manager::GameplayMode{GameplayModeKind::Combat});
    engine::ecs::World& w = app.world();
    const Entity player = w.spawn(duskmere::actors::tags::Player{});
    w.spawn(norrick_gridcore::components::GridArea{2, 0, 1, 1},
            areas::AreaEffect{areas::MapTransition{"cellar", "stairs"}}, areas::AreaTriggerEdge::Enter,
            areas::AreaStatus{0});
    auto arrive = [&](std::int32_t x) {
        w.write_message(explore_mode::MovedToTile{player, {x, 0}});
        app.update();
        return w.get_resource<duskmere::world::definitions::NextLevel>() != nullptr;
    };
    EXPECT_FALSE(arrive(2));
    w.resource_mut<mode_manager::GameplayMode>().value = GameplayModeKind::Explore;
    EXPECT_FALSE(arrive(2)); // still standing on it: no new crossing
    EXPECT_FALSE(arrive(1));
    EXPECT_TRUE(arrive(2));
    EXPECT_EQ(w.resource<duskmere::world::definitions::NextLevel>().value, "cellar");
}

} // namespace
} // namespace spine_test
