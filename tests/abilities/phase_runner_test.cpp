// Running one action list of a cast in flight: the targets gathered into the execution context,
// the action targets resolved against it, and how each kind of action goes on or stops the list.
#include <algorithm>

#include "execution_fixture.hpp"

namespace exec_test {

using abilities::actions::ApplyStatusAction;
using abilities::actions::CasterMoveMode;
using abilities::actions::DamageAction;
using abilities::actions::HealAction;
using abilities::actions::ModifyTerrainAction;
using abilities::actions::MoveCasterAction;
using abilities::actions::PlaySfxAction;
using abilities::actions::PlayVfxAction;
using abilities::actions::PullAction;
using abilities::actions::PushAction;
using abilities::actions::RemoveStatusAction;
using abilities::actions::SpawnHazardAction;
using abilities::actions::SpawnProjectileAction;
using abilities::actions::TeleportAction;
using abilities::actions::WaitAction;
using engine::log::Level;
using S = EffectShape;

// Either part may be absent. The tests use this to set a tile, a target, both or neither, and so
// to choose which aim the runner falls back on.
LockedTargeting aim(std::optional<IVec2> tile, std::optional<Entity> target = std::nullopt) {
    LockedTargeting t;
    t.selected_tile = tile;
    t.primary_target = target;
    return t;
}

// The amount is dice text. A plain number such as "5" rolls no dice, so the health expected
// afterwards can be worked out exactly.
DamageAction damage(ActionTarget target, const char* amount = "5") {
    return DamageAction{target, dice(amount), abilities::actions::DamageType::Fire, {}};
}

TEST(PhaseRunner, AnUnknownCastIsNotFoundAndLeavesOnlyItsIdInTheContext) {
    ExecWorld w;
    const Entity caster = w.actor({1, 1});
    const std::string id = w.cast(caster, aim(IVec2{2, 1}));
    // Fills the context with affected tiles first, so that the run after it has something old to
    // clear.
    ASSERT_TRUE(w.run(id, {S::Circle{1}}, {}));
    ASSERT_FALSE(w.context().affected_tiles.empty());

    // The heal never gets its turn: the cast is looked up before any action runs. The context is
    // already reset by then and carries the id that was asked for.
    auto result = w.run("pending_42", {S::Circle{1}}, {HealAction{ActionTarget::Caster, dice("3")}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().debug_text(), "AbilityNotFound");
    const AbilityExecutionContext& c = w.context();
    EXPECT_EQ(c.instance_id, "pending_42");
    EXPECT_FALSE(c.primary_target || c.selected_tile);
    EXPECT_TRUE(c.affected_tiles.empty() && c.affected_entities.empty() && c.traversed_tiles.empty() &&
                c.traversed_entities.empty() && c.spawned_entities.empty());
}

// The caster stands on (3, 3) unless the case removes it from the grid.
struct AimCase {
    const char* name;
    EffectShape shape;
    LockedTargeting targets;
    // When false, the caster is a living entity without a cell, so there is no tile to fall back
    // on.
    bool caster_on_grid;
    // Compared in order, so the sequence in which a shape yields its tiles is part of what is
    // checked.
    std::vector<IVec2> expected;
};

TEST(PhaseRunner, AffectedTilesComeFromTheShapeAroundTheAimOrFromTheCache) {
    ExecWorld w;
    const Entity elsewhere = w.actor({9, 9});
    LockedTargeting cached = aim(IVec2{6, 5});
    // These tiles lie far from the circle around (6, 5), so they can only have come from the
    // cache.
    cached.cached_affected_tiles = std::vector<IVec2>{{0, 7}, {1, 7}};
    // In the first case the way from (3, 3) to (6, 5) is 3 across and 2 down. Only the signs
    // count, so each step is (1, 1) and the line ends on (6, 6), beside the aim and not on it.
    // With the aim on the caster's own tile both signs are zero, and the line falls back to
    // stepping right.
    const AimCase cases[] = {
        {"a line starts at the caster, stepping diagonally toward the aim",
         {S::Line{3, true}},
         aim(IVec2{6, 5}),
         true,
         {{4, 4}, {5, 5}, {6, 6}}},
        {"a cross is centred on the aim",
         {S::Cross{1}},
         aim(IVec2{6, 5}),
         true,
         {{6, 5}, {7, 5}, {5, 5}, {6, 6}, {6, 4}}},
        {"aimed at its own tile a line runs to the right",
         {S::Line{2, true}},
         aim(IVec2{3, 3}),
         true,
         {{4, 3}, {5, 3}}},
        {"the selected tile wins over a primary target elsewhere",
         {S::SingleTile{}},
         aim(IVec2{6, 5}, elsewhere),
         true,
         {{6, 5}}},
        {"without a selected tile the primary target's tile is the aim",
         {S::SingleTile{}},
         aim(std::nullopt, elsewhere),
         true,
         {{9, 9}}},
        {"without any aim the caster's tile is the aim",
         {S::SingleTile{}},
         aim(std::nullopt),
         true,
         {{3, 3}}},
        {"no caster cell and no aim: nothing", {S::Circle{2}}, aim(std::nullopt), false, {}},
        {"cached tiles are taken as they are", {S::Circle{2}}, cached, true, {{0, 7}, {1, 7}}},
    };
    for (const AimCase& c : cases) {
        // Each case gets a bare entity, placed on the grid only if the case asks for it. An actor
        // from the fixture would bring its own cell.
        const Entity caster = w.world().spawn_empty();
        if (c.caster_on_grid)
            w.world().resource_mut<GridTracker>().track_area(caster, {3, 3, 1, 1});
        const std::string id = w.cast(caster, c.targets);
        ASSERT_TRUE(w.run(id, c.shape, {})) << c.name;
        EXPECT_EQ(w.context().affected_tiles, c.expected) << c.name;
        // Clears (3, 3) again, so that the caster of one case does not stand in the area of the
        // next.
        w.world().resource_mut<GridTracker>().untrack_entity(caster);
    }
}

TEST(PhaseRunner, AffectedEntitiesAreSortedOnceAndTheTargetIsAlwaysAmongThem) {
    ExecWorld w;
    const Entity caster = w.actor({0, 0});
    // Created out of tile order, and one of them two tiles wide, so it stands on two affected tiles.
    const Entity far = w.actor({6, 2}), wide = w.actor({4, 2}, 20, 2), near = w.actor({5, 3});
    const Entity outside = w.actor({9, 0});

    // The square reaches one tile each way from (5, 2), so (9, 0) lies outside and that entity is
    // there only as the primary target. The expected order is that of creation, not of the tiles,
    // and the wide actor on (4, 2) and (5, 2) is listed once.
    w.run(w.cast(caster, aim(IVec2{5, 2}, outside)), {S::Square{1}}, {});
    EXPECT_EQ(w.context().affected_entities, (std::vector<Entity>{far, wide, near, outside}));
    EXPECT_EQ(w.context().primary_target, outside);

    w.run(w.cast(caster, aim(IVec2{5, 2}, near)), {S::Square{1}}, {});
    // Here the target also stands in the area, and must not be listed a second time.
    EXPECT_EQ(w.context().affected_entities, (std::vector<Entity>{far, wide, near}));
}

TEST(PhaseRunner, ActionTargetsResolveToEntitiesAndTiles) {
    ExecWorld w;
    const Entity caster = w.actor({1, 1});
    const Entity passed = w.actor({2, 1}), on_tile = w.actor({3, 1}), target = w.actor({5, 5});
    const Entity summon = w.world().spawn_empty();
    // The selected tile and the primary target are kept apart on purpose, so that a mix-up of the
    // two would show in the rows.
    const std::string id = w.cast(caster, aim(IVec2{3, 1}, target));

    // Both lists are checked for each target. Except for the caster, targets that name entities
    // yield no tiles, while targets that name tiles also yield whoever stands on them.
    struct Row {
        ActionTarget target;
        std::vector<Entity> entities;
        std::vector<IVec2> tiles;
    };
    // The target on (5, 5) is outside the single affected tile but still counts as an affected
    // entity. The traversed tiles leave out the start (1, 1), and the caster still resolves to
    // that start tile after the walk.
    const Row rows[] = {
        {ActionTarget::Caster, {caster}, {{1, 1}}},
        {ActionTarget::PrimaryTarget, {target}, {}},
        {ActionTarget::SelectedTile, {on_tile}, {{3, 1}}},
        {ActionTarget::AffectedTiles, {on_tile}, {{3, 1}}},
        {ActionTarget::AffectedEntities, {on_tile, target}, {}},
        {ActionTarget::TraversedTiles, {passed, on_tile}, {{2, 1}, {3, 1}}},
        {ActionTarget::TraversedEntities, {passed, on_tile}, {}},
        {ActionTarget::SpawnedEntities, {summon}, {}},
    };
    w.with([&](PendingAbilityManager& m) {
        // A walk along the ability line fills the traversed lists; the summon is recorded by hand.
        ASSERT_TRUE(m.execute_ability_action(
            id, {S::SingleTile{}},
            std::vector<AbilityAction>{MoveCasterAction{CasterMoveMode::AlongAbilityLine, 2, false}}));
        m.context->spawned_entities.push_back(summon);
        for (const Row& row : rows) {
            EXPECT_EQ(m.resolve_target_entities(row.target), row.entities)
                << engine::reflect::debug_text(row.target);
            EXPECT_EQ(m.resolve_target_tiles(row.target), row.tiles)
                << engine::reflect::debug_text(row.target);
        }
    });

    // Once the cast is gone, the caster resolves to nothing.
    w.with([&](PendingAbilityManager& m) {
        // The caster entity still exists and the context is still filled. Only the record is gone,
        // which shows that the caster is looked up through the pending cast.
        m.complete_pending_ability(id);
        EXPECT_TRUE(m.resolve_target_entities(ActionTarget::Caster).empty());
        EXPECT_TRUE(m.resolve_target_tiles(ActionTarget::Caster).empty());
    });
}

TEST(PhaseRunner, AFailingActionStopsTheListAfterWhatAlreadyRan) {
    ExecWorld w;
    const Entity caster = w.actor({1, 1}), target = w.actor({2, 1});
    auto result =
        w.run(w.cast(caster, aim(IVec2{2, 1}, target)), {S::SingleTile{}},
              {damage(ActionTarget::PrimaryTarget), MoveCasterAction{CasterMoveMode::TowardTarget, 1, false},
               damage(ActionTarget::PrimaryTarget)});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().debug_text(), R"(ActionFailed("No target for TowardTarget movement"))");
    EXPECT_EQ(w.hp(target), 15);
}

TEST(PhaseRunner, MissingTargetsAndLoggedOnlyKindsNeverStopTheList) {
    ExecWorld w;
    const Entity caster = w.actor({1, 1});
    // Half of the health is missing, so the closing heal of 4 can be seen: 10 + 4 = 14.
    w.world().get_mut<HealthStat>(caster)->value.current = 10;
    engine::log::CaptureSink sink;
    // The aim is an empty tile and there is no primary target, so the affected, primary and
    // spawned targets all resolve to nobody. The other kinds between them and the last heal only
    // write a log line.
    auto result =
        w.run(w.cast(caster, aim(IVec2{5, 5})), {S::SingleTile{}},
              {damage(ActionTarget::AffectedEntities), HealAction{ActionTarget::PrimaryTarget, dice("1")},
               ApplyStatusAction{ActionTarget::SpawnedEntities, "regen", 1},
               PlayVfxAction{"spark", ActionTarget::PrimaryTarget},
               RemoveStatusAction{ActionTarget::Caster, "regen"}, PushAction{ActionTarget::Caster, 2},
               PullAction{ActionTarget::Caster, 2}, TeleportAction{},
               SpawnHazardAction{"fire", ActionTarget::AffectedTiles, 2},
               SpawnProjectileAction{"arrow", {}, {}, {}, {}},
               ModifyTerrainAction{ActionTarget::Caster, "ice"}, PlaySfxAction{"boom", ActionTarget::Caster},
               WaitAction{0.5f}, HealAction{ActionTarget::Caster, dice("4")}});
    ASSERT_TRUE(result);
    EXPECT_EQ(w.hp(caster), 14) << "the last action ran";
    // An exact list: one warning for each of the three actions without targets, in the order they
    // ran. Only the damage warning names its target.
    EXPECT_EQ(lines(sink, Level::Warn),
              (std::vector<std::string>{"Damage action has no valid targets (AffectedEntities)",
                                        "Heal action has no valid targets",
                                        "Apply status action has no valid targets"}));
    const auto info = lines(sink, Level::Info);
    // One line is compared whole to pin down how an action is printed; for the other kinds below
    // the start of the line is enough.
    EXPECT_NE(std::ranges::find(info,
                                "Execute spawn projectile action: SpawnProjectileAction { projectile: "
                                "\"arrow\", from: Caster, toward: TargetEntity, on_hit: [], on_expire: [] }"),
              info.end());
    for (const char* start :
         {"Execute remove status action: ", "Execute push action: ", "Execute pull action: ",
          "Execute teleport action: ", "Execute spawn hazard action: ", "Execute modify terrain action: ",
          "Execute SFX action: ", "Execute wait action: ", "Executing VFX action: "})
        EXPECT_TRUE(std::ranges::any_of(info, [&](const std::string& l) { return l.starts_with(start); }))
            << start;
}

// Targets without health (a corpse, a chest) are passed over by blows, heals and statuses alike; when
// nothing else is left, the action has no valid targets, as if none had been found.
TEST(PhaseRunner, DamageHealingAndStatusesPassOverTargetsWithoutHealth) {
    ExecWorld w;
    w.status("chill");
    const Entity caster = w.actor({0, 0});
    // A health of -1 asks the fixture for an actor without a health component, which is what makes
    // it a corpse here. All three stand within the square around (5, 4), next to each other.
    const Entity corpse = w.actor({4, 4}, -1), chest = w.object({5, 4}), wolf = w.actor({6, 4});
    w.world().get_mut<HealthStat>(wolf)->value.current = 10;
    engine::log::CaptureSink sink;
    // The first three actions reach the wolf among the others; the last three aim at the corpse
    // alone and so end without a valid target.
    auto result = w.run(
        w.cast(caster, aim(IVec2{5, 4}, corpse)), {S::Square{1}},
        {damage(ActionTarget::AffectedEntities, "3"), HealAction{ActionTarget::AffectedTiles, dice("1")},
         ApplyStatusAction{ActionTarget::AffectedEntities, "chill", 2}, damage(ActionTarget::PrimaryTarget),
         HealAction{ActionTarget::PrimaryTarget, dice("1")},
         ApplyStatusAction{ActionTarget::PrimaryTarget, "chill", 2}});
    ASSERT_TRUE(result) << result.error().debug_text();
    // 10 - 3 + 1 = 8.
    EXPECT_EQ(w.hp(wolf), 8);
    // Being passed over also means that no component is created: neither gains health here nor a
    // status list below.
    EXPECT_FALSE(w.world().get<HealthStat>(corpse) || w.world().get<HealthStat>(chest));
    ASSERT_TRUE(w.world().get<StatusEffects>(wolf));
    EXPECT_EQ(w.world().get<StatusEffects>(wolf)->list.at(0).id, "chill");
    EXPECT_FALSE(w.world().get<StatusEffects>(corpse) || w.world().get<StatusEffects>(chest));
    // Only the three actions on the corpse warn. An action that still finds the wolf says nothing
    // about the targets it dropped.
    EXPECT_EQ(lines(sink, Level::Warn),
              (std::vector<std::string>{"Damage action has no valid targets (PrimaryTarget)",
                                        "Heal action has no valid targets",
                                        "Apply status action has no valid targets"}));
}

} // namespace exec_test
