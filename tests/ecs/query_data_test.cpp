// Named query data: a struct of term items used as one query term.
#include "engine/ecs/query_data.hpp"
#include "engine/ecs/world.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace engine::ecs;

namespace {

struct Speed {
    int value = 0;
};
struct Fuel {
    int value = 0;
};
struct Label {
    int value = 0;
};

// query_terms repeats the three field types in declaration order, so a part added to the struct
// needs its entry at the same place in that list.
struct Engine {
    const Speed& speed;
    Mut<Fuel> fuel;
    const Label* label; // optional part: no effect on matching
    using query_terms = QueryTerms<const Speed&, Mut<Fuel>, const Label*>;
};

} // namespace

TEST(QueryData, MatchesWhatItsRequiredPartsMatchAloneAndBesideOtherTerms) {
    World w;
    Entity full = w.spawn(Speed{2}, Fuel{10}, Label{7});
    Entity bare = w.spawn(Speed{3}, Fuel{20});
    w.spawn(Speed{4});
    w.spawn(Fuel{5});
    Entity hidden = w.spawn(Speed{5}, Fuel{1}, Disabled{});
    for (int i = 0; i < 5; ++i)
        w.spawn(Fuel{i}); // a larger storage: the smaller one drives the walk

    std::vector<Entity> seen;
    // The window from tick 0 to now covers the whole life of the world. Writing through the Mut
    // part changes the stored component: 10 - 2 leaves 8 for full and 20 - 3 leaves 17 for bare,
    // while the disabled entity keeps its 1 because the walk skips it.
    for (auto [e, engine] : Query<Entity, Engine>(w, 0, w.change_tick())) {
        seen.push_back(e);
        engine.fuel->value -= engine.speed.value;
    }
    EXPECT_EQ(seen, (std::vector<Entity>{full, bare}));
    EXPECT_EQ(w.get<Fuel>(full)->value, 8);
    EXPECT_EQ(w.get<Fuel>(bare)->value, 17);
    EXPECT_EQ(w.get<Fuel>(hidden)->value, 1);

    Query<Engine> alone(w, 0, w.change_tick());
    auto item = alone.get(full);
    ASSERT_TRUE(item.has_value());
    ASSERT_NE(item->label, nullptr);
    EXPECT_EQ(item->label->value, 7);
    // bare has no Label and still matches; the pointer part is null, so a reader must test it
    // before use.
    EXPECT_EQ(alone.get(bare)->label, nullptr);
    EXPECT_FALSE(alone.contains(hidden));
    EXPECT_EQ(alone.count(), 2u);

    Query<Engine, With<Label>> labelled(w, 0, w.change_tick());
    EXPECT_EQ(labelled.count(), 1u);
    Query<Engine, Without<Label>> unlabelled(w, 0, w.change_tick());
    // single() yields a value because exactly one entity is left: full has a Label and hidden is
    // disabled, which leaves bare.
    EXPECT_EQ(unlabelled.single().has_value(), true);
}
