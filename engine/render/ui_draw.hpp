#pragma once
// What the UI hands to the renderer each frame: quads in logical window pixels (origin top-left,
// y down), drawn after the world and the debug lines, in the order they were pushed (push in
// stacking order). The list is emptied at the start of every frame.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/asset/font.hpp"
#include "engine/asset/ids.hpp"
#include "engine/asset/image.hpp"
#include "engine/render/color.hpp"
#include "engine/render/math.hpp"
#include "engine/render/text/font.hpp"

namespace engine::render {

struct UiQuad {
    enum class Kind : std::uint8_t { Solid, Image, Glyph };
    Kind kind = Kind::Solid;
    Rect rect;                      // Solid and Image: where the quad goes
    Color color = Color::WHITE;     // fill, or tint of the image / glyph
    std::optional<Rect> clip;       // only the part inside is drawn
    // Image
    engine::asset::AssetId<engine::asset::Image> image;
    Rect uv{{0, 0}, {1, 1}};        // normalised, v down; min > max flips
    // Glyph: the renderer places the glyph's bitmap relative to the pen on the baseline.
    engine::asset::AssetId<engine::asset::Font> font;
    std::uint32_t glyph = 0;
    float font_size = 16.0f;
    text::FontSmoothing smoothing = text::FontSmoothing::AntiAliased;
    Vec2 pen;
};

// How UI quads become draw calls. Grouped by texture, the picture is the same with fewer calls;
// off, quads are drawn strictly in the order they were pushed (a reference to compare with).
struct UiBatchSettings {
    bool group_by_texture = true;
};

class UiDrawList {
public:
    void rect(Rect r, Color color, std::optional<Rect> clip = std::nullopt) {
        UiQuad q;
        q.kind = UiQuad::Kind::Solid;
        q.rect = r;
        q.color = color;
        q.clip = clip;
        quads_.push_back(std::move(q));
    }
    void image(Rect r, engine::asset::AssetId<engine::asset::Image> image, Rect uv = {{0, 0}, {1, 1}},
               Color tint = Color::WHITE, std::optional<Rect> clip = std::nullopt) {
        UiQuad q;
        q.kind = UiQuad::Kind::Image;
        q.rect = r;
        q.image = image;
        q.uv = uv;
        q.color = tint;
        q.clip = clip;
        quads_.push_back(std::move(q));
    }
    // One glyph of a laid-out text (see text::layout_text): pen = text origin + glyph pen.
    void glyph(Vec2 pen, engine::asset::AssetId<engine::asset::Font> font, float font_size,
               text::FontSmoothing smoothing, std::uint32_t glyph, Color color,
               std::optional<Rect> clip = std::nullopt) {
        UiQuad q;
        q.kind = UiQuad::Kind::Glyph;
        q.pen = pen;
        q.font = font;
        q.font_size = font_size;
        q.smoothing = smoothing;
        q.glyph = glyph;
        q.color = color;
        q.clip = clip;
        quads_.push_back(std::move(q));
    }
    const std::vector<UiQuad>& quads() const { return quads_; }
    void clear() { quads_.clear(); }

private:
    std::vector<UiQuad> quads_;
};

} // namespace engine::render
