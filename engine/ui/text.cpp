/*
 * Turns runs of text into sections, shapes them, and measures or lays out the result. Measuring
 * and layout share one shaped text, rebuilt only when it is invalid or resized. Measured sizes are
 * also kept per width, and those entries hold only while text, fonts, settings and scale stay the
 * same.
 */
#include "engine/ui/text.hpp"

#include "engine/ui/ui_tree.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

float clamp_font_size(float size) {
    if (!std::isfinite(size) || size <= 0.0f) return 0.0f;
    return std::min(size, MAX_FONT_SIZE);
}

// Size 12 gives the minimum of 1, and 40 gives round(2.5) = 3. Zero, negative and NaN sizes give
// 0.
float embolden_width(float physical_size) {
    if (!(physical_size > 0.0f)) return 0.0f;
    return std::max(1.0f, std::round(physical_size / 16.0f));
}

std::uint64_t font_id(const asset::Handle<asset::Font>& font) {
    const asset::AssetIndex i = font.id().index;
    if (!i.is_valid()) return 0;
    // Adding one to the generation keeps index 0 of generation 0 apart from the 0 that means no
    // valid font.
    return (std::uint64_t(i.generation + 1u) << 32) | i.index;
}

std::vector<TextSection> TextBlock::sections() const {
    std::vector<TextSection> out;
    sections(out);
    return out;
}

void TextBlock::sections(std::vector<TextSection>& out) const {
    out.clear();
    out.reserve(runs.size());
    for (const Run& r : runs) {
        const float size = r.size * scale;
        out.push_back({r.text, FontKey{r.font, size, r.smoothing}, r.bold ? embolden_width(size) : 0.0f});
    }
}

Vec2 TextBlock::measure(FontSource& fonts, float max_width) {
    // NaN never compares equal, so it would miss the cache each time; as infinity, all unlimited
    // requests share one entry.
    if (settings.linebreak == LineBreak::NoWrap || std::isnan(max_width)) max_width = INFINITY;
    for (const Cached& c : cache_)
        if (c.max_width == max_width) return c.size;
    // Wider than the text needs gives the same lines: reuse an unwrapped result.
    for (const Cached& c : cache_)
        if (std::isinf(c.max_width) && max_width >= c.size.x) return c.size;
    TextLayoutOptions opt;
    opt.max_width = max_width;
    opt.linebreak = settings.linebreak;
    const Vec2 size = measure_shaped_text(shaped(fonts), opt);
    // Entries are in order of insertion, so the oldest goes first, even if it was used recently.
    if (cache_.size() >= 8) cache_.erase(cache_.begin());
    cache_.push_back({max_width, size});
    return size;
}

// The reference is to the member itself, so a later rebuild changes what the caller holds.
const ShapedText& TextBlock::shaped(FontSource& fonts) {
    if (!shaped_valid_ || resized_) {
        thread_local std::vector<TextSection> buffer; // every text is measured again on a new scale
        sections(buffer);
        if (shaped_valid_) reshape_text_sections(buffer, fonts, shaped_);
        else shape_text_sections(buffer, fonts, shaped_);
        shaped_valid_ = true;
        resized_ = false;
    }
    return shaped_;
}

TextLayoutResult TextBlock::layout(FontSource& fonts, float max_width, float box_width) {
    TextLayoutResult out;
    layout(fonts, max_width, box_width, out);
    return out;
}

// Unlike `measure`, this stores no result, so each call breaks the lines again from the shaped
// text.
void TextBlock::layout(FontSource& fonts, float max_width, float box_width, TextLayoutResult& out) {
    TextLayoutOptions opt;
    opt.max_width = settings.linebreak == LineBreak::NoWrap ? INFINITY : max_width;
    opt.box_width = box_width;
    opt.justify = settings.justify;
    opt.linebreak = settings.linebreak;
    layout_shaped_text(shaped(fonts), opt, out);
}

} // namespace engine::ui
