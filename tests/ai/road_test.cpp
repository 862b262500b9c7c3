// The shipped game, headless, on its first level, with the goblins deciding for themselves: the
// player walks into their sight and fights through the real messages (a marker walk, then the bar's
// Attack at its foe); the hunter keeps its bow's distance and shoots, the blade closes in and cuts;
// both fall, leave loot, and the fight ends in the player's favour. A seeded fight replays line for
// line.
#include "../assets/support.hpp"
#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "libs/dice/roll.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/combat_log.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/selectors/movement.hpp"
#include "src/gameplay/selectors/movement_markers.hpp"
#include "src/gameplay/selectors/skill.hpp"
#include "src/interface/combat_actions.hpp"
#include "src/world/definitions.hpp"
#include "tests/support/log_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace duskmere::gameplay;
using combat_mode::actions::QueuedAction;
using combat_mode::player_turn::AwaitingPlayerInput;
using combat_mode::transition::CombatResult;
using combat_mode::transition::ExitCombat;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using engine::ecs::Query;
using engine::ecs::With;
using engine::math::IVec2;
using entity_stats::combat_stats::ActionPointState;
using entity_stats::combat_stats::HealthStat;
using mode_manager::GameplayModeKind;
using norrick_gridcore::components::GridArea;

// Steps without diagonals: a diagonal neighbour is at 2, so 1 means the two tiles share an edge,
// which is what the player's strike below waits for.
int manhattan(IVec2 a, IVec2 b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y);
}

// What one seeded fight left behind, for the checks and the replay.
struct FightRecord {
    // The defaults describe a fight that did not finish: seeded_fight returns the record as it
    // stands when a stage is not reached, so `ended` has to be checked before the rest.
    bool ended = false;
    std::optional<CombatResult> result;
    GameplayModeKind mode_after = GameplayModeKind::Combat;
    std::vector<std::string> lines;
    std::vector<IVec2> drop_tiles;
    IVec2 blade_start{}, hunter_start{};
    bool player_moved = false;
    // The player's distance to the hunter each time the hunter begins a cast.
    std::vector<int> hunter_cast_distances;
    // The blade's distance to the player each time the blade begins a cast.
    std::vector<int> blade_cast_distances;
    std::optional<IVec2> blade_first_cast_at;
};

// The fight logs under `log_filter`, set once the app has installed the game's own.
FightRecord seeded_fight(std::uint64_t seed, std::string_view log_filter) {
    const test_support::LogFilterGuard filter;
    FightRecord rec;
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    engine::app::App app = duskmere::build_app(std::move(defaults));
    filter.set(log_filter);
    // A tenth of a second per frame, whatever the real clock does, so a replay does not depend on
    // the machine's speed.
    app.insert_resource(
        engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
    auto& w = app.world();
    auto frame = [&] { assets_test::settle_and_update(app); };
    // Runs frames until `done` holds, at most `limit`. `done` is asked once more after it has
    // held, with no frame between, so one with side effects must bear being run twice in a row. A
    // `done` that returns false makes it simply run `limit` frames.
    auto frames_until = [&](int limit, auto done) {
        for (int i = 0; i < limit && !done(); ++i)
            frame();
        return done();
    };
    auto state_is = [&](GameState s) { return assets_test::state_of(app) == s; };
    if (!frames_until(100, [&] { return state_is(GameState::Splash); }))
        return rec;
    w.resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
    if (!frames_until(100, [&] { return state_is(GameState::MainMenu); }))
        return rec;
    app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    if (!frames_until(100, [&] { return state_is(GameState::InGame); }))
        return rec;
    frames_until(3, [] { return false; });
    // Seeded after the level has come up, so rolls made on this thread while loading do not shift
    // those of the fight.
    norrick_dice::seed_thread_generator(seed);

    Entity player = Entity::PLACEHOLDER;
    for (Entity e :
         Query<Entity, With<duskmere::actors::tags::Player>, With<GridArea>>(w, 0, w.change_tick()))
        player = e;
    std::map<std::string, Entity> creeps;
    for (auto [e, name] :
         Query<Entity, const engine::ecs::Name&, With<duskmere::actors::tags::Creep>>(w, 0, w.change_tick()))
        creeps[name.value] = e;
    if (player == Entity::PLACEHOLDER || !creeps.contains("Goblin Hunter") ||
        !creeps.contains("Goblin Blade"))
        return rec;
    const Entity hunter = creeps["Goblin Hunter"], blade = creeps["Goblin Blade"];
    // The entity must still be in the world with a GridArea, as the pointer is not tested; play()
    // and watch() look for the creature before asking for its tile.
    auto tile_of = [&](Entity e) {
        const GridArea a = *w.get<GridArea>(e);
        return IVec2{a.x, a.y};
    };
    rec.blade_start = tile_of(blade);
    rec.hunter_start = tile_of(hunter);

    // Into the goblins' sight, a tile a frame as a walk would go; the player is hardy enough to
    // outlast both.
    w.get_mut<HealthStat>(player)->value = entity_stats::combat_stats::StatValue::full(1000);
    // The predicate itself sets the player three columns from the blade on its row, before looking
    // at the mode: a blade at (12, 4) gives (9, 4). If six frames bring no combat, the record is
    // returned unfinished.
    if (!frames_until(6, [&] {
            *w.get_mut<GridArea>(player) = GridArea{rec.blade_start.x - 3, rec.blade_start.y, 1, 1};
            return w.resource<mode_manager::GameplayMode>().value == GameplayModeKind::Combat;
        }))
        return rec;

    // Reading once with an empty handler moves the cursor past drops sent before the fight, so
    // they are not counted among the goblins'.
    std::size_t drops = 0, exits = 0;
    w.resource<engine::ecs::Messages<items::drops::DropLoot>>().read_from(drops, [](const auto&) {});
    bool hunter_casting = false, blade_casting = false;
    bool moved_this_turn = false;
    int tick = 0;
    auto player_waits = [&] { return w.get<AwaitingPlayerInput>(player) != nullptr; };

    // The player's side: once a turn, walk the markers to the tile nearest its foe (leaving a point
    // to strike with), then strike through the bar while it stands beside it; else pass.
    auto play = [&] {
        // This runs on every look at the fight, so it must do nothing while the player is not
        // being asked or a chosen action is still queued.
        if (!player_waits() || w.get<QueuedAction>(player))
            return;
        auto standing = [&](Entity e) {
            return w.contains(e) && !w.get<combat_mode::combat_resolution::Defeated>(e);
        };
        const Entity foe = standing(blade) ? blade : hunter;
        if (!standing(foe))
            return;
        const IVec2 at = tile_of(player), foe_at = tile_of(foe);
        const std::uint64_t points = w.get<ActionPointState>(player)->value;
        if (manhattan(at, foe_at) == 1 && points > 0) {
            // A strike takes two messages over several frames: Attack asks for the selector, and
            // once one exists the foe's tile is picked. While there is none, the request goes out
            // on ticks 0, 3, 6 and so on, which leaves frames for the selector to appear.
            if (!Query<Entity, With<selectors::skill::SkillSelector>>(w, 0, w.change_tick()).is_empty()) {
                w.write_message(selectors::skill::SkillSelectorSelected{player, Entity::PLACEHOLDER, foe_at});
            } else if (tick++ % 3 == 0) {
                w.write_message(duskmere::interface::combat_actions::SelectCombatActionEvent{
                    duskmere::interface::combat_actions::CombatAction::Attack});
            }
            return;
        }
        if (!moved_this_turn) {
            for (auto [e, set] :
                 Query<Entity, const selectors::movement::MovementSelectorSet&>(w, 0, w.change_tick())) {
                std::optional<selectors::movement::MovementCandidate> best;
                for (const auto& c : set.candidates) {
                    // Keeps a point for the strike: with 3 points, costs of 1 and 2 qualify and 3
                    // does not. Cost 0 and the foe's own tile are left out.
                    if (c.ap_cost == 0 || c.ap_cost >= points || manhattan(c.destination, foe_at) < 1)
                        continue;
                    // Strictly nearer, so the first of equally near tiles is kept.
                    if (!best || manhattan(c.destination, foe_at) < manhattan(best->destination, foe_at))
                        best = c;
                }
                if (!best || manhattan(best->destination, foe_at) >= manhattan(at, foe_at))
                    continue;
                auto path = selectors::movement::path_to(set, best->destination);
                if (path.empty())
                    continue;
                path.erase(path.begin());
                w.write_message(
                    selectors::movement::MoveSelectorPathSelected{player, e, std::move(path), best->ap_cost});
                moved_this_turn = true;
                rec.player_moved = true;
                return;
            }
            // The markers may not be up yet this frame.
            if (tick++ % 10 != 9)
                return;
        }
        // Reached at once when this turn's walk is spent and no strike is possible, or on the
        // tenth tick when no useful marker has turned up. Queueing the wait and removing
        // AwaitingPlayerInput together stand for the player's choice to pass.
        w.insert(player, combat_mode::player_turn::wait_action());
        w.remove<AwaitingPlayerInput>(player);
    };

    bool player_turn_seen = false;
    // At 100 ms a frame the limit is 600 seconds of game time. `ended` is true when an ExitCombat
    // message was read within it.
    rec.ended = frames_until(6000, [&] {
        const bool turn = w.resource<combat_mode::transition::CombatState>().current_turn == player;
        // Reset on the change to the player's turn, not on each frame of it, or the walk would be
        // asked for again and the ticks would keep starting over.
        if (turn && !player_turn_seen)
            moved_this_turn = false, tick = 0;
        player_turn_seen = turn;
        play();
        // Records the start of a cast: one that lasts five frames adds a single distance, measured
        // where both stood when it was first seen.
        auto watch = [&](Entity who, bool& casting, std::vector<int>& distances) {
            const bool now = w.contains(who) && w.get<abilities::components::CastingAbility>(who) != nullptr;
            if (now && !casting) {
                distances.push_back(manhattan(tile_of(who), tile_of(player)));
                if (who == blade && !rec.blade_first_cast_at)
                    rec.blade_first_cast_at = tile_of(who);
            }
            casting = now;
        };
        watch(hunter, hunter_casting, rec.hunter_cast_distances);
        watch(blade, blade_casting, rec.blade_cast_distances);
        w.resource<engine::ecs::Messages<items::drops::DropLoot>>().read_from(
            drops, [&](const items::drops::DropLoot& d) { rec.drop_tiles.push_back(d.tile); });
        w.resource<engine::ecs::Messages<ExitCombat>>().read_from(
            exits, [&](const ExitCombat& m) { rec.result = m.result; });
        return rec.result.has_value();
    });
    // A few more frames let the mode change and the last log lines arrive before they are read.
    frames_until(5, [] { return false; });
    rec.mode_after = w.resource<mode_manager::GameplayMode>().value;
    const auto& lines = w.resource<combat_mode::combat_log::CombatLog>().lines;
    // Copied, because the log belongs to the app, which is destroyed on return.
    rec.lines.assign(lines.begin(), lines.end());
    return rec;
}

bool has_line(const FightRecord& rec, std::string_view prefix) {
    return std::ranges::any_of(rec.lines, [&](const std::string& l) { return l.starts_with(prefix); });
}

TEST(AiRoad, TheGoblinsFightBackAndFallOnTheFirstLevel) {
    const FightRecord rec = seeded_fight(32, "warn,duskmere=info,combat_log=info");
    // Printed before the ASSERT below ends the test, so a fight that stalled shows how far it got.
    if (!rec.ended)
        for (const auto& l : rec.lines)
            std::printf("%s\n", l.c_str());
    ASSERT_TRUE(rec.ended);
    EXPECT_EQ(rec.result, CombatResult::Player);
    EXPECT_EQ(rec.mode_after, GameplayModeKind::Explore);
    EXPECT_TRUE(rec.player_moved) << "the player walked the markers on a turn";

    EXPECT_TRUE(has_line(rec, "Player cast Basic Attack at Goblin Blade"));
    EXPECT_TRUE(has_line(rec, "Player cast Basic Attack at Goblin Hunter"));
    EXPECT_TRUE(has_line(rec, "Goblin Blade cast Basic Attack at Player"));
    EXPECT_TRUE(has_line(rec, "Goblin Hunter cast Basic Shot at Player"));
    EXPECT_TRUE(has_line(rec, "Goblin Blade was defeated"));
    EXPECT_TRUE(has_line(rec, "Goblin Hunter was defeated"));

    // The hunter shoots only from its bow's band; the blade only from beside its foe.
    ASSERT_FALSE(rec.hunter_cast_distances.empty());
    // Distances count steps without diagonals, so a hunter 3 across and 2 down is at 5 and passes,
    // while one 4 across and 3 down is at 7 and fails.
    for (int d : rec.hunter_cast_distances) {
        EXPECT_GE(d, 2);
        EXPECT_LE(d, 6);
    }
    ASSERT_FALSE(rec.blade_cast_distances.empty());
    for (int d : rec.blade_cast_distances)
        EXPECT_EQ(d, 1);
    // The check that blade_cast_distances is not empty must come first: the tile is recorded
    // together with the first distance, and an empty optional would also compare unequal here.
    EXPECT_NE(rec.blade_first_cast_at, rec.blade_start) << "the blade closed in before its first cut";
    EXPECT_EQ(rec.drop_tiles.size(), 2u) << "each goblin leaves its loot";
}

// Two separate games run in one process, so equal logs also mean that nothing left over from the
// first changed how the second was told.
TEST(AiRoad, ASeededFightReplaysLineForLine) {
    const FightRecord first = seeded_fight(77, "warn");
    const FightRecord second = seeded_fight(77, "warn");
    ASSERT_TRUE(first.ended && second.ended);
    // Two empty or very short logs would be equal without proving much.
    ASSERT_GT(first.lines.size(), 10u);
    EXPECT_EQ(first.lines, second.lines);
    EXPECT_EQ(first.drop_tiles, second.drop_tiles);
}

} // namespace
