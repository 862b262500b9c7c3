// Movement selector sets on an open field: markers from the mover's points and speed, their cost
// colours, the path preview and cost tooltip under the pointer, the pick, and their removal.
#include "fixture.hpp"

#include "engine/ui/text.hpp"
#include "src/gameplay/selectors/movement_markers.hpp"

#include <functional>

namespace {

using namespace selectors_test;
using namespace duskmere::gameplay::selectors::movement;
using duskmere::actors::faction::Faction;
using duskmere::gameplay::combat_mode::manager::TurnEnded;
using duskmere::gameplay::selectors::DespawnLinkedSelectors;
using duskmere::gameplay::selectors::SelectorCost;
using duskmere::gameplay::selectors::SelectorSets;
using duskmere::gameplay::selectors::SelectorTarget;
namespace stats = duskmere::gameplay::entity_stats::combat_stats;
using norrick_gridcore::components::GridArea;

// A SelectorWorld with one 9 by 9 floor level and a spawned "tooltip" element. A test places a
// mover on the centre tile (4, 4), asks for its markers with request, then reads the set's
// children or moves the pointer. The centre matters: four steps in any direction still end on the
// floor, so the edges cut nothing off.
struct Field : SelectorWorld {
    Entity tooltip;
    Field() : SelectorWorld({movement_test::level_of(movement_test::floor_rows(9, 9))}) {
        activate("test");
        tooltip = world().spawn(duskmere::interface::components::ElementID{"tooltip"});
        frames(1);
    }
    // The two arguments decide the reach: points times speed is the number of steps. Each mover
    // stands on (4, 4), so a test that needs a second one despawns the first.
    Entity mover(std::int32_t speed, std::uint64_t ap) {
        Entity e =
            world().spawn(GridArea{4, 4, 1, 1}, Faction::Ally, duskmere::actors::tags::Player{},
                          stats::GridSpeed{speed}, stats::ActionPoints{ap}, stats::ActionPointState{ap});
        frames(1); // tracked on the grid
        return e;
    }
    // Runs the one frame that handles the message, then takes the last entry of the mover's set
    // list, which is the newest set. Without a list the result is PLACEHOLDER.
    Entity request(Entity who) {
        send(SpawnMoveSelector{who, 0});
        app.update();
        const auto* sets = world().get<SelectorSets>(who);
        return sets ? sets->entities.back() : Entity::PLACEHOLDER;
    }
    // Tiles are 8 units wide, so tile (7, 4) has its centre at (60, 36).
    Vec2 centre_of(IVec2 tile) { return {tile.x * 8.0f + 4.0f, tile.y * 8.0f + 4.0f}; }
    // Matches on the tile stored in the marker, not on its position, and returns PLACEHOLDER when
    // no marker has that tile.
    Entity marker_at(Entity set, IVec2 tile) {
        for (Entity k : children(set))
            if (const auto* m = world().get<MovementSelector>(k); m && m->tile == tile)
                return k;
        return Entity::PLACEHOLDER;
    }
    // Collects texts depth first, an element's own text before those of its children, so the
    // expected list depends on the child order.
    std::vector<std::string> tooltip_texts() {
        std::vector<std::string> out;
        // The lambda calls itself by name, which needs a declared std::function type; with auto it
        // could not refer to itself.
        std::function<void(Entity)> walk = [&](Entity e) {
            if (const auto* t = world().get<engine::ui::Text>(e))
                out.push_back(t->text);
            for (Entity c : children(e))
                walk(c);
        };
        walk(tooltip);
        return out;
    }
};

// Two points at speed 2 give four steps.
TEST(MovementSelectorSets, MarkersFromPointsAndSpeedWithCostColours) {
    Field f;
    Entity walker = f.mover(2, 2);
    Entity set = f.request(walker);
    auto& w = f.world();
    ASSERT_NE(set, Entity::PLACEHOLDER);
    // The set sits on the centre of the mover's tile: 4 * 8 + 4 = 36 on both axes.
    EXPECT_EQ(w.get<engine::ecs::Transform>(set)->translation, (Vec3{36, 36, 150}));
    EXPECT_EQ(w.get<SelectorTarget>(set)->entity, walker);
    const auto kids = f.children(set);
    // Ring n around the mover holds 4n tiles, so 4 + 8 + 12 + 16 = 40; the mover's own tile gets
    // no marker.
    EXPECT_EQ(kids.size(), 40u); // every tile one to four steps away
    EXPECT_EQ(w.get<MovementSelectorSet>(set)->candidates.size(), kids.size());
    for (Entity k : kids) {
        const IVec2 tile = w.get<MovementSelector>(k)->tile;
        const std::uint64_t steps = std::abs(tile.x - 4) + std::abs(tile.y - 4);
        const std::size_t cost = w.get<SelectorCost>(k)->value;
        // Cost is the steps divided by the speed, rounded up: three steps at speed 2 already take
        // the second point.
        EXPECT_EQ(cost, steps <= 2 ? 1u : 2u);
        // Passing 0 for a marker of cost 1 works because both give the same colour, which is
        // checked after the loop.
        EXPECT_EQ(w.get<engine::render::Sprite>(k)->color, cost_color(steps <= 2 ? 0 : 2));
        EXPECT_TRUE(w.has<duskmere::actors::tags::UiTile>(k));
        // Markers are placed relative to the set, so tile (5, 4) lies at (8, 0, 0) and the mover's
        // tile would be the origin.
        EXPECT_EQ(w.get<engine::ecs::Transform>(k)->translation,
                  (Vec3{(tile.x - 4) * 8.0f, (tile.y - 4) * 8.0f, 0}));
    }
    EXPECT_EQ(cost_color(0), cost_color(1));
    EXPECT_EQ(cost_color(3), cost_color(7));
}

// A budget of zero steps still yields a set, only one without markers.
TEST(MovementSelectorSets, NoPointsOrNegativeSpeedGiveNoMarkers) {
    Field f;
    Entity tired = f.mover(2, 0);
    Entity set = f.request(tired);
    ASSERT_NE(set, Entity::PLACEHOLDER);
    const auto& data = *f.world().get<MovementSelectorSet>(set);
    EXPECT_TRUE(data.candidates.empty());
    // The search counts the start tile as reachable, while the candidates leave it out.
    EXPECT_EQ(data.reachable.size(), 1u);
    EXPECT_TRUE(data.reachable.contains(IVec2{4, 4}));
    EXPECT_TRUE(f.children(set).empty());

    f.world().despawn(tired);
    Entity backwards = f.mover(-3, 5);
    EXPECT_TRUE(f.children(f.request(backwards)).empty());
    // A negative speed is held at zero; taken as unsigned it would turn into a huge budget.
    EXPECT_EQ(step_budget(5, -3), 0u);
    EXPECT_EQ(step_budget(~0ull, 2), 4294967295u);
    // The product is 2^32, one more than 32 bits can hold; it stops at the largest value where
    // wrapping would give 0.
    EXPECT_EQ(step_budget(65536, 65536), 4294967295u);
}

// Speed 1 makes each step cost a point, so the tooltip's cost equals the path length.
TEST(MovementSelectorPointer, HoverHighlightsThePathAndOutRestoresEveryMarker) {
    Field f;
    Entity walker = f.mover(1, 3);
    Entity set = f.request(walker);
    // Gives the markers time to grow in before the pointer arrives.
    f.frames(4);
    f.cursor_at(f.centre_of({7, 4}));
    f.app.update();
    std::size_t lit = 0;
    for (Entity k : f.children(set))
        lit += f.colour_tween_end(k) == path_highlight_color();
    // The lit tiles are (5, 4), (6, 4) and (7, 4), the only shortest way there.
    EXPECT_EQ(lit, 3u);
    EXPECT_EQ(f.colour_tween_end(f.marker_at(set, {7, 4})), path_highlight_color());
    EXPECT_EQ(f.tooltip_texts(), (std::vector<std::string>{"3 AP"}));

    // With no cursor position the pointer is over nothing, which ends the hover.
    f.cursor_at(std::nullopt);
    f.app.update();
    for (Entity k : f.children(set))
        EXPECT_EQ(f.colour_tween_end(k), cost_color(f.world().get<SelectorCost>(k)->value));
}

// Tile (6, 4) is two steps away, which speed 2 covers for one point.
TEST(MovementSelectorPointer, ClickWritesThePathWithoutTheMoversTile) {
    Field f;
    Entity walker = f.mover(2, 2);
    Entity set = f.request(walker);
    movement_test::Collector<MoveSelectorPathSelected> paths;
    movement_test::Collector<DespawnLinkedSelectors> linked;
    f.frames(4);
    f.cursor_at(f.centre_of({6, 4}));
    f.app.update();
    f.click();
    const auto picked = paths.take(f);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].source, walker);
    EXPECT_EQ(picked[0].selector, f.marker_at(set, {6, 4}));
    EXPECT_EQ(picked[0].path, (std::vector<IVec2>{{5, 4}, {6, 4}}));
    EXPECT_EQ(picked[0].cost, 1u);
    // The pick also asks for the mover's linked selectors to go, but only as a message.
    const auto cleared = linked.take(f);
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].entity, walker);
    EXPECT_TRUE(f.world().contains(set)) << "the pick's reader clears the markers";
}

// A marker still growing in takes a click anywhere on its tile, as the grown one does.
TEST(MovementSelectorPointer, AClickNearTheTilesEdgePicksAMarkerStillGrowingIn) {
    Field f;
    Entity walker = f.mover(2, 2);
    Entity set = f.request(walker);
    movement_test::Collector<MoveSelectorPathSelected> paths;
    // The offset stays half a unit inside the tile, whose edges are 4 units from its centre.
    f.cursor_at(f.centre_of({6, 4}) + Vec2{3.5f, -3.5f});
    f.app.update();
    // Guards the premise: below half scale, an 8-unit square reaches less than 2 units from its
    // centre and would miss the pointer at 3.5.
    ASSERT_LT(f.scale(f.marker_at(set, {6, 4})).x, 0.5f);
    f.click();
    const auto picked = paths.take(f);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].selector, f.marker_at(set, {6, 4}));
}

TEST(MovementSelectorLife, LaterRequestWinsAndThePlayersTurnEndClearsBothKinds) {
    Field f;
    Entity walker = f.mover(1, 1);
    // Both requests wait in the same frame, so the second has to replace a set that is only just
    // being made.
    f.send(SpawnMoveSelector{walker, 0});
    f.send(SpawnMoveSelector{walker, 0});
    f.frames(4);
    ASSERT_EQ(f.all<MovementSelectorSet>().size(), 1u);

    // The enemy has no Player tag, so the end of its turn must leave the set alone.
    Entity enemy = f.world().spawn(GridArea{0, 0, 1, 1}, Faction::Enemy);
    f.send(TurnEnded{enemy});
    // Waits as long as for a real removal; a set wrongly marked to go would be missing by now.
    f.frames(3);
    EXPECT_EQ(f.all<MovementSelectorSet>().size(), 1u);
    f.send(TurnEnded{walker});
    f.frames(3);
    EXPECT_TRUE(f.all<MovementSelectorSet>().empty());

    // A skill set replaces the movement set; the player's turn end clears it too.
    f.request(walker);
    // The same owner is named, which is what makes the skill set take the movement set's place.
    f.send(duskmere::gameplay::selectors::skill::SpawnSkillSelector{walker, {{5, 4}}, {}, {}, false});
    f.frames(3);
    EXPECT_TRUE(f.all<MovementSelectorSet>().empty());
    EXPECT_EQ(f.all<duskmere::gameplay::selectors::skill::SkillSelectorSet>().size(), 1u);
    f.send(TurnEnded{walker});
    f.frames(3);
    EXPECT_TRUE(f.all<duskmere::gameplay::selectors::skill::SkillSelectorSet>().empty());
}

} // namespace
