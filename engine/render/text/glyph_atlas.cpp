/*
 * Serves glyph pictures from a cache, rasterising and packing them into fixed-size pages on a
 * miss. A lookup stamps the entry and its page with the current frame, and those stamps decide
 * what may be thrown away. When no page has room and no more may be added, a page untouched this
 * frame is wiped together with its map entries, so its glyphs simply miss next time. Glyphs
 * without a picture live only in the map and are swept separately.
 */
#include "engine/render/text/glyph_atlas.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/log/log.hpp"

namespace engine::render::text {

std::size_t GlyphKeyHash::operator()(const GlyphKey& k) const noexcept {
    std::uint64_t h = k.font * 0x9E3779B97F4A7C15ull;
    h ^= (std::uint64_t(k.size_bits) << 20) ^ (std::uint64_t(k.glyph) << 1) ^ std::uint64_t(k.smoothing);
    h *= 0xBF58476D1CE4E5B9ull;
    return std::size_t(h ^ (h >> 31));
}

namespace {
constexpr std::uint32_t PAD = 1; // keeps neighbours apart
constexpr std::string_view LOG = "engine::render::text";
} // namespace

std::optional<URect> GlyphAtlas::allocate(std::uint32_t w, std::uint32_t h, std::uint32_t& page_out) {
    auto try_page = [&](Page& p) -> std::optional<URect> {
        // With the cursor at 491 a glyph 20 wide still fits, as 491 + 20 + 1 = 512; at 492 it
        // opens a new shelf.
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
    // Only the open page is tried; room left on earlier pages is not searched.
    if (open_ < pages_.size()) {
        if (auto r = try_page(pages_[open_])) {
            page_out = std::uint32_t(open_);
            return r;
        }
    }
    if (pages_.size() < MAX_PAGES) {
        pages_.emplace_back();
        open_ = pages_.size() - 1;
    } else if (!recycle_page()) {
        return std::nullopt;
    }
    page_out = std::uint32_t(open_);
    // Cannot fail on an empty page, because get() has already turned away glyphs that exceed a
    // page with their padding.
    return try_page(pages_[open_]);
}

// Empties the page least recently drawn from, unless every page is in use this frame.
bool GlyphAtlas::recycle_page() {
    std::size_t oldest = pages_.size();
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i].last_used >= frame_) continue;
        if (oldest == pages_.size() || pages_[i].last_used < pages_[oldest].last_used) oldest = i;
    }
    if (oldest == pages_.size()) return false;
    Page& p = pages_[oldest];
    // The map entries must go with the pixels, or get() would hand out rectangles that now belong
    // to other glyphs.
    for (const GlyphKey& k : p.keys) glyphs_.erase(k);
    p.keys.clear();
    std::fill(p.pixels.begin(), p.pixels.end(), std::uint8_t(0));
    p.shelf_y = p.shelf_height = p.cursor_x = 0;
    p.dirty = true;
    open_ = oldest;
    ++recycled_;
    return true;
}

// Blank glyphs (spaces) take no room on a page, but one entry per size adds up over a long
// session of resizing: drop those not asked for lately once there are many.
void GlyphAtlas::forget_stale_blanks() {
    if (blank_count_ < blank_limit_) return;
    const std::uint64_t keep_from = frame_ > 1 ? frame_ - 1 : 0;
    std::erase_if(glyphs_, [&](const auto& kv) {
        const Entry& e = kv.second;
        const bool blank = !e.glyph || e.glyph->empty();
        // In frame 10 keep_from is 9, so blanks last asked for in frame 8 or earlier are dropped.
        if (blank && e.last_used < keep_from) {
            --blank_count_;
            return true;
        }
        return false;
    });
    // Doubling keeps sweeps rare when many blanks survive: 3000 left gives a limit of 6000, 1000
    // left gives 4096.
    blank_limit_ = std::max<std::size_t>(BLANK_LIMIT, blank_count_ * 2);
}

const AtlasGlyph* GlyphAtlas::get(const FontFace& face, std::uint64_t font_id, std::uint32_t glyph, float size,
                                  FontSmoothing smoothing) {
    // Sizes are compared by their bits, so 16.0 and 16.01 get separate entries.
    const GlyphKey key{font_id, std::bit_cast<std::uint32_t>(size), smoothing, glyph};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) {
        Entry& e = it->second;
        e.last_used = frame_;
        if (!e.glyph) return nullptr;
        // Protects the page from recycling for the rest of this frame.
        if (!e.glyph->empty()) pages_[e.glyph->page].last_used = frame_;
        return &*e.glyph;
    }

    Entry entry;
    entry.last_used = frame_;
    if (auto raster = face.rasterize(glyph, size, smoothing)) {
        AtlasGlyph g;
        g.left = raster->left;
        g.top = raster->top;
        const bool blank = std::all_of(raster->coverage.begin(), raster->coverage.end(),
                                       [](std::uint8_t v) { return v == 0; });
        if (raster->width == 0 || raster->height == 0 || blank) {
            // The rectangle stays empty, which marks the glyph as blank while keeping its
            // placement.
            entry.glyph = g;
        } else if (raster->width + PAD > PAGE_SIZE || raster->height + PAD > PAGE_SIZE) {
            // The entry is still stored, without a glyph, so later requests return null without
            // rasterising again.
            if (!reported_too_big_) {
                reported_too_big_ = true;
                engine::log::warn(LOG, "A glyph of {} x {} pixels (font size {}) is larger than a glyph page; "
                                       "it is not drawn", raster->width, raster->height, size);
            }
        } else if (auto rect = allocate(raster->width, raster->height, g.page)) {
            g.rect = *rect;
            Page& p = pages_[g.page];
            // Copied row by row, since bitmap rows are packed at the glyph's width while page rows
            // are PAGE_SIZE apart.
            for (std::uint32_t y = 0; y < raster->height; ++y)
                std::memcpy(&p.pixels[std::size_t(rect->min.y + y) * PAGE_SIZE + rect->min.x],
                            &raster->coverage[std::size_t(y) * raster->width], raster->width);
            p.dirty = true;
            p.last_used = frame_;
            // Lets recycle_page() find the map entries to erase.
            p.keys.push_back(key);
            entry.glyph = g;
        } else {
            // Every page holds glyphs of this very frame. Not remembered: next frame may have room.
            if (!reported_full_) {
                reported_full_ = true;
                engine::log::warn(LOG, "The glyph atlas is full: all {} pages hold glyphs of one frame; some text "
                                       "is not drawn", MAX_PAGES);
            }
            return nullptr;
        }
    }
    // Counted before insertion, so the sweep cannot touch the new entry.
    if (!entry.glyph || entry.glyph->empty()) {
        ++blank_count_;
        forget_stale_blanks();
    }
    auto [it, _] = glyphs_.emplace(key, entry);
    // The pointer holds until the entry is erased, which cannot happen during the frame it was
    // asked for in.
    return it->second.glyph ? &*it->second.glyph : nullptr;
}

} // namespace engine::render::text
