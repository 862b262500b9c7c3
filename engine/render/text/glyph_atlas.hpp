#pragma once
// Rasterised glyphs packed into coverage pages (one byte a pixel). CPU only: the renderer uploads
// the pages that changed.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/render/math.hpp"
#include "engine/render/text/font.hpp"

namespace engine::render::text {

struct GlyphKey {
    std::uint64_t font = 0; // the caller's id of the font (e.g. its asset id)
    std::uint32_t size_bits = 0;
    FontSmoothing smoothing = FontSmoothing::AntiAliased;
    std::uint32_t glyph = 0;
    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const noexcept;
};

struct AtlasGlyph {
    std::uint32_t page = 0;
    URect rect;  // pixels within the page; empty for blank glyphs such as a space
    int left = 0; // placement relative to the pen on the baseline (top is upwards)
    int top = 0;
    bool empty() const { return rect.width() == 0 || rect.height() == 0; }
};

class GlyphAtlas {
public:
    static constexpr std::uint32_t PAGE_SIZE = 512;
    static constexpr std::size_t MAX_PAGES = 32;

    struct Page {
        std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(std::size_t(PAGE_SIZE) * PAGE_SIZE, 0);
        bool dirty = true;
        std::uint32_t shelf_y = 0;      // top of the open shelf
        std::uint32_t shelf_height = 0; // its height so far
        std::uint32_t cursor_x = 0;
    };

    // The glyph's place in the atlas, rasterising and packing it on first use. Nothing when the
    // glyph cannot be rasterised or no page has room for it.
    const AtlasGlyph* get(const FontFace& face, std::uint64_t font_id, std::uint32_t glyph, float size,
                          FontSmoothing smoothing);

    std::vector<Page>& pages() { return pages_; }
    const std::vector<Page>& pages() const { return pages_; }
    std::size_t glyph_count() const { return glyphs_.size(); }

private:
    std::optional<URect> allocate(std::uint32_t w, std::uint32_t h, std::uint32_t& page);

    std::vector<Page> pages_;
    std::unordered_map<GlyphKey, std::optional<AtlasGlyph>, GlyphKeyHash> glyphs_;
};

} // namespace engine::render::text
