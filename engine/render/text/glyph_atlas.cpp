#include "engine/render/text/glyph_atlas.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace engine::render::text {

std::size_t GlyphKeyHash::operator()(const GlyphKey& k) const noexcept {
    std::uint64_t h = k.font * 0x9E3779B97F4A7C15ull;
    h ^= (std::uint64_t(k.size_bits) << 20) ^ (std::uint64_t(k.glyph) << 1) ^ std::uint64_t(k.smoothing);
    h *= 0xBF58476D1CE4E5B9ull;
    return std::size_t(h ^ (h >> 31));
}

std::optional<URect> GlyphAtlas::allocate(std::uint32_t w, std::uint32_t h, std::uint32_t& page_out) {
    constexpr std::uint32_t PAD = 1; // keeps neighbours apart
    if (w + PAD > PAGE_SIZE || h + PAD > PAGE_SIZE) return std::nullopt;
    auto try_page = [&](Page& p) -> std::optional<URect> {
        if (p.cursor_x + w + PAD > PAGE_SIZE) { // open a new shelf below
            p.shelf_y += p.shelf_height;
            p.shelf_height = 0;
            p.cursor_x = 0;
        }
        if (p.shelf_y + h + PAD > PAGE_SIZE) return std::nullopt;
        URect r{{p.cursor_x, p.shelf_y}, {p.cursor_x + w, p.shelf_y + h}};
        p.cursor_x += w + PAD;
        p.shelf_height = std::max(p.shelf_height, h + PAD);
        return r;
    };
    if (!pages_.empty()) {
        if (auto r = try_page(pages_.back())) {
            page_out = std::uint32_t(pages_.size() - 1);
            return r;
        }
    }
    if (pages_.size() >= MAX_PAGES) return std::nullopt;
    pages_.emplace_back();
    page_out = std::uint32_t(pages_.size() - 1);
    return try_page(pages_.back());
}

const AtlasGlyph* GlyphAtlas::get(const FontFace& face, std::uint64_t font_id, std::uint32_t glyph, float size,
                                  FontSmoothing smoothing) {
    const GlyphKey key{font_id, std::bit_cast<std::uint32_t>(size), smoothing, glyph};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second ? &*it->second : nullptr;

    std::optional<AtlasGlyph> entry;
    if (auto raster = face.rasterize(glyph, size, smoothing)) {
        AtlasGlyph g;
        g.left = raster->left;
        g.top = raster->top;
        const bool blank = std::all_of(raster->coverage.begin(), raster->coverage.end(),
                                       [](std::uint8_t v) { return v == 0; });
        if (raster->width == 0 || raster->height == 0 || blank) {
            entry = g;
        } else if (auto rect = allocate(raster->width, raster->height, g.page)) {
            g.rect = *rect;
            Page& p = pages_[g.page];
            for (std::uint32_t y = 0; y < raster->height; ++y)
                std::memcpy(&p.pixels[std::size_t(rect->min.y + y) * PAGE_SIZE + rect->min.x],
                            &raster->coverage[std::size_t(y) * raster->width], raster->width);
            p.dirty = true;
            entry = g;
        }
    }
    auto [it, _] = glyphs_.emplace(key, entry);
    return it->second ? &*it->second : nullptr;
}

} // namespace engine::render::text
