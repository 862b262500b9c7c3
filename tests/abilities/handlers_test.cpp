// The handlers behind a phase's actions: caster moves, spawning of summons and hazards, and
// statuses applied to a target list.
#include "engine/ecs/transform.hpp"
#include "engine/render/sprite.hpp"
#include "execution_fixture.hpp"
#include "src/gameplay/combat_mode/turn_order.hpp"
#include "src/gameplay/movement/bodies.hpp"
#include "src/spawning/templates.hpp"

namespace exec_test {

using abilities::action_execution::movement::CasterMovePlan;
using abilities::action_execution::spawning::spawn_faction;
using abilities::actions::ApplyStatusAction;
using abilities::actions::CasterMoveMode;
using abilities::actions::MoveCasterAction;
using abilities::actions::SpawnEntityAction;
using abilities::actions::SpawnLocation;
using abilities::actions::SpawnPlacementRule;
using abilities::actions::SpawnTeamRule;
using duskmere::actors::faction::Faction;
using duskmere::spawning::templates::Hazard;
using duskmere::spawning::templates::HazardCaster;
using duskmere::spawning::templates::SummonedBy;
using duskmere::spawning::templates::SummonLifetime;
using engine::log::Level;
using norrick_gridcore::components::GridArea;

// ---------------------------------------------------------------- caster moves

struct MoveCase {
    const char* name;
    MoveCasterAction action;
    // Empty means that no tile was selected, which leaves a line without a direction.
    std::optional<IVec2> selected;
    std::expected<CasterMovePlan, std::string> plan; // the caster is filled in by the test
    // Compared for failing cases too, since the walk is recorded before its destination is
    // refused.
    std::vector<IVec2> traversed;
};

// Runs a table of actions against one fixed scene. No level is loaded, so only bodies on the grid
// can make a destination unusable. The caster's position is passed as (2, 2) each time, which
// keeps the cases independent of each other.
TEST(CasterMove, EachModeFindsItsDestinationAndReportsWhatItPasses) {
    ExecWorld w;
    // The caster on (2, 2); a creature on (3, 2), a rock (an object) on (4, 2).
    const Entity caster = w.actor({2, 2}), creature = w.actor({3, 2}), rock = w.object({4, 2});
    using M = CasterMoveMode;
    // The last value marks a destination that is occupied but was accepted because the action does
    // not stop on collision.
    auto plan = [&](IVec2 to, bool blocked) { return CasterMovePlan{caster, {2, 2}, to, blocked}; };
    auto fail = [](std::string m) { return std::unexpected(std::move(m)); };
    // Each action lists mode, distance and whether to stop on collision. A line reduces the aim to
    // a step of -1, 0 or 1 per axis: from (2, 2) to (4, 7) is (2, 5), hence (1, 1), and two steps
    // end on (4, 4). With stopping, the walk toward (9, 2) enters the creature's tile (3, 2),
    // halts before the rock on (4, 2), and is then refused because (3, 2) is occupied. Without
    // stopping, the same kind of occupied end yields a blocked plan instead of an error.
    const MoveCase cases[] = {
        {"a line goes its full length, past the selected tile",
         {M::AlongAbilityLine, 3, false},
         IVec2{2, 4},
         plan({2, 5}, false),
         {{2, 3}, {2, 4}, {2, 5}}},
        {"a diagonal aim steps diagonally",
         {M::AlongAbilityLine, 2, false},
         IVec2{4, 7},
         plan({4, 4}, false),
         {{3, 3}, {4, 4}}},
        {"stopping on collision ends before the object; a creature does not stop it",
         {M::AlongAbilityLine, 4, true},
         IVec2{9, 2},
         fail("Destination IVec2 { x: 3, y: 2 } is not walkable"),
         {{3, 2}}},
        {"without stopping the walk goes through and ends blocked",
         {M::AlongAbilityLine, 2, false},
         IVec2{9, 2},
         plan({4, 2}, true),
         {{3, 2}, {4, 2}}},
        {"aimed at its own tile nothing is walked and the caster's tile is taken",
         {M::AlongAbilityLine, 3, true},
         IVec2{2, 2},
         fail("Destination IVec2 { x: 2, y: 2 } is not walkable"),
         {}},
        {"no selected tile, no direction",
         {M::AlongAbilityLine, 3, false},
         std::nullopt,
         fail("No direction for AlongAbilityLine movement"),
         {}},
        {"to the selected tile, however far",
         {M::ToSelectedTile, 1, true},
         IVec2{20, 30},
         plan({20, 30}, false),
         {}},
        {"a dash stays put", {M::DashPattern, 3, false}, IVec2{5, 5}, plan({2, 2}, true), {}},
        {"a dash that stops on collision fails",
         {M::DashPattern, 3, true},
         IVec2{5, 5},
         fail("Destination IVec2 { x: 2, y: 2 } is not walkable"),
         {}},
        {"toward a target never resolves",
         {M::TowardTarget, 3, false},
         IVec2{3, 2},
         fail("No target for TowardTarget movement"),
         {}},
    };
    for (const MoveCase& c : cases) {
        w.with([&](PendingAbilityManager& m) {
            // The context is a shared resource, so tiles recorded by the previous case must be
            // dropped before the next one. The selection is set after the reset, not before it.
            m.context->reset("pending_0");
            m.context->selected_tile = c.selected;
            auto result = m.action_handler.movement.resolve_caster_move(*m.context, caster, {2, 2}, c.action);
            EXPECT_EQ(result, c.plan) << c.name;
            EXPECT_EQ(m.context->traversed_tiles, c.traversed) << c.name;
        });
    }
    // The walk through the line lists what stood on it, sorted.
    w.with([&](PendingAbilityManager& m) {
        m.context->reset("pending_0");
        m.context->selected_tile = IVec2{9, 2};
        // Two steps without stopping cover (3, 2) and (4, 2), so both the creature and the rock
        // are passed.
        ASSERT_TRUE(m.action_handler.movement.resolve_caster_move(*m.context, caster, {2, 2},
                                                                  {M::AlongAbilityLine, 2, false}));
        EXPECT_EQ(m.context->traversed_entities, (std::vector<Entity>{creature, rock}));
    });
}

// ---------------------------------------------------------------- spawning

struct SpawnWorld : ExecWorld {
    // Registers three templates that differ only where a test needs it. All use the "wolf" image,
    // whose handle has to be present under the name the sprite refers to.
    SpawnWorld() {
        auto& handles = world().resource_mut<duskmere::assets::setup::AssetHandles>();
        handles.images["wolf"] = {};
        SpawnTemplateFile wolf;
        wolf.id = "wolf";
        wolf.name = "Wolf";
        wolf.health = 12;
        wolf.sprite.value = duskmere::spawning::template_file::SpawnSprite::Image{"wolf"};
        add(wolf);
        // A copy of the wolf, so its health and display name stay those of the wolf; only the id
        // and the 2 by 2 footprint differ.
        SpawnTemplateFile bear = wolf;
        bear.id = "bear";
        bear.size = 2;
        add(bear);
        // The hazard entry makes this template produce a Hazard on a tile instead of a body with a
        // GridArea.
        SpawnTemplateFile flames = wolf;
        flames.id = "flames";
        flames.name = "Flames";
        flames.hazard =
            duskmere::spawning::template_file::HazardSpec{dice("1d4"), abilities::actions::DamageType::Fire};
        add(flames);
        // Registered, but its file never loaded.
        handles.spawn_template_file["ghost"] = {};
    }
    // A usable template needs both halves: its content in the asset store and its handle in the
    // table under its id. "ghost" has only the handle, and "dragon" in a later test has neither.
    // The id is copied first because the template is moved into the store.
    void add(SpawnTemplateFile t) {
        const std::string id = t.id;
        auto handle = world().resource_mut<engine::asset::Assets<SpawnTemplateFile>>().add(std::move(t));
        world().resource_mut<duskmere::assets::setup::AssetHandles>().spawn_template_file[id] = handle;
    }
    // Spawns for `caster` standing on (1, 1) with the given context targets; the result with the
    // tiles of what was spawned.
    std::expected<std::vector<IVec2>, std::string> spawn(Entity caster, SpawnEntityAction action,
                                                         std::optional<IVec2> selected,
                                                         std::vector<IVec2> affected = {}) {
        // Keeps the entities from inside the run for the lookups after it. An action can also
        // succeed with an empty list, which is different from an error.
        std::expected<std::vector<Entity>, std::string> out;
        with([&](PendingAbilityManager& m) {
            m.context->reset("pending_0");
            m.context->selected_tile = selected;
            m.context->affected_tiles = affected;
            out = m.action_handler.spawning.spawn_entities(*m.context, caster, action, {1, 1});
            // On success the context must list the same entities in the same order as the return
            // value.
            if (out) {
                EXPECT_EQ(m.context->spawned_entities, *out);
            }
        });
        if (!out)
            return std::unexpected(out.error());
        // Tiles are read here and not inside the job because the components of new entities are
        // applied only when the run has ended. Creatures answer through GridArea and hazards
        // through Hazard; an entity with neither would be left out.
        std::vector<IVec2> tiles;
        for (Entity e : *out)
            if (const auto* area = world().get<GridArea>(e))
                tiles.push_back({area->x, area->y});
            else if (const auto* hazard = world().get<Hazard>(e))
                tiles.push_back(hazard->tile);
        return tiles;
    }
};

SpawnEntityAction summon(std::string prefab, SpawnPlacementRule rule,
                         SpawnLocation on = SpawnLocation::SelectedTile,
                         SpawnTeamRule team = SpawnTeamRule::InheritCaster,
                         std::optional<std::uint32_t> duration = std::nullopt) {
    // The action's fields are ordered prefab, location, team, rule, duration, unlike the
    // parameters above, which put the rule second because every test names it.
    return SpawnEntityAction{std::move(prefab), on, team, rule, duration};
}
using P = SpawnPlacementRule;

// Two scenes pin down the search order: rings are tried from the inside out, distance decides
// within a ring, and scan order settles a tie.
TEST(Spawning, NearestValidTilePrefersTheClosestFreeTileOfTheFirstRingThatHasOne) {
    {
        SpawnWorld w;
        // Ring one around (2, 2): (3, 2) at offset (1, 0) and (2, 3) at (0, 1) are free; (3, 2) is
        // scanned first.
        w.level({"#####", "##.##", "#...#", "#...#", "#####"});
        // Fills the aimed tile and every other floor tile, leaving two at distance 1. Scanning
        // goes row by row from the lowest y, so (3, 2) comes before (2, 3).
        for (IVec2 t : {IVec2{2, 2}, IVec2{1, 2}, IVec2{1, 1}, IVec2{2, 1}, IVec2{3, 1}})
            w.actor(t);
        // This caster has no place on the grid and so takes no tile away from the search.
        EXPECT_EQ(w.spawn(w.world().spawn_empty(), summon("wolf", {P::NearestValidTile{3}}), IVec2{2, 2}),
                  (std::vector<IVec2>{{3, 2}}));
    }
    {
        SpawnWorld w;
        // Ring one around (3, 3) is walled in; of ring two only (1, 5) and (2, 5) are free, and (2, 5)
        // is nearer although (1, 5) is scanned first.
        w.level({"#######", "#..####", "#######", "###.###", "#######", "#######", "#######"});
        // Occupies the aimed tile, which would otherwise be the nearest one. From here (2, 5) is
        // at offset (-1, 2), squared distance 5, and (1, 5) at (-2, 2), squared distance 8.
        w.actor({3, 3});
        EXPECT_EQ(w.spawn(w.actor({0, 0}), summon("wolf", {P::NearestValidTile{3}}), IVec2{3, 3}),
                  (std::vector<IVec2>{{2, 5}}));
        // With radius 1 the search ends after the walled ring, and the outcome is an empty
        // success, not an error.
        EXPECT_EQ(w.spawn(w.actor({0, 0}), summon("wolf", {P::NearestValidTile{1}}), IVec2{3, 3}),
                  (std::vector<IVec2>{}))
            << "ring two lies beyond the radius";
    }
}

TEST(Spawning, OnlyFreeWalkableTilesOfTheActiveLevelTakeASummon) {
    SpawnWorld w;
    const Entity caster = w.actor({1, 1});
    // The level is deliberately loaded only after this check. The tiles asked for carry no body,
    // so the missing level alone turns them down.
    EXPECT_EQ(w.spawn(caster, summon("wolf", {P::AnyAffectedTile{}}, SpawnLocation::AffectedTiles),
                      std::nullopt, {{2, 1}, {3, 1}}),
              (std::vector<IVec2>{}))
        << "without a level nothing is free";

    // Row 1: floor from x 1 to 6 but for a wall on (5, 1); an object on (3, 1); a 2 by 2 gap at (1, 3).
    w.level({"########", "#..#####", "#..#####", "#......#", "#....#.#", "########"});
    w.object({3, 1});
    // Of the nine tiles, (3, 1) holds the object and (1, 1) the caster, (-1, 1) is outside the
    // map, and (0, 1), (5, 5) and (5, 1) are walls. That leaves three, in the order they were
    // listed.
    EXPECT_EQ(w.spawn(caster, summon("wolf", {P::AnyAffectedTile{}}, SpawnLocation::AffectedTiles),
                      std::nullopt,
                      {{2, 1}, {3, 1}, {4, 1}, {-1, 1}, {0, 1}, {5, 5}, {5, 1}, {6, 1}, {1, 1}}),
              (std::vector<IVec2>{{2, 1}, {4, 1}, {6, 1}}))
        << "occupied, off the map and wall tiles are skipped, in line order";

    struct Big {
        // The lowest corner of the bear. From (1, 3) it covers x 1 to 2 and y 3 to 4, all floor;
        // from (2, 3) it would need the wall on (3, 3); from (2, 1) it would need (3, 1), where
        // the object stands.
        IVec2 anchor;
        bool fits;
    };
    // Free, a wall in the block, an object in the block.
    for (Big b : {Big{{1, 3}, true}, Big{{2, 3}, false}, Big{{2, 1}, false}})
        EXPECT_EQ(w.spawn(caster, summon("bear", {P::ExactTileOnly{}}), b.anchor).value().size(),
                  b.fits ? 1u : 0u)
            << b.anchor.x << ", " << b.anchor.y;
}

// The rules differ in how many tiles they take and in what happens when none is left. Floor spans
// x 1 to 4 and y 1 to 3, and the second body on (3, 2) is the obstacle in most of the checks.
TEST(Spawning, PlacementRulesChooseTilesOrFail) {
    SpawnWorld w;
    w.level({"######", "#....#", "#....#", "#....#", "######"});
    const Entity caster = w.actor({1, 1});
    w.actor({3, 2});
    const std::vector<IVec2> line{{1, 2}, {2, 2}, {3, 2}, {4, 2}};
    // This rule takes every free tile of the line and passes over the occupied one.
    EXPECT_EQ(w.spawn(caster, summon("wolf", {P::AnyAffectedTile{}}, SpawnLocation::AffectedTiles), {}, line),
              (std::vector<IVec2>{{1, 2}, {2, 2}, {4, 2}}));
    // This rule takes a single tile, the first free one: (3, 2) is occupied, (1, 3) is used and
    // (2, 3) is left alone.
    EXPECT_EQ(w.spawn(caster, summon("wolf", {P::FailIfNoValidTile{}}, SpawnLocation::AffectedTiles), {},
                      {{3, 2}, {1, 3}, {2, 3}}),
              (std::vector<IVec2>{{1, 3}}));
    // An occupied exact tile gives an empty success, whereas the next check, which has no
    // candidate tile at all under the failing rule, gives an error.
    EXPECT_EQ(w.spawn(caster, summon("wolf", {P::ExactTileOnly{}}), IVec2{3, 2}), (std::vector<IVec2>{}));
    EXPECT_EQ(w.spawn(caster, summon("wolf", {P::FailIfNoValidTile{}}), std::nullopt),
              std::unexpected(std::string("No valid tiles for spawning")));
    // Next to the caster: (0, 0), (1, 0), (2, 0) and (0, 1) are walls, so (2, 1) comes first.
    EXPECT_EQ(w.spawn(caster, summon("wolf", {P::FailIfNoValidTile{}}, SpawnLocation::AdjacentToCaster), {}),
              (std::vector<IVec2>{{2, 1}}));
}

// A summon never stands in another body's footprint: a 1x1 summon beside a 3x3 body finds all nine
// of its cells taken, a 2x2 one may not put any of its four on a body, and the summons of one action
// keep off each other's footprints as well, although the grid learns of them only once they stand.
// A summon does not stand on a chest or a corpse either, though a walker may.
TEST(Spawning, ASummonNeverStandsInAnotherBodysFootprint) {
    SpawnWorld w;
    // Floor everywhere, so within the map only bodies can turn a summon down.
    w.level(std::vector<std::string>(10, ".........."));
    const Entity caster = w.actor({0, 0});
    w.actor({4, 4}, 20, 3); // a beholder on (4..6, 4..6)
    // Covers the body and one tile around it. What spawn() creates is not entered in the tracker
    // during this test, so summons of earlier rounds do not block later ones; a bear can be
    // expected on the very tile where a wolf was just placed.
    for (int y = 3; y <= 7; ++y)
        for (int x = 3; x <= 7; ++x) {
            const bool inside = x >= 4 && x <= 6 && y >= 4 && y <= 6;
            EXPECT_EQ(w.spawn(caster, summon("wolf", {P::ExactTileOnly{}}), IVec2{x, y}).value().size(),
                      inside ? 0u : 1u)
                << "a wolf on (" << x << ", " << y << ")";
            // The bear's four cells reach one tile further right and up.
            const bool meets = x >= 3 && x <= 6 && y >= 3 && y <= 6;
            // A bear on x covers x and x + 1, so it meets columns 4 to 6 when x is 3 to 6, and
            // rows likewise. On (3, 3) its far cell is (4, 4) and it is refused; on (7, 7) it
            // starts just past the body and fits.
            EXPECT_EQ(w.spawn(caster, summon("bear", {P::ExactTileOnly{}}), IVec2{x, y}).value().size(),
                      meets ? 0u : 1u)
                << "a bear on (" << x << ", " << y << ")";
        }
    // Aimed at the beholder's middle, the nearest place for a bear is beside it.
    const auto near = w.spawn(caster, summon("bear", {P::NearestValidTile{3}}), IVec2{5, 5}).value();
    ASSERT_EQ(near.size(), 1u);
    // Checks the footprint rather than one fixed tile, so any spot beside the body is accepted
    // whatever the order of the search.
    EXPECT_FALSE(movement::bodies::overlap({near[0].x, near[0].y, 2, 2}, {4, 4, 3, 3}));

    // Bears on a row of affected tiles: every other one, never two on one cell.
    EXPECT_EQ(w.spawn(caster, summon("bear", {P::AnyAffectedTile{}}, SpawnLocation::AffectedTiles), {},
                      {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}}),
              (std::vector<IVec2>{{0, 8}, {2, 8}, {4, 8}}));
    // The first wolf claims (8, 1) within the action, so the repeated entry finds it taken and the
    // walk through the list goes on to (9, 1).
    EXPECT_EQ(w.spawn(caster, summon("wolf", {P::AnyAffectedTile{}}, SpawnLocation::AffectedTiles), {},
                      {{8, 1}, {8, 1}, {9, 1}}),
              (std::vector<IVec2>{{8, 1}, {9, 1}}))
        << "a tile listed twice takes one wolf";

    // Neither this body nor the corpse has health or the Object tag, so the refusal below cannot
    // depend on either of those.
    const Entity chest = w.actor({8, 3}, -1);
    w.world().insert(chest, items::interaction::Interactable{});
    const Entity corpse = w.actor({8, 4}, -1);
    w.world().insert(corpse, combat_mode::combat_resolution::Death{});
    for (IVec2 t : {IVec2{8, 3}, IVec2{8, 4}})
        EXPECT_EQ(w.spawn(caster, summon("wolf", {P::ExactTileOnly{}}), t).value().size(), 0u)
            << t.x << ", " << t.y;
}

TEST(Spawning, SummonsTakeTheirSideFromTheCaster) {
    struct Row {
        // Empty when the caster has no faction of its own; only then does the player flag decide,
        // with true counting as Ally and false as Enemy.
        std::optional<Faction> caster;
        bool player;
        SpawnTeamRule rule;
        // Empty means the summon belongs to no side.
        std::optional<Faction> summon;
    };
    using T = SpawnTeamRule;
    // The third row shows the precedence: the caster is an Enemy and also flagged as player, and
    // Opposing still gives Ally, because an own faction outweighs the flag. In the fifth row there
    // is no faction, so the flag gives Ally and Opposing turns it into Enemy.
    const Row rows[] = {
        {Faction::Ally, false, T::InheritCaster, Faction::Ally},
        {Faction::Ally, false, T::Opposing, Faction::Enemy},
        {Faction::Enemy, true, T::Opposing, Faction::Ally},
        {Faction::Enemy, false, T::Neutral, std::nullopt},
        {std::nullopt, true, T::Opposing, Faction::Enemy},
        {std::nullopt, true, T::InheritCaster, Faction::Ally},
        {std::nullopt, false, T::InheritCaster, Faction::Enemy},
    };
    for (const Row& r : rows)
        EXPECT_EQ(spawn_faction(r.caster, r.player, r.rule), r.summon)
            << static_cast<int>(r.rule) << " " << r.player;
}

// Spawns two wolves at the same aim, one on the caster's side for two turns and one neutral
// without a duration, then compares the components each received.
TEST(Spawning, ASummonIsAVisibleCombatantOfItsSideThatLastsItsDuration) {
    SpawnWorld w;
    w.level({"######", "#....#", "#....#", "######"});
    const Entity caster = w.actor({1, 1});
    w.world().insert(caster, Faction::Ally);
    std::vector<Entity> spawned;
    // The manager is called directly here rather than through spawn(), which returns tiles,
    // because the checks below need the entities themselves.
    for (auto [team, duration] : {std::pair{SpawnTeamRule::InheritCaster, std::optional<std::uint32_t>(2)},
                                  std::pair{SpawnTeamRule::Neutral, std::optional<std::uint32_t>()}}) {
        w.with([&](PendingAbilityManager& m) {
            m.context->selected_tile = IVec2{2, 2};
            auto out = m.action_handler.spawning.spawn_entities(
                *m.context, caster,
                summon("wolf", {P::NearestValidTile{2}}, SpawnLocation::SelectedTile, team, duration),
                {1, 1});
            ASSERT_TRUE(out && out->size() == 1);
            spawned.push_back(out->front());
        });
        // Enters the summon in the tracker by hand. Without this the second wolf would find (2, 2)
        // still free and land on the first.
        w.world().resource_mut<GridTracker>().track_area(spawned.back(), {2, 2, 1, 1});
    }
    auto& world = w.world();
    const Entity kept = spawned[0], neutral = spawned[1];
    EXPECT_EQ(*world.get<Faction>(kept), Faction::Ally);
    EXPECT_EQ(world.get<SummonedBy>(kept)->caster, caster);
    EXPECT_EQ(world.get<SummonLifetime>(kept)->turns, 2u);
    EXPECT_TRUE(world.get<combat_mode::turn_order::Combatant>(kept));
    // The value is only held to the range 1 to 20, not to an exact number.
    const std::int32_t initiative = world.get<combat_mode::turn_order::TurnOrder>(kept)->initiative;
    EXPECT_TRUE(initiative >= 1 && initiative <= 20);
    // The centre of tile (2, 2): 2 * 8 + 4 = 20 on both axes.
    EXPECT_EQ(world.get<engine::ecs::Transform>(kept)->translation,
              (engine::math::Vec3{20.0f, 20.0f, 200.0f}));
    EXPECT_EQ(world.get<engine::render::Sprite>(kept)->color, engine::render::Color::srgb(0.55f, 0.7f, 1.0f));
    // (2, 1), (1, 2) and (3, 2) are equally near to the aimed tile; the lowest row is scanned
    // first, so (2, 1) wins.
    EXPECT_EQ(*world.get<GridArea>(neutral), (GridArea{2, 1, 1, 1}))
        << "the nearest free tile, below the first summon";
    // Neutral and unlimited are expressed by leaving the component out, not by a special value in
    // it.
    EXPECT_FALSE(world.get<Faction>(neutral));
    EXPECT_FALSE(world.get<SummonLifetime>(neutral));
}

TEST(Spawning, HazardsAreVisibleAndBadTemplatesSpawnNothing) {
    SpawnWorld w;
    w.level({"######", "#....#", "#....#", "######"});
    const Entity caster = w.actor({1, 1});
    // Created before the first spawn so that the flames are covered too; the exact error list at
    // the end therefore also shows that they logged no error.
    engine::log::CaptureSink sink;
    const std::vector<IVec2> line{{2, 1}, {3, 1}};
    // The tiles come from the Hazard component here, and both are used in the order of the line.
    EXPECT_EQ(
        w.spawn(caster, summon("flames", {P::AnyAffectedTile{}}, SpawnLocation::AffectedTiles), {}, line),
        line);
    std::vector<Entity> flames;
    for (auto [e, hazard] : engine::ecs::Query<Entity, const Hazard&>(w.world(), 0, w.world().change_tick()))
        flames.push_back(e);
    ASSERT_EQ(flames.size(), 2u);
    for (Entity e : flames) {
        EXPECT_EQ(w.world().get<Hazard>(e)->remaining, 1u) << "no duration: one turn";
        EXPECT_EQ(w.world().get<HazardCaster>(e)->caster, caster);
        EXPECT_TRUE(w.world().get<engine::render::Sprite>(e));
        EXPECT_EQ(w.world().get<engine::ecs::Name>(e)->value, "Flames");
        // Both flames are on row 1, whose centre is 1 * 8 + 4 = 12.
        EXPECT_EQ(w.world().get<engine::ecs::Transform>(e)->translation.y, 12.0f);
    }

    // Taken after the flames exist, so that an entity left behind by a bad template would show as
    // a difference.
    const std::size_t before = w.world().entity_count();
    // The tile is free and the rule is therefore satisfied; an unknown template is logged and
    // gives an empty success, even under the rule that fails for lack of tiles.
    EXPECT_EQ(w.spawn(caster, summon("dragon", {P::FailIfNoValidTile{}}), IVec2{2, 2}),
              (std::vector<IVec2>{}));
    EXPECT_EQ(
        w.spawn(caster, summon("ghost", {P::AnyAffectedTile{}}, SpawnLocation::AffectedTiles), {}, line),
        (std::vector<IVec2>{}));
    EXPECT_EQ(w.world().entity_count(), before);
    // Only the unknown id counts as an error. The registered but unloaded template is reported as
    // a warning instead.
    EXPECT_EQ(lines(sink, Level::Error),
              (std::vector<std::string>{"Failed to spawn entity: unknown template 'dragon'"}));
    EXPECT_EQ(lines(sink, Level::Warn).size(), 2u) << "one per tile of the unloaded template";
}

// ---------------------------------------------------------------- statuses

TEST(StatusStep, AppliesToEveryTargetInOrderThroughTheStackingRule) {
    ExecWorld w;
    w.status("burning");
    const Entity a = w.actor({1, 1}), b = w.actor({2, 1}), c = w.actor({3, 1});
    w.with([&](PendingAbilityManager& m) {
        // The status goes to b alone first, so that the second call meets one target that already
        // has it. The second list is neither in creation nor in sorted order, which makes the
        // order of the outcomes meaningful.
        const std::vector<Entity> first{b}, all{c, a, b};
        // The action names the caster as its target, yet the handler works on the list it is
        // given.
        m.action_handler.status.apply_status_action(first,
                                                    ApplyStatusAction{ActionTarget::Caster, "burning", 2});
        const auto outcomes = m.action_handler.status.apply_status_action(
            all, ApplyStatusAction{ActionTarget::Caster, "burning", 3});
        ASSERT_EQ(outcomes.size(), 3u);
        EXPECT_EQ(outcomes[0].target, c);
        EXPECT_EQ(outcomes[1].target, a);
        EXPECT_EQ(outcomes[2].target, b);
    });
    // One entry each, b included: applying the status again must not add a second entry.
    for (Entity e : {a, b, c}) {
        const auto* s = w.world().get<StatusEffects>(e);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->list.size(), 1u);
    }
    // For b the second application neither raises the stack count nor adds the durations: 2
    // followed by 3 leaves 3, not 5.
    EXPECT_EQ(w.world().get<StatusEffects>(b)->list[0].stacks, 1u);
    EXPECT_EQ(w.world().get<StatusEffects>(b)->list[0].remaining, 3u) << "the default rule refreshes";
}

} // namespace exec_test
