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

// Pages are recycled when full: the page least recently drawn from is emptied and its glyphs are
// rasterised again when next needed. A UI that follows the window's size asks for new sizes at
// every resize step, so an atlas that only grew would run out of room and text would vanish.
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
        std::uint64_t last_used = 0;    // frame of the last glyph drawn from it
        std::vector<GlyphKey> keys;     // the glyphs packed on it
    };

    // Starts a frame: glyphs asked for from now on count as in use until the next call, and pages
    // holding one are never recycled during the frame (its earlier quads point into them).
    void next_frame() { ++frame_; }
    std::uint64_t frame() const { return frame_; }

    // The glyph's place in the atlas, rasterising and packing it on first use. Nothing when the
    // glyph cannot be rasterised, or cannot be placed even after recycling (logged once).
    const AtlasGlyph* get(const FontFace& face, std::uint64_t font_id, std::uint32_t glyph, float size,
                          FontSmoothing smoothing);

    std::vector<Page>& pages() { return pages_; }
    const std::vector<Page>& pages() const { return pages_; }
    std::size_t glyph_count() const { return glyphs_.size(); }
    // How many times a page was emptied to make room.
    std::size_t recycled_pages() const { return recycled_; }

private:
    struct Entry {
        std::optional<AtlasGlyph> glyph; // nothing: the glyph has no picture that could ever be placed
        std::uint64_t last_used = 0;
    };

    std::optional<URect> allocate(std::uint32_t w, std::uint32_t h, std::uint32_t& page);
    bool recycle_page();
    void forget_stale_blanks();

    std::vector<Page> pages_;
    std::unordered_map<GlyphKey, Entry, GlyphKeyHash> glyphs_;
    static constexpr std::size_t BLANK_LIMIT = 4096;

    std::size_t open_ = 0; // the page new glyphs go to
    std::uint64_t frame_ = 1;
    std::size_t recycled_ = 0;
    std::size_t blank_count_ = 0; // entries that take no room on a page
    std::size_t blank_limit_ = BLANK_LIMIT;
    bool reported_full_ = false;
    bool reported_too_big_ = false;
};

} // namespace engine::render::text
