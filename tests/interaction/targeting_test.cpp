// Choosing the interaction target around the player and turning the interact key into a request.
#include "fixture.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"

#include <functional>

namespace {

using namespace interaction_test;
using duskmere::gameplay::interaction::InteractionRequested;

// Reach and ranking use different measures. A thing is a candidate when some tile of its footprint
// is the player's tile or shares an edge with it, but the order goes by the distance to its
// origin. With the player on (5, 5), the 2x2 at (3, 5) covers x 3 to 4 and so touches the player,
// yet its origin is 2 away and it ranks behind the 1x1 above, whose origin is 1 away.
TEST(Targeting, CandidatesAreTheNearestOriginsFirstThenEntityOrder) {
    struct Case {
        const char* name;
        std::vector<GridArea> things; // spawned in this order
        std::vector<int> expected;    // indices into `things`, best first
    };
    // Diagonals do not count as reach, so (6, 6) is left out. The 6x1 strip at (0, 6) covers x 0
    // to 5, so its last tile (5, 6) touches the player although its origin is five columns off.
    const Case cases[] = {
        {"right and above tie at 1", {{6, 5, 1, 1}, {5, 6, 1, 1}}, {0, 1}},
        {"two tiles away is out of reach", {{7, 5, 1, 1}, {5, 3, 1, 1}, {6, 6, 1, 1}}, {}},
        {"a 2x2 two to the left comes after a 1x1 above", {{3, 5, 2, 2}, {5, 6, 1, 1}}, {1, 0}},
        {"the player's own tile first", {{6, 5, 1, 1}, {5, 5, 1, 1}, {5, 4, 1, 1}}, {1, 0, 2}},
        {"a wide footprint reached by its far end", {{0, 6, 6, 1}}, {0}},
        {"an empty footprint is never reached", {{5, 6, 0, 0}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interaction x;
        std::vector<Entity> spawned;
        for (const auto& a : c.things)
            spawned.push_back(x.thing(a));
        // The table holds indices because entities are only known once they are spawned; they are
        // translated here.
        std::vector<Entity> expected;
        for (int i : c.expected)
            expected.push_back(spawned[i]);
        x.frames(1);
        EXPECT_EQ(x.target().candidates, expected);
        // With nothing selected before, the first candidate becomes the current target; an empty
        // list means no target.
        EXPECT_EQ(x.target().current, expected.empty() ? std::nullopt : std::optional(expected.front()));
        // More frames without a change must give the same list, so one that was appended to
        // instead of rebuilt would fail here.
        x.frames(2);
        EXPECT_EQ(x.target().candidates, expected);
    }
}

TEST(Targeting, TiesFollowEntityOrderNotSpawnOrder) {
    Interaction x;
    // The later spawn reuses a freed, lower index: it comes first although it was made second.
    const Entity filler = x.world().spawn(GridArea{20, 20, 1, 1});
    // The chest is spawned while the filler still holds its index, which forces it onto a higher
    // one.
    const Entity chest = x.thing({6, 5, 1, 1});
    x.world().despawn(filler);
    const Entity character = x.thing({5, 6, 1, 1}, InteractionKind::Talk);
    // Guards the premise: if the freed index were not reused, the expected order below would prove
    // nothing.
    ASSERT_LT(character, chest);
    x.frames(3);
    EXPECT_EQ(x.target().candidates, (std::vector<Entity>{character, chest}));
}

// Each press moves one candidate on, modulo the count. With three things the four steps select 1,
// 2, 0, 1; with one thing, step % 1 is 0 and it stays selected.
TEST(Targeting, CyclingStepsThroughTheCandidatesAndWraps) {
    for (int count : {3, 1, 0}) {
        SCOPED_TRACE(count);
        Interaction x;
        std::vector<Entity> things;
        // Listed in ranking order: the player's own tile, then two ties that fall back to entity
        // order. This makes things[i] the candidate at position i.
        const GridArea spots[] = {{5, 5, 1, 1}, {6, 5, 1, 1}, {5, 6, 1, 1}};
        for (int i = 0; i < count; ++i)
            things.push_back(x.thing(spots[i]));
        // Lets candidate 0 become current first, so that step 1 lands on candidate 1.
        x.frames(1);
        for (int step = 1; step <= 4; ++step) {
            x.press(AdventureAction::CycleTarget);
            // Kept apart because step % 0 is undefined; pressing with no candidates must simply
            // leave no target.
            if (count == 0)
                EXPECT_EQ(x.target().current, std::nullopt);
            else
                EXPECT_EQ(x.target().current, things[step % count]) << "step " << step;
        }
        // Without a press the selection stays.
        const auto now = x.target().current;
        x.frames(2);
        EXPECT_EQ(x.target().current, now);
    }
}

// A selected target is kept for as long as it stays a candidate, whatever its rank. Only when it
// drops out of reach does the choice fall back to the first candidate.
TEST(Targeting, SelectionFollowsReachNotNearness) {
    Interaction x;
    const Entity right = x.thing({6, 5, 1, 1});
    const Entity above = x.thing({5, 6, 1, 1});
    x.frames(1);
    // Moves off the default first candidate; otherwise a kept selection could not be told from a
    // fresh pick.
    x.press(AdventureAction::CycleTarget);
    ASSERT_EQ(x.target().current, above);
    // A bag dropped on the player's own tile is nearer, but the selection stays.
    const Entity bag = x.thing({5, 5, 1, 1});
    x.frames(1);
    EXPECT_EQ(x.target().candidates, (std::vector<Entity>{bag, right, above}));
    EXPECT_EQ(x.target().current, above);
    // Stepping away from `above` (and the bag) leaves `right` the new first candidate.
    x.move_player(6, 4);
    x.frames(1);
    EXPECT_EQ(x.target().candidates, (std::vector<Entity>{right}));
    EXPECT_EQ(x.target().current, right);
    // From (9, 1) the last thing at (6, 5) is out of reach too, so both the list and the selection
    // must empty.
    x.move_player(9, 1);
    x.frames(1);
    EXPECT_TRUE(x.target().candidates.empty());
    EXPECT_EQ(x.target().current, std::nullopt);
}

// Targeting needs exactly one undefeated player. In any other case it must drop the old target
// instead of leaving it behind.
TEST(Targeting, NoSinglePlayerClearsTheTarget) {
    struct Case {
        const char* name;
        std::function<void(Interaction&)> setup;
    };
    const Case cases[] = {
        {"defeated",
         [](Interaction& x) {
             // The player entity still exists with its area and actions; the marker alone takes it
             // out of consideration.
             x.world().insert(x.player, duskmere::gameplay::combat_mode::combat_resolution::Defeated{});
         }},
        {"two players",
         [](Interaction& x) {
             x.world().spawn(duskmere::actors::tags::Player{}, GridArea{1, 1, 1, 1}, Actions{});
         }},
        {"none", [](Interaction& x) { x.world().despawn(x.player); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interaction x;
        x.thing({6, 5, 1, 1});
        x.frames(1);
        // The target must exist before the setup runs, or the checks for an empty one would pass
        // without testing anything.
        ASSERT_TRUE(x.target().current);
        c.setup(x);
        x.frames(1);
        EXPECT_TRUE(x.target().candidates.empty());
        EXPECT_EQ(x.target().current, std::nullopt);
    }
}

TEST(Targeting, FrozenWhileAScreenIsOpenOrInCombat) {
    Interaction x;
    const Entity chest = x.thing({6, 5, 1, 1});
    x.frames(1);
    x.world().resource_mut<duskmere::gameplay::items::interaction::InventoryScreenState>().open = true;
    // (9, 9) is far out of the chest's reach, so a target that was still being recomputed would be
    // cleared in the next frames.
    x.move_player(9, 9);
    x.frames(2);
    EXPECT_EQ(x.target().current, chest);
    // The screen closes and combat starts with no frame in between, so targeting gets no chance to
    // catch up and the stale chest must survive the second block as well.
    x.world().resource_mut<duskmere::gameplay::items::interaction::InventoryScreenState>().open = false;
    x.set_mode(GameplayModeKind::Combat);
    x.frames(2);
    EXPECT_EQ(x.target().current, chest);
    x.set_mode(GameplayModeKind::Explore);
    // The player never moved back, so the first frame in Explore recomputes and finds nothing in
    // reach.
    x.frames(1);
    EXPECT_EQ(x.target().current, std::nullopt);
}

TEST(Dispatch, InteractRequestsTheCurrentTargetOnlyWhenAllowed) {
    struct Case {
        const char* name;
        bool with_target;
        bool press;
        // May be null when the case needs no change; it is tested before the call.
        std::function<void(Interaction&)> setup;
        bool expected;
    };
    const Case cases[] = {
        {"pressed with a target", true, true, nullptr, true},
        {"no target", false, true, nullptr, false},
        {"no press", true, false, nullptr, false},
        {"transfer screen open", true, true,
         [](Interaction& x) {
             // A set container is what marks the transfer screen as open. The player only serves
             // as an entity at hand.
             x.world().resource_mut<duskmere::gameplay::items::interaction::TransferScreenState>().container =
                 x.player;
         },
         false},
        {"inventory open", true, true,
         [](Interaction& x) {
             x.world().resource_mut<duskmere::gameplay::items::interaction::InventoryScreenState>().open =
                 true;
         },
         false},
        {"interact disabled", true, true,
         [](Interaction& x) {
             x.world().get_mut<Actions>(x.player)->disable_action(AdventureAction::Interact);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Interaction x;
        // Stays a placeholder in the case without a target, which expects no request and so leaves
        // the loop before the comparison.
        Entity chest = Entity::PLACEHOLDER;
        if (c.with_target)
            chest = x.thing({6, 5, 1, 1}, InteractionKind::OpenContainer, "Chest");
        // Runs before the setup so that the target is already chosen when the screen opens or the
        // action is disabled. The block is then what stops the request, not a lack of target.
        x.frames(1);
        if (c.setup)
            c.setup(x);
        Collector<InteractionRequested> requests;
        if (c.press)
            x.press(AdventureAction::Interact);
        else
            x.frames(1);
        // Gives a request one more frame to appear before the queue is read, in both branches.
        x.frames(1);
        requests.pump(x.world());
        if (!c.expected) {
            EXPECT_TRUE(requests.seen.empty());
            continue;
        }
        // One press makes one request, even though another frame has run since.
        ASSERT_EQ(requests.seen.size(), 1u);
        EXPECT_EQ(requests.seen[0].target, chest);
        EXPECT_EQ(requests.seen[0].kind, InteractionKind::OpenContainer);
        EXPECT_EQ(requests.seen[0].label, "label");
    }
}

} // namespace
