/*
 * Defines the run-time descriptions that the header declares, by listing the enumerators of each
 * enum and the fields of each struct by name. The lists are written by hand, so a change to one of
 * these types has to be repeated here. Node comes last and is built from the types above it.
 */
#include "engine/ui/ui_reflect.hpp"

namespace engine::ui {

// ValKind is the header's alias for the nested Val::Kind; the names stand in the same order as in
// that enum, from Auto to VMax.
DUSKMERE_REFLECT_ENUM_DEFINE(ValKind, Auto, Px, Percent, Vw, Vh, VMin, VMax)
DUSKMERE_REFLECT_DEFINE(Val, kind, value)
DUSKMERE_REFLECT_DEFINE(UiRect, left, right, top, bottom)
DUSKMERE_REFLECT_ENUM_DEFINE(Display, Flex, None)
DUSKMERE_REFLECT_ENUM_DEFINE(PositionType, Relative, Absolute)
DUSKMERE_REFLECT_ENUM_DEFINE(FlexDirection, Row, Column, RowReverse, ColumnReverse)
DUSKMERE_REFLECT_ENUM_DEFINE(FlexWrap, NoWrap, Wrap, WrapReverse)
DUSKMERE_REFLECT_ENUM_DEFINE(JustifyContent, Default, Start, End, FlexStart, FlexEnd, Center, SpaceBetween,
                             SpaceAround, SpaceEvenly)
DUSKMERE_REFLECT_ENUM_DEFINE(AlignItems, Default, Start, End, FlexStart, FlexEnd, Center, Baseline, Stretch)
DUSKMERE_REFLECT_ENUM_DEFINE(AlignSelf, Auto, Start, End, FlexStart, FlexEnd, Center, Baseline, Stretch)
DUSKMERE_REFLECT_ENUM_DEFINE(AlignContent, Default, Start, End, FlexStart, FlexEnd, Center, Stretch, SpaceBetween,
                             SpaceAround, SpaceEvenly)
DUSKMERE_REFLECT_ENUM_DEFINE(OverflowAxis, Visible, Clip, Hidden, Scroll)
DUSKMERE_REFLECT_DEFINE(Overflow, x, y)
DUSKMERE_REFLECT_DEFINE(Node, display, position_type, overflow, left, right, top, bottom, width, height, min_width,
                        min_height, max_width, max_height, aspect_ratio, align_items, align_self, align_content,
                        justify_content, margin, padding, border, flex_direction, flex_wrap, flex_grow, flex_shrink,
                        flex_basis, row_gap, column_gap)

} // namespace engine::ui
