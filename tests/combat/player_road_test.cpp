// The shipped game, headless, on its first level: the player's side of a fight through the real
// messages. Movement markers show on the player's turn, a picked marker walks (paid once) and the
// markers come back; the bar's Attack asks for the basic attack's markers and picks on the goblin
// blade cast until it dies, leaving loot, a corpse and its lines; then a goblin's attack fells the
// player and the death screen shows.
#include "../assets/support.hpp"
#include "engine/anim/anim.hpp"
#include "engine/app/time.hpp"
#include "engine/log/log.hpp"
#include "libs/dice/roll.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/combat_log.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/damage_indicator.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/selectors/movement.hpp"
#include "src/gameplay/selectors/skill.hpp"
#include "src/interface/combat_actions.hpp"
#include "src/interface/death_screen.hpp"
#include "src/world/definitions.hpp"
#include "tests/support/log_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace duskmere::gameplay;
using combat_mode::actions::CombatActionType;
using combat_mode::actions::QueuedAction;
using combat_mode::combat_resolution::Death;
using combat_mode::combat_resolution::Defeated;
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

// Plays a whole fight as one chain of stages, where a stage starts from the world the one before
// left behind, so their order matters. Input goes in as messages or direct component writes, and
// the outcome is read from components, resources, the combat log and messages. Waits are counted
// in frames, so a stalled game fails an assertion instead of hanging the run. An Inbox remembers
// how far it has read, so take hands back just what was written since the last take.
template <class M> struct Inbox {
    std::size_t cursor = 0;
    std::vector<M> take(engine::ecs::World& w) {
        std::vector<M> out;
        w.resource<engine::ecs::Messages<M>>().read_from(cursor, [&](const M& m) { out.push_back(m); });
        return out;
    }
};

TEST(PlayerRoad, MarkersMovesAttacksDeathsAndTheFall) {
    // Before the app, which sets the game's filter: that one goes too.
    const test_support::LogFilterGuard filter;
    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    engine::app::App app = duskmere::build_app(std::move(defaults));
    // Game time moves by a fixed 100 ms per update instead of following the wall clock, so ten
    // updates make one second on a slow or a fast machine alike.
    app.insert_resource(
        engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
    auto& w = app.world();
    auto frame = [&] { assets_test::settle_and_update(app); };
    // The condition is tested before a frame is run and once more at the end, so on success it is
    // called twice in a row with no frame between. Conditions with side effects, as several below
    // have, must therefore give the same answer when repeated.
    auto frames_until = [&](int limit, auto done) {
        for (int i = 0; i < limit && !done(); ++i)
            frame();
        return done();
    };
    auto state_is = [&](GameState s) { return assets_test::state_of(app) == s; };
    ASSERT_TRUE(frames_until(100, [&] { return state_is(GameState::Splash); }));
    w.resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
    ASSERT_TRUE(frames_until(100, [&] { return state_is(GameState::MainMenu); }));
    app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    ASSERT_TRUE(frames_until(100, [&] { return state_is(GameState::InGame); }));
    frames_until(3, [] { return false; });
    // Seeded after loading, so rolls made while the level loads cannot shift the sequence the
    // fight draws from.
    norrick_dice::seed_thread_generator(31);
    filter.set("warn,duskmere=info,combat_log=info");
    engine::log::CaptureSink logs;

    Entity player = Entity::PLACEHOLDER;
    for (Entity e :
         Query<Entity, With<duskmere::actors::tags::Player>, With<GridArea>>(w, 0, w.change_tick()))
        player = e;
    std::map<std::string, Entity> creeps;
    for (auto [e, name] :
         Query<Entity, const engine::ecs::Name&, With<duskmere::actors::tags::Creep>>(w, 0, w.change_tick()))
        creeps[name.value] = e;
    ASSERT_NE(player, Entity::PLACEHOLDER);
    ASSERT_TRUE(creeps.contains("Goblin Hunter") && creeps.contains("Goblin Blade"));
    const Entity hunter = creeps["Goblin Hunter"], blade = creeps["Goblin Blade"];
    // Taken while the blade exists; its entity is gone by the time the drop is compared with this.
    const auto loot = w.get<items::item_store::LootTable>(blade)->inventory;

    // Beside the blade: sight starts the fight.
    const GridArea blade_at = *w.get<GridArea>(blade);
    // The condition itself puts the player one tile from the blade before it looks at the mode, so
    // the placement is renewed ahead of each frame until combat begins.
    ASSERT_TRUE(frames_until(6, [&] {
        *w.get_mut<GridArea>(player) = GridArea{blade_at.x - 1, blade_at.y, 1, 1};
        return w.resource<mode_manager::GameplayMode>().value == GameplayModeKind::Combat;
    }));
    auto markers_shown = [&] {
        return !Query<Entity, With<selectors::movement::MovementSelector>>(w, 0, w.change_tick()).is_empty();
    };
    auto player_waits = [&] { return w.get<AwaitingPlayerInput>(player) != nullptr; };
    ASSERT_TRUE(frames_until(60, [&] { return player_waits() && markers_shown(); }));

    // A one-step marker, picked as its click would: paid once, walked, and the markers return.
    std::optional<selectors::movement::MovementCandidate> step;
    Entity set_entity = Entity::PLACEHOLDER;
    // Keeps the first candidate one step away together with the entity of its set, as the message
    // names both. A cost of at least 1 point is required because a free step would make the later
    // check of the points prove nothing.
    for (auto [e, set] :
         Query<Entity, const selectors::movement::MovementSelectorSet&>(w, 0, w.change_tick()))
        for (const auto& c : set.candidates)
            if (c.path_cost == 1 && c.ap_cost >= 1 && !step)
                step = c, set_entity = e;
    ASSERT_TRUE(step);
    // Read before the pick is sent. With 4 points and a cost of 1 the check below wants 3; paying
    // twice would leave 2.
    const std::uint64_t points = w.get<ActionPointState>(player)->value;
    w.write_message(selectors::movement::MoveSelectorPathSelected{
        player, set_entity, {step->destination}, step->ap_cost});
    ASSERT_TRUE(frames_until(30, [&] {
        const GridArea at = *w.get<GridArea>(player);
        return IVec2{at.x, at.y} == step->destination && player_waits();
    }));
    EXPECT_EQ(w.get<ActionPointState>(player)->value, points - step->ap_cost);
    ASSERT_TRUE(frames_until(5, markers_shown));

    // Back beside the blade, and at it through the bar until it falls.
    *w.get_mut<GridArea>(player) = GridArea{blade_at.x - 1, blade_at.y, 1, 1};
    // Enough health to outlast the goblins' attacks during the up to 600 frames that follow.
    w.get_mut<HealthStat>(player)->value = entity_stats::combat_stats::StatValue::full(1000);
    Inbox<items::drops::DropLoot> drops;
    // Reads and discards what was written before, so the count of drops below belongs to this
    // stage.
    drops.take(w);
    frame();
    int tick = 0;
    // Plays the player's part once per frame. With skill markers up it picks the blade's tile;
    // otherwise it presses Attack at counts 0, 3, 6 and so on, which leaves the markers time to
    // appear before the next press. The tile was read before the fight, so the loop relies on the
    // blade staying there.
    const bool fell = frames_until(600, [&] {
        if (!w.contains(blade))
            return true;
        if (player_waits() && !w.get<QueuedAction>(player)) {
            if (!Query<Entity, With<selectors::skill::SkillSelector>>(w, 0, w.change_tick()).is_empty())
                w.write_message(selectors::skill::SkillSelectorSelected{
                    player, Entity::PLACEHOLDER, {blade_at.x, blade_at.y}});
            else if (tick++ % 3 == 0)
                w.write_message(duskmere::interface::combat_actions::SelectCombatActionEvent{
                    duskmere::interface::combat_actions::CombatAction::Attack});
        }
        return false;
    });
    // Printed before the assertion, which leaves the test at once. The filter set earlier lets
    // info lines through, so the log shows how far the fight got.
    if (!fell)
        for (const auto& r : logs.records())
            if (r.message.find("did not run") == std::string::npos)
                std::printf("%s: %s\n", r.target.c_str(), r.message.c_str());
    ASSERT_TRUE(fell);
    auto dropped = drops.take(w);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].loot, loot);
    EXPECT_EQ(dropped[0].tile, (IVec2{blade_at.x, blade_at.y}));
    // Held by reference, so has_line also sees the lines added later by the hunter's attack.
    const auto& lines = w.resource<combat_mode::combat_log::CombatLog>().lines;
    auto has_line = [&](std::string_view prefix) {
        return std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(prefix); });
    };
    EXPECT_TRUE(has_line("Player cast Basic Attack at Goblin Blade"));
    EXPECT_TRUE(has_line("Goblin Blade took "));
    EXPECT_TRUE(has_line("Goblin Blade was defeated"));
    std::size_t corpses = 0;
    for (Entity e : Query<Entity, With<Death>>(w, 0, w.change_tick()))
        (void)e, ++corpses;
    EXPECT_EQ(corpses, 1u);
    EXPECT_TRUE(frames_until(30, [&] {
        return Query<Entity, With<Death>>(w, 0, w.change_tick()).is_empty();
    })) << "the corpse plays die and goes";

    // The hunter's attack, queued ahead of its turn, fells a player on 5 health.
    w.get_mut<HealthStat>(player)->value = entity_stats::combat_stats::StatValue{5, 5, 50};
    QueuedAction attack;
    attack.action_type = CombatActionType::Attack;
    attack.target = player;
    w.insert(hunter, attack);
    // Kept outside the condition, because the end of combat and the Defeated mark may come in
    // different frames: a result read once stays known while the cursor moves past its message.
    std::optional<CombatResult> result;
    std::size_t exits = 0;
    // The player passes its turns with a wait so that the hunter's turn can come. Unlike the
    // blade, the fallen player keeps its entity, on which Defeated is looked up.
    ASSERT_TRUE(frames_until(300, [&] {
        if (player_waits() && !w.get<QueuedAction>(player))
            w.insert(player, combat_mode::player_turn::wait_action());
        w.resource<engine::ecs::Messages<ExitCombat>>().read_from(
            exits, [&](const ExitCombat& m) { result = m.result; });
        return w.get<Defeated>(player) != nullptr && result.has_value();
    }));
    EXPECT_EQ(result, CombatResult::Enemy);
    EXPECT_TRUE(has_line("Goblin Hunter attacked Player"));
    // A hit larger than the 5 health left must not take it below 0.
    EXPECT_EQ(w.get<HealthStat>(player)->value.current, 0);
    EXPECT_TRUE(frames_until(30, [&] {
        return !Query<Entity, With<duskmere::interface::death_screen::DeathScreen>>(w, 0, w.change_tick())
                    .is_empty();
    }));
}

} // namespace
