#pragma once
// Everything the GPU backend needs for one frame, gathered from the world on the CPU: per camera the
// sorted sprite batches and the lights, then the debug lines and the UI quads, plus the textures to
// upload. Building it is the "extract + sort + batch" step; drawing it is the backend's job.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/render/batch.hpp"
#include "engine/render/color.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/light.hpp"
#include "engine/render/math.hpp"

namespace engine::render {

struct LightInstance {
    Vec2 position;
    float radius = 0.0f;
    float core_radius = 0.0f;
    LinearRgba color; // colour times intensity
    float core_boost = 0.0f;
    LightFalloff falloff = LightFalloff::Smooth;
    LightFalloff core_falloff = LightFalloff::Smooth;
};

struct CameraView {
    std::array<float, 16> clip_from_world{}; // column-major
    std::optional<LinearRgba> clear;         // nothing: keep what earlier cameras drew
    SpriteBatcher sprites;
    bool lighting = false;
    LinearRgba ambient{1, 1, 1, 1}; // ambient colour times brightness
    std::vector<LightInstance> lights;
    bool gizmos = false; // draw the frame's debug lines with this view
};

// One pixel upload: RGBA8 rows top first. sRGB images are linearised by the sampler.
struct TextureUpload {
    TextureId id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const std::uint8_t* pixels = nullptr; // valid until the frame is drawn
    bool srgb = true;
    bool coverage_only = false; // one byte a pixel (glyph pages): white with that alpha
};

// UI quads in draw order, in logical window pixels (origin top-left, y down).
struct UiBatch {
    TextureId texture = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::optional<Rect> clip; // logical pixels
};

struct RenderFrame {
    UVec2 target_physical{1, 1};
    float scale_factor = 1.0f;
    std::vector<CameraView> views;
    std::vector<GizmoLine> gizmo_lines;
    float gizmo_line_width = 1.0f;
    bool gizmos_enabled = true;
    std::vector<QuadInstance> ui_quads;
    std::vector<UiBatch> ui_batches;
    std::vector<TextureUpload> uploads;
    std::vector<TextureId> released; // textures whose image is gone

    void clear_for_reuse() {
        for (auto& v : views) v.sprites.clear();
        views.clear();
        gizmo_lines.clear();
        ui_quads.clear();
        ui_batches.clear();
        uploads.clear();
        released.clear();
    }
};

// Statistics of the last drawn frame.
struct RenderStats {
    std::uint32_t draw_calls = 0;
    std::uint32_t sprites = 0;
    std::uint32_t lights = 0;
    std::uint32_t ui_quads = 0;
};

} // namespace engine::render
