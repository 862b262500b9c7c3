// The prompt line and the tile marker of the current interaction target.
#include "engine/ecs/hierarchy.hpp"
#include "fixture.hpp"
#include "src/gameplay/interaction/prompt.hpp"
#include "src/interface/components/tools/interact_prompt_manager.hpp"

namespace {

using namespace interaction_test;
using duskmere::gameplay::interaction::InteractMarker;
using duskmere::interface::components::tools::interact_prompt_manager::InteractPromptState;

// Returns a copy, so the value stays valid while later frames change the resource.
std::optional<std::string> prompt(Interaction& x) {
    return x.world().resource<InteractPromptState>().text;
}

// Copies the transform of each marker entity, so a test can check the number of markers as well as
// their place.
std::vector<engine::ecs::Transform> markers(Interaction& x) {
    std::vector<engine::ecs::Transform> out;
    auto& w = x.world();
    for (auto [e, t] :
         engine::ecs::Query<Entity, const engine::ecs::Transform&, engine::ecs::With<InteractMarker>>(
             w, 0, w.change_tick()))
        out.push_back(t);
    return out;
}

TEST(Prompt, NamesVerbTargetAndTheCycleHint) {
    struct Case {
        const char* name;
        std::vector<std::pair<GridArea, std::optional<std::string>>> things;
        // Given to all things of the case, so in the second case the chest is a Talk target too.
        InteractionKind kind;
        std::optional<std::string> expected;
    };
    // The player stands at (5, 5). Tiles (6, 5) and (5, 6) touch it, (5, 5) is its own tile, and
    // (8, 5) is three tiles away and out of reach. The hint to cycle is expected only where two
    // things are in reach.
    const Case cases[] = {
        {"one chest", {{{6, 5, 1, 1}, "Chest"}}, InteractionKind::OpenContainer, "[E] Open \u2022 Chest"},
        {"a character and a chest",
         {{{6, 5, 1, 1}, "Aldric the Alchemist"}, {{5, 6, 1, 1}, "Chest"}},
         InteractionKind::Talk,
         "[E] Talk \u2022 Aldric the Alchemist \u2022 [Tab] Next"},
        {"a nameless bag", {{{5, 5, 1, 1}, std::nullopt}}, InteractionKind::OpenContainer, "[E] Open"},
        {"nothing in reach", {{{8, 5, 1, 1}, "Chest"}}, InteractionKind::OpenContainer, std::nullopt},
    };
    // A new app for each case keeps the things of one case from becoming candidates in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interaction x;
        for (const auto& [area, name] : c.things)
            x.thing(area, c.kind, name);
        x.frames(2);
        EXPECT_EQ(prompt(x), c.expected);
    }
}

TEST(Prompt, TheCycleHintStaysWhicheverCandidateIsCurrent) {
    Interaction x;
    x.thing({6, 5, 1, 1}, InteractionKind::OpenContainer, "Chest");
    x.thing({5, 6, 1, 1}, InteractionKind::OpenContainer, "Crate");
    x.frames(2);
    EXPECT_EQ(prompt(x), "[E] Open \u2022 Chest \u2022 [Tab] Next");
    // The press runs one frame itself; the frame after it gives the prompt time to follow the new
    // target.
    x.press(AdventureAction::CycleTarget);
    x.frames(1);
    EXPECT_EQ(prompt(x), "[E] Open \u2022 Crate \u2022 [Tab] Next");
}

TEST(Prompt, TheSameTextEveryFrameLeavesThePromptElementAlone) {
    Interaction x;
    // Spawned before the first frame, so the prompt has an element to attach its text to.
    const Entity element = x.world().spawn(duskmere::interface::components::ElementID{"interact_prompt"});
    x.thing({6, 5, 1, 1}, InteractionKind::OpenContainer, "Chest");
    x.frames(2);
    EXPECT_EQ(x.world().resource<InteractPromptState>().element, element);
    const auto* children = x.world().get<engine::ecs::Children>(element);
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->entities.size(), 1u);
    // The id is kept for comparison: text that was despawned and spawned again would still give
    // one child, but under another id.
    const Entity text = children->entities[0];
    x.frames(3);
    // Fetched again because a pointer into component storage should not be kept across frames that
    // may change the world.
    children = x.world().get<engine::ecs::Children>(element);
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(children->entities.size(), 1u);
    EXPECT_EQ(children->entities[0], text);

    // Hidden: the record goes empty and the old text stays to fade out with the element.
    x.move_player(20, 20);
    x.frames(2);
    EXPECT_EQ(prompt(x), std::nullopt);
    EXPECT_EQ(x.world().get<engine::ecs::Children>(element)->entities.size(), 1u);
}

TEST(Marker, SitsOnTheTargetsOriginTileAndGoesWithIt) {
    Interaction x;
    // Covers x 3 to 4 and y 5 to 6, so its right column touches the player although its origin is
    // two tiles away.
    const Entity big = x.thing({3, 5, 2, 2});
    x.frames(2);
    ASSERT_EQ(x.target().current, big);
    auto now = markers(x);
    ASSERT_EQ(now.size(), 1u);
    // The centre of the origin tile (3, 5), not of the whole area: 3 * 8 + 4 = 28 and 5 * 8 + 4 =
    // 44. The centre of the 2 by 2 area would be (32, 48).
    EXPECT_EQ(now[0].translation.x, 28.0f);
    EXPECT_EQ(now[0].translation.y, 44.0f);
    EXPECT_EQ(now[0].translation.z, 150.0f);
    // More frames on the same target must not add a second marker.
    x.frames(3);
    EXPECT_EQ(markers(x).size(), 1u);

    x.move_player(20, 20);
    x.frames(2);
    EXPECT_TRUE(markers(x).empty());
}

TEST(PromptAndMarker, KeepTheLastExploreTargetInCombat) {
    Interaction x;
    x.thing({6, 5, 1, 1}, InteractionKind::OpenContainer, "Chest");
    x.frames(2);
    x.set_mode(GameplayModeKind::Combat);
    // In explore mode this move clears both prompt and marker, as the tests above show, so their
    // survival here comes from the mode.
    x.move_player(20, 20);
    x.frames(2);
    EXPECT_EQ(prompt(x), "[E] Open \u2022 Chest");
    EXPECT_EQ(markers(x).size(), 1u);
}

} // namespace
