// The shipped game, headless, on its first level in combat with the player holding the turn: cast
// requests become paid, animated casts in flight in the frame they are accepted, resolve once their
// animation has played or their charge is over, and summon creatures and flames onto the level.
#include "../assets/support.hpp"
#include "cast_fixture.hpp"
#include "engine/anim/anim.hpp"
#include "engine/app/time.hpp"
#include "engine/ldtk/plugin.hpp"
#include "engine/render/sprite.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/gridcore/tracking.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/gameplay/abilities/cast_request.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/abilities/pending_abilities.hpp"
#include "src/gameplay/abilities/status/components.hpp"
#include "src/gameplay/combat_mode/actions.hpp"
#include "src/gameplay/combat_mode/combat_log.hpp"
#include "src/gameplay/combat_mode/manager.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"
#include "src/gameplay/combat_mode/turn_order_systems.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/spawning/templates.hpp"
#include "src/world/definitions.hpp"
#include "src/world/interaction/navigation.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace {

using namespace duskmere::gameplay;
using abilities::cast_request::AbilityCastRequest;
using abilities::cast_request::CastFailureReason;
using abilities::cast_request::FailedCastRequest;
using abilities::cast_request::RequestedTargeting;
using abilities::components::CastingAbility;
using abilities::components::PendingAbilities;
using abilities::runtime::PendingAbilityState;
using abilities::status::components::ActiveStatus;
using abilities::status::components::StatusEffects;
using abilities::status::components::Stunned;
using combat_mode::manager::TurnEnded;
using combat_mode::manager::TurnStarted;
using combat_mode::transition::CombatState;
using duskmere::actors::faction::Faction;
using duskmere::spawning::template_file::SpawnTemplateFile;
using duskmere::spawning::templates::Hazard;
using duskmere::spawning::templates::SummonedBy;
using duskmere::spawning::templates::SummonLifetime;
using duskmere::spawning::templates::TemplateActorOptions;
using duskmere::system::state::GameState;
using duskmere::world::interaction::navigation::NavigationMap;
using engine::ecs::Entity;
using engine::ecs::Query;
using engine::ecs::With;
using engine::math::IVec2;
using entity_stats::combat_stats::ActionPointState;
using entity_stats::combat_stats::HealthStat;
using entity_stats::combat_stats::ManaStat;
using norrick_gridcore::components::GridArea;
using norrick_gridcore::tracking::GridTracker;

CombatState& combat_state(engine::ecs::World& w) {
    return w.resource_mut<CombatState>();
}

// A creature of the enemy side from its spawn template, on a tile of the active level.
Entity spawn_template(engine::app::App& app, std::string id, IVec2 tile) {
    struct Request {
        std::string id;
        IVec2 tile;
        Entity spawned = Entity::PLACEHOLDER;
    };
    Request request{std::move(id), tile};
    auto build = [](engine::ecs::In<Request*> in, engine::ecs::Commands commands,
                    engine::ecs::Res<duskmere::assets::setup::AssetHandles> handles,
                    engine::ecs::Res<engine::asset::Assets<SpawnTemplateFile>> templates) {
        Request& r = *in.value;
        const auto handle = handles->try_get_spawn_template_file(r.id);
        const SpawnTemplateFile* tmpl = handle ? templates->get(*handle) : nullptr;
        if (!tmpl)
            return;
        TemplateActorOptions options;
        options.transform = duskmere::spawning::templates::tile_transform(r.tile.x, r.tile.y);
        options.faction = Faction::Enemy;
        r.spawned = duskmere::spawning::templates::build_template_actor(commands, handles.get(), r.tile.x,
                                                                        r.tile.y, options, *tmpl);
    };
    EXPECT_TRUE(engine::ecs::run_system_cached_with(app.world(), +build, &request));
    return request.spawned;
}

// The tile lies on the active level and can be walked on.
bool walkable(engine::app::App& app, IVec2 tile) {
    std::pair<IVec2, bool> probe{tile, false};
    auto test = [](engine::ecs::In<std::pair<IVec2, bool>*> in, engine::ldtk::MapQuery map) {
        const NavigationMap nav(map);
        const IVec2 t = in.value->first;
        in.value->second = nav.has_level() && nav.in_bounds(t.x, t.y) && nav.is_walkable(t.x, t.y);
    };
    EXPECT_TRUE(engine::ecs::run_system_cached_with(app.world(), +test, &probe));
    return probe.second;
}

template <class Tag> Entity first_with(engine::ecs::World& w) {
    for (Entity e : Query<Entity, With<Tag>, With<GridArea>>(w, 0, w.change_tick()))
        return e;
    return Entity::PLACEHOLDER;
}

// The shipped game, headless, on its first level, with its player and one of its creatures, tough
// enough to outlive every hit of a test: a creature at 0 health dies and is gone.
struct FirstLevel {
    engine::app::App app = game();
    Entity player = Entity::PLACEHOLDER;
    Entity creature = Entity::PLACEHOLDER;

    static engine::app::App game() {
        duskmere::EngineDefaults defaults;
        defaults.headless = true;
        return duskmere::build_app(std::move(defaults));
    }
    FirstLevel() { enter(); }
    void enter() {
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(100)));
        auto run_until = [&](GameState s) {
            for (int i = 0; i < 100 && assets_test::state_of(app) != s; ++i)
                assets_test::settle_and_update(app);
            return assets_test::state_of(app) == s;
        };
        ASSERT_TRUE(run_until(GameState::Splash));
        app.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
        ASSERT_TRUE(run_until(GameState::MainMenu));
        app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
        ASSERT_TRUE(run_until(GameState::InGame));
        for (int i = 0; i < 2; ++i)
            assets_test::settle_and_update(app);
        auto& w = app.world();
        player = first_with<duskmere::actors::tags::Player>(w);
        creature = first_with<duskmere::actors::tags::Creep>(w);
        ASSERT_NE(player, Entity::PLACEHOLDER);
        ASSERT_NE(creature, Entity::PLACEHOLDER);
        w.get_mut<HealthStat>(creature)->value = entity_stats::combat_stats::StatValue::full(1000);
    }
    // Puts the creature `tiles` to the player's right; the player's own area.
    GridArea creature_right_of_player(std::int32_t tiles) {
        auto& w = app.world();
        const GridArea at = *w.get<GridArea>(player);
        *w.get_mut<GridArea>(creature) = GridArea{at.x + tiles, at.y, 1, 1};
        return at;
    }
};

TEST(CastRoad, RequestsOnTheFirstLevelBecomePaidAnimatedCasts) {
    FirstLevel level;
    ASSERT_FALSE(HasFatalFailure());
    engine::app::App& app = level.app;
    auto& w = app.world();
    const Entity player = level.player, creature = level.creature;
    // Turn order comes later: combat and the player's turn are set up by hand, the creature three
    // tiles to the player's right.
    const GridArea at = level.creature_right_of_player(3);
    w.resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Combat;
    auto& combat = combat_state(w);
    combat.current_turn = player;
    combat.turn_count = 4;
    combat.waiting_for_animation = true; // holds the turn order on the player
    assets_test::settle_and_update(app);
    const std::uint64_t points = w.get<ActionPointState>(player)->value;
    const std::int32_t mana = w.get<ManaStat>(player)->value.current;
    ASSERT_GE(points, 3u);

    // Sure hits: the venom dart's miss chance is not what this road is about.
    w.insert(player, entity_stats::combat_stats::CombatStats{0, 100, 0, 0, 1.5f, {}});
    const std::int32_t creature_hp = w.get<HealthStat>(creature)->value.current;
    auto frames_until = [&](auto done) {
        for (int i = 0; i < 100 && !done(); ++i)
            assets_test::settle_and_update(app);
        return done();
    };

    const RequestedTargeting at_creature{creature, IVec2{at.x + 3, at.y}, std::nullopt};
    w.insert(player, AbilityCastRequest{"venom_bolt", at_creature, 0});
    assets_test::settle_and_update(app);
    ASSERT_TRUE(w.get<CastingAbility>(player));
    EXPECT_EQ(w.get<CastingAbility>(player)->instance_id, "pending_0");
    EXPECT_EQ(w.get<ActionPointState>(player)->value, points - 1);
    EXPECT_EQ(w.get<ManaStat>(player)->value.current, mana - 10);
    EXPECT_EQ(w.get<engine::anim::Facing>(player)->direction, engine::anim::Direction::Right);
    ASSERT_TRUE(w.get<engine::anim::AnimationOverride>(player));
    EXPECT_EQ(w.get<engine::anim::AnimationOverride>(player)->name, "attack");
    EXPECT_EQ(w.get<HealthStat>(creature)->value.current, creature_hp) << "held until the attack has played";

    ASSERT_TRUE(frames_until([&] { return !w.get<CastingAbility>(player); }));
    EXPECT_FALSE(w.get<engine::anim::AnimationOverride>(player));
    EXPECT_FALSE(w.resource<PendingAbilities>().get("pending_0"));
    EXPECT_LT(w.get<HealthStat>(creature)->value.current, creature_hp);
    ASSERT_TRUE(w.get<StatusEffects>(creature));
    EXPECT_EQ(w.get<StatusEffects>(creature)->list.at(0).id, "poisoned");

    // Out of reach of a melee attack: refused and nothing paid.
    const std::uint64_t before = w.get<ActionPointState>(player)->value;
    // The refusal completes the action in the same frame, which takes the request off again.
    app.insert_resource(cast_test::Refusals{});
    app.add_observer(&cast_test::record_refusal);
    w.insert(player, AbilityCastRequest{"basic_attack", at_creature, 0});
    assets_test::settle_and_update(app);
    EXPECT_EQ(w.resource<cast_test::Refusals>().last.at(player), CastFailureReason::OutOfRange);
    EXPECT_EQ(w.get<ActionPointState>(player)->value, before);
    w.remove<FailedCastRequest>(player);

    // A wall of fire along the row: the creature three tiles away burns, and flames stay on the free
    // walkable tiles of the line only.
    w.get_mut<ActionPointState>(player)->value = 3;
    const std::int32_t burning_hp = w.get<HealthStat>(creature)->value.current;
    w.insert(player, AbilityCastRequest{"wall_of_flame", at_creature, 0});
    ASSERT_TRUE(
        frames_until([&] { return !w.get<CastingAbility>(player) && !w.get<AbilityCastRequest>(player); }));
    EXPECT_FALSE(w.get<FailedCastRequest>(player));
    EXPECT_LT(w.get<HealthStat>(creature)->value.current, burning_hp);
    const auto& grid = w.resource<GridTracker>();
    std::vector<IVec2> free_line;
    for (std::int32_t i = 1; i <= 4; ++i) {
        const IVec2 tile{at.x + i, at.y};
        const auto it = grid.cell_entities.find({tile.x, tile.y});
        const bool taken = it != grid.cell_entities.end() &&
                           std::ranges::any_of(it->second, [&](Entity e) { return !w.get<Hazard>(e); });
        if (walkable(app, tile) && !taken)
            free_line.push_back(tile);
    }
    std::vector<IVec2> flames;
    for (auto [e, hazard] : Query<Entity, const Hazard&>(w, 0, w.change_tick())) {
        flames.push_back(hazard.tile);
        EXPECT_TRUE(w.get<engine::render::Sprite>(e)) << "a flame is seen";
        EXPECT_EQ(hazard.remaining, 2u);
    }
    std::ranges::sort(flames, {}, [](IVec2 t) { return t.x; });
    EXPECT_FALSE(free_line.empty());
    EXPECT_EQ(flames, free_line);
    EXPECT_FALSE(std::ranges::count(flames, IVec2{at.x + 3, at.y})) << "not under the creature";

    // An orc shaman calls a dire wolf onto its own tile: it lands on the nearest free walkable tile.
    const Entity shaman = spawn_template(app, "orc_shaman", {at.x - 3, at.y});
    ASSERT_NE(shaman, Entity::PLACEHOLDER);
    assets_test::settle_and_update(app);
    combat_state(w).current_turn = shaman;
    w.insert(shaman,
             AbilityCastRequest{"summon_wolf", {std::nullopt, IVec2{at.x - 3, at.y}, std::nullopt}, 0});
    ASSERT_TRUE(
        frames_until([&] { return !w.get<CastingAbility>(shaman) && !w.get<AbilityCastRequest>(shaman); }));
    EXPECT_FALSE(w.get<FailedCastRequest>(shaman));
    std::vector<Entity> wolves;
    for (auto [e, by] : Query<Entity, const SummonedBy&>(w, 0, w.change_tick()))
        if (by.caster == shaman)
            wolves.push_back(e);
    ASSERT_EQ(wolves.size(), 1u);
    const Entity wolf = wolves[0];
    EXPECT_EQ(w.get<engine::ecs::Name>(wolf)->value, "Dire Wolf");
    EXPECT_TRUE(w.get<combat_mode::turn_order::Combatant>(wolf));
    EXPECT_TRUE(w.get<combat_mode::turn_order::TurnOrder>(wolf));
    EXPECT_EQ(w.get<SummonLifetime>(wolf)->turns, 2u);
    EXPECT_EQ(*w.get<Faction>(wolf), *w.get<Faction>(shaman));
    const GridArea wolf_at = *w.get<GridArea>(wolf);
    EXPECT_EQ(std::max(std::abs(wolf_at.x - (at.x - 3)), std::abs(wolf_at.y - at.y)), 1) << "ring one";
    EXPECT_TRUE(walkable(app, {wolf_at.x, wolf_at.y}));
    EXPECT_EQ(grid.entities_at(wolf_at.x, wolf_at.y), std::vector<Entity>{wolf});

    // A charged strike at the creature next to the player resolves at the player's next turn start;
    // a stun before that breaks it off without its effect.
    *w.get_mut<GridArea>(creature) = GridArea{at.x + 1, at.y, 1, 1};
    const RequestedTargeting adjacent{creature, IVec2{at.x + 1, at.y}, std::nullopt};
    for (bool stunned : {false, true}) {
        // The parked cast ends the player's turn, so the fight moves on between the two rounds.
        combat_state(w).current_turn = player;
        combat_state(w).turn_count = 4;
        w.get_mut<ActionPointState>(player)->value = 3;
        w.insert(player, AbilityCastRequest{"charged_strike", adjacent, 0});
        assets_test::settle_and_update(app);
        ASSERT_TRUE(w.get<CastingAbility>(player));
        const std::string id = w.get<CastingAbility>(player)->instance_id;
        const auto* charged = w.resource<PendingAbilities>().get(id);
        ASSERT_TRUE(charged);
        EXPECT_EQ(charged->ability_id, "charged_strike");
        EXPECT_EQ(charged->state, PendingAbilityState::charging());
        EXPECT_EQ(charged->resolve_on_turn, 5u);
        ASSERT_TRUE(frames_until([&] { return !w.get<engine::anim::AnimationOverride>(player); }));
        const std::int32_t hp = w.get<HealthStat>(creature)->value.current;
        if (stunned)
            w.insert(player, Stunned{});
        else
            w.resource_mut<engine::ecs::Messages<TurnStarted>>().write(TurnStarted{player});
        assets_test::settle_and_update(app);
        EXPECT_FALSE(w.resource<PendingAbilities>().get(id)) << stunned;
        EXPECT_FALSE(w.get<CastingAbility>(player)) << stunned;
        if (stunned) {
            EXPECT_EQ(w.get<HealthStat>(creature)->value.current, hp) << "no complete phase";
        } else {
            EXPECT_LT(w.get<HealthStat>(creature)->value.current, hp);
        }
    }
}

// The shaman's frost burst weakens every creature in its cross, whether the AI casts it on a tile or
// the player names the creature standing there; the shaman, outside the cross, is spared.
TEST(CastRoad, FrostBurstWeakensWhatItHits) {
    FirstLevel level;
    ASSERT_FALSE(HasFatalFailure());
    const GridArea at = level.creature_right_of_player(2);
    auto& w = level.app.world();
    const Entity player = level.player, creature = level.creature;
    const Entity shaman = spawn_template(level.app, "orc_shaman", {at.x - 3, at.y});
    ASSERT_NE(shaman, Entity::PLACEHOLDER);
    w.resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Combat;
    combat_state(w).current_turn = shaman;
    combat_state(w).waiting_for_animation = true; // holds the turn order on the shaman
    assets_test::settle_and_update(level.app);

    const IVec2 aim{at.x, at.y};
    for (const auto& [who, targets] :
         {std::pair{"the AI", RequestedTargeting{std::nullopt, aim, std::nullopt}},
          std::pair{"the player", RequestedTargeting{player, aim, std::nullopt}}}) {
        SCOPED_TRACE(who);
        for (Entity e : {player, creature, shaman})
            w.remove<StatusEffects>(e);
        w.get_mut<ActionPointState>(shaman)->value = 3;
        w.insert(shaman, AbilityCastRequest{"frost_burst", targets, 0});
        for (int i = 0; i < 100 && (w.get<CastingAbility>(shaman) || w.get<AbilityCastRequest>(shaman)); ++i)
            assets_test::settle_and_update(level.app);
        ASSERT_FALSE(w.get<CastingAbility>(shaman) || w.get<AbilityCastRequest>(shaman));
        EXPECT_FALSE(w.get<FailedCastRequest>(shaman));
        auto weakened = [&](Entity e) {
            const auto* statuses = w.get<StatusEffects>(e);
            return statuses &&
                   std::ranges::any_of(statuses->list, [](const auto& s) { return s.id == "weakened"; });
        };
        EXPECT_TRUE(weakened(player));
        EXPECT_TRUE(weakened(creature));
        EXPECT_FALSE(weakened(shaman));
    }
}

// A charged or delayed cast aimed at a unit alone, as the AI builds it, whose unit has left the grid
// before the cast resolves (dead of a poison tick, or a summon whose time ran out) strikes nobody:
// not its caster, not the caster's neighbour, not the departed unit off the grid. The form the
// player's bar sends also names the tile, and that cast still lands on it. The cast goes through
// the fight's own action path, which also writes its line to the combat log.
TEST(CastRoad, AUnitCastWhoseUnitHasLeftTheGridStrikesNobody) {
    enum class Leaves { Poisoned, Expired };
    struct Case {
        const char* ability;
        const char* name;
        Leaves leaves;
        bool with_tile;
    };
    const Case cases[] = {
        {"charged_strike", "Charged Strike", Leaves::Poisoned, false},
        {"charged_strike", "Charged Strike", Leaves::Expired, false},
        {"delayed_blast", "Delayed Blast", Leaves::Poisoned, false},
        {"delayed_blast", "Delayed Blast", Leaves::Expired, false},
        {"charged_strike", "Charged Strike", Leaves::Expired, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}, {}{}", c.ability, c.leaves == Leaves::Poisoned ? "poisoned" : "expired",
                                 c.with_tile ? ", with its tile" : ""));
        FirstLevel level;
        ASSERT_FALSE(HasFatalFailure());
        engine::app::App& app = level.app;
        auto& w = app.world();
        const Entity player = level.player;
        auto frame = [&] { assets_test::settle_and_update(app); };
        // The target and the caster's neighbour on two walkable tiles beside the player.
        const GridArea at = *w.get<GridArea>(player);
        std::vector<IVec2> beside;
        for (IVec2 d : {IVec2{1, 0}, IVec2{-1, 0}, IVec2{0, 1}, IVec2{0, -1}})
            if (walkable(app, {at.x + d.x, at.y + d.y}))
                beside.push_back({at.x + d.x, at.y + d.y});
        ASSERT_GE(beside.size(), 2u);
        const IVec2 tile = beside[0];
        const Entity neighbour = level.creature;
        *w.get_mut<GridArea>(neighbour) = GridArea{beside[1].x, beside[1].y, 1, 1};
        const Entity target = spawn_template(
            app, c.leaves == Leaves::Poisoned ? "swamp_blade_orc" : "summoned_dire_wolf", tile);
        ASSERT_NE(target, Entity::PLACEHOLDER);
        if (c.leaves == Leaves::Poisoned) {
            w.get_mut<HealthStat>(target)->value = entity_stats::combat_stats::StatValue::full(1);
            w.insert(target, StatusEffects{{ActiveStatus{"poisoned", 3, 1}}});
        } else {
            w.insert(target, SummonLifetime{1});
        }

        // The player's turn, held there: the parked cast takes its points, and the turn stays.
        w.resource_mut<mode_manager::GameplayMode>().value = mode_manager::GameplayModeKind::Combat;
        w.resource_mut<combat_mode::turn_order::TurnPacing>().timer =
            engine::app::Timer::from_seconds(1.0e6f, engine::app::TimerMode::Once);
        combat_state(w).current_turn = player;
        combat_state(w).turn_count = 4;
        frame();
        ASSERT_EQ(w.resource<GridTracker>().entities_at(tile.x, tile.y), std::vector<Entity>{target});
        w.resource_mut<combat_mode::combat_log::CombatLog>().lines.clear();
        combat_mode::actions::QueuedAction skill;
        skill.action_type = combat_mode::actions::CombatActionType::Skill;
        skill.ability_request = AbilityCastRequest{
            c.ability, {target, c.with_tile ? std::optional(tile) : std::nullopt, std::nullopt}, 0};
        w.insert(player, skill);
        for (int i = 0; i < 100 && (w.get<combat_mode::actions::QueuedAction>(player) ||
                                    w.get<engine::anim::AnimationOverride>(player));
             ++i)
            frame();
        ASSERT_FALSE(w.get<engine::anim::AnimationOverride>(player));
        ASSERT_EQ(w.resource<PendingAbilities>().size(), 1u) << "parked";
        const auto& lines = w.resource<combat_mode::combat_log::CombatLog>().lines;
        const std::string cast_line =
            fmt::format("Player cast {} at {}", c.name, w.get<engine::ecs::Name>(target)->value);
        EXPECT_EQ(std::ranges::count(lines, cast_line), 1) << fmt::format("{}", fmt::join(lines, " | "));

        // The unit leaves the grid at its own turn.
        if (c.leaves == Leaves::Poisoned)
            w.resource_mut<engine::ecs::Messages<TurnStarted>>().write(TurnStarted{target});
        else
            w.resource_mut<engine::ecs::Messages<TurnEnded>>().write(TurnEnded{target});
        frame();
        ASSERT_TRUE(w.resource<GridTracker>().cells_of(target).empty());
        // Whoever stands on the named tile now takes the bar's cast.
        if (c.with_tile) {
            *w.get_mut<GridArea>(neighbour) = GridArea{tile.x, tile.y, 1, 1};
            frame();
        }
        auto health = [&](Entity e) {
            const auto* h = w.get<HealthStat>(e);
            return h ? h->value.current : -1;
        };
        auto poisoned = [&](Entity e) {
            const auto* statuses = w.get<StatusEffects>(e);
            return statuses &&
                   std::ranges::any_of(statuses->list, [](const auto& s) { return s.id == "poisoned"; });
        };
        const std::int32_t caster_hp = health(player), neighbour_hp = health(neighbour),
                           departed_hp = health(target);
        const bool departed_poisoned = poisoned(target);
        w.resource_mut<combat_mode::combat_log::CombatLog>().lines.clear();

        w.resource_mut<engine::ecs::Messages<TurnStarted>>().write(TurnStarted{player});
        frame();
        EXPECT_TRUE(w.resource<PendingAbilities>().empty()) << "resolved or spent";
        EXPECT_EQ(health(player), caster_hp);
        EXPECT_FALSE(poisoned(player));
        if (c.with_tile)
            EXPECT_LT(health(neighbour), neighbour_hp);
        else
            EXPECT_EQ(health(neighbour), neighbour_hp);
        EXPECT_EQ(health(target), departed_hp);
        EXPECT_EQ(poisoned(target), departed_poisoned);
        EXPECT_EQ(
            std::ranges::count_if(lines, [](const std::string& l) { return l.ends_with(" was defeated"); }),
            0)
            << fmt::format("{}", fmt::join(lines, " | "));
    }
}

} // namespace
