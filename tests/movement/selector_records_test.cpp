// Run-time type descriptions of the movement records: identity, fields, clones and debug text, and
// their registration without a call of their own.
#include "fixture.hpp"

#include "engine/reflect/dynamic.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/registry.hpp"
#include "src/gameplay/selectors/movement.hpp"

namespace {

namespace r = engine::reflect;
using namespace duskmere::gameplay::selectors::movement;
using engine::math::IVec2;

// Walks the value by index, so the names come out in the order the reflection layer numbers the
// fields. A field without a name, such as one in a tuple shape, becomes "?" and shows up in the
// comparison instead of being dropped.
std::vector<std::string> field_names(r::Ref value) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < r::field_count(value); ++i)
        out.emplace_back(r::name_at(value, i).value_or("?"));
    return out;
}

TEST(MovementRecords, FieldsInDeclarationOrderAndRegisteredPaths) {
    using V = std::vector<std::string>;
    // These comparisons include the order, so adding, renaming or moving a field in one of the
    // records means changing its line here.
    EXPECT_EQ(field_names(r::as_ref(ReachNode{})), (V{"path_cost", "prev"}));
    EXPECT_EQ(field_names(r::as_ref(MovementCandidate{})), (V{"destination", "path_cost", "ap_cost"}));
    EXPECT_EQ(field_names(r::as_ref(SpawnMoveSelector{})), (V{"entity", "range"}));
    EXPECT_EQ(field_names(r::as_ref(MovementSelectorSet{})), (V{"centre", "candidates", "reachable"}));
    EXPECT_EQ(field_names(r::as_ref(MovementSelector{})), (V{"tile"}));
    EXPECT_EQ(field_names(r::as_ref(MoveSelectorPathSelected{})), (V{"source", "selector", "path", "cost"}));
    auto p = r::type_path_of<MovementSelectorSet>();
    EXPECT_EQ(p.type_path, "duskmere::gameplay::selectors::movement::MovementSelectorSet");
    EXPECT_EQ(p.short_path, "MovementSelectorSet");
    EXPECT_EQ(p.module(), "duskmere::gameplay::selectors::movement");

    // No type is registered by hand in this test: a path found below must have come in through
    // register_all_types.
    r::TypeRegistry all;
    r::register_all_types(all);
    // A lookup that finds nothing gives null. The expectation doesn't end the loop, so one run
    // reports each missing path by name.
    for (const char* path :
         {"duskmere::gameplay::selectors::movement::ReachNode",
          "duskmere::gameplay::selectors::movement::MovementCandidate",
          "duskmere::gameplay::selectors::movement::SpawnMoveSelector",
          "duskmere::gameplay::selectors::movement::MovementSelectorSet",
          "duskmere::gameplay::selectors::movement::MovementSelector",
          "duskmere::gameplay::selectors::movement::MoveSelectorPathSelected",
          "duskmere::gameplay::movement::processing::MovementTarget",
          "duskmere::gameplay::movement::processing::MovementConfiguration",
          "duskmere::gameplay::movement::processing::InputSource", "duskmere::gameplay::vision::FieldOfView",
          "duskmere::gameplay::vision::VisionRange", "duskmere::world::interaction::navigation::DijkstraMap",
          "duskmere::world::interaction::navigation::DijkstraMapEntry"})
        EXPECT_NE(all.get_with_type_path(path), nullptr) << path;
}

TEST(MovementRecords, ClonesCompareAndPrint) {
    MovementSelectorSet set{{2, 3}, {{{3, 3}, 1, 1}}, {}};
    // The centre costs 0 and has no prev, while (3, 3) costs 1 and points back to (2, 3). That
    // sends both an empty and a filled optional through the clone.
    set.reachable.emplace(IVec2{2, 3}, ReachNode{0, std::nullopt});
    set.reachable.emplace(IVec2{3, 3}, ReachNode{1, IVec2{2, 3}});
    auto copy = r::clone_and_take(set);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, set);
    // partial_eq may have no answer at all; value_or(false) makes that case fail like an unequal
    // one.
    EXPECT_TRUE(r::partial_eq(r::as_ref(set), r::as_ref(*copy)).value_or(false));
    EXPECT_EQ(r::debug_string(r::as_ref(MovementSelector{{4, -1}})),
              "duskmere::gameplay::selectors::movement::MovementSelector { tile: engine::math::IVec2 { x: 4, "
              "y: -1 } }");
    // Matches a fragment, so neither the path before the type name nor the value printed after the
    // first field matters.
    EXPECT_NE(r::debug_string(r::as_ref(duskmere::gameplay::movement::path_manager::TargetConstraints{}))
                  .find("TargetConstraints { mover: "),
              std::string::npos);
}

} // namespace
