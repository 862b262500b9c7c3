// Area entities: who stands inside, which crossings fire, and the transition that follows.
#include "engine/json/read.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/spawning/areas.hpp"
#include "src/world/definitions.hpp"

#include <gtest/gtest.h>

using namespace duskmere::spawning::areas;
using duskmere::gameplay::explore_mode::MovedToTile;
using engine::app::App;
using engine::ecs::Entity;
using norrick_gridcore::components::GridArea;

namespace {

// Keeps the effects seen during a frame, so that a test can read them once the update is over.
struct Fired {
    std::vector<TriggerAreaEffect> effects;
};
// Copies every trigger out of the message stream; step() empties the list before each frame.
void record(engine::ecs::MessageReader<TriggerAreaEffect> triggers, engine::ecs::ResMut<Fired> fired) {
    for (const auto* t : triggers.read()) fired->effects.push_back(*t);
}

struct Areas {
    App app;
    Entity player, creep;
    Areas() {
        app.add_plugins(engine::app::HeadlessPlugins{}, plugin);
        // Has to exist before the first update, as record() takes it as a mutable resource.
        app.init_resource<Fired>();
        app.add_systems(engine::app::Last, &record);
        // The two differ only in their tag. Neither is given a position: tests move them purely by
        // writing MovedToTile messages.
        player = app.world().spawn(duskmere::actors::tags::Player{});
        creep = app.world().spawn(duskmere::actors::tags::Creep{});
    }
    // Every area leads to the spawn "door", so tests tell areas apart by map name alone.
    Entity area(GridArea rect, AreaTriggerEdge edge, const char* map = "next", std::uint8_t status = 0) {
        return app.world().spawn(rect, AreaEffect{MapTransition{map, "door"}}, edge, AreaStatus{status});
    }
    // One frame in which `who` arrives on each tile, in order.
    std::vector<std::string> step(Entity who, std::vector<engine::math::IVec2> tiles) {
        // All the tiles go out before the single update, so they are handled as moves of one
        // frame.
        for (auto t : tiles) app.world().write_message(MovedToTile{who, t});
        // Drops what earlier frames recorded, so the returned names belong to this update only.
        app.world().resource_mut<Fired>().effects.clear();
        app.update();
        std::vector<std::string> out;
        for (const auto& f : app.world().resource<Fired>().effects)
            out.push_back(std::get<MapTransition>(f.effect.value).map_name);
        return out;
    }
    // The reference points into the component, so use it at once rather than keep it across a
    // step. area() does not add AreaEnteredEntities itself, yet it must be present here because
    // the result is dereferenced unchecked.
    const std::vector<Entity>& inside(Entity area) { return app.world().get<AreaEnteredEntities>(area)->entities; }
};

using Names = std::vector<std::string>;

} // namespace

// The rectangle starts at (2, 2) and is 2 x 2, so it covers tiles 2 and 3 on both axes. The walk
// goes outside at (1, 2), in at (2, 2), across at (3, 3) and out at (4, 3).
TEST(Areas, EnterAndLeaveEdgesFireOnTheirCrossingOnly) {
    Areas a;
    Entity enter = a.area({2, 2, 2, 2}, AreaTriggerEdge::Enter, "enter");
    Entity leave = a.area({2, 2, 2, 2}, AreaTriggerEdge::Leave, "leave");
    EXPECT_EQ(a.step(a.player, {{1, 2}}), Names{});
    EXPECT_EQ(a.step(a.player, {{2, 2}}), Names{"enter"});
    // A move from one covered tile to another crosses no edge, so neither area answers.
    EXPECT_EQ(a.step(a.player, {{3, 3}}), Names{});
    EXPECT_EQ(a.inside(enter), std::vector<Entity>{a.player});
    EXPECT_EQ(a.step(a.player, {{4, 3}}), Names{"leave"});
    EXPECT_TRUE(a.inside(enter).empty());
    // Occupants are tracked whatever edge an area fires on, so the leave area must be emptied as
    // well.
    EXPECT_TRUE(a.inside(leave).empty());
}

// On row 0, A covers columns 0 and 1, B covers 2 and 3, and C covers 1 and 2. Going from column 0
// to column 2 therefore leaves A and enters both B and C.
TEST(Areas, AdjacentAndOverlappingAreasAnswerTheSameStep) {
    Areas a;
    Entity left = a.area({0, 0, 2, 1}, AreaTriggerEdge::Leave, "A");
    Entity right = a.area({2, 0, 2, 1}, AreaTriggerEdge::Enter, "B");
    a.area({1, 0, 2, 1}, AreaTriggerEdge::Enter, "C");
    // This does enter A, but A fires on leaving only.
    EXPECT_EQ(a.step(a.player, {{0, 0}}), Names{});
    auto fired = a.step(a.player, {{2, 0}});
    // Sorted because the order in which areas answer one step is not part of what is checked.
    std::sort(fired.begin(), fired.end());
    EXPECT_EQ(fired, (Names{"A", "B", "C"}));
    EXPECT_TRUE(a.inside(left).empty());
    EXPECT_EQ(a.inside(right), std::vector<Entity>{a.player});
}

TEST(Areas, OnlyActivePlayerMovesCountAndOnlyTheArrivalTile) {
    Areas a;
    Entity area = a.area({5, 5, 1, 1}, AreaTriggerEdge::Enter, "E");
    // Shares its tile with the active area, so the same arrival puts both to the test.
    Entity off = a.area({5, 5, 1, 1}, AreaTriggerEdge::Enter, "off", AreaStatus::Inactive);
    EXPECT_EQ(a.step(a.creep, {{5, 5}}), Names{});
    EXPECT_TRUE(a.inside(area).empty());
    // A jump across the area is judged by where it lands.
    EXPECT_EQ(a.step(a.player, {{9, 9}}), Names{});
    EXPECT_EQ(a.step(a.player, {{5, 5}}), Names{"E"});
    EXPECT_TRUE(a.inside(off).empty());
    // A mover gone by the time its message is read is skipped.
    Entity ghost = a.app.world().spawn(duskmere::actors::tags::Player{});
    a.app.world().despawn(ghost);
    // The player is still listed from the step above; emptying the list leaves the area unoccupied
    // for the ghost's message.
    a.app.world().get_mut<AreaEnteredEntities>(area)->entities.clear();
    EXPECT_EQ(a.step(ghost, {{5, 5}}), Names{});
}

TEST(Areas, TheLastTransitionOfAFrameNamesTheNextLevel) {
    Areas a;
    a.area({0, 0, 1, 1}, AreaTriggerEdge::Enter, "first");
    a.area({1, 0, 1, 1}, AreaTriggerEdge::Enter, "second");
    Entity other = a.app.world().spawn(duskmere::actors::tags::Player{});
    // Written ahead of the message inside step(), so both moves fall in one frame with "first"
    // leading.
    a.app.world().write_message(MovedToTile{a.player, {0, 0}});
    EXPECT_EQ(a.step(other, {{1, 0}}), (Names{"first", "second"}));
    // The resulting level request is looked at one frame after the triggers fired.
    a.app.update();
    ASSERT_TRUE(a.app.world().has_resource<duskmere::world::definitions::NextLevel>());
    EXPECT_EQ(a.app.world().resource<duskmere::world::definitions::NextLevel>().value, "second");
    EXPECT_EQ(a.app.world().resource<duskmere::world::definitions::TargetSpawn>().value, "door");
}

TEST(Areas, AMapTransitionReadsFromAnObjectOrAPair) {
    using engine::json::read_text;
    // The extra key "x" is ignored, not refused.
    EXPECT_EQ(*read_text<MapTransition>(R"({"map_name": "a", "location": "b", "x": 1})"),
              (MapTransition{"a", "b"}));
    EXPECT_EQ(*read_text<MapTransition>(R"(["a", "b"])"), (MapTransition{"a", "b"}));
    const std::pair<const char*, const char*> bad[] = {
        {R"({"map_name": "a"})", "missing field `location`"},
        {R"(["a"])", "struct MapTransition with 2 elements"},
        {R"({"map_name": 1, "location": "b"})", "expected a string"},
        {"5", "struct MapTransition"},
    };
    for (const auto& [text, error] : bad) {
        auto r = read_text<MapTransition>(text);
        ASSERT_FALSE(r) << text;
        // Looks for a fragment only, so the full message may carry more text around it.
        EXPECT_NE(r.error().to_string().find(error), std::string::npos) << r.error().to_string();
    }
}
