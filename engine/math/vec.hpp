/*
 * Provides values that are copied freely and hold no resources. Binary operators work per
 * component and return a new value; the compound assignments change their left operand. Integer
 * vectors turn into floats only through an explicit `as_vec2`, and rectangles derive their extent
 * from the two stored corners.
 */
#pragma once
// Small value types for 2D game maths: float and integer vectors and rectangles.
#include <cmath>
#include <cstdint>

namespace engine::math {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    static constexpr Vec2 splat(float v) { return {v, v}; }
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    // Multiplies per component, which suits scaling by a different factor on each axis; `dot`
    // gives the scalar product.
    constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
    constexpr Vec2 operator/(Vec2 o) const { return {x / o.x, y / o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    // Compares floats exactly, without a tolerance, so results of different calculations may
    // differ in the last bit. A NaN component makes a vector unequal even to itself.
    constexpr bool operator==(const Vec2&) const = default;
    constexpr float dot(Vec2 o) const { return x * o.x + y * o.y; }
    float length() const { return std::sqrt(dot(*this)); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3(Vec2 xy, float z_) : x(xy.x), y(xy.y), z(z_) {}
    static constexpr Vec3 splat(float v) { return {v, v, v}; }
    constexpr Vec2 xy() const { return {x, y}; }
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr bool operator==(const Vec3&) const = default;
};

struct IVec2 {
    std::int32_t x = 0, y = 0;
    constexpr IVec2() = default;
    constexpr IVec2(std::int32_t x_, std::int32_t y_) : x(x_), y(y_) {}
    constexpr IVec2 operator+(IVec2 o) const { return {x + o.x, y + o.y}; }
    constexpr IVec2 operator-(IVec2 o) const { return {x - o.x, y - o.y}; }
    constexpr bool operator==(const IVec2&) const = default;
    // Orders by x, then by y: (1, 9) comes before (2, 0). This allows use as a key in ordered
    // containers, but says nothing about length.
    constexpr auto operator<=>(const IVec2&) const = default;
    // A float holds every integer only up to 2^24 in magnitude; beyond that the result is rounded,
    // as 16777217 becomes 16777216.
    constexpr Vec2 as_vec2() const { return {float(x), float(y)}; }
};

struct UVec2 {
    std::uint32_t x = 0, y = 0;
    constexpr UVec2() = default;
    constexpr UVec2(std::uint32_t x_, std::uint32_t y_) : x(x_), y(y_) {}
    constexpr bool operator==(const UVec2&) const = default;
    constexpr Vec2 as_vec2() const { return {float(x), float(y)}; }
};

// Axis-aligned rectangle given by its minimum and maximum corners.
struct Rect {
    Vec2 min, max;
    // Center (10, 10) and size (4, 6) give the corners (8, 7) and (12, 13). A negative size would
    // put `min` above `max`.
    static constexpr Rect from_center_size(Vec2 c, Vec2 size) { return {c - size / 2, c + size / 2}; }
    constexpr float width() const { return max.x - min.x; }
    constexpr float height() const { return max.y - min.y; }
    constexpr Vec2 size() const { return max - min; }
    constexpr Vec2 center() const { return (min + max) / 2; }
    // Both edges count as inside, so a point on the border shared by two touching rectangles lies
    // in both. If `min` exceeds `max` on either axis, no point is inside.
    constexpr bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    constexpr bool operator==(const Rect&) const = default;
};

// Needs `min` <= `max` on both axes, because the subtraction is unsigned: corners 2 and 5 give 3,
// but swapped they wrap to 4294967293.
struct URect {
    UVec2 min, max;
    constexpr std::uint32_t width() const { return max.x - min.x; }
    constexpr std::uint32_t height() const { return max.y - min.y; }
    constexpr bool operator==(const URect&) const = default;
};

} // namespace engine::math
