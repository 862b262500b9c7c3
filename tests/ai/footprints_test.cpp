// The AI's moves and footprints: a 3x3 creature's planned walk never runs any of its nine cells over
// a foe nor ends on any body, and a 1x1 creature beside a 3x3 foe treats all nine of its cells as
// taken. Then whole fights of the shipped game with a beholder, an ogre and orcs around the player,
// played out frame by frame: no body ever stands in another's footprint (one passing a body of its
// own side on its walk excepted), summons included.
#include "fixture.hpp"

#include "../assets/support.hpp"
#include "engine/app/time.hpp"
#include "engine/asset/plugin.hpp"
#include "libs/dice/roll.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/combat_mode/ai.hpp"
#include "src/gameplay/combat_mode/ai/decision.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/bodies.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/interface/main_menu.hpp"
#include "src/spawning/spawnable.hpp"
#include "src/system/state.hpp"
#include "src/world/definitions.hpp"
#include "tests/support/autopilot.hpp"
#include "tests/support/headless_game.hpp"
#include "tests/support/log_filter.hpp"

#include <string>
#include <vector>

namespace {

using namespace ai_test;
using combat_mode::ai::AIType;
namespace bodies = duskmere::gameplay::movement::bodies;

struct Placed {
    Entity entity;
    GridArea area;
    Faction side;
};

// Decides for `me` from every tile where it fits on the floor beside the others, and checks each
// planned walk: no step's footprint on a foe's, and the end on nobody's.
void check_planned_moves(Fight& g, Entity me, std::int32_t size, const std::vector<Placed>& others, int w,
                         int h) {
    Decider decider(me, {});
    int moves = 0;
    // The bounds keep the whole footprint inside the level, and starts on top of a body are
    // skipped below. A 3x3 creature on 14x10 has 12 x 8 = 96 corners; a 1x1 body at (7, 5) rules
    // out the nine with x 5 to 7 and y 3 to 5, and one at (10, 2) another nine, leaving 78 starts.
    for (int y = 0; y + size <= h; ++y)
        for (int x = 0; x + size <= w; ++x) {
            const GridArea here{x, y, size, size};
            if (std::ranges::any_of(others, [&](const Placed& p) { return bodies::overlap(here, p.area); }))
                continue;
            // Inserting over the old GridArea moves the creature, and the frame lets the tracker
            // take in the new cells; without it the decision would rest on the cells of the pass
            // before.
            g.world().insert(me, here);
            g.settle();
            QueuedAction action;
            g.with_context(decider, [&](AiDecisionContext& ctx, const ChooserServices& s) {
                action = combat_mode::ai::decide_action(AIType::Aggressive, ctx, s);
            });
            if (action.action_type != CombatActionType::Move || !action.target_area)
                continue;
            ++moves;
            const auto& steps = *action.target_area; // the destination first, the next step last
            ASSERT_FALSE(steps.empty());
            for (const Placed& p : others) {
                for (IVec2 t : steps) {
                    // The mover is an Enemy in both tests, so Ally marks the foes. A body of its
                    // own side may be crossed on the way and is checked just as a place to stop.
                    if (p.side != Faction::Ally)
                        continue;
                    // A step names the mover's corner, so the full square is rebuilt from it: for
                    // size 3 a step on (5, 5) covers columns 5 to 7 and meets a hero on (7, 5).
                    EXPECT_FALSE(bodies::overlap(GridArea{t.x, t.y, size, size}, p.area))
                        << "from (" << x << ", " << y << ") a step on (" << t.x << ", " << t.y
                        << ") meets a foe";
                }
                EXPECT_FALSE(bodies::overlap(GridArea{steps.front().x, steps.front().y, size, size}, p.area))
                    << "from (" << x << ", " << y << ") the walk ends on (" << steps.front().x << ", "
                    << steps.front().y << ") inside a body";
            }
        }
    // Without this the test would pass when no walk was planned at all, since nothing would have
    // been compared.
    EXPECT_GT(moves, 10) << "the creature should have walked from most tiles";
}

// A planner that looked at the corner cell alone would allow a step on (6, 4), where the body
// covers columns 6 to 8 and rows 4 to 6 and so the hero on (7, 5). The spawn at (0, 0) is just a
// first place, as the check moves the creature to its starts itself.
TEST(AiFootprints, ABigCreaturesPlannedWalksKeepAllNineCellsOffOtherBodies) {
    Fight g(floor_rows(14, 10));
    const Entity hero = g.fighter({7, 5}, Faction::Ally);
    const Entity orc = g.fighter({10, 2}, Faction::Enemy);
    const Entity big = g.fighter({0, 0}, Faction::Enemy, 10, 3);
    g.world().insert(big, BasicAiType::Melee);
    check_planned_moves(g, big, 3,
                        {{hero, {7, 5, 1, 1}, Faction::Ally}, {orc, {10, 2, 1, 1}, Faction::Enemy}}, 14, 10);
}

// The beholder's corner is (5, 3), but (7, 5) is its body too, and a walk that knew the corner
// alone could cross it. The other 3x3 is of the orc's own side, so the orc may pass through it but
// not stop there.
TEST(AiFootprints, ASmallCreatureTreatsAllNineCellsOfABigFoeAsTaken) {
    Fight g(floor_rows(14, 10));
    const Entity beholder = g.fighter({5, 3}, Faction::Ally, 10, 3);
    const Entity friend_ = g.fighter({9, 6}, Faction::Enemy, 10, 3);
    const Entity orc = g.fighter({0, 0}, Faction::Enemy);
    check_planned_moves(g, orc, 1,
                        {{beholder, {5, 3, 3, 3}, Faction::Ally}, {friend_, {9, 6, 3, 3}, Faction::Enemy}},
                        14, 10);
}

// ---------------------------------------------------------------- whole fights

using duskmere::system::state::GameState;
constexpr int FPS = 30;

// Boots the headless game, clears its first level and offers the steps a fight needs: place,
// spawn, frame, check. `w` refers into `app`, so it must stay declared after it, and `player` is a
// placeholder until start() has run.
struct Arena {
    engine::app::App app = test_support::headless_game();
    engine::ecs::World& w = app.world();
    autopilot::Autopilot pilot;
    Entity player = Entity::PLACEHOLDER;

    GameState state() { return w.resource<engine::app::State<GameState>>().value; }
    void frame() {
        w.resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
        app.update();
    }
    bool run_until(GameState s) {
        // The state is looked at before a frame is run, so none runs if it is there already; the
        // limit of 300, ten seconds of game time, turns a stuck start into a false result.
        for (int i = 0; i < 300 && state() != s; ++i)
            frame();
        return state() == s;
    }
    bool in_combat() {
        return w.resource<mode_manager::GameplayMode>().value == mode_manager::GameplayModeKind::Combat;
    }

    void start() {
        app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(
            engine::app::Duration::from_secs_f32(1.0f / float(FPS))));
        // A failed ASSERT ends start() alone, which is why the test asks for fatal failures after
        // calling it.
        ASSERT_TRUE(run_until(GameState::Splash));
        w.resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
        ASSERT_TRUE(run_until(GameState::MainMenu));
        app.insert_resource(duskmere::world::definitions::NextLevel{
            std::string(duskmere::interface::main_menu::FIRST_LEVEL)});
        ASSERT_TRUE(run_until(GameState::InGame));
        for (int i = 0; i < 3; ++i)
            frame();
        for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<duskmere::actors::tags::Player>>(
                 w, 0, w.change_tick()))
            player = e;
        ASSERT_NE(player, Entity::PLACEHOLDER);
        pilot.player = player;
        // Listed first and despawned afterwards, because removing entities while the query walks
        // them would change the storage under it. With the level's own creeps gone, the test
        // chooses who fights.
        std::vector<Entity> creeps;
        for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<duskmere::actors::tags::Creep>>(
                 w, 0, w.change_tick()))
            creeps.push_back(e);
        for (Entity e : creeps)
            w.despawn(e);
        frame();
    }

    // The first tile, ring by ring around the player, where the template fits by the game's rule.
    std::optional<IVec2> place(std::uint32_t size, int from_ring) {
        struct Call {
            IVec2 at;
            std::uint32_t size;
            int ring;
            std::optional<IVec2> found;
        } call{{w.get<GridArea>(player)->x, w.get<GridArea>(player)->y}, size, from_ring, std::nullopt};
        auto scan = [](engine::ecs::In<Call*> c, bodies::Placement placement) {
            // Seven rings are searched, going outwards. The inner loops cover a full square, and
            // the comparison with d keeps its rim: for d = 2 the offset (2, -1) counts and (1, 1)
            // does not.
            for (int d = (*c)->ring; d <= (*c)->ring + 6 && !(*c)->found; ++d)
                for (int dy = -d; dy <= d && !(*c)->found; ++dy)
                    for (int dx = -d; dx <= d && !(*c)->found; ++dx) {
                        const IVec2 t{(*c)->at.x + dx, (*c)->at.y + dy};
                        if (std::max(std::abs(dx), std::abs(dy)) == d &&
                            placement.fits(bodies::square_at(t.x, t.y, (*c)->size)))
                            (*c)->found = t;
                    }
        };
        (void)engine::ecs::run_system_cached_with(w, +scan, &call);
        return call.found;
    }
    Entity spawn(const std::string& id, IVec2 tile) {
        // The spawn system's result is not used, so the new creature is found by comparing the
        // creeps before and after. No new creep gives PLACEHOLDER, which the caller must check.
        std::vector<Entity> before;
        for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<duskmere::actors::tags::Creep>>(
                 w, 0, w.change_tick()))
            before.push_back(e);
        duskmere::spawning::SpawnableBox box =
            std::make_unique<duskmere::spawning::TemplateSpawn>(id, std::nullopt, true, tile);
        (void)engine::ecs::run_system_cached_with(w, &duskmere::spawning::do_spawn, std::move(box));
        for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<duskmere::actors::tags::Creep>>(
                 w, 0, w.change_tick()))
            if (std::ranges::find(before, e) == before.end())
                return e;
        return Entity::PLACEHOLDER;
    }

    bool walking(Entity e) {
        using namespace duskmere::gameplay::movement::processing;
        // One of the three is enough, so a body that holds a path but is not flagged as moving
        // does not count as standing.
        return w.get<IsMoving>(e) || w.get<MovementPath>(e) || w.get<MovementTarget>(e);
    }
    // Every pair of bodies that share a cell: never of two sides, and never with both standing.
    void check_bodies(int frame_number) {
        std::vector<std::pair<Entity, GridArea>> all;
        for (auto [e, a] : engine::ecs::Query<Entity, const GridArea&,
                                              engine::ecs::Without<items::interaction::Interactable>,
                                              engine::ecs::Without<duskmere::spawning::areas::AreaEffect>,
                                              engine::ecs::Without<combat_mode::combat_resolution::Death>>(
                 w, 0, w.change_tick()))
            all.emplace_back(e, a);
        for (std::size_t i = 0; i < all.size(); ++i)
            for (std::size_t j = i + 1; j < all.size(); ++j) {
                const auto& [a, area_a] = all[i];
                const auto& [b, area_b] = all[j];
                if (!bodies::overlap(area_a, area_b))
                    continue;
                const auto* side_a = w.get<Faction>(a);
                const auto* side_b = w.get<Faction>(b);
                // A body with no faction is nobody's foe and falls under the standing rule alone.
                // Two orcs sharing a cell pass while one of them walks; an orc and a foe fail even
                // then.
                const bool foes = side_a && side_b && *side_a != *side_b;
                EXPECT_FALSE(foes || (!walking(a) && !walking(b))) << fmt::format(
                    "frame {}: {} on ({}, {}) {}x{} and {} on ({}, {}) {}x{}, {}", frame_number, a, area_a.x,
                    area_a.y, area_a.width, area_a.height, b, area_b.x, area_b.y, area_b.width, area_b.height,
                    foes ? "foes" : "both standing");
            }
    }
};

TEST(AiFootprints, WholeFightsAroundABeholderKeepEveryBodyOutOfTheOthers) {
    // Before the arena, whose app installs the game's filter: that one goes too.
    const test_support::LogFilterGuard filter;
    Arena a;
    // Set after the arena is built, or the app's own filter would replace it.
    filter.set("error");
    a.start();
    if (testing::Test::HasFatalFailure())
        return;
    std::size_t fights = 0, turns = 0, big_steps = 0;
    for (std::uint64_t seed : {3u, 11u, 20u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Reseeding per fight keeps its rolls independent of how many the fight before used up.
        norrick_dice::seed_thread_generator(seed);
        // An orc beside the player, an ogre and an archer further out, and the beholder beyond them,
        // which has to walk round the others to reach the player.
        std::vector<Entity> creatures;
        struct Pick {
            const char* id;
            std::uint32_t size;
            int ring;
        };
        // Order matters: a creature is placed with the earlier ones already spawned, and the
        // beholder must stay last because creatures.back() picks it out below. The size has to
        // agree with the template's own, as it decides whether a tile fits.
        for (const Pick& p : {Pick{"test_swamp_orc_blade", 1, 1}, Pick{"test_ogre", 2, 2},
                              Pick{"test_swamp_orc_hunter", 1, 3}, Pick{"test_beholder", 3, 4}}) {
            auto tile = a.place(p.size, p.ring);
            ASSERT_TRUE(tile) << p.id;
            const Entity e = a.spawn(p.id, *tile);
            ASSERT_NE(e, Entity::PLACEHOLDER) << p.id;
            a.w.insert(e, AIType::Aggressive);
            creatures.push_back(e);
        }
        const Entity beholder = creatures.back();
        std::optional<GridArea> beholder_was;
        a.frame();
        a.check_bodies(-1);
        std::vector<Entity> joining = creatures;
        joining.push_back(a.player);
        a.w.resource_mut<engine::ecs::Messages<combat_mode::transition::EnterCombat>>().write(
            combat_mode::transition::EnterCombat{joining});
        bool entered = false;
        std::uint32_t last = 0;
        for (int i = 0; i < 400 * FPS; ++i) {
            a.frame();
            a.pilot.act(a.w);
            a.check_bodies(i);
            // Stop at the first bad frame, or one overlap would be reported again on the frames
            // that follow.
            if (testing::Test::HasFailure())
                return;
            // The beholder may be gone by now, which ends the count; its first sighting has
            // nothing to compare with and is no step.
            if (const auto* at = a.w.get<GridArea>(beholder)) {
                if (beholder_was && *beholder_was != *at)
                    ++big_steps;
                beholder_was = *at;
            }
            // Before combat has begun the loop allows frames 0 to 30 for the switch and gives up
            // at 31; once it has begun, leaving combat ends the loop at once.
            if (!a.in_combat()) {
                if (entered || i > 30)
                    break;
                continue;
            }
            entered = true;
            // Changes are counted, not the value itself, so going from 0 to 1 to 2 adds two turns.
            const auto count = a.w.resource<combat_mode::transition::CombatState>().turn_count;
            if (count != last)
                ++turns, last = count;
        }
        ASSERT_TRUE(entered);
        ++fights;
        // Whoever won, the next fight starts on a clear field with a standing player.
        for (Entity e : creatures)
            if (a.w.contains(e))
                a.w.despawn(e);
        // Defeat is a component apart from health, so both have to be reset for the player to
        // stand again.
        if (a.w.get<combat_mode::combat_resolution::Defeated>(a.player))
            a.w.remove<combat_mode::combat_resolution::Defeated>(a.player);
        if (auto* hp = a.w.get_mut<HealthStat>(a.player))
            hp->value = StatValue::full(hp->value.maximum);
        for (int i = 0; i < 240; ++i)
            a.frame();
    }
    // The minimums show that the frame checks had something to check: no overlap can appear if
    // nobody takes a turn or walks.
    EXPECT_EQ(fights, 3u);
    EXPECT_GT(turns, 20u);
    EXPECT_GT(big_steps, 3u) << "the beholder should have walked";
}

} // namespace
