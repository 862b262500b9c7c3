/*
 * Small value types for mouse input: a button is a kind plus an index, and the two enums describe
 * a button change and a wheel movement's unit.
 */
#pragma once
// Mouse buttons and the mouse's raw messages.

#include <cstdint>

namespace engine::input {

struct MouseButton {
    enum class Kind : std::uint8_t { Left, Right, Middle, Back, Forward, Other };
    Kind kind = Kind::Left;
    std::uint16_t other = 0; // index of an Other button

    // Only declared here, because MouseButton is still incomplete inside its own body; the
    // constexpr definitions follow the struct.
    static const MouseButton Left, Right, Middle, Back, Forward;
    static constexpr MouseButton Other(std::uint16_t i) { return {Kind::Other, i}; }
    // Both fields count, so Other(1) and Other(2) are different buttons.
    constexpr bool operator==(const MouseButton&) const = default;
};
inline constexpr MouseButton MouseButton::Left{MouseButton::Kind::Left, 0};
inline constexpr MouseButton MouseButton::Right{MouseButton::Kind::Right, 0};
inline constexpr MouseButton MouseButton::Middle{MouseButton::Kind::Middle, 0};
inline constexpr MouseButton MouseButton::Back{MouseButton::Kind::Back, 0};
inline constexpr MouseButton MouseButton::Forward{MouseButton::Kind::Forward, 0};

enum class ButtonState : std::uint8_t { Pressed, Released };

enum class MouseScrollUnit : std::uint8_t { Line, Pixel };

} // namespace engine::input
