// The turn order of a fight (queue, latecomers, the dead, when a turn may end) and the upkeep of a
// turn start: action points, mana and hazards.
#include "spine_fixture.hpp"

#include "engine/ecs/system.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/spawning/templates.hpp"

#include <climits>
#include <functional>

namespace spine_test {
namespace {

using combat_mode::actions::QueuedAction;
using duskmere::spawning::templates::Hazard;
using duskmere::spawning::templates::HazardCaster;
using entity_stats::combat_stats::CombatStats;
using entity_stats::combat_stats::HealthStat;
using entity_stats::combat_stats::ManaStat;
using entity_stats::combat_stats::StatValue;

// Returns a copy, so the result does not change when the world is stepped afterwards.
std::deque<Entity> queue_of(SpineWorld& w) {
    return w.combat().turn_queue;
}

TEST(TurnOrder, TheQueueIsBuiltOnceByInitiativeAndLatecomersGoToTheBack) {
    SpineWorld w;
    // A and C tie on 12 to show that equal initiatives keep the order in which the fighters were
    // spawned.
    const Entity a = w.combatant(12), b = w.combatant(17), c = w.combatant(12);
    w.set_mode(GameplayModeKind::Combat);
    w.step();
    // Built B, A, C; B's turn started at once (the pacing timer starts finished).
    EXPECT_EQ(w.started(), std::vector<Entity>{b});
    EXPECT_EQ(queue_of(w), (std::deque<Entity>{a, c}));

    // A filled queue is never rebuilt: new initiatives change nothing.
    w.world().insert(c, TurnOrder{20});
    // Joiners go to the back whatever their initiative; one without TurnOrder too.
    const Entity d = w.combatant(19);
    // The fighter is no joiner yet: it is the Combatant component, added next, that brings it into
    // the order.
    const Entity e = w.fighter();
    w.world().insert(e, Combatant{});
    w.step();
    // B started only 100 ms ago, so pacing still holds its turn. It is a combatant missing from
    // the queue, yet as the current holder it is not appended as a latecomer.
    EXPECT_EQ(queue_of(w), (std::deque<Entity>{a, c, d, e}));
}

// The counterpart of the joiner above: a missing TurnOrder is accepted when joining a running
// order, but not when the first queue is built.
TEST(TurnOrder, ACombatantWithoutTurnOrderIsNotCollectedIntoAnEmptyQueue) {
    SpineWorld w;
    const Entity lone = w.fighter();
    w.world().insert(lone, Combatant{});
    w.set_mode(GameplayModeKind::Combat);
    // Several frames, so that the fighter is not picked up as a latecomer after the first one
    // either.
    w.steps(3);
    EXPECT_TRUE(queue_of(w).empty());
    EXPECT_FALSE(w.combat().current_turn);
}

// The holder of the first turn never acts on its own: its queued action waits for an animation
// status it does not have, so only the case's setup decides whether the turn ends.
TEST(TurnOrder, ATurnEndsOnlyWithNoPointsLeftStandingStillAndNothingInProgress) {
    using Setup = std::function<void(SpineWorld&, Entity)>;
    // The setup runs once its entity holds the turn; advances says whether the other fighter then
    // gets a turn.
    struct Case {
        const char* name;
        Setup setup;
        bool advances;
        bool warns = false;
    };
    const Case cases[] = {
        {"no points left", [](SpineWorld& w, Entity e) { *w.world().get_mut<ActionPointState>(e) = {0}; },
         true},
        {"one point left", [](SpineWorld& w, Entity e) { *w.world().get_mut<ActionPointState>(e) = {1}; },
         false},
        {"still walking",
         [](SpineWorld& w, Entity e) {
             *w.world().get_mut<ActionPointState>(e) = {0};
             // The mark alone must hold the turn; there is no path or target behind it.
             w.world().insert(e, movement::processing::IsMoving{});
         },
         false},
        {"an action in progress",
         [](SpineWorld& w, Entity e) {
             *w.world().get_mut<ActionPointState>(e) = {0};
             // This flag belongs to the whole fight, not to the entity, and holds the turn even
             // with no points left.
             w.combat().waiting_for_animation = true;
         },
         false},
        {"no action point state", [](SpineWorld& w, Entity e) { w.world().remove<ActionPointState>(e); },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpineWorld w;
        const Entity first = w.combatant(17, Faction::Enemy, 2, false);
        const Entity second = w.combatant(5);
        w.world().insert(first, QueuedAction{});
        w.set_mode(GameplayModeKind::Combat);
        // The first step starts the turn and the second refills its points to 2. Running the setup
        // any earlier would let that refill overwrite the points it sets.
        w.steps(2);
        ASSERT_EQ(w.combat().current_turn, first);
        // Drops the first fighter's own start, so that the list below holds later starts only.
        w.started();
        c.setup(w, first);
        bool warned = false;
        std::vector<Entity> started;
        // Counting frames from 0, the first turn starts at 0 and this loop covers 2 to 11. With at
        // least six frames between starts, the second fighter can start at 6 and nobody again
        // before 12, so one start at most fits.
        for (int i = 0; i < 10; ++i) {
            w.step();
            for (Entity e : w.started())
                started.push_back(e);
            // The captured log holds one frame only, since step clears it, so the warning has to
            // be remembered across frames.
            warned = warned ||
                     w.logs.contains(engine::log::Level::Warn,
                                     fmt::format("Current turn entity {} has no ActionPointState! Advancing.",
                                                 text(first)));
        }
        EXPECT_EQ(started, c.advances ? std::vector<Entity>{second} : std::vector<Entity>{});
        EXPECT_EQ(warned, c.warns);
    }
}

TEST(TurnOrder, ACurrentCombatantThatLeavesLosesItsTurnWithoutTurnEnded) {
    SpineWorld w;
    const Entity first = w.combatant(17, Faction::Enemy, 2, false);
    const Entity second = w.combatant(5);
    // Keeps the first fighter from acting, as its action cannot start without an animation status.
    w.world().insert(first, QueuedAction{});
    *w.world().get_mut<ActionPointState>(first) = {2};
    w.set_mode(GameplayModeKind::Combat);
    w.steps(2);
    ASSERT_EQ(w.combat().current_turn, first);
    w.world().despawn(first);
    w.step();
    // The turn is cleared in the frame after the despawn, but the next one still waits for the
    // pacing time, so the second fighter stays queued for now.
    EXPECT_FALSE(w.combat().current_turn);
    EXPECT_EQ(queue_of(w), std::deque<Entity>{second});
    std::vector<Entity> started;
    for (int i = 0; i < 8 && started.empty(); ++i) {
        w.step();
        for (Entity e : w.started())
            started.push_back(e);
    }
    EXPECT_EQ(started, std::vector<Entity>{second});
    // The loop stops at the second fighter's start, before that turn could end, so an entry here
    // could only come from the despawned holder.
    EXPECT_TRUE(w.ended().empty());
}

TEST(TurnOrder, ALoneCombatantKeepsGettingPacedTurns) {
    SpineWorld w;
    const Entity lone = w.combatant(3);
    w.set_mode(GameplayModeKind::Combat);
    std::vector<int> frames;
    for (int frame = 0; frame < 30; ++frame) {
        w.step();
        for (Entity e : w.started()) {
            EXPECT_EQ(e, lone);
            frames.push_back(frame);
        }
    }
    // Six frames apart, starts could fall on frames 0, 6, 12, 18 and 24. Three are enough to
    // compare two gaps and leave room for slower pacing.
    ASSERT_GE(frames.size(), 3u);
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_GE(frames[i] - frames[i - 1], 6) << "turn starts 0.55 s apart at 100 ms a frame";
}

// A system whose manager parameter is supplied by the ECS, which lets the test run advance once
// without a frame.
void call_advance(combat_mode::manager::CombatManager manager) {
    manager.advance();
}

// The world is never stepped and stays out of Combat mode, so the changes seen here come from the
// single advance call and not from the turn systems.
TEST(TurnOrder, AdvanceRotatesTheQueue) {
    struct Case {
        const char* name;
        bool current;
        std::size_t queued;
        std::vector<char> started, ended, queue_after;
    };
    // Entities by letter: A is the current one when there is one, B and C queued.
    const Case cases[] = {
        {"nothing at all", false, 0, {}, {}, {}},
        {"first turn", false, 2, {'A'}, {}, {'B'}},
        {"rotation", true, 2, {'B'}, {'A'}, {'C', 'A'}},
        {"the only one", true, 0, {'A'}, {'A'}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpineWorld w;
        const Entity a = w.fighter(), b = w.fighter(), cc = w.fighter();
        // An entity outside the three becomes a question mark, so it shows up as a mismatch
        // instead of passing unnoticed.
        auto letter = [&](Entity e) { return e == a ? 'A' : e == b ? 'B' : e == cc ? 'C' : '?'; };
        auto letters = [&](const auto& list) {
            std::vector<char> out;
            for (Entity e : list)
                out.push_back(letter(e));
            return out;
        };
        auto& state = w.combat();
        if (c.current)
            state.current_turn = a;
        // The candidates are B and C behind a current A, or A and B when nobody holds the turn;
        // queued cuts the list short. In the rotation case A holds the turn with B, C queued: B
        // starts, A goes to the back, and C, A remain.
        for (Entity e : std::vector<Entity>{c.current ? b : a, c.current ? cc : b})
            if (state.turn_queue.size() < c.queued)
                state.turn_queue.push_back(e);
        // Removes lines logged while the world was set up, so that the count of two below is
        // exact.
        w.logs.clear();
        ASSERT_TRUE(engine::ecs::run_system_cached(w.world(), call_advance));
        // The count goes up even when there is nobody to give a turn to.
        EXPECT_EQ(w.combat().turn_count, 1u);
        EXPECT_EQ(letters(w.started()), c.started);
        EXPECT_EQ(letters(w.ended()), c.ended);
        EXPECT_EQ(letters(w.combat().turn_queue), c.queue_after);
        if (c.current) {
            // The end of the old turn is logged before the start of the next.
            const auto& lines = w.logs.records();
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0].message, fmt::format("Ending turn for entity {}", text(a)));
            // With others queued B is next; alone, A passes through the empty queue and starts
            // again.
            EXPECT_EQ(lines[1].message,
                      fmt::format("=== Starting turn for entity {}", text(c.queued ? b : a)));
        }
    }
}

TEST(TurnStartUpkeep, PointsAreRefilledAndManaRegenerates) {
    SpineWorld w;
    const Entity e = w.combatant(3);
    w.set_mode(GameplayModeKind::Combat);
    w.combat().waiting_for_animation = true; // keeps the turn order and the stand-in still
    // Upkeep follows the message, not the current turn: this fighter never becomes the holder
    // here.
    w.turn_starts(e);
    w.step();
    EXPECT_EQ(w.get<ActionPointState>(e)->value, 2u);
    EXPECT_TRUE(
        w.logs.contains(engine::log::Level::Info, fmt::format("Reset action points for {} to 2", text(e))));

    // StatValue lists current, previous and maximum. The 7 is a marker: after a gain, previous
    // must hold the old current value, while a full stat keeps the 7.
    struct Case {
        StatValue before;
        std::int32_t current, previous;
    };
    // The gains match 5 percent of the maximum in single precision: 20 gives 1, and 30 gives 1.5,
    // which becomes 2. INT32_MAX becomes 2^31 as a float, and times 0.05f that is 107374184, not
    // the exact 107374182.35. The last row must stop at the maximum without overflowing.
    const Case cases[] = {
        {{18, 7, 20}, 19, 18},
        {{20, 7, 20}, 20, 7}, // full: untouched
        {{0, 7, 30}, 2, 0},
        {{0, 7, INT32_MAX}, 107374184, 0},
        {{INT32_MAX - 1, 7, INT32_MAX}, INT32_MAX, INT32_MAX - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.maximum);
        // Any entity regenerates, in combat or not.
        const Entity m = w.world().spawn(ManaStat{c.before});
        w.turn_starts(m);
        w.step();
        EXPECT_EQ(w.get<ManaStat>(m)->value.current, c.current);
        EXPECT_EQ(w.get<ManaStat>(m)->value.previous, c.previous);
    }
}

// Holds the turn order still in Combat mode, so the only turn starts are the ones a test writes
// and each hazard tick can be counted.
struct HazardWorld : SpineWorld {
    HazardWorld() {
        set_mode(GameplayModeKind::Combat);
        combat().waiting_for_animation = true;
    }
    // The damage is a fixed number, not a roll, so health can be compared exactly. The caster must
    // exist, as a hazard goes when its caster does.
    Entity hazard(Entity caster, engine::math::IVec2 tile, std::uint32_t turns, std::int32_t damage = 4) {
        return world().spawn(
            Hazard{norrick_dice::Dice::Static{damage}, abilities::actions::DamageType::Fire, tile, turns},
            HazardCaster{caster});
    }
    // Not a combatant and without action points: health and a tracked area are enough to be hit at
    // a turn start.
    Entity target(norrick_gridcore::components::GridArea area) {
        Entity e = world().spawn(HealthStat{StatValue::full(100)}, area);
        world().resource_mut<norrick_gridcore::tracking::GridTracker>().track_area(e, area);
        return e;
    }
    std::int32_t health(Entity e) { return get<HealthStat>(e)->value.current; }
};

TEST(Hazards, CountDownAtTheirCastersTurnStartsAndExpire) {
    HazardWorld w;
    const Entity caster = w.target({0, 0, 1, 1});
    const Entity three = w.hazard(caster, {5, 5}, 3), zero = w.hazard(caster, {6, 5}, 0);
    const Entity other = w.target({9, 9, 1, 1});
    w.turn_starts(other); // not the caster: no countdown
    w.step();
    EXPECT_EQ(w.get<Hazard>(three)->remaining, 3u);
    w.turn_starts(caster);
    w.step();
    // A hazard created with no turns left goes at the first countdown; the unsigned counter must
    // not wrap below zero.
    EXPECT_FALSE(w.world().contains(zero));
    EXPECT_EQ(w.get<Hazard>(three)->remaining, 2u);
    w.turn_starts(caster);
    w.step();
    // Two countdowns have taken 3 to 1, so it still stands; the third removes it.
    ASSERT_TRUE(w.world().contains(three));
    w.turn_starts(caster);
    w.step();
    EXPECT_FALSE(w.world().contains(three));
}

TEST(Hazards, HitEveryTileOfTheTargetOnceNeverMissingOrCritting) {
    HazardWorld w;
    // A caster that could not hit and always crits, against a target that always evades.
    const Entity caster = w.target({0, 0, 1, 1});
    w.world().insert(caster, CombatStats{0, -10000, 0, 100, 3.0f, {}});
    const Entity ogre = w.target({4, 4, 2, 2});
    w.world().insert(ogre, CombatStats{0, 0, 10000, 0, 1.5f, {}});
    w.hazard(caster, {4, 4}, 5);
    w.hazard(caster, {4, 4}, 5);
    w.hazard(caster, {5, 5}, 5);
    w.hazard(caster, {6, 6}, 5); // beside the ogre
    w.turn_starts(ogre);
    w.step();
    // The ogre covers x and y from 4 to 5. The two hazards stacked on (4, 4) and the one on (5, 5)
    // each hit once for 4, leaving 88; critical hits would take more, and misses less.
    EXPECT_EQ(w.health(ogre), 100 - 3 * 4);

    // The caster on its own hazard that expires at this turn start takes nothing from it.
    w.hazard(caster, {0, 0}, 1);
    w.turn_starts(caster);
    w.step();
    // The countdown takes effect before the damage: the hazard drops from 1 to 0 and is gone. The
    // caster's other hazards lie on other tiles.
    EXPECT_EQ(w.health(caster), 100);
}

TEST(Hazards, GoWithTheirCaster) {
    HazardWorld w;
    const Entity caster = w.target({0, 0, 1, 1});
    const Entity hazard = w.hazard(caster, {3, 3}, 5);
    const Entity target = w.target({3, 3, 1, 1});
    w.world().despawn(caster);
    // No turn start is written, so the removal follows from the despawn and not from a countdown.
    w.step();
    EXPECT_FALSE(w.world().contains(hazard));
    w.turn_starts(target);
    w.step();
    // The target stands on the hazard's tile, so a hazard left behind would have cost it 4.
    EXPECT_EQ(w.health(target), 100);
}

} // namespace
} // namespace spine_test
