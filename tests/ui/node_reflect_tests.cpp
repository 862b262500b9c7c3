// Node fields by name, as the screen builders override them.
#include "engine/reflect/reflect.hpp"
#include "engine/ui/ui_reflect.hpp"

#include <gtest/gtest.h>

namespace r = engine::reflect;
using namespace engine::ui;

TEST(UiNodeReflect, FieldsAreReachedByTheirNames) {
    Node node;
    EXPECT_EQ(r::type_path_of<Node>().type_path, "engine::ui::Node");
    r::Mut m = r::as_mut(node);
    *r::downcast<UiRect>(r::field_mut(m, "padding")) = UiRect::all(px(15));
    *r::downcast<FlexDirection>(r::field_mut(m, "flex_direction")) = FlexDirection::Column;
    *r::downcast<Val>(r::field_mut(m, "row_gap")) = px(4);
    EXPECT_EQ(node.padding, UiRect::all(px(15)));
    EXPECT_EQ(node.flex_direction, FlexDirection::Column);
    EXPECT_EQ(node.row_gap, px(4));
    // Names that are not fields of the node find nothing; the builders skip them.
    EXPECT_FALSE(r::field(r::as_ref(node), "margin_top"));
    EXPECT_FALSE(r::field(r::as_ref(node), "Padding"));
    // A value of another type does not fit the field.
    EXPECT_EQ(r::downcast<float>(r::field_mut(m, "width")), nullptr);
    EXPECT_EQ(r::variant_name(r::as_ref(node.position_type)), "Relative");
}
