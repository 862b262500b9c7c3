// Change-driven propagation of a value down entity trees: which subtrees a pass visits, and the
// values a tree holds after spawns, moves and source changes.
#include "engine/ecs/propagate.hpp"
#include "engine/ecs/world.hpp"

#include <gtest/gtest.h>

#include <optional>

using namespace engine::ecs;

namespace {

struct Shade {
    float value = 1.0f;
};
struct InShade {
    std::optional<float> value;
    bool operator==(const InShade&) const = default;
};

struct Propagation {
    explicit Propagation(bool watch_links = false) {
        if (watch_links)
            watch_parent_links(w);
    }
    World w;
    PropagationState state;
    int sources_visited = 0;
    void pass() {
        propagate_down_changed<Shade, InShade>(w, state, [this](const InShade&, const Shade& s) {
            ++sources_visited;
            return InShade{s.value};
        });
    }
    std::optional<float> at(Entity e) {
        const InShade* v = w.get<InShade>(e);
        return v ? v->value : std::nullopt;
    }
    // The entities whose value the last pass wrote.
    std::vector<Entity> written_since(Tick before) {
        std::vector<Entity> out;
        for (Entity e : Query<Entity, Changed<InShade>>(w, before, w.change_tick()))
            out.push_back(e);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(PropagateDownChanged, FirstPassFillsEveryTreeWithASourceAndNothingElse) {
    Propagation p;
    const Entity root = p.w.spawn(Shade{0.5f});
    const Entity child = p.w.spawn(ChildOf{root});
    const Entity nested = p.w.spawn(ChildOf{child}, Shade{0.25f});
    const Entity below_nested = p.w.spawn(ChildOf{nested});
    const Entity loner = p.w.spawn();
    const Entity other_root = p.w.spawn();
    const Entity under_other = p.w.spawn(ChildOf{other_root}, Shade{0.75f});
    p.pass();
    EXPECT_EQ(p.at(root), 0.5f);
    EXPECT_EQ(p.at(child), 0.5f);
    EXPECT_EQ(p.at(nested), 0.25f);
    EXPECT_EQ(p.at(below_nested), 0.25f);
    EXPECT_EQ(p.at(under_other), 0.75f);
    EXPECT_FALSE(p.w.get<InShade>(loner));
    EXPECT_FALSE(p.w.get<InShade>(other_root)) << "above every source there is no value";
}

TEST(PropagateDownChanged, ATreeAtRestIsNotVisited) {
    Propagation p;
    const Entity root = p.w.spawn(Shade{0.5f});
    for (int i = 0; i < 50; ++i)
        p.w.spawn(ChildOf{root}, Shade{0.1f});
    p.pass();
    p.sources_visited = 0;
    const Tick before = p.w.change_tick();
    p.pass();
    p.pass();
    EXPECT_EQ(p.sources_visited, 0);
    EXPECT_TRUE(p.written_since(before).empty());
}

TEST(PropagateDownChanged, OnlyTheChangedSubtreeIsVisited) {
    Propagation p;
    const Entity a = p.w.spawn(Shade{1.0f});
    const Entity a_child = p.w.spawn(ChildOf{a});
    const Entity b = p.w.spawn(Shade{1.0f});
    const Entity b_child = p.w.spawn(ChildOf{b}, Shade{0.3f});
    p.pass();
    p.sources_visited = 0;
    const Tick before = p.w.change_tick();
    p.w.insert(a, Shade{0.4f});
    p.pass();
    EXPECT_EQ(p.sources_visited, 1);
    EXPECT_EQ(p.written_since(before), (std::vector<Entity>{a, a_child}));
    EXPECT_EQ(p.at(b_child), 0.3f);
    // The same value again visits the source but writes nothing.
    const Tick again = p.w.change_tick();
    p.w.insert(a, Shade{0.4f});
    p.pass();
    EXPECT_TRUE(p.written_since(again).empty());
}

// Moves are learnt from the parent-link messages when the world watches them, else from a scan.
class PropagateMoves : public ::testing::TestWithParam<bool> {};

TEST_P(PropagateMoves, SpawnsMovesAndRemovalsTakeTheValueFromAbove) {
    Propagation p(GetParam());
    const Entity faded = p.w.spawn(Shade{0.2f});
    const Entity bright = p.w.spawn(Shade{0.9f});
    const Entity panel = p.w.spawn(ChildOf{bright});
    const Entity label = p.w.spawn(ChildOf{panel});
    const Entity nested = p.w.spawn(ChildOf{faded}, Shade{0.6f});
    const Entity nested_child = p.w.spawn(ChildOf{nested});
    p.pass();
    ASSERT_EQ(p.at(label), 0.9f);

    // A child spawned into a faded tree, two levels down.
    const Entity fresh = p.w.spawn(ChildOf{nested_child});
    p.pass();
    EXPECT_EQ(p.at(fresh), 0.6f);

    // A subtree moved from one source to another.
    p.w.insert(panel, ChildOf{faded});
    p.pass();
    EXPECT_EQ(p.at(panel), 0.2f);
    EXPECT_EQ(p.at(label), 0.2f);

    // A nested source changed while its parent changes in the same pass.
    p.w.insert(faded, Shade{0.1f});
    p.w.insert(nested, Shade{0.7f});
    p.pass();
    EXPECT_EQ(p.at(panel), 0.1f);
    EXPECT_EQ(p.at(nested), 0.7f);
    EXPECT_EQ(p.at(fresh), 0.7f);

    // A nested source removed hands its subtree the value from above.
    p.w.remove<Shade>(nested);
    p.pass();
    EXPECT_EQ(p.at(nested), 0.1f);
    EXPECT_EQ(p.at(nested_child), 0.1f);
    EXPECT_EQ(p.at(fresh), 0.1f);

    // A subtree that leaves its tree keeps its own source's value, or none.
    const Entity leaving_source = p.w.spawn(ChildOf{faded}, Shade{0.5f});
    const Entity under_leaving = p.w.spawn(ChildOf{leaving_source});
    p.pass();
    p.w.remove<ChildOf>(leaving_source);
    p.w.remove<ChildOf>(panel);
    p.pass();
    EXPECT_EQ(p.at(leaving_source), 0.5f);
    EXPECT_EQ(p.at(under_leaving), 0.5f);
    EXPECT_EQ(p.at(panel), std::nullopt);
    EXPECT_EQ(p.at(label), std::nullopt);

    // Despawned entities are simply gone from the removal lists.
    p.w.despawn(nested);
    p.pass();
    EXPECT_EQ(p.at(faded), 0.1f);
}

INSTANTIATE_TEST_SUITE_P(PropagateDownChanged, PropagateMoves, ::testing::Values(false, true));

TEST(PropagateDownChanged, ChangesOfTheSameFrameAsThePassAreSeenByTheNext) {
    // What happens right after a pass (later systems, applied commands) is not lost.
    Propagation p;
    const Entity root = p.w.spawn(Shade{0.5f});
    p.pass();
    const Entity child = p.w.spawn(ChildOf{root});
    p.w.get_mut<Shade>(root)->value = 0.3f;
    p.pass();
    EXPECT_EQ(p.at(root), 0.3f);
    EXPECT_EQ(p.at(child), 0.3f);
}

} // namespace
