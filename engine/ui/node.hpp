#pragma once
// The layout style of a UI node. Every field has the default a freshly spawned node gets:
// a relative flex row, sizes auto, margins/paddings/borders/gaps zero.

#include "engine/render/visibility.hpp"
#include "engine/ui/computed_node.hpp"
#include "engine/ui/val.hpp"

#include <cstdint>
#include <optional>
#include <tuple>

namespace engine::ui {

enum class Display : std::uint8_t { Flex, None };
enum class PositionType : std::uint8_t { Relative, Absolute };
enum class FlexDirection : std::uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap, WrapReverse };

// `Default` behaves as FlexStart for justification and as Stretch for the alignments.
enum class JustifyContent : std::uint8_t {
    Default, Start, End, FlexStart, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly
};
enum class AlignItems : std::uint8_t { Default, Start, End, FlexStart, FlexEnd, Center, Baseline, Stretch };
enum class AlignSelf : std::uint8_t { Auto, Start, End, FlexStart, FlexEnd, Center, Baseline, Stretch };
enum class AlignContent : std::uint8_t {
    Default, Start, End, FlexStart, FlexEnd, Center, Stretch, SpaceBetween, SpaceAround, SpaceEvenly
};

enum class OverflowAxis : std::uint8_t { Visible, Clip, Hidden, Scroll };

struct Overflow {
    OverflowAxis x = OverflowAxis::Visible;
    OverflowAxis y = OverflowAxis::Visible;

    static constexpr Overflow visible() { return {}; }
    static constexpr Overflow clip() { return {OverflowAxis::Clip, OverflowAxis::Clip}; }
    static constexpr Overflow scroll_y() { return {OverflowAxis::Visible, OverflowAxis::Scroll}; }
    static constexpr Overflow scroll() { return {OverflowAxis::Scroll, OverflowAxis::Scroll}; }
    constexpr bool operator==(const Overflow&) const = default;
};

struct Node {
    Display display = Display::Flex;
    PositionType position_type = PositionType::Relative;
    Overflow overflow{};

    // Offsets: for a relative node they shift it from its place (left beats right, top beats
    // bottom); for an absolute node they place it inside the parent's padding box.
    Val left{};
    Val right{};
    Val top{};
    Val bottom{};

    // Sizes are of the border box (padding and border included).
    Val width{};
    Val height{};
    Val min_width{};
    Val min_height{};
    Val max_width{};
    Val max_height{};
    std::optional<float> aspect_ratio{}; // width / height

    AlignItems align_items = AlignItems::Default;
    AlignSelf align_self = AlignSelf::Auto;
    AlignContent align_content = AlignContent::Default;
    JustifyContent justify_content = JustifyContent::Default;

    UiRect margin{};
    UiRect padding{};
    UiRect border{};

    FlexDirection flex_direction = FlexDirection::Row;
    FlexWrap flex_wrap = FlexWrap::NoWrap;
    float flex_grow = 0.0f;
    float flex_shrink = 1.0f;
    Val flex_basis{};
    Val row_gap = Val::px(0.0f);
    Val column_gap = Val::px(0.0f);

    using required = std::tuple<ComputedNode, render::Visibility>;
    bool operator==(const Node&) const = default;
};

} // namespace engine::ui
