// Queued actions of the turn holder, paid and started by type; and the debug tools of combat.
#include "spine_fixture.hpp"

#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/animation.hpp"
#include "src/gameplay/combat_mode/movement.hpp"
#include "src/gameplay/movement/processing.hpp"

#include "engine/render/gizmos.hpp"
#include "libs/gridcore/tile_size.hpp"
#include "src/gameplay/abilities/execution.hpp"
#include "src/gameplay/abilities/runtime.hpp"

#include <functional>
#include <optional>

namespace spine_test {
namespace {

using abilities::cast_request::AbilityCastRequest;
using combat_mode::actions::CombatActionType;
using combat_mode::actions::ExecutingAction;
using combat_mode::actions::QueuedAction;
using combat_mode::animation::ACTION_ANIMATION_TAG;
using combat_mode::movement::CombatActionComplete;
using combat_mode::movement::CombatMovementTarget;
using engine::anim::AnimationOverride;
using engine::math::IVec2;
using movement::processing::MovementPath;

// A world in combat with the turn already given to the actor, so that a queued action is the only
// thing a test has to add.
struct ActionWorld : SpineWorld {
    Entity actor, victim;
    // Marks how far the completions have been read; each call of completed() returns only those
    // sent since the one before.
    std::size_t complete_cursor = 0;
    // The turn holder is a combatant outside the turn queue, so nothing else decides for it.
    explicit ActionWorld(std::optional<std::uint64_t> points) {
        // The fighter is made a combatant by hand and the turn is handed to it below, so the queue
        // never has to choose it. Having no points component is a different case from having 0
        // points, hence the optional.
        actor = fighter();
        world().insert(actor, Combatant{});
        if (points)
            *world().get_mut<ActionPointState>(actor) = {*points};
        else
            world().remove<ActionPointState>(actor);
        victim = fighter();
        set_mode(GameplayModeKind::Combat);
        combat().current_turn = actor;
    }
    // Collects the new completions in the order they were sent, and checks on the way that each
    // belongs to the actor.
    std::vector<CombatActionType> completed() {
        std::vector<CombatActionType> out;
        world().resource<engine::ecs::Messages<CombatActionComplete>>().read_from(
            complete_cursor, [&](const CombatActionComplete& m) {
                EXPECT_EQ(m.entity, actor);
                out.push_back(m.action_type);
            });
        return out;
    }
    const AnimationOverride* override_() { return get<AnimationOverride>(actor); }
};

using Check = std::function<void(ActionWorld&)>;

TEST(QueuedActions, ArePaidAndStartedByType) {
    // One queued action with what a single step must leave behind: the points, the running action,
    // the animation flag and the log lines. The check holds what only that row has to show, and
    // does nothing by default, so the loop can call it without asking.
    struct Case {
        const char* name;
        std::optional<std::uint64_t> points;
        QueuedAction action;
        std::optional<std::uint64_t> points_after;
        std::optional<CombatActionType> executing; // none: dropped or a wait
        bool waiting;
        std::vector<std::string> lines; // "{e}" is the actor, "{t}" the victim
        Check check = [](ActionWorld&) {};
    };
    // The tile is also the first one of the path. The rows for moves therefore tell the two apart
    // by the component that was inserted, not by the position. Both constants are captured by
    // reference in those checks and outlive them.
    const IVec2 tile{3, 4};
    const std::vector<IVec2> path{{3, 4}, {2, 4}};
    // An action is paid when its cost is no more than the points: 3 - 1 leaves 2, while a cost of
    // 3 against 2 points is dropped with the 2 untouched. A wait ends the turn, so 5 points pay 2
    // and the remaining 3 are cleared as well. With 0 points a free action still runs; without the
    // component even a free one is dropped.
    const Case cases[] = {
        {"a free wait at 0 points runs",
         0,
         {.action_type = CombatActionType::Wait, .cost = 0},
         0,
         std::nullopt,
         false,
         {"Executing Wait action for entity {e} (cost: 0 AP)", "Waiting - clearing AP to end turn"}},
        {"without points the action is dropped",
         std::nullopt,
         {.action_type = CombatActionType::Wait, .cost = 0},
         std::nullopt,
         std::nullopt,
         false,
         {},
         [](ActionWorld& w) { EXPECT_FALSE(w.logs.contains("Executing")); }},
        {"too dear: dropped, nothing paid",
         2,
         {.action_type = CombatActionType::Attack, .cost = 3},
         2,
         std::nullopt,
         false,
         {},
         [](ActionWorld& w) { EXPECT_FALSE(w.override_()); }},
        {"a wait pays its cost and then clears the rest",
         5,
         {.action_type = CombatActionType::Wait, .cost = 2},
         0,
         std::nullopt,
         false,
         {"Executing Wait action for entity {e} (cost: 2 AP)"}},
        {"an attack winds up its animation",
         3,
         {.action_type = CombatActionType::Attack, .target = Entity::PLACEHOLDER, .cost = 1},
         2,
         CombatActionType::Attack,
         true,
         {"Executing Attack action for entity {e} (cost: 1 AP)", "Winding up attack on entity: {t}"},
         [](ActionWorld& w) {
             // The tag in the override's data marks it as the animation of an action. The same
             // check returns for the cast and the defence.
             ASSERT_TRUE(w.override_());
             EXPECT_EQ(w.override_()->name, "attack");
             EXPECT_TRUE(w.override_()->data == ACTION_ANIMATION_TAG);
         }},
        {"an attack without a target",
         3,
         {.action_type = CombatActionType::Attack, .cost = 1},
         2,
         CombatActionType::Attack,
         true,
         {},
         [](ActionWorld& w) {
             // The wind-up starts and the points are paid even with nobody to hit; only the line
             // naming the target is missing.
             ASSERT_TRUE(w.override_());
             EXPECT_FALSE(w.logs.contains("Winding up attack"));
         }},
        {"a skill issues its cast request",
         3,
         QueuedAction{.action_type = CombatActionType::Skill, .target_position = IVec2{9, 9}, .cost = 0}
             .with_ability_request({"fireball", {std::nullopt, IVec2{1, 1}, std::nullopt}, 0}),
         3,
         CombatActionType::Skill,
         true,
         {"Inserting AbilityCastRequest 'fireball' for entity {e}"},
         [](ActionWorld& w) {
             // The request's own tile (1, 1) must come through, not the action's (9, 9). A target
             // position on a skill must not start a movement either.
             ASSERT_TRUE(w.get<AbilityCastRequest>(w.actor));
             EXPECT_EQ(w.get<AbilityCastRequest>(w.actor)->targeting.target_tile, (IVec2{1, 1}));
             EXPECT_FALSE(w.get<CombatMovementTarget>(w.actor));
         }},
        {"a skill without a request plays the cast animation",
         3,
         {.action_type = CombatActionType::Skill, .cost = 1},
         2,
         CombatActionType::Skill,
         true,
         {"Using skill (legacy)"},
         [](ActionWorld& w) {
             // With no request to issue, the skill consists of its animation alone.
             ASSERT_TRUE(w.override_());
             EXPECT_EQ(w.override_()->name, "cast");
             EXPECT_TRUE(w.override_()->data == ACTION_ANIMATION_TAG);
         }},
        {"a move to a tile takes the tile over the path",
         3,
         {.action_type = CombatActionType::Move, .target_position = tile, .target_area = path, .cost = 1},
         2,
         CombatActionType::Move,
         true,
         {"Queued movement to IVec2(3, 4)"},
         [&](ActionWorld& w) {
             // Only one way of moving may be started. Given both, the tile wins and the path is
             // not inserted.
             ASSERT_TRUE(w.get<CombatMovementTarget>(w.actor));
             EXPECT_EQ(w.get<CombatMovementTarget>(w.actor)->tile, tile);
             EXPECT_FALSE(w.get<MovementPath>(w.actor));
         }},
        {"a move along a path",
         3,
         {.action_type = CombatActionType::Move, .target_area = path, .cost = 2},
         1,
         CombatActionType::Move,
         true,
         {},
         [&](ActionWorld& w) {
             // The path is handed over whole and in order, including its first tile.
             ASSERT_TRUE(w.get<MovementPath>(w.actor));
             EXPECT_EQ(w.get<MovementPath>(w.actor)->path, path);
         }},
        {"a move to nowhere completes at once, paid, and its completion clears it",
         3,
         {.action_type = CombatActionType::Move, .cost = 1},
         2,
         std::nullopt,
         false,
         {"Executing Move action for entity {e} (cost: 1 AP)"},
         [](ActionWorld& w) {
             // Completion is sent and handled within the same step, so the queued and executing
             // records and the flag are already gone when the loop looks. The message is the only
             // trace that the move was started.
             EXPECT_EQ(w.completed(), std::vector<CombatActionType>{CombatActionType::Move});
         }},
        {"a move along a path of no tiles completes at once like a move to nowhere",
         3,
         {.action_type = CombatActionType::Move, .target_area = std::vector<IVec2>{}, .cost = 1},
         2,
         std::nullopt,
         false,
         {},
         [](ActionWorld& w) {
             // The area is present but empty, which is not the same as absent. It must not become
             // a MovementPath with no tile to walk to, so it ends like the move without a target.
             EXPECT_EQ(w.completed(), std::vector<CombatActionType>{CombatActionType::Move});
             EXPECT_FALSE(w.get<MovementPath>(w.actor));
         }},
        {"a defence plays as a tagged action animation",
         3,
         {.action_type = CombatActionType::Defend, .cost = 1},
         2,
         CombatActionType::Defend,
         true,
         {"Defending"},
         [](ActionWorld& w) {
             ASSERT_TRUE(w.override_());
             EXPECT_EQ(w.override_()->name, "defend");
             EXPECT_TRUE(w.override_()->data == ACTION_ANIMATION_TAG);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionWorld w(c.points);
        // The row is const and the target may have to be swapped for this world's victim, so the
        // action is copied.
        QueuedAction action = c.action;
        // The placeholder stands for the victim, which each world spawns anew.
        if (action.target == Entity::PLACEHOLDER)
            action.target = w.victim;
        w.world().insert(w.actor, action);
        // One step has to cover it all: paying, starting and, for the moves that go nowhere,
        // completing.
        w.step();
        const ActionPointState* left = w.get<ActionPointState>(w.actor);
        // Empty is kept apart from 0, so a component that vanished can't pass for points that were
        // spent.
        EXPECT_EQ(left ? std::optional<std::uint64_t>(left->value) : std::nullopt, c.points_after);
        const ExecutingAction* executing = w.get<ExecutingAction>(w.actor);
        EXPECT_EQ(executing ? std::optional(executing->action) : std::nullopt, c.executing);
        EXPECT_EQ(w.combat().waiting_for_animation, c.waiting);
        // A started action keeps its record until it completes; a wait or a dropped action leaves none.
        EXPECT_EQ(w.get<QueuedAction>(w.actor) != nullptr, c.executing.has_value());
        // Taken by value because the marks are replaced in place. Entity names are only known once
        // the world exists, so the rows can't spell them out.
        for (std::string line : c.lines) {
            if (auto at = line.find("{e}"); at != std::string::npos)
                line.replace(at, 3, text(w.actor));
            if (auto at = line.find("{t}"); at != std::string::npos)
                line.replace(at, 3, text(w.victim));
            EXPECT_TRUE(w.logs.contains(engine::log::Level::Info, line)) << line;
        }
        // Runs after the step, on the same world, so it sees the components the step left behind.
        c.check(w);
    }
}

TEST(QueuedActions, WaitForTheFlagAndForTheirOwnersTurn) {
    ActionWorld w(3);
    // While the flag is up an earlier animation is still playing. The action must then stay queued
    // and unpaid, and the payment comes in the step that starts it.
    w.combat().waiting_for_animation = true;
    w.world().insert(w.actor, QueuedAction{.action_type = CombatActionType::Attack, .cost = 1});
    // The same action on the victim shows that an affordable action isn't enough: its owner must
    // hold the turn.
    w.world().insert(w.victim, QueuedAction{.action_type = CombatActionType::Attack, .cost = 1});
    w.steps(2);
    EXPECT_FALSE(w.get<ExecutingAction>(w.actor));
    EXPECT_EQ(w.get<ActionPointState>(w.actor)->value, 3u);
    w.combat().waiting_for_animation = false;
    // Lowering the flag is the only change, and now one step starts the action and takes its cost:
    // 3 - 1 = 2.
    w.step();
    EXPECT_TRUE(w.get<ExecutingAction>(w.actor));
    EXPECT_EQ(w.get<ActionPointState>(w.actor)->value, 2u);
    // Not its turn: left where it is.
    EXPECT_TRUE(w.get<QueuedAction>(w.victim));
    EXPECT_FALSE(w.get<ExecutingAction>(w.victim));
}

TEST(CombatDebug, F2LeavesAFightAndStartsOneWithThePlayerAlone) {
    SpineWorld w;
    const Entity player = w.combatant(5, Faction::Ally, 5);
    // The default action records stand for an action caught halfway when the fight is broken off.
    w.world().insert(player, duskmere::actors::tags::Player{}, QueuedAction{}, ExecutingAction{});
    const Entity enemy = w.combatant(9);
    w.set_mode(GameplayModeKind::Combat);
    w.step();
    // Reads past the messages sent so far, so that the count further down covers only those caused
    // by the key.
    std::size_t exits = 0;
    w.world().resource<engine::ecs::Messages<ExitCombat>>().read_from(exits, [](const ExitCombat&) {});

    w.press(engine::input::KeyCode::F2);
    w.step();
    EXPECT_TRUE(w.logged("DEBUG: Switching to Explore mode (F2)"));
    EXPECT_EQ(w.mode(), GameplayModeKind::Explore);
    // Leaving must strip every combatant, not just the player; a leftover turn order would carry
    // over into the next fight.
    for (Entity e : {player, enemy})
        EXPECT_FALSE(w.get<Combatant>(e) || w.get<TurnOrder>(e));
    // The action in progress goes too, or it would hold up the next fight.
    EXPECT_FALSE(w.get<QueuedAction>(player) || w.get<ExecutingAction>(player));
    std::size_t exit_messages = 0;
    w.world().resource<engine::ecs::Messages<ExitCombat>>().read_from(
        exits, [&](const ExitCombat&) { ++exit_messages; });
    // The key switches the mode directly. Systems that listen for ExitCombat hear nothing of it.
    EXPECT_EQ(exit_messages, 0u);

    w.press(engine::input::KeyCode::F2);
    w.step();
    EXPECT_TRUE(w.logged("DEBUG: Switching to Combat mode (F2)"));
    // Only the player is counted, though the enemy still exists in the world.
    EXPECT_TRUE(w.logged("DEBUG: Starting combat with 1 entities"));
    EXPECT_EQ(w.mode(), GameplayModeKind::Combat);
    EXPECT_TRUE(w.get<Combatant>(player));
    EXPECT_FALSE(w.get<Combatant>(enemy));
    // The new fight sets both the maximum and the current points to 3.
    EXPECT_EQ(w.get<ActionPoints>(player)->value, 3u);
    EXPECT_EQ(w.get<ActionPointState>(player)->value, 3u);
}

TEST(CombatDebug, ActionPointsAndActionAnimationsAreLoggedWhenTheyChange) {
    SpineWorld w;
    const Entity e = w.fighter(Faction::Enemy, 4);
    *w.world().get_mut<ActionPointState>(e) = {3};
    // The second component is what the animation line reports; the executing action alone is the
    // state around it.
    w.world().insert(e, ExecutingAction{CombatActionType::Attack},
                     combat_mode::animation::IsAnimatingAction{});
    w.set_mode(GameplayModeKind::Combat);
    w.combat().waiting_for_animation = true; // nothing else moves
    w.step();
    EXPECT_TRUE(w.logs.contains(engine::log::Level::Debug,
                                fmt::format("AP Change - Entity: {}, Current: 3/4", text(e))));
    EXPECT_TRUE(w.logs.contains(engine::log::Level::Debug,
                                fmt::format("Animation State - Entity: {} is animating an action", text(e))));
    // Nothing has changed since the step before, so repeating the lines would mean they are
    // written each frame and not on change.
    w.step();
    EXPECT_FALSE(w.logged("AP Change"));
    EXPECT_FALSE(w.logged("Animation State"));
}

TEST(CombatDebug, F2OutsideAGameDoesNothing) {
    // Outside a game the key must neither log nor touch the mode, which still has its starting
    // value.
    SpineWorld w(GameState::MainMenu);
    w.press(engine::input::KeyCode::F2);
    w.step();
    EXPECT_FALSE(w.logged("DEBUG: Switching"));
    EXPECT_EQ(w.mode(), GameplayModeKind::Explore);
}

TEST(CombatDebug, DelayedCastsDrawTheirTiles) {
    SpineWorld w;
    norrick_gridcore::TILE_SIZE = 32; // a process-wide setting other tests change
    w.app.insert_resource(engine::render::Gizmos{});
    // Registers an ability the way the drawing has to find it: a pending cast carries only an id,
    // the handles map the id to an asset, and the asset tells how it executes.
    auto add = [&](std::string id, abilities::execution::AbilityExecutionDef execution) {
        abilities::ability_def::AbilityDef def;
        def.id = id;
        def.execution = execution;
        auto handle =
            w.world().resource_mut<engine::asset::Assets<abilities::ability_def::AbilityDef>>().add(def);
        w.world().resource_mut<duskmere::assets::setup::AssetHandles>().abilities[id] = handle;
    };
    // Only the first has a delayed execution. The second keeps the default one and serves as the
    // counterexample.
    add("meteor", {abilities::execution::DelayedAbilityDef{}});
    add("slash", {});
    // Puts a record straight among the pending casts, without a caster or a cast request. Each
    // gets a fresh instance id, so the two casts below don't share one. The selected tile (0, 0)
    // is not among the affected ones, which makes it possible to tell which of them is drawn.
    auto cast = [&](std::string id) {
        abilities::runtime::PendingAbility record;
        auto& pending = w.world().resource_mut<abilities::components::PendingAbilities>();
        record.instance_id = pending.next_instance_id();
        record.ability_id = id;
        record.targeting.selected_tile = IVec2{0, 0};
        record.targeting.cached_affected_tiles = std::vector<IVec2>{{1, 1}, {2, 1}, {3, 1}};
        pending.insert(record);
    };
    // Runs one frame first, since the drawing happens during the step, and then counts the lines
    // in the gizmo buffer.
    auto lines = [&] {
        w.step();
        return w.world().resource<engine::render::Gizmos>().lines().size();
    };
    w.set_mode(GameplayModeKind::Combat);
    cast("slash");
    // This cast stays pending while the next one is added, so the exact count below also shows
    // that it still draws nothing.
    EXPECT_EQ(lines(), 0u);
    cast("meteor");
    // That is 3 * 34 = 102 lines; the selected tile would have made it 136.
    EXPECT_EQ(lines(), 3u * (32u + 2u)); // a 32-segment circle and a cross per tile
    // The first tile's cross is centred on (1.5, 1.5) tiles of 32 pixels.
    const auto& all = w.world().resource<engine::render::Gizmos>().lines();
    const auto cross = all[32];
    // Tile (1, 1) has its centre at (1 + 0.5) * 32 = 48 on both axes, and the stroke spans 0.7 *
    // 32 = 22.4 pixels across.
    EXPECT_FLOAT_EQ((cross.a.x + cross.b.x) / 2.0f, 48.0f);
    EXPECT_FLOAT_EQ((cross.a.y + cross.b.y) / 2.0f, 48.0f);
    EXPECT_FLOAT_EQ(cross.b.x - cross.a.x, 0.7f * 32.0f);
}

TEST(CombatDebug, TurnStartsAreLoggedInEveryModeAndConsumedWhenFilteredOut) {
    SpineWorld w;
    // Explore mode: no set runs (no queue is built) but the turn lines are written.
    const Entity a = w.combatant(3), b = w.combatant(4), c = w.combatant(5);
    for (Entity e : {a, b, c})
        w.turn_starts(e);
    w.step();
    // An empty queue proves that the combat systems were idle, so the lines below can't have come
    // from them.
    EXPECT_TRUE(w.combat().turn_queue.empty());
    std::size_t lines = 0;
    // Both the log target and the beginning of the text must match, so that lines about turns from
    // other places aren't counted. The comparison adds 1 or 0.
    for (const auto& r : w.logs.records())
        lines += r.target == "duskmere::gameplay::combat_mode::debug_impl::turn_logging" &&
                 r.message.starts_with("Turn started for entity: ");
    EXPECT_EQ(lines, 3u);
    EXPECT_TRUE(w.logged(fmt::format("Turn started for entity: {}", text(c))));

    {
        // The filter hides the turn lines only inside this block; the guard puts the old one back
        // at the closing brace.
        const test_support::LogFilterGuard quiet("warn");
        w.turn_starts(a);
        w.step();
    }
    // The filter is open again here. Had the hidden step left its message unread, the line would
    // turn up now, one frame late.
    w.step();
    EXPECT_FALSE(w.logged("Turn started for entity"));
}

} // namespace
} // namespace spine_test
