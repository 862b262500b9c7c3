#pragma once
// Run-time type descriptions of the node style and its parts, so that code can read and write a
// node's fields by name (the screen builders' named overrides) and read them from data.

#include "engine/reflect/declare.hpp"
#include "engine/ui/node.hpp"

namespace engine::ui {

using ValKind = Val::Kind; // the declaration macros take a plain name
DUSKMERE_REFLECT_DECLARE(ValKind)
DUSKMERE_REFLECT_DECLARE(Val)
DUSKMERE_REFLECT_DECLARE(UiRect)
DUSKMERE_REFLECT_DECLARE(Display)
DUSKMERE_REFLECT_DECLARE(PositionType)
DUSKMERE_REFLECT_DECLARE(FlexDirection)
DUSKMERE_REFLECT_DECLARE(FlexWrap)
DUSKMERE_REFLECT_DECLARE(JustifyContent)
DUSKMERE_REFLECT_DECLARE(AlignItems)
DUSKMERE_REFLECT_DECLARE(AlignSelf)
DUSKMERE_REFLECT_DECLARE(AlignContent)
DUSKMERE_REFLECT_DECLARE(OverflowAxis)
DUSKMERE_REFLECT_DECLARE(Overflow)
DUSKMERE_REFLECT_DECLARE(Node)

} // namespace engine::ui
