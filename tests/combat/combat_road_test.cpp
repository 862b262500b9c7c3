// The shipped game, headless, on its first level: the goblins see the player and a fight begins;
// turns rotate under the stand-in decisions (the player skipping with Space) with their upkeep; a flame left
// under a goblin burns it and dies out; F2 leaves the fight and the player walks; and once the goblins are
// gone the next fight ends with the player's win and leaves nothing of combat behind. A Swamp Orc Blade
// fights with its charged strike, whose landing never ends the skill the blade starts in the same frame.
// A fight begun under a walk leaves the player's first action to its own end.
#include "../assets/support.hpp"
#include "engine/anim/anim.hpp"
#include "engine/app/time.hpp"
#include "engine/ecs/system.hpp"
#include "engine/input/button_input.hpp"
#include "engine/input/keycode.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/log/log.hpp"
#include "libs/dice/roll.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/render.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "tests/support/headless_game.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"
#include "src/gameplay/combat_mode/turn_order_systems.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/spawning/spawnable.hpp"
#include "src/spawning/template_file.hpp"
#include "src/spawning/templates.hpp"
#include "src/world/definitions.hpp"
#include "tests/support/log_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace duskmere::gameplay;
using combat_mode::manager::TurnStarted;
using combat_mode::transition::CombatResult;
using combat_mode::transition::CombatState;
using combat_mode::transition::ExitCombat;
using combat_mode::turn_order::Combatant;
using combat_mode::turn_order::TurnOrder;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using engine::ecs::Query;
using engine::ecs::With;
using entity_stats::combat_stats::ActionPoints;
using entity_stats::combat_stats::ActionPointState;
using entity_stats::combat_stats::HealthStat;
using entity_stats::combat_stats::ManaStat;
using mode_manager::GameplayModeKind;
using norrick_gridcore::components::GridArea;

struct FlameOrder {
    Entity caster;
    GridArea at;
    std::uint32_t turns;
};

// The flame as an ability would leave it: built from its template, owned by its caster.
void place_flame(
    engine::ecs::In<FlameOrder> order, engine::ecs::Commands commands,
    engine::ecs::Res<duskmere::assets::setup::AssetHandles> assets,
    engine::ecs::Res<engine::asset::Assets<duskmere::spawning::template_file::SpawnTemplateFile>> files) {
    const auto* tmpl = files->get(assets->spawn_template_file.at("summoned_flame").id());
    ASSERT_TRUE(tmpl && tmpl->hazard);
    const Entity flame = duskmere::spawning::templates::build_template_hazard(
        commands, *assets, order->at.x, order->at.y, std::nullopt, *tmpl, *tmpl->hazard, order->caster,
        order->turns);
    ASSERT_NE(flame, Entity::PLACEHOLDER);
}

using test_support::headless_game;

struct Road {
    // First in, last out: it puts back the filter from before the app, which installs the game's.
    test_support::LogFilterGuard log_filter{};
    engine::app::App app;
    engine::log::CaptureSink logs{};
    std::size_t started_cursor = 0;
    std::vector<Entity> starts{}; // every turn start seen so far

    engine::ecs::World& w() { return app.world(); }
    GameplayModeKind mode() { return w().resource<mode_manager::GameplayMode>().value; }
    // The player waits for its choice on its turns; Space passes them here.
    bool skip_player_turns = true;
    void frame() {
        bool pressed = false;
        if (skip_player_turns)
            for (Entity e : Query<Entity, With<combat_mode::player_turn::AwaitingPlayerInput>>(w(), 0, w().change_tick()))
                (void)e, pressed = true;
        if (pressed)
            engine::input::synthetic::press_key(w(), engine::input::KeyCode::Space);
        assets_test::settle_and_update(app);
        if (pressed)
            engine::input::synthetic::release_key(w(), engine::input::KeyCode::Space);
        w().resource<engine::ecs::Messages<TurnStarted>>().read_from(
            started_cursor, [&](const TurnStarted& t) { starts.push_back(t.entity); });
    }
    template <class Done> bool frames_until(int limit, Done done) {
        for (int i = 0; i < limit && !done(); ++i)
            frame();
        return done();
    }
    // Gathered before any of them is changed: a change to one while the query walks would move rows
    // under it.
    template <class... Filter> std::vector<Entity> entities() {
        std::vector<Entity> out;
        for (Entity e : Query<Entity, Filter...>(w(), 0, w().change_tick()))
            out.push_back(e);
        return out;
    }
    std::vector<Entity> combatants() { return entities<With<Combatant>>(); }
    Entity player() {
        for (Entity e :
             Query<Entity, With<duskmere::actors::tags::Player>, With<GridArea>>(w(), 0, w().change_tick()))
            return e;
        return Entity::PLACEHOLDER;
    }
    // From the splash screen to the first level in play, then the fight's own log filter and seed.
    bool start_first_level() {
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
        auto state_is = [&](GameState s) { return assets_test::state_of(app) == s; };
        if (!frames_until(100, [&] { return state_is(GameState::Splash); }))
            return false;
        w().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
        if (!frames_until(100, [&] { return state_is(GameState::MainMenu); }))
            return false;
        app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
        if (!frames_until(100, [&] { return state_is(GameState::InGame); }))
            return false;
        frames_until(3, [] { return false; });
        log_filter.set("warn,duskmere=info");
        norrick_dice::seed_thread_generator(2026);
        return mode() == GameplayModeKind::Explore;
    }
    void press_f2() {
        engine::input::synthetic::press_key(w(), engine::input::KeyCode::F2);
        frame();
        engine::input::synthetic::release_key(w(), engine::input::KeyCode::F2);
        frame();
    }
};

TEST(CombatRoad, AFightOnTheFirstLevelFromSightToVictory) {
    Road r{.app = headless_game()};
    ASSERT_TRUE(r.start_first_level());
    const Entity player = r.player();
    std::map<std::string, Entity> creeps;
    for (auto [e, name] : Query<Entity, const engine::ecs::Name&, With<duskmere::actors::tags::Creep>>(
             r.w(), 0, r.w().change_tick()))
        creeps[name.value] = e;
    ASSERT_NE(player, Entity::PLACEHOLDER);
    ASSERT_TRUE(creeps.contains("Goblin Hunter") && creeps.contains("Goblin Blade"));
    const Entity hunter = creeps["Goblin Hunter"], blade = creeps["Goblin Blade"];

    // The player steps up to the hunter, a tile a frame as a walk would: hostile sight starts the
    // fight with the whole group.
    const GridArea hunter_at = *r.w().get<GridArea>(hunter);
    const GridArea start = *r.w().get<GridArea>(player);
    r.starts.clear();
    ASSERT_TRUE(r.frames_until(6, [&] {
        *r.w().get_mut<GridArea>(player) = GridArea{hunter_at.x - 1, hunter_at.y, 1, 1};
        return r.mode() == GameplayModeKind::Combat;
    }));
    r.frame();
    auto fighters = r.combatants();
    std::sort(fighters.begin(), fighters.end());
    std::vector<Entity> expected{player, hunter, blade};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fighters, expected);
    // The goblins hold still and wait out their turns, so this road watches the turn machinery
    // alone; their fighting has tests of its own.
    for (Entity goblin : {hunter, blade}) {
        r.w().remove<duskmere::gameplay::abilities::components::AbilityInventory>(goblin);
        r.w().insert(goblin, duskmere::spawning::template_file::BasicAiType::None);
    }

    // Turns follow the initiatives, round after round, each refilling the points; the player's
    // mana regenerates at its turn start.
    auto& mana = r.w().get_mut<ManaStat>(player)->value;
    mana.current = mana.maximum > 40 ? mana.maximum - 40 : 0;
    const std::int32_t low_mana = mana.current;
    ASSERT_TRUE(r.frames_until(60, [&] { return r.starts.size() >= 4; }));
    auto initiative = [&](Entity e) { return r.w().get<TurnOrder>(e)->initiative; };
    EXPECT_GE(initiative(r.starts[0]), initiative(r.starts[1]));
    EXPECT_GE(initiative(r.starts[1]), initiative(r.starts[2]));
    EXPECT_EQ(r.starts[3], r.starts[0]);
    r.frame();
    for (Entity e : {player, hunter, blade})
        EXPECT_TRUE(r.logs.contains(
            fmt::format("Reset action points for {} to {}", e, r.w().get<ActionPoints>(e)->value)))
            << fmt::format("{}", e);
    EXPECT_GT(r.w().get<ManaStat>(player)->value.current, low_mana);

    // A flame of the player's lies under the blade for two of the player's turns.
    const GridArea blade_at = *r.w().get<GridArea>(blade);
    ASSERT_TRUE(engine::ecs::run_system_cached_with(r.w(), place_flame, FlameOrder{player, blade_at, 2}));
    const std::int32_t blade_health = r.w().get<HealthStat>(blade)->value.current;
    r.starts.clear();
    std::size_t player_turns = 0;
    ASSERT_TRUE(r.frames_until(80, [&] {
        player_turns = static_cast<std::size_t>(std::count(r.starts.begin(), r.starts.end(), player));
        return player_turns >= 2;
    }));
    r.frame();
    EXPECT_LT(r.w().get<HealthStat>(blade)->value.current, blade_health) << "burnt at its turn start";
    std::size_t hazards = 0;
    for (Entity e : Query<Entity, With<duskmere::spawning::templates::Hazard>>(r.w(), 0, r.w().change_tick()))
        (void)e, ++hazards;
    EXPECT_EQ(hazards, 0u) << "gone after two of its caster's turns";

    // F2 leaves the fight (the player back at the level's start, out of the goblins' sight, or they
    // would start the next fight at once); the player walks again.
    *r.w().get_mut<GridArea>(player) = start;
    r.frame();
    r.press_f2();
    EXPECT_EQ(r.mode(), GameplayModeKind::Explore);
    EXPECT_TRUE(r.combatants().empty());
    // Off towards the goblins again, as a pointer press sends it: the first step is enough, then the
    // walk is stopped.
    r.w().insert(player, movement::processing::MovementTarget{movement::processing::InputSource::Defer,
                                                              {hunter_at.x - 1, hunter_at.y}});
    const bool walked = r.frames_until(10, [&] { return !(*r.w().get<GridArea>(player) == start); });
    r.w().remove<movement::processing::MovementTarget>(player);
    EXPECT_TRUE(walked) << "the player walks after F2";
    EXPECT_EQ(r.mode(), GameplayModeKind::Explore);

    // Back beside the goblins and in combat; with the goblins gone the fight ends in the player's
    // favour.
    r.frames_until(10, [&] { return !r.w().get<movement::processing::IsMoving>(player); });
    ASSERT_TRUE(r.frames_until(6, [&] {
        *r.w().get_mut<GridArea>(player) = GridArea{hunter_at.x - 1, hunter_at.y, 1, 1};
        return r.mode() == GameplayModeKind::Combat;
    }));
    r.frames_until(3, [] { return false; });
    EXPECT_EQ(r.mode(), GameplayModeKind::Combat);
    EXPECT_EQ(r.combatants().size(), 3u);
    std::size_t exits = 0;
    std::optional<CombatResult> result;
    auto& exit_messages = r.w().resource<engine::ecs::Messages<ExitCombat>>();
    exit_messages.read_from(exits, [](const ExitCombat&) {});
    for (Entity e : {hunter, blade})
        r.w().despawn(e);
    EXPECT_TRUE(r.frames_until(10, [&] {
        r.w().resource<engine::ecs::Messages<ExitCombat>>().read_from(
            exits, [&](const ExitCombat& m) { result = m.result; });
        return r.mode() == GameplayModeKind::Explore;
    }));
    r.frame();
    EXPECT_EQ(result, CombatResult::Player);
    EXPECT_TRUE(r.combatants().empty());
    EXPECT_FALSE(r.w().get<TurnOrder>(player));
    EXPECT_FALSE(r.w().get<combat_mode::actions::QueuedAction>(player));
    EXPECT_FALSE(r.w().get<combat_mode::actions::ExecutingAction>(player));
    EXPECT_TRUE(r.w().resource<duskmere::gameplay::abilities::components::PendingAbilities>().empty());
    const CombatState& state = r.w().resource<CombatState>();
    EXPECT_TRUE(state.turn_queue.empty());
    EXPECT_FALSE(state.current_turn);
}

// The Swamp Orc Blade winds up its charged strike; the strike lands at the blade's next turn start,
// in the frame in which the blade already starts its next skill. That skill ends with its own cast:
// the blade never decides on points already spent (a cast refused as too tired, or a blow dropped
// for want of points), and every skill it starts ends once, under its own animation.
TEST(CombatRoad, AChargedStrikeLandingAtItsCastersTurnStartLeavesTheNextSkillToItsOwnCast) {
    Road r{.app = headless_game()};
    ASSERT_TRUE(r.start_first_level());
    const Entity player = r.player();
    ASSERT_NE(player, Entity::PLACEHOLDER);
    for (Entity e : r.entities<With<duskmere::actors::tags::Creep>>())
        r.w().despawn(e);
    r.w().get_mut<HealthStat>(player)->value = entity_stats::combat_stats::StatValue::full(100000);

    // The blade on a free tile beside the player.
    const GridArea at = *r.w().get<GridArea>(player);
    std::optional<Entity> blade;
    for (const engine::math::IVec2 step : {engine::math::IVec2{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        duskmere::spawning::SpawnableBox box = std::make_unique<duskmere::spawning::TemplateSpawn>(
            "swamp_blade_orc", std::nullopt, true, engine::math::IVec2{at.x + step.x, at.y + step.y});
        (void)engine::ecs::run_system_cached_with(r.w(), &duskmere::spawning::do_spawn, std::move(box));
        r.frame();
        for (Entity e : r.entities<With<duskmere::actors::tags::Creep>>()) {
            const GridArea* a = r.w().get<GridArea>(e);
            if (a && std::abs(a->x - at.x) + std::abs(a->y - at.y) == 1)
                blade = e;
            else
                r.w().despawn(e);
        }
        if (blade)
            break;
    }
    ASSERT_TRUE(blade);
    r.w().write_message(combat_mode::transition::EnterCombat{{player, *blade}});

    const std::string blade_text = fmt::format("{}", *blade);
    std::size_t casts = 0, skills_completed = 0, refused = 0, strikes_under_next_skill = 0;
    std::size_t decisions = 0, executed = 0;
    std::size_t blade_turns = 0;
    std::vector<std::string> charged;
    constexpr std::string_view created = "Created pending ability ";
    for (int i = 0; i < 3000 && (blade_turns < 12 || strikes_under_next_skill < 2); ++i) {
        r.logs.clear();
        const std::size_t seen = r.starts.size();
        r.frame();
        blade_turns += static_cast<std::size_t>(
            std::count(r.starts.begin() + std::ptrdiff_t(seen), r.starts.end(), *blade));
        for (const auto& record : r.logs.records()) {
            const std::string& line = record.message;
            const bool blades = line.find(blade_text) != std::string::npos;
            if (line.starts_with(created) && blades) {
                ++casts;
                if (line.find("Charging") != std::string::npos)
                    charged.push_back(
                        line.substr(created.size(), line.find(' ', created.size()) - created.size()));
            }
            if (line == "Action Skill completed for entity " + blade_text)
                ++skills_completed;
            if (line.starts_with("@@ AI ") && line.ends_with(" selecting action for entity " + blade_text))
                ++decisions;
            if (line.starts_with("Executing ") &&
                line.find(" action for entity " + blade_text + " (") != std::string::npos)
                ++executed;
            // Every refusal of a cast request is a warning of the initiation chain.
            if (record.level == engine::log::Level::Warn &&
                record.target == "duskmere::gameplay::abilities::systems::initiation" && blades)
                ++refused;
            for (const std::string& id : charged)
                if (line.starts_with("Executing complete_phase for ability " + id + " ") &&
                    r.w().get<abilities::cast_request::AbilityCastRequest>(*blade))
                    ++strikes_under_next_skill;
        }
        ASSERT_EQ(r.mode(), GameplayModeKind::Combat) << "the fight goes on";
    }
    EXPECT_GE(strikes_under_next_skill, 2u) << "a strike landed as the next skill started";
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(skills_completed, casts);
    EXPECT_GE(blade_turns, 12u);
    // Every decision is carried out: once a parked strike has ended the blade's turn, it decides
    // nothing more until its next turn (the last decision may still wait for its turn).
    EXPECT_GE(decisions, executed);
    EXPECT_LE(decisions, executed + 1);
}

// The player walks into the goblins' sight: the fight begins at the start of a step, and the step
// slides on into the fight. Its end is no action of the player's. The player's first action, taken
// as soon as it is asked for, is completed by its own end and nothing else; a move back to the tile
// the step left completes once, when its own slide is over.
TEST(CombatRoad, AStepUnderWayWhenAFightBeginsCompletesNoneOfThePlayersActions) {
    using combat_mode::actions::CombatActionType;
    using combat_mode::actions::QueuedAction;
    using combat_mode::player_turn::AwaitingPlayerInput;
    using engine::math::IVec2;
    using movement::processing::IsMoving;
    using norrick_gridcore::render::GridRenderOffset;
    Road r{.app = headless_game()};
    ASSERT_TRUE(r.start_first_level());
    // The game's own frame rate: the fight's first turn comes well within the step's slide.
    r.app.insert_resource(
        engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_secs_f32(1.0f / 60.0f)));
    const Entity player = r.player();
    ASSERT_NE(player, Entity::PLACEHOLDER);
    std::optional<Entity> hunter;
    for (Entity e : r.entities<With<engine::ecs::Name>, With<duskmere::actors::tags::Creep>>()) {
        if (r.w().get<engine::ecs::Name>(e)->value == "Goblin Hunter")
            hunter = e;
        // The goblins wait out their turns: the player's actions are watched here.
        r.w().remove<duskmere::gameplay::abilities::components::AbilityInventory>(e);
        r.w().insert(e, duskmere::spawning::template_file::BasicAiType::None);
    }
    ASSERT_TRUE(hunter);
    const GridArea hunter_at = *r.w().get<GridArea>(*hunter);
    auto tile_of = [&](Entity e) { return IVec2{r.w().get<GridArea>(e)->x, r.w().get<GridArea>(e)->y}; };
    auto sliding = [&] {
        const auto* offset = r.w().get<GridRenderOffset>(player);
        return offset && (offset->x != 0.0f || offset->y != 0.0f);
    };

    struct Case {
        const char* what;
        std::function<QueuedAction(IVec2 left)> first;
    };
    const Case cases[] = {
        {"a spell on oneself",
         [&](IVec2) {
             QueuedAction a;
             a.action_type = CombatActionType::Skill;
             a.target = player;
             a.ability_request = abilities::cast_request::AbilityCastRequest{
                 "renewing_light", {player, tile_of(player), std::nullopt}, 0};
             return a;
         }},
        {"an attack",
         [&](IVec2) {
             QueuedAction a;
             a.action_type = CombatActionType::Attack;
             a.target = *hunter;
             a.cost = 1;
             return a;
         }},
        {"a move back",
         [&](IVec2 left) {
             QueuedAction a;
             a.action_type = CombatActionType::Move;
             a.cost = 1;
             a.target_area = std::vector<IVec2>{left};
             return a;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Out of the last fight, beside the goblins: the next walk's first step starts the next.
        if (r.mode() == GameplayModeKind::Combat)
            r.press_f2();
        ASSERT_EQ(r.mode(), GameplayModeKind::Explore);
        // Towards the hunter; the step that brings it in sight starts the fight, whose first turn
        // comes at once, as in a game's first fight.
        r.w().insert_resource(combat_mode::turn_order::TurnPacing{});
        IVec2 left = tile_of(player), at = left;
        r.w().insert(player, movement::processing::MovementTarget{movement::processing::InputSource::Defer,
                                                                  {hunter_at.x - 1, hunter_at.y}});
        ASSERT_TRUE(r.frames_until(2000, [&] {
            if (tile_of(player) != at) {
                left = at;
                at = tile_of(player);
            }
            return r.mode() == GameplayModeKind::Combat;
        }));
        // The player moves first.
        r.w().get_mut<TurnOrder>(player)->initiative = 21;
        const std::size_t seen = r.starts.size();
        r.skip_player_turns = false;
        ASSERT_TRUE(r.frames_until(20, [&] { return r.w().get<AwaitingPlayerInput>(player) != nullptr; }));
        ASSERT_EQ(r.starts.at(seen), player);
        ASSERT_TRUE(sliding()) << "the step that began the fight is still under way";
        r.logs.clear();
        r.w().insert(player, c.first(left));
        r.w().remove<AwaitingPlayerInput>(player);
        r.skip_player_turns = true;

        // Until the player's turn has passed and its step is over.
        const std::string me = fmt::format("{}", player);
        std::vector<std::string> executed, completed;
        ASSERT_TRUE(r.frames_until(600, [&] {
            for (const auto& record : r.logs.records()) {
                const std::string& line = record.message;
                for (const char* kind : {"Move", "Attack", "Skill", "Defend"}) {
                    if (line == fmt::format("Executing {} action for entity {} (cost: 0 AP)", kind, me) ||
                        line == fmt::format("Executing {} action for entity {} (cost: 1 AP)", kind, me))
                        executed.push_back(kind);
                    if (line == fmt::format("Action {} completed for entity {}", kind, me)) {
                        completed.push_back(kind);
                        if (std::string_view(kind) == "Move") {
                            EXPECT_EQ(tile_of(player), left) << "a move completes on its destination";
                            EXPECT_FALSE(sliding()) << "a move completes once its slide is over";
                        }
                    }
                }
            }
            r.logs.clear();
            const bool passed = std::any_of(r.starts.begin() + std::ptrdiff_t(seen), r.starts.end(),
                                            [&](Entity e) { return e != player; });
            return passed && !r.w().get<IsMoving>(player) && !sliding();
        }));
        ASSERT_EQ(executed.size(), 1u);
        EXPECT_EQ(completed, executed);
    }
}

} // namespace
