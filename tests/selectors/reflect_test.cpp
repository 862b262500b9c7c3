// Run-time type descriptions of the selector types: names, registration, partial application,
// conversion and field access.
#include "fixture.hpp"

#include "engine/reflect/dynamic.hpp"
#include "engine/reflect/engine_types.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/registry.hpp"

namespace {

namespace r = engine::reflect;
using namespace duskmere::gameplay::selectors;
using namespace duskmere::gameplay::selectors::skill;
using engine::ecs::Entity;
using engine::math::IVec2;
using engine::render::Color;

// The module is the type path without its last segment, so a type's namespace can be read back
// from the path alone.
TEST(SelectorTypes, PathsAndRegistration) {
    const auto p = r::type_path_of<SkillSelectorSet>();
    EXPECT_EQ(p.type_path, "duskmere::gameplay::selectors::skill::SkillSelectorSet");
    EXPECT_EQ(p.short_path, "SkillSelectorSet");
    EXPECT_EQ(p.module(), "duskmere::gameplay::selectors::skill");
    EXPECT_EQ(r::type_path_of<SelectorCost>().module(), "duskmere::gameplay::selectors");

    r::TypeRegistry all;
    r::register_all_types(all);
    // Looking up by full path fails for a type that is unregistered or registered under another
    // name; the path is printed to tell which one.
    for (const char* path :
         {"duskmere::gameplay::selectors::skill::SkillSelector",
          "duskmere::gameplay::selectors::skill::SkillSelectorSet",
          "duskmere::gameplay::selectors::skill::TargetReticle",
          "duskmere::gameplay::selectors::skill::SpawnSkillSelector",
          "duskmere::gameplay::selectors::skill::SkillSelectorSelected",
          "duskmere::gameplay::selectors::SelectorSets", "duskmere::gameplay::selectors::SelectorCost",
          "duskmere::gameplay::selectors::SelectorTarget"})
        EXPECT_NE(all.get_with_type_path(path), nullptr) << path;

    // A type without fields still has a description, and its debug text is just the type path.
    EXPECT_EQ(r::field_count(r::as_ref(TargetReticle{})), 0u);
    EXPECT_EQ(r::debug_string(r::as_ref(TargetReticle{})),
              "duskmere::gameplay::selectors::skill::TargetReticle");
}

TEST(SelectorTypes, ApplyConvertAndFieldAccess) {
    SkillSelectorSet set{{{1, 2}, {3, 4}}, Color::srgb(0.1f, 0.2f, 0.3f)};
    // Names one of the two fields: applying it must change the colour and leave the tiles as they
    // were.
    r::DynamicStruct only_colour;
    only_colour.insert("color", Color::srgb(1.0f, 1.0f, 1.0f));
    ASSERT_TRUE(r::try_apply(r::as_mut(set), r::as_ref(only_colour)));
    EXPECT_EQ(set.color, Color::srgb(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(set.tiles, (std::vector<IVec2>{{1, 2}, {3, 4}}));

    SkillSelector selector{{1, 1}};
    r::DynamicStruct with_radius;
    with_radius.insert("tile", IVec2{5, 6});
    // SkillSelector takes no "radius"; the extra field is passed over, the call still succeeds and
    // the tile is written.
    with_radius.insert("radius", std::uint32_t{3});
    ASSERT_TRUE(r::try_apply(r::as_mut(selector), r::as_ref(with_radius)));
    EXPECT_EQ(selector.tile, (IVec2{5, 6}));

    // Unlike applying, building a new value needs every field: without "mark_units" there is no
    // result, and adding it completes the request.
    r::DynamicStruct request;
    request.insert("entity", Entity::PLACEHOLDER);
    request.insert("valid", std::vector<IVec2>{});
    request.insert("invalid", std::vector<IVec2>{});
    request.insert("color", Color::WHITE);
    EXPECT_FALSE(r::from_reflect<SpawnSkillSelector>(r::as_ref(request)).has_value());
    request.insert("mark_units", true);
    EXPECT_TRUE(r::from_reflect<SpawnSkillSelector>(r::as_ref(request)).has_value());

    SkillSelectorSelected picked{Entity::PLACEHOLDER, Entity::PLACEHOLDER, {7, 8}};
    const auto before = picked;
    // A tuple struct has positions where the target has named fields. The kinds are compared
    // before anything is written, so the failed call leaves the pick equal to its copy.
    r::DynamicTupleStruct tuple;
    tuple.insert(IVec2{1, 1});
    const auto res = r::try_apply(r::as_mut(picked), r::as_ref(tuple));
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().code, r::ApplyError::Code::MismatchedKinds);
    EXPECT_EQ(picked, before);

    SelectorTarget target{Entity::PLACEHOLDER};
    EXPECT_EQ(r::field_count(r::as_ref(target)), 1u);
    // Index 0 reaches the entity itself, and the index past the end gives an empty reference.
    const auto* held = r::downcast<Entity>(r::field_at(r::as_ref(target), 0));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(*held, Entity::PLACEHOLDER);
    EXPECT_FALSE(r::field_at(r::as_ref(target), 1));
}

} // namespace
