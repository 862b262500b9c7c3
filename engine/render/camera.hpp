#pragma once
// 2D cameras: orthographic projection, scaling modes, clear colour, and the conversions between
// viewport positions (logical pixels, origin top-left, y down) and world positions (y up).

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "engine/ecs/transform.hpp"
#include "engine/render/color.hpp"
#include "engine/render/math.hpp"

namespace engine::render {

// How the orthographic view size follows the size of the render target.
struct ScalingMode {
    enum class Kind : std::uint8_t {
        WindowSize,      // one world unit per logical pixel
        Fixed,           // exactly width x height, stretched
        AutoMin,         // at least min_width x min_height, keeping the target's aspect ratio
        AutoMax,         // at most max_width x max_height, keeping the target's aspect ratio
        FixedVertical,   // height fixed, width follows the aspect ratio
        FixedHorizontal, // width fixed, height follows the aspect ratio
    };
    Kind kind = Kind::WindowSize;
    float width = 0.0f;  // Fixed width, Auto* width bound, FixedHorizontal width
    float height = 0.0f; // Fixed height, Auto* height bound, FixedVertical height

    static constexpr ScalingMode window_size() { return {Kind::WindowSize, 0.0f, 0.0f}; }
    static constexpr ScalingMode fixed(float w, float h) { return {Kind::Fixed, w, h}; }
    static constexpr ScalingMode auto_min(float min_w, float min_h) { return {Kind::AutoMin, min_w, min_h}; }
    static constexpr ScalingMode auto_max(float max_w, float max_h) { return {Kind::AutoMax, max_w, max_h}; }
    static constexpr ScalingMode fixed_vertical(float h) { return {Kind::FixedVertical, 0.0f, h}; }
    static constexpr ScalingMode fixed_horizontal(float w) { return {Kind::FixedHorizontal, w, 0.0f}; }
    constexpr bool operator==(const ScalingMode&) const = default;

    // Unscaled view size for a target of the given logical size. Degenerate targets give a 1x1 view
    // rather than infinities, so the conversions below never divide by zero.
    Vec2 view_size(float target_width, float target_height) const;
};

struct OrthographicProjection {
    float near = -1000.0f;
    float far = 1000.0f;
    // Which point of the view the camera position sits on: (0.5, 0.5) centres the view.
    Vec2 viewport_origin{0.5f, 0.5f};
    ScalingMode scaling_mode = ScalingMode::window_size();
    // World units per view unit: a smaller scale shows less of the world.
    float scale = 1.0f;
    // Visible area in camera space, recomputed every frame from the target size.
    Rect area{{-1.0f, -1.0f}, {1.0f, 1.0f}};

    static constexpr OrthographicProjection default_2d() { return {}; }

    void update(float target_width, float target_height);
    // Column-major clip-from-view matrix (OpenGL clip space, z in [-1, 1]).
    std::array<float, 16> clip_from_view() const;
    // Whether a point at camera-relative depth dz (point z minus camera z) lies between near and far.
    constexpr bool depth_visible(float dz) const { return -dz >= near && -dz <= far; }
    constexpr bool operator==(const OrthographicProjection&) const = default;
};

struct PerspectiveProjection {
    float fov = 0.785398f;
    float aspect_ratio = 1.0f;
    float near = 0.1f;
    float far = 1000.0f;
    constexpr bool operator==(const PerspectiveProjection&) const = default;
};

// A camera's projection. The game only draws orthographic views; perspective exists so code that
// asks "is this orthographic?" has a real other case to tell apart.
struct Projection {
    std::variant<OrthographicProjection, PerspectiveProjection> kind{OrthographicProjection::default_2d()};

    Projection() = default;
    Projection(OrthographicProjection o) : kind(o) {}
    Projection(PerspectiveProjection p) : kind(p) {}

    OrthographicProjection* orthographic() { return std::get_if<OrthographicProjection>(&kind); }
    const OrthographicProjection* orthographic() const { return std::get_if<OrthographicProjection>(&kind); }
    bool operator==(const Projection&) const = default;
};

struct ClearColorConfig {
    enum class Kind : std::uint8_t { Default, Custom, None };
    Kind kind = Kind::Default; // Default takes the global ClearColor resource
    Color color{};

    static constexpr ClearColorConfig use_default() { return {Kind::Default, {}}; }
    static constexpr ClearColorConfig custom(Color c) { return {Kind::Custom, c}; }
    static constexpr ClearColorConfig none() { return {Kind::None, {}}; }
    constexpr bool operator==(const ClearColorConfig&) const = default;
};

// Global clear colour, used by cameras whose config is Default.
struct ClearColor {
    Color color = Color::srgb(0.169f, 0.169f, 0.169f);
};

// Anti-aliasing of the camera's target. Pixel art keeps it off.
enum class Msaa : std::uint8_t { Off = 1, Sample2 = 2, Sample4 = 4, Sample8 = 8 };

// Render the camera's view with a high-range intermediate buffer (lights may exceed 1.0).
struct Hdr {};

struct Camera {
    // Cameras draw in ascending order; picking asks them in descending order.
    int order = 0;
    bool is_active = true;
    ClearColorConfig clear_color{};
    // Logical size of the render target as last seen by the camera update (0 before the first update).
    Vec2 target_logical_size{};
    float target_scale_factor = 1.0f;

    // Viewport position (logical pixels from the top-left) to a world point on the camera's plane.
    // Fails when the target size is unknown or the projection is not orthographic.
    std::optional<Vec2> viewport_to_world_2d(const Projection& projection, const Affine2& camera_transform,
                                             Vec2 viewport_position) const;
    // World point to viewport position; fails like viewport_to_world_2d or for a degenerate transform.
    std::optional<Vec2> world_to_viewport(const Projection& projection, const Affine2& camera_transform,
                                          Vec2 world_position) const;
};

// Marker of a 2D camera. Spawning it gives a camera, an orthographic projection (near -1000, far
// 1000, one world unit per logical pixel until configured) and a transform at the origin.
struct Camera2d {
    using required = std::tuple<Camera, Projection, engine::ecs::Transform>;
};

} // namespace engine::render
