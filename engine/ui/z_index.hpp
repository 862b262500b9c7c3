#pragma once
// Stacking. A node draws over its parent; siblings draw in ZIndex order (ties keep child order).
// GlobalZIndex lifts a node and its subtree out of its parent's order into the order of UI roots,
// where every root without one counts as 0.

#include <cstdint>

namespace engine::ui {

struct ZIndex {
    std::int32_t value = 0;
    bool operator==(const ZIndex&) const = default;
};

struct GlobalZIndex {
    std::int32_t value = 0;
    bool operator==(const GlobalZIndex&) const = default;
};

} // namespace engine::ui
