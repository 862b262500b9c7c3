#pragma once
// The global UI scale: a UI pixel is `value` logical window pixels (physical pixels at a window
// scale factor of 1).

namespace engine::ui {

struct UiScale {
    float value = 1.0f;
    bool operator==(const UiScale&) const = default;
};

} // namespace engine::ui
