// Selector sets of either kind on the grid: the skill sets' markers and marks, the pointer over
// and on them, the animated removal through `DespawnSelector` and the sibling lookups.
#include "fixture.hpp"

#include "engine/picking/pickable.hpp"
#include "src/system/state.hpp"

#include <functional>

namespace {

using namespace selectors_test;
using namespace duskmere::gameplay::selectors::skill;
using duskmere::gameplay::selectors::DespawnSelector;
using duskmere::gameplay::selectors::RemovingSelectorSet;
using duskmere::gameplay::selectors::SelectorQuery;
using duskmere::gameplay::selectors::SelectorSets;
using duskmere::gameplay::selectors::SelectorTarget;
using duskmere::system::defer::DeferTarget;
using engine::app::Duration;
using engine::render::Color;
using norrick_gridcore::components::GridArea;

// Channels of 0 and 1 are the same in sRGB and linear space, so the brightened colour can be
// written down exactly in the hover test.
const Color SET_COLOUR = Color::srgba(1.0f, 0.0f, 0.0f, 0.5f);

// Adds an owner at (0, 0) and helpers for skill sets to the shared world. Tests call request,
// which runs a frame, and then look at the returned set's children, move the pointer or trigger a
// removal.
struct SkillSets : SelectorWorld {
    Entity owner = world().spawn(GridArea{0, 0, 1, 1});

    // Sends a request and runs the frame that handles it; the new set.
    Entity request(Entity who, std::vector<IVec2> valid, std::vector<IVec2> invalid = {},
                   bool mark_units = false) {
        send(SpawnSkillSelector{who, std::move(valid), std::move(invalid), SET_COLOUR, mark_units});
        app.update();
        return newest_set_of(who);
    }
    // The list holds the owner's sets in order of arrival, so the last is the newest. A missing or
    // empty list gives PLACEHOLDER.
    Entity newest_set_of(Entity who) {
        const auto* sets = world().get<SelectorSets>(who);
        return sets && !sets->entities.empty() ? sets->entities.back() : Entity::PLACEHOLDER;
    }
    // Counts the entities whose DeferTarget names the set. More than one would mean that its
    // removal was started twice.
    std::size_t countdowns_on(Entity set) {
        std::size_t n = 0;
        for (Entity e : all<DeferTarget>())
            n += world().get<DeferTarget>(e)->target == set;
        return n;
    }
    std::vector<SkillSelectorSelected> picks;
    // Lives as long as the fixture, so a later take_picks returns only what came after the earlier
    // one.
    movement_test::Collector<SkillSelectorSelected> collector;
    std::vector<SkillSelectorSelected> take_picks() { return collector.take(*this); }
    Vec2 centre_of(IVec2 tile) { return {tile.x * 8.0f + 4.0f, tile.y * 8.0f + 4.0f}; }
};

// Grey markers for the invalid tiles come first among the children, then the valid ones in request
// order; other tests index children by this rule.
TEST(SkillSelectorSets, MarkersInOrderWithPlacementLookAndGrowIn) {
    SkillSets f;
    Entity set = f.request(f.owner, {{2, -1}, {3, -1}, {4, -1}}, {{0, 0}, {1, 0}});
    auto& w = f.world();
    ASSERT_NE(set, Entity::PLACEHOLDER);
    EXPECT_EQ(w.get<SelectorTarget>(set)->entity, f.owner);
    EXPECT_EQ(w.get<SkillSelectorSet>(set)->tiles, (std::vector<IVec2>{{2, -1}, {3, -1}, {4, -1}}));
    // Ties the set to the InGame state, so leaving that state removes it without a request.
    EXPECT_EQ(w.get<engine::app::DespawnOnExit<duskmere::system::state::GameState>>(set)->state,
              duskmere::system::state::GameState::InGame);
    const auto kids = f.children(set);
    ASSERT_EQ(kids.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        // Children 0 and 1 are the two invalid tiles, 2 to 4 the valid ones.
        const bool valid = i >= 2;
        EXPECT_EQ(w.has<SkillSelector>(kids[i]), valid) << i;
        // Grey markers carry no SkillSelector and are ignored by picking, so they can be neither
        // hovered nor clicked.
        EXPECT_EQ(*w.get<engine::picking::Pickable>(kids[i]) == engine::picking::Pickable::IGNORE, !valid)
            << i;
        EXPECT_EQ(w.get<engine::render::Sprite>(kids[i])->color, valid ? SET_COLOUR : INVALID_TILE_COLOR)
            << i;
        const auto* tweens = w.get<norrick_tween::Tweens>(kids[i]);
        ASSERT_TRUE(tweens && tweens->size() == 1) << i;
        const auto* grow =
            w.get<norrick_tween::Tween<norrick_tween::TweenTransformScale>>(tweens->entities[0]);
        ASSERT_NE(grow, nullptr);
        EXPECT_EQ(grow->start, (Vec3{0, 0, 1}));
        EXPECT_EQ(grow->end, (Vec3{1, 1, 1}));
        // The extra 12 ns come from the float 0.3f, which is really about 0.300000012 seconds.
        EXPECT_EQ(grow->duration, Duration::from_nanos(300'000'012));
        EXPECT_FALSE(grow->user_data.has_value());
    }
    // Child 2 is the first valid tile, (2, -1): 2 * 8 + 4 = 20 and -1 * 8 + 4 = -4.
    EXPECT_EQ(w.get<engine::ecs::Transform>(kids[2])->translation, (Vec3{20, -4, 150}));
    EXPECT_EQ(w.get<SkillSelector>(kids[2])->tile, (IVec2{2, -1}));
    // Marks appear only when the request asks for them.
    EXPECT_TRUE(f.all<TargetReticle>().empty());
    // Four frames of 0.1 s outlast the 0.3 s of growth.
    f.frames(4);
    for (Entity k : kids)
        EXPECT_EQ(f.scale(k), (Vec3{1, 1, 1}));

    // An empty request still replaces the owner's set and links an empty one.
    Entity empty = f.request(f.owner, {});
    // The old set is only marked as going at this point; it still exists while it shrinks.
    EXPECT_NE(empty, set);
    EXPECT_TRUE(f.children(empty).empty());
    EXPECT_TRUE(w.has<RemovingSelectorSet>(set));
}

TEST(SkillSelectorSets, OneMarkPerEntityOnValidTiles) {
    SkillSets f;
    // Covers tiles 4 and 5 on both axes, so all three valid entries below lie on it, yet it must
    // get a single mark.
    Entity creature = f.world().spawn(GridArea{4, 4, 2, 2});
    f.world().spawn(GridArea{9, 9, 1, 1}); // only on an invalid tile
    f.app.update();                        // the grid tracker learns the areas
    Entity set = f.request(f.owner, {{4, 4}, {5, 5}, {5, 5}}, {{9, 9}}, true);
    const auto marks = f.all<TargetReticle>();
    ASSERT_EQ(marks.size(), 1u);
    auto& w = f.world();
    EXPECT_EQ(w.get<engine::ecs::ChildOf>(marks[0])->parent, set);
    // The area spans 32 to 48 on each axis, so its middle is x = 40, and the mark sits 4 units
    // past the upper edge at y = 52. Depth 400 puts it in front of the markers at 150.
    EXPECT_EQ(w.get<engine::ecs::Transform>(marks[0])->translation, (Vec3{40, 52, 400}));
    EXPECT_EQ(w.get<engine::ecs::Transform>(marks[0])->scale, (Vec3{1, 1, 1}));
    const auto& sprite = *w.get<engine::render::Sprite>(marks[0]);
    EXPECT_EQ(sprite.color, RETICLE_COLOR);
    EXPECT_EQ(sprite.custom_size, (Vec2{6, 6}));
    EXPECT_EQ(*w.get<engine::picking::Pickable>(marks[0]), engine::picking::Pickable::IGNORE);
    // One grey marker, three valid ones and the mark.
    EXPECT_EQ(f.children(set).size(), 5u); // a repeated tile gets its own marker
    (void)creature;
}

// Hovering one marker recolours all valid markers of its set and nothing outside it.
TEST(SkillSelectorPointer, HoverBrightensTheWholeSetAndOutRestoresIt) {
    SkillSets f;
    const std::vector<IVec2> tiles = {{2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};
    Entity set = f.request(f.owner, tiles, {{2, 1}});
    Entity other_owner = f.world().spawn(GridArea{0, 5, 1, 1});
    // A second set with another owner shows that the hover stays within one set.
    Entity other = f.request(other_owner, {{2, 5}});
    f.frames(4);
    f.cursor_at(f.centre_of({3, 0}));
    f.app.update();
    const Color hover = hover_color(SET_COLOUR);
    // Each linear channel, alpha included, is multiplied by 1.2: red 1.0 becomes 1.2 and alpha 0.5
    // becomes 0.6.
    EXPECT_EQ(hover, Color::linear_rgba(1.2f, 0.0f, 0.0f, 0.6f));
    const auto kids = f.children(set);
    EXPECT_EQ(f.colour_tween_end(kids[0]), std::nullopt) << "grey markers keep their colour";
    // Starts at 1 because child 0 is the grey marker.
    for (std::size_t i = 1; i < kids.size(); ++i)
        EXPECT_EQ(f.colour_tween_end(kids[i]), hover) << i;
    EXPECT_EQ(f.colour_tween_end(f.children(other)[0]), std::nullopt);

    f.cursor_at(f.centre_of({2, 1})); // onto the grey marker: out of the set, nothing new over
    f.app.update();
    for (std::size_t i = 1; i < kids.size(); ++i)
        EXPECT_EQ(f.colour_tween_end(kids[i]), SET_COLOUR) << i;
    // Lets the tweens run out, so the sprites themselves are checked and not just the colours they
    // head for.
    f.frames(3);
    for (std::size_t i = 1; i < kids.size(); ++i)
        EXPECT_EQ(f.world().get<engine::render::Sprite>(kids[i])->color, SET_COLOUR) << i;
}

// A pick starts the removal of its own set, and the set must stop taking clicks from that moment
// although it is still visible.
TEST(SkillSelectorPointer, ClickReportsOnePickAndRemovesTheSet) {
    SkillSets f;
    Entity set = f.request(f.owner, {{2, 0}, {3, 0}});
    f.frames(4);
    f.cursor_at(f.centre_of({3, 0}));
    f.app.update();
    // Quick clicks: 20 ms frames, so the second comes while the markers are still large.
    f.app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(Duration::from_millis(20)));
    // The right button picks as well; the later click uses the default button.
    f.click(engine::input::MouseButton::Right);
    const auto picks = f.take_picks();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].source, f.owner);
    // With no invalid tiles the children match the request, so child 1 is tile (3, 0).
    EXPECT_EQ(picks[0].selector, f.children(set)[1]);
    EXPECT_EQ(picks[0].location, (IVec2{3, 0}));
    EXPECT_TRUE(f.world().has<RemovingSelectorSet>(set));

    // A second click while the set shrinks reaches no marker: one pick, one action.
    f.click();
    EXPECT_TRUE(f.take_picks().empty());
    // The set is still there, so the missing pick is due to its markers no longer responding, not
    // to their being gone.
    EXPECT_TRUE(f.world().contains(set));
    // Ten frames of 20 ms make up the 200 ms the shrinking takes.
    f.frames(10);
    EXPECT_FALSE(f.world().contains(set));
}

TEST(SkillSelectorPointer, ClickOnASetWithoutOwnerPicksNothingAndSaysSo) {
    SkillSets f;
    Entity set = f.request(f.owner, {{2, 0}});
    // The owner is read from this component at the moment of the click, so taking it away leaves a
    // marker that can be clicked but has no source to report.
    f.world().remove<SelectorTarget>(set);
    f.frames(4);
    f.cursor_at(f.centre_of({2, 0}));
    f.app.update();
    // Has to exist before the click, since it catches the warning logged during it.
    engine::log::CaptureSink sink;
    f.click();
    EXPECT_TRUE(f.take_picks().empty());
    // Without a pick there is no removal either, and the set stays on the field.
    EXPECT_FALSE(f.world().has<RemovingSelectorSet>(set));
    EXPECT_TRUE(sink.contains(
        engine::log::Level::Warn,
        fmt::format("Skill marker {} clicked, but its set names no owner", f.children(set)[0])));
}

// Requests in quick succession and repeated triggers all try to remove sets that may already be
// going; each set must still get just one countdown.
TEST(SelectorLife, EachSetIsRemovedOnceWithOneCountdown) {
    SkillSets f;
    std::vector<Entity> sets;
    for (int i = 0; i < 4; ++i) {
        sets.push_back(f.request(f.owner, {{i, 0}}));
        // Checks the older sets again after every request, as they are still shrinking when the
        // next one arrives.
        for (Entity s : sets)
            EXPECT_LE(f.countdowns_on(s), 1u);
    }
    Entity current = sets.back();
    EXPECT_EQ(f.countdowns_on(current), 0u);
    // At the owner, then twice at the set, each applied like a queued command.
    auto& w = f.world();
    // A trigger at the owner reaches its current set, one at a set reaches that set. Only the
    // first of the three may start a countdown.
    for (Entity at : {f.owner, current, current}) {
        w.trigger_targets(DespawnSelector{at}, at);
        // Applies the queued changes before the next trigger, which can then see that the set is
        // already going.
        w.flush();
    }
    EXPECT_EQ(f.countdowns_on(current), 1u);
    f.frames(3);
    for (Entity s : sets)
        EXPECT_FALSE(w.contains(s));
    // The list disappears from the owner along with its last set.
    EXPECT_FALSE(w.has<SelectorSets>(f.owner));
    EXPECT_TRUE(f.all<SkillSelector>().empty());
}

// A removal during growth must continue from the size reached, or the markers would jump to full
// size first.
TEST(SelectorLife, EarlyRemovalShrinksFromTheGrownScale) {
    SkillSets f;
    Entity set = f.request(f.owner, {{2, 0}}, {{3, 0}});
    f.app.update(); // 0.1 s of growth
    auto& w = f.world();
    w.trigger_targets(DespawnSelector{f.owner}, f.owner);
    w.flush();
    for (Entity k : f.children(set)) {
        const auto* tweens = w.get<norrick_tween::Tweens>(k);
        // A second scale tween beside the first would have both writing the same scale.
        ASSERT_TRUE(tweens && tweens->size() == 1) << "the grow-in tween is retargeted";
        const auto& shrink =
            *w.get<norrick_tween::Tween<norrick_tween::TweenTransformScale>>(tweens->entities[0]);
        // After 0.1 s of the 0.3 s growth the scale is about a third; the tolerance absorbs float
        // rounding.
        EXPECT_NEAR(shrink.start.x, 1.0f / 3.0f, 0.01f);
        EXPECT_EQ(shrink.end, (Vec3{0, 0, 0}));
        // The shrink takes its full 200 ms even from a third of the size.
        EXPECT_EQ(shrink.duration, Duration::from_millis(200));
    }
}

// Losing the owner skips the animation: set and markers are gone after a single frame.
TEST(SelectorLife, DespawningTheOwnerTakesItsSetsAlong) {
    SkillSets f;
    Entity set = f.request(f.owner, {{2, 0}, {3, 0}}, {{4, 0}});
    // Taken before the despawn, because the set can no longer be asked for its children
    // afterwards.
    const auto kids = f.children(set);
    f.world().despawn(f.owner);
    f.world().flush();
    f.app.update();
    EXPECT_FALSE(f.world().contains(set));
    for (Entity k : kids)
        EXPECT_FALSE(f.world().contains(k));
}

using QueryFn = std::function<void(const SelectorQuery<SkillSelector>&)>;
// SelectorQuery is handed out only to a running system, so this one passes it on to the test's
// callback. The callback comes as a pointer and must outlive the run; the two dereferences unwrap
// the input and then that pointer.
void call_query(engine::ecs::In<QueryFn*> fn, SelectorQuery<SkillSelector> q) {
    (**fn)(q);
}

TEST(SelectorQueryLookups, SiblingsSelectorsAndTiles) {
    SkillSets f;
    // Stands on a valid tile, so the request adds a mark: a child that is no selector and has to
    // be filtered out.
    f.world().spawn(GridArea{2, 0, 1, 1});
    f.app.update();
    Entity set = f.request(f.owner, {{2, 0}, {3, 0}, {2, 0}}, {{5, 0}}, true);
    const auto kids = f.children(set); // grey, three valid, a mark
    ASSERT_EQ(kids.size(), 5u);
    // A selector that belongs to no set; its lookups must come back empty.
    Entity loose = f.world().spawn(SkillSelector{{2, 0}});
    QueryFn fn = [&](const SelectorQuery<SkillSelector>& q) {
        using V = std::vector<Entity>;
        // Siblings are all children of the set, including the marker asked about, the grey one and
        // the mark.
        EXPECT_EQ(q.siblings(kids[1]), kids);
        EXPECT_EQ(q.sibling_selectors(kids[1]), (V{kids[1], kids[2], kids[3]}));
        const std::vector<IVec2> twice = {{2, 0}, {2, 0}, {9, 9}};
        // Naming a tile twice does not repeat its markers, but both markers on (2, 0) are found.
        // Tile (9, 9) has none and is passed over.
        EXPECT_EQ(q.sibling_selectors_at(kids[2], twice), (V{kids[1], kids[3]}));
        EXPECT_TRUE(q.sibling_selectors_at(kids[2], {}).empty());
        EXPECT_TRUE(q.siblings(loose).empty());
        // The set is not a marker inside a set, so asking about it finds nothing.
        EXPECT_TRUE(q.sibling_selectors(set).empty());
    };
    auto ran = engine::ecs::run_system_cached_with(f.world(), &call_query, &fn);
    ASSERT_TRUE(ran.has_value()) << ran.error();
}

// The tile lookup follows the set's child order and wants x and y both; a despawned selector has
// no set to look in.
TEST(SelectorQueryLookups, TileOrderBothCoordinatesAndGoneEntities) {
    SkillSets f;
    Entity set = f.request(f.owner, {{2, 0}, {3, 0}, {4, 0}});
    const auto kids = f.children(set);
    ASSERT_EQ(kids.size(), 3u);
    Entity gone = kids[2];
    QueryFn fn = [&](const SelectorQuery<SkillSelector>& q) {
        using V = std::vector<Entity>;
        // Listed back to front, while the result still comes in child order.
        const std::vector<IVec2> reversed = {{4, 0}, {2, 0}};
        EXPECT_EQ(q.sibling_selectors_at(kids[1], reversed), (V{kids[0], kids[2]}));
        // Shares only its x with the marker on (3, 0), so a lookup comparing x alone would find
        // it.
        const std::vector<IVec2> x_only = {{3, 7}};
        EXPECT_TRUE(q.sibling_selectors_at(kids[1], x_only).empty());
    };
    auto ran = engine::ecs::run_system_cached_with(f.world(), &call_query, &fn);
    ASSERT_TRUE(ran.has_value()) << ran.error();

    // The id in gone now refers to nothing, and the lookups have to answer with empty lists.
    f.world().despawn(gone);
    QueryFn after = [&](const SelectorQuery<SkillSelector>& q) {
        const std::vector<IVec2> all = {{2, 0}, {3, 0}, {4, 0}};
        EXPECT_TRUE(q.siblings(gone).empty());
        EXPECT_TRUE(q.sibling_selectors(gone).empty());
        EXPECT_TRUE(q.sibling_selectors_at(gone, all).empty());
        // The set no longer lists the despawned marker among those that remain.
        EXPECT_EQ(q.sibling_selectors(kids[0]), (std::vector<Entity>{kids[0], kids[1]}));
    };
    ran = engine::ecs::run_system_cached_with(f.world(), &call_query, &after);
    ASSERT_TRUE(ran.has_value()) << ran.error();
}

} // namespace
