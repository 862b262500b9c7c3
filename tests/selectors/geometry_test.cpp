// The grid geometry of ability targeting: tile tests, shape expansion, the grid line and the
// valid and invalid target tiles, on small worlds built in code.
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"
#include "src/gameplay/abilities/targeting_managers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace duskmere::gameplay::abilities::targeting_managers;
namespace tg = duskmere::gameplay::abilities::targeting;
using duskmere::actors::faction::Faction;
using duskmere::actors::tags::Object;
using duskmere::actors::tags::UiTile;
using norrick_gridcore::components::GridArea;
using Tiles = std::vector<IVec2>;

using GeoFn = std::function<void(const TargetingManager&, const GridTracker&)>;
// A TargetingManager is a system parameter, so the geometry functions can be reached only from
// inside a system. This one passes its parameters on to a callback; the input wraps a pointer,
// hence the double dereference.
void call_geometry(engine::ecs::In<GeoFn*> fn, TargetingManager targeting,
                   engine::ecs::Res<GridTracker> tracker) {
    (**fn)(targeting, *tracker);
}

// The smallest world in which a TargetingManager can be fetched: headless plugins, the ability
// store and a grid tracker. Entities are placed by hand and no frame is run.
struct ShapeField {
    engine::app::App app;
    ShapeField() {
        app.add_plugins(engine::app::HeadlessPlugins{});
        app.insert_resource(engine::asset::Assets<duskmere::gameplay::abilities::ability_def::AbilityDef>{});
        app.insert_resource(GridTracker{});
    }
    // An entity on the grid with the given components.
    template <class... Cs> Entity put(GridArea area, Cs... cs) {
        Entity e = app.world().spawn(area, cs...);
        // The tracker is filled directly, so the entity is found on the grid at once, without
        // waiting for a frame to pick up its GridArea.
        app.world().resource_mut<GridTracker>().track_area(e, area);
        return e;
    }
    // The callback lives in this parameter, and its address is used only during the call. If the
    // system cannot run, the assertion returns from here alone, so the caller goes on with an
    // empty result.
    void with(GeoFn fn) {
        auto ran = engine::ecs::run_system_cached_with(app.world(), &call_geometry, &fn);
        ASSERT_TRUE(ran.has_value()) << ran.error();
    }
    Tiles shape(const tg::EffectShape& s, IVec2 aim, IVec2 dir) {
        Tiles out;
        with([&](const TargetingManager& t, const GridTracker& g) {
            out = effect_shape_tiles(t, g, s, aim, dir);
        });
        return out;
    }
    TargetTiles targets(Entity caster, IVec2 at, const tg::TargetingDef& def) {
        TargetTiles out;
        with([&](const TargetingManager& t, const GridTracker& g) {
            out = collect_valid_target_tiles(t, g, caster, at, def);
        });
        return out;
    }
};

tg::EffectShape shape_of(auto s) {
    return tg::EffectShape{s};
}
// Makes the tiles relative to the aim and keeps their order, so that expected lists can be written
// around the origin.
Tiles offsets(const Tiles& tiles, IVec2 aim) {
    Tiles out;
    for (auto t : tiles)
        out.push_back({t.x - aim.x, t.y - aim.y});
    return out;
}
bool has(const Tiles& tiles, IVec2 t) {
    return std::ranges::find(tiles, t) != tiles.end();
}

// Whole lists are compared, so the order in which a shape emits its tiles is part of what is
// checked. Circles, rings and cones go by x and then y, while a cross goes outward one step at a
// time.
TEST(EffectShapes, TilesInTheShapesOwnOrder) {
    using S = tg::EffectShape;
    struct Case {
        const char* name;
        S shape;
        IVec2 dir;
        Tiles expected; // offsets from the aim tile
    };
    // Cones measure straight-line distance: at length 3, (2, 2) is in at about 2.83 and (3, 1) is
    // out at about 3.16. Only the signs of the direction count, so (3, 7) acts as (1, 1); taken
    // literally it would lie about 67 degrees from (1, 0), beyond the 45 degrees that a 90 degree
    // cone allows on each side. Cones and lines leave out the aim tile.
    const std::vector<Case> cases = {
        {"single", shape_of(S::SingleTile{}), {0, 0}, {{0, 0}}},
        {"circle 1", shape_of(S::Circle{1}), {0, 0}, {{-1, 0}, {0, -1}, {0, 0}, {0, 1}, {1, 0}}},
        {"ring 1..1", shape_of(S::Ring{1, 1}), {0, 0}, {{-1, 0}, {0, -1}, {0, 1}, {1, 0}}},
        {"ring 0..0", shape_of(S::Ring{0, 0}), {0, 0}, {{0, 0}}},
        {"ring 2..1", shape_of(S::Ring{2, 1}), {0, 0}, {}},
        {"cross 2",
         shape_of(S::Cross{2}),
         {0, 0},
         {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}}},
        {"cone east",
         shape_of(S::Cone{3, 90}),
         {1, 0},
         {{1, -1}, {1, 0}, {1, 1}, {2, -2}, {2, -1}, {2, 0}, {2, 1}, {2, 2}, {3, 0}}},
        {"cone north-east, signs only",
         shape_of(S::Cone{3, 90}),
         {3, 7},
         {{0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {3, 0}}},
        {"cone without direction", shape_of(S::Cone{3, 360}), {0, 0}, {}},
        {"line pierce", shape_of(S::Line{4, true}), {-1, 0}, {{-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}}},
        {"zero circle", shape_of(S::Circle{0}), {0, 0}, {{0, 0}}},
        {"zero square", shape_of(S::Square{0}), {0, 0}, {{0, 0}}},
        {"zero cross", shape_of(S::Cross{0}), {0, 0}, {{0, 0}}},
        {"zero line", shape_of(S::Line{0, true}), {1, 0}, {}},
        {"zero cone", shape_of(S::Cone{0, 360}), {1, 0}, {}},
        {"zero path", shape_of(S::Path{0}), {1, 0}, {}},
        {"custom pattern", shape_of(S::CustomPattern{"star"}), {1, 0}, {}},
    };
    ShapeField f;
    // An aim off the origin with a negative coordinate, so a shape that ignored the aim could not
    // match.
    const IVec2 aim{5, -3};
    for (const auto& c : cases)
        EXPECT_EQ(offsets(f.shape(c.shape, aim, c.dir), aim), c.expected) << c.name;

    // A circle of radius 2 has 1 + 4 + 8 = 13 tiles, and a square of radius 1 has 3 x 3 = 9.
    EXPECT_EQ(f.shape(shape_of(S::Circle{2}), aim, {}).size(), 13u);
    EXPECT_EQ(f.shape(shape_of(S::Square{1}), aim, {}).size(), 9u);
    // Sizes from data are bounded: the largest radius covers the 64-tile square and no more.
    EXPECT_EQ(f.shape(shape_of(S::Square{4294967295u}), aim, {}).size(), 129u * 129u);
    for (auto t : offsets(f.shape(shape_of(S::Circle{4000000000u}), aim, {}), aim))
        ASSERT_TRUE(std::abs(t.x) <= 64 && std::abs(t.y) <= 64);
}

TEST(EffectShapes, LineAndPathStopAtBlockingObjects) {
    using S = tg::EffectShape;
    ShapeField f;
    f.put(GridArea{2, 0, 1, 1}, Object{});
    f.put(GridArea{1, 0, 1, 1}, Object{}, UiTile{}); // a marker never blocks
    // A line that does not pierce includes the tile of the object that stops it, here (2, 0).
    EXPECT_EQ(f.shape(shape_of(S::Line{4, false}), {0, 0}, {1, 0}), (Tiles{{1, 0}, {2, 0}}));
    EXPECT_EQ(f.shape(shape_of(S::Line{4, true}), {0, 0}, {1, 0}), (Tiles{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    // A path ends before the blocker instead of on it. Started at (1, 0), as in the next check,
    // its first step is already blocked and nothing is left.
    EXPECT_EQ(f.shape(shape_of(S::Path{4}), {0, 0}, {1, 0}), (Tiles{{1, 0}}));
    EXPECT_EQ(f.shape(shape_of(S::Path{3}), {1, 0}, {1, 0}), Tiles{});
    // Ten thousand tiles of line from data walk 64.
    EXPECT_EQ(f.shape(shape_of(S::Line{10000, true}), {0, 5}, {1, 0}).size(), 64u);
}

TEST(GridLine, BresenhamWithBothEnds) {
    // The tiles run from the first point to the second, both included. Swapping the ends gives the
    // same tiles here in reverse order.
    EXPECT_EQ(grid_line({0, 0}, {3, 1}), (Tiles{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    EXPECT_EQ(grid_line({3, 1}, {0, 0}), (Tiles{{3, 1}, {2, 1}, {1, 0}, {0, 0}}));
    EXPECT_EQ(grid_line({2, 2}, {2, 2}), (Tiles{{2, 2}}));
    EXPECT_EQ(grid_line({0, 0}, {-2, -2}), (Tiles{{0, 0}, {-1, -1}, {-2, -2}}));
    // At the edge of the 32-bit range the error terms do not overflow.
    EXPECT_EQ(grid_line({2147483640, -2147483647 - 1}, {2147483647, -2147483645}).back(),
              (IVec2{2147483647, -2147483645}));
}

// Occupied and empty are not opposites. A marker or a lone creature leaves a tile unoccupied, yet
// it is not empty, because empty asks that the tracker list nothing there.
TEST(TileTests, OccupiedOnlyByObjectsThatAreNoMarkers) {
    ShapeField f;
    f.put(GridArea{0, 0, 1, 1}, Object{}, UiTile{});
    f.put(GridArea{1, 0, 1, 1}, Object{});
    f.put(GridArea{1, 0, 1, 1}, Faction::Enemy);
    f.put(GridArea{2, 0, 1, 1}, Faction::Ally);
    // A dead entity has no Object component left to read, so its tile is not occupied, but its
    // entry in the tracker still keeps the tile from being empty.
    Entity gone = f.put(GridArea{3, 0, 1, 1}, Object{});
    f.app.world().despawn(gone); // the tracker still lists it until the next frame
    struct Case {
        IVec2 tile;
        bool occupied, empty;
    };
    const Case cases[] = {{{0, 0}, false, false},
                          {{1, 0}, true, false},
                          {{2, 0}, false, false},
                          {{3, 0}, false, false},
                          {{9, 9}, false, true}};
    f.with([&](const TargetingManager& t, const GridTracker& g) {
        for (const auto& c : cases) {
            EXPECT_EQ(is_tile_occupied(t, g, c.tile.x, c.tile.y), c.occupied) << c.tile.x;
            EXPECT_EQ(is_tile_empty(t, g, c.tile.x, c.tile.y), c.empty) << c.tile.x;
        }
    });
}

// The body is empty because fetching the parameter is the whole point.
void add_fetch_probe(TargetingManager) {}

TEST(TargetingManagerFetch, FailsWithoutTheAbilityStore) {
    engine::app::App app;
    app.add_plugins(engine::app::HeadlessPlugins{});
    // With the tracker present, the ability store is left as the cause of the failure.
    app.insert_resource(GridTracker{});
    auto ran = engine::ecs::run_system_cached(app.world(), &add_fetch_probe);
    ASSERT_FALSE(ran);
    EXPECT_NE(ran.error().find("Resource does not exist"), std::string::npos) << ran.error();
    // The error has to name the parameter's field as well as the missing resource, so that a
    // failed fetch can be traced to its source.
    EXPECT_NE(ran.error().find("TargetingManager::pattern_resolver"), std::string::npos) << ran.error();
}

tg::TargetingDef targeting(tg::RangeDef range, tg::SelectionShape selection, tg::TargetFilters filters = {}) {
    tg::TargetingDef def;
    def.range = range;
    def.selection = selection;
    def.filters = std::move(filters);
    return def;
}

TEST(ValidTargets, UnitRulesAndTheCastersOwnTile) {
    using R = tg::FactionTargetRule;
    ShapeField f;
    Entity caster = f.put(GridArea{0, 0, 1, 1}, Faction::Ally);
    f.put(GridArea{2, 0, 1, 1}, Faction::Enemy);
    // An entity without a Faction counts as neutral, which is what the Neutral rule below relies
    // on.
    f.put(GridArea{0, 2, 1, 1}, Object{}); // neutral
    struct Case {
        std::vector<R> rules;
        Tiles valid;
    };
    // The caster is its own ally, so the Ally rule yields its tile. An empty rule list accepts all
    // three units.
    const Case cases[] = {
        {{R::SelfOnly}, {{0, 0}}}, {{R::Ally}, {{0, 0}}},          {{R::Enemy}, {{2, 0}}},
        {{R::Neutral}, {{0, 2}}},  {{}, {{0, 0}, {2, 0}, {0, 2}}},
    };
    for (const auto& c : cases) {
        tg::TargetFilters filters;
        filters.allowed_factions = c.rules;
        auto got =
            f.targets(caster, {0, 0}, targeting({tg::RangeDef::Fixed{3}}, tg::SelectionShape::Unit, filters));
        // Equal size together with each expected tile being present compares the lists without
        // regard to order.
        EXPECT_EQ(got.valid.size(), c.valid.size());
        for (auto t : c.valid)
            EXPECT_TRUE(has(got.valid, t)) << t.x << "," << t.y;
        EXPECT_FALSE(has(got.invalid, {0, 0})) << "the caster's tile is never invalid";
        // Three steps reach 1 + 4 + 8 + 12 = 25 tiles. A caster's tile that is not valid is
        // dropped, not listed as invalid, so the Enemy rule gives 1 valid and 23 invalid, 24 in
        // all.
        EXPECT_EQ(got.valid.size() + got.invalid.size(), 25u - (has(got.valid, {0, 0}) ? 0 : 1));
    }
}

TEST(ValidTargets, BodiesWidenToAllTheirTiles) {
    ShapeField f;
    Entity caster = f.put(GridArea{0, 0, 1, 1}, Faction::Ally);
    // The other three tiles are four or five steps away, so they can be valid only through the
    // body they belong to.
    f.put(GridArea{3, 0, 2, 2}, Faction::Enemy); // only its corner (3, 0) is in range
    auto got = f.targets(caster, {0, 0}, targeting({tg::RangeDef::Fixed{3}}, tg::SelectionShape::Unit));
    for (IVec2 t : {IVec2{3, 0}, IVec2{4, 0}, IVec2{3, 1}, IVec2{4, 1}}) {
        EXPECT_TRUE(has(got.valid, t));
        EXPECT_FALSE(has(got.invalid, t));
    }
    // With no filters set, the caster's own tile is a valid unit target too.
    EXPECT_EQ(got.valid.size(), 5u); // the caster and the four tiles of the creature
}

TEST(ValidTargets, RangesSightAndTileFilters) {
    using R = tg::RangeDef;
    ShapeField f;
    // The four neighbours now differ: an object to one side, a creature and a marker above and
    // below, and nothing at (-1, 0).
    Entity caster = f.put(GridArea{0, 0, 1, 1});
    f.put(GridArea{1, 0, 1, 1}, Object{});
    f.put(GridArea{0, 1, 1, 1}, Faction::Enemy);
    f.put(GridArea{0, -1, 1, 1}, Object{}, UiTile{});

    tg::TargetFilters sight;
    sight.require_visible = true;
    auto seen = f.targets(caster, {0, 0}, targeting({R::Fixed{2}}, tg::SelectionShape::Tile, sight));
    EXPECT_TRUE(has(seen.valid, {1, 0})) << "the blocker itself is an end of the line";
    EXPECT_TRUE(has(seen.invalid, {2, 0})) << "blocked strictly between";
    EXPECT_TRUE(has(seen.valid, {0, 2})) << "creatures do not block sight";
    // Under tile selection the caster's tile is in neither list, unlike unit selection, where it
    // can be valid.
    EXPECT_FALSE(has(seen.valid, {0, 0}) || has(seen.invalid, {0, 0}));

    tg::TargetFilters walkable;
    walkable.require_walkable_tile = true;
    auto walk = f.targets(caster, {0, 0}, targeting({R::Fixed{1}}, tg::SelectionShape::Area, walkable));
    // Object, creature and marker each make a tile unwalkable, which leaves (-1, 0). These lists
    // are ordered by y and then x, unlike the circles and cones above.
    EXPECT_EQ(walk.valid, (Tiles{{-1, 0}}));
    EXPECT_EQ(walk.invalid, (Tiles{{0, -1}, {1, 0}, {0, 1}}));

    tg::TargetFilters empty;
    empty.require_empty_tile = true;
    auto free = f.targets(caster, {0, 0}, targeting({R::Fixed{1}}, tg::SelectionShape::Tile, empty));
    EXPECT_EQ(free.valid, (Tiles{{-1, 0}}));

    auto weapon = f.targets(caster, {0, 0}, targeting({R::WeaponRange{}}, tg::SelectionShape::Tile));
    EXPECT_TRUE(has(weapon.valid, {5, 0}));
    EXPECT_FALSE(has(weapon.valid, {6, 0}) || has(weapon.invalid, {6, 0}));
    // The weapon range here is five steps. Within n steps lie 2n(n + 1) tiles besides the
    // caster's, so 2 x 5 x 6 = 60; the last check uses the same formula with n = 64, which gives
    // 8320.
    EXPECT_EQ(weapon.valid.size(), 60u);

    // Exactly n steps away lie 4n tiles, so 8 for a range from 2 to 2.
    auto ring = f.targets(caster, {0, 0}, targeting({R::MinMax{2, 2}}, tg::SelectionShape::Tile));
    EXPECT_EQ(ring.valid.size(), 8u);
    // A minimum above the maximum matches no distance, so both lists stay empty.
    auto inverted = f.targets(caster, {0, 0}, targeting({R::MinMax{4, 2}}, tg::SelectionShape::Tile));
    EXPECT_TRUE(inverted.valid.empty() && inverted.invalid.empty());

    // The tile comes from the position passed in, not from the caster's GridArea at (0, 0). The
    // self range also returns it under tile selection, where the other ranges leave it out.
    EXPECT_EQ(f.targets(caster, {7, 7}, targeting({R::SelfOnly{}}, tg::SelectionShape::Tile)),
              (TargetTiles{{{7, 7}}, {}}));
    // A range from data is bounded: everything within 64 steps, the caster's tile left out.
    EXPECT_EQ(
        f.targets(caster, {0, 0}, targeting({R::Fixed{4294967295u}}, tg::SelectionShape::Tile)).valid.size() +
            f.targets(caster, {0, 0}, targeting({R::Fixed{4294967295u}}, tg::SelectionShape::Tile))
                .invalid.size(),
        2u * 64u * 65u);
}

} // namespace
