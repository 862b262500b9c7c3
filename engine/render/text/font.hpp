#pragma once
// Fonts through FreeType, usable without a window: metrics, layout (measurement, wrapping,
// justification) and glyph rasterising. UI layout measures text with this; the renderer draws it.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/math.hpp"

namespace engine::render::text {

// Off = one bit per pixel, hinted for crisp pixel-art text; AntiAliased = grey-level coverage.
enum class FontSmoothing : std::uint8_t { None, AntiAliased };

struct LineMetrics {
    float ascent = 0.0f;      // above the baseline, positive
    float descent = 0.0f;     // below the baseline, positive
    float line_height = 0.0f; // baseline to baseline
};

struct GlyphMetrics {
    float advance = 0.0f;
};

// A glyph's picture: coverage 0..255, rows top first; `left`/`top` place its top-left relative to
// the pen position on the baseline (top is upwards from the baseline).
struct RasterGlyph {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int left = 0;
    int top = 0;
    std::vector<std::uint8_t> coverage;
};

class FontFace {
public:
    // Parses font file bytes (TrueType/OpenType). Fails with a message on anything FreeType refuses.
    static std::expected<std::shared_ptr<FontFace>, std::string> from_bytes(std::span<const std::uint8_t> bytes);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    std::string family_name() const;
    // Glyph for a character; 0 (the font's "missing" glyph) when the font lacks it.
    std::uint32_t glyph_index(char32_t codepoint) const;
    LineMetrics line_metrics(float size, FontSmoothing smoothing) const;
    GlyphMetrics glyph_metrics(std::uint32_t glyph, float size, FontSmoothing smoothing) const;
    float kerning(std::uint32_t left, std::uint32_t right, float size, FontSmoothing smoothing) const;
    std::optional<RasterGlyph> rasterize(std::uint32_t glyph, float size, FontSmoothing smoothing) const;

private:
    FontFace() = default;
    bool set_size(float size) const; // caller holds mutex_

    struct Impl;
    std::unique_ptr<Impl> impl_;
    mutable std::mutex mutex_;
};

enum class Justify : std::uint8_t { Left, Center, Right };

struct PositionedGlyph {
    std::uint32_t glyph = 0;
    char32_t codepoint = 0;
    // Pen position on the baseline, from the top-left of the text box, y down.
    Vec2 pen;
    std::size_t byte_index = 0; // where the character starts in the source text
    std::size_t line = 0;
};

struct TextLayout {
    std::vector<PositionedGlyph> glyphs;
    Vec2 size;           // width of the widest line, height of all lines
    std::size_t lines = 0;
    LineMetrics metrics; // of the font at the laid-out size
};

struct LayoutOptions {
    float size = 16.0f;
    FontSmoothing smoothing = FontSmoothing::AntiAliased;
    std::optional<float> max_width; // wrap at spaces (or inside a word too long for a line)
    Justify justify = Justify::Left;
};

// Lays out UTF-8 text (invalid bytes show as U+FFFD); '\n' breaks lines.
TextLayout layout_text(const FontFace& face, std::string_view utf8, const LayoutOptions& options);
inline Vec2 measure_text(const FontFace& face, std::string_view utf8, const LayoutOptions& options) {
    return layout_text(face, utf8, options).size;
}

// Decodes UTF-8, replacing invalid sequences by U+FFFD; calls f(codepoint, byte_index).
template <class F>
void for_each_codepoint(std::string_view s, F&& f);

} // namespace engine::render::text

#include "engine/render/text/utf8.inl"
