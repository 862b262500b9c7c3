// The engine's value types inside declared records.

#include <gtest/gtest.h>

#include "engine/reflect/dynamic.hpp"
#include "engine/reflect/engine_types.hpp"
#include "engine/reflect/registry.hpp"

namespace fixture::selectors {

// Fields come out in the declared order tiles, color, owner in the debug text below. The color
// brings in ColorSpace, a type that no field here names directly.
struct SkillSelectorSet {
    std::vector<engine::math::IVec2> tiles;
    engine::render::Color color;
    engine::ecs::Entity owner;
};
DUSKMERE_REFLECT(SkillSelectorSet, tiles, color, owner)

} // namespace fixture::selectors

namespace r = engine::reflect;
using fixture::selectors::SkillSelectorSet;

TEST(ReflectEngineTypes, EntitiesVectorsAndColours) {
    SkillSelectorSet set{
        {{1, 2}, {-3, 4}}, engine::render::Color::srgb(1.0f, 0.5f, 0.0f), engine::ecs::Entity{7, 2}};
    // Floats keep their decimal point, so 1.0f prints as 1.0. The alpha that srgb was not given
    // prints as 1.0, and the entity uses its short form 7v2 instead of a record.
    EXPECT_EQ(r::debug_text(set), "SkillSelectorSet { tiles: [IVec2 { x: 1, y: 2 }, IVec2 { x: -3, y: 4 }], "
                                  "color: Color { space: Srgb, r: "
                                  "1.0, g: 0.5, b: 0.0, a: 1.0 }, owner: 7v2 }");
    const r::TypeInfo& info = r::type_info_of<SkillSelectorSet>();
    EXPECT_EQ(info.field("tiles")->type.type_path(), "std::vector<engine::math::IVec2>");
    EXPECT_EQ(info.field("color")->type.type_path(), "engine::render::Color");
    EXPECT_EQ(info.field("owner")->type.type_path(), "engine::ecs::Entity");

    // Goes from the typed record to a dynamic value and back. The ASSERT stops the test before the
    // dereferences below when the conversion fails.
    auto copy = r::from_reflect<SkillSelectorSet>(r::to_dynamic(r::as_ref(set)).ref());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->tiles, set.tiles);
    EXPECT_EQ(copy->owner, set.owner);
    // The colour is compared only here, as part of the whole record.
    EXPECT_EQ(r::partial_eq(r::as_ref(*copy), r::as_ref(set)), true);
    EXPECT_TRUE(r::reflect_hash(r::as_ref(set.owner)));

    // A vector reads from an array or from an object whose keys may come in either order.
    auto read = engine::json::read_text<std::vector<engine::math::IVec2>>("[[1, 2], {\"y\": 5, \"x\": 6}]");
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)[1], (engine::math::IVec2{6, 5}));
    // Column 57 is the 3 given for owner, so tiles and color were read before the entity was
    // refused.
    EXPECT_EQ(
        engine::json::read_text<SkillSelectorSet>("{\"tiles\": [], \"color\": [\"linear\", 1, 1, 1, 1], "
                                                  "\"owner\": 3}")
            .error()
            .to_string(),
        "this value has no JSON form at line 1 column 57");

    // Registering the record alone must also register its field types, the element type of its
    // list and the types nested in those.
    r::TypeRegistry registry;
    registry.register_type<SkillSelectorSet>();
    EXPECT_TRUE(registry.contains(r::type_key<engine::math::IVec2>()));
    EXPECT_TRUE(registry.contains(r::type_key<engine::render::ColorSpace>()));
    EXPECT_TRUE(registry.contains(r::type_key<engine::ecs::Entity>()));
}
