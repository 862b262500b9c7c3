#pragma once
// 2D lighting: point lights in the world and per-camera ambient light. The world is drawn, then
// multiplied by a light buffer that starts at the ambient level and adds every light.

#include <cstdint>

#include "engine/render/color.hpp"
#include "engine/render/math.hpp"

namespace engine::render {

// How a light fades from its centre (t = 0) to its edge (t = 1).
enum class LightFalloff : std::uint8_t {
    Smooth, // (1 - t^2)^2: soft centre, gentle edge
    Linear, // 1 - t
};

struct LightCore {
    float radius = 0.0f;
    float boost = 0.0f; // extra intensity inside the core radius, faded with `falloff`
    LightFalloff falloff = LightFalloff::Smooth;
    constexpr bool operator==(const LightCore&) const = default;
};

struct LightAngle {
    float inner = 360.0f; // degrees; a full circle
    float outer = 360.0f;
    constexpr bool operator==(const LightAngle&) const = default;
};

struct PointLight2d {
    Color color = Color::WHITE;
    float intensity = 1.0f;
    float radius = 50.0f; // world units
    LightCore core{};
    LightFalloff falloff = LightFalloff::Smooth;
    LightAngle angle{};
    bool cast_shadows = false; // kept for data compatibility; nothing in the game occludes light
    Vec2 offset{};             // from the entity's position
    constexpr bool operator==(const PointLight2d&) const = default;
};

// On a camera: turns the light pass on for its view.
struct Lighting2dSettings {
    Color ambient_color = Color::WHITE;
    float ambient_brightness = 1.0f;
    bool normal_maps = false;
    bool soft_shadows = false;
    bool z_sorting = true;
    constexpr bool operator==(const Lighting2dSettings&) const = default;
};

// Light reaching a point at `distance` from a light (before colour and intensity).
float light_attenuation(const PointLight2d& light, float distance);
float falloff_value(LightFalloff kind, float t);

} // namespace engine::render
