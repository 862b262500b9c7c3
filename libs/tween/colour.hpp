#pragma once
// Colour blending shared by every colour tween: both ends are taken to gamma-encoded sRGB and
// blended channel by channel, so a fade looks the same whichever space its ends were written in.
#include "engine/render/color.hpp"

namespace norrick_tween {

// The colour's sRGB channels and alpha. A linear channel at or below 0 stays as it is.
engine::render::Srgba to_srgba(const engine::render::Color& colour);

// start × (1 − e) + end × e on each sRGB channel and alpha, unclamped; always an sRGB colour.
engine::render::Color blend_srgb(const engine::render::Color& start, const engine::render::Color& end,
                                 float eased);

} // namespace norrick_tween
