/*
 * Loads scalable fonts with FreeType, answers metric, kerning and bitmap queries for them, and
 * lays out text from those answers. A face is created and destroyed under one process-wide lock,
 * while queries on it take the face's own lock, because they share its current size and its single
 * glyph slot. Queries clamp the size, select it on the face and then ask FreeType. layout_text
 * takes no lock itself: it measures the characters, breaks them into lines, places the glyphs and
 * finally shifts them for justification.
 */
#include "engine/render/text/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <bit>
#include <limits>
#include <cmath>
#include <cstring>

namespace engine::render::text {

namespace {

// One FreeType library for the process; FreeType wants face creation serialised per library.
std::mutex& library_mutex() {
    static std::mutex m;
    return m;
}

FT_Library library() {
    // Initialised once, on first use, so a failed start is remembered as null and not tried again.
    // from_bytes calls this with the library lock held.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) return FT_Library(nullptr);
        return l;
    }();
    return lib;
}

constexpr float MIN_SIZE = 0.25f;
constexpr float MAX_SIZE = 1024.0f;

float clamp_size(float size) {
    // std::clamp would let NaN through, so non-finite sizes get a fixed default first.
    if (!std::isfinite(size)) return 16.0f;
    return std::clamp(size, MIN_SIZE, MAX_SIZE);
}

FT_Int32 load_flags(FontSmoothing s) {
    // Metrics and rasterising load with the same flags, so advances agree with the hinting of the
    // bitmaps.
    return s == FontSmoothing::None ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
}

struct MetricsKey {
    std::uint32_t glyph;
    // The size is keyed by its exact bits, after clamping, so sizes of 1024 and 2000 share an
    // entry.
    std::uint32_t size_bits;
    FontSmoothing smoothing;
    bool operator==(const MetricsKey&) const = default;
};
struct MetricsKeyHash {
    std::size_t operator()(const MetricsKey& k) const noexcept {
        return (std::size_t(k.glyph) * 0x9E3779B97F4A7C15ull) ^ (std::size_t(k.size_bits) << 1) ^
               std::size_t(k.smoothing);
    }
};

} // namespace

struct FontFace::Impl {
    std::vector<std::uint8_t> bytes; // FreeType reads the face from this memory for its whole life
    FT_Face face = nullptr;
    float current_size = -1.0f;
    std::unordered_map<MetricsKey, GlyphMetrics, MetricsKeyHash> metrics_cache;
};

std::expected<std::shared_ptr<FontFace>, std::string> FontFace::from_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::unexpected(std::string("empty font data"));
    // Declared before the lock so that it is destroyed after it: on a failed return the destructor
    // takes the same mutex, which would deadlock if it were still held.
    std::shared_ptr<FontFace> f(new FontFace());
    f->impl_ = std::make_unique<Impl>();
    // The copy comes before the face is opened, since FreeType keeps pointing into these bytes;
    // they must not be resized afterwards.
    f->impl_->bytes.assign(bytes.begin(), bytes.end());
    std::lock_guard lock(library_mutex());
    FT_Library lib = library();
    if (!lib) return std::unexpected(std::string("font library failed to start"));
    const FT_Error err = FT_New_Memory_Face(lib, f->impl_->bytes.data(), FT_Long(f->impl_->bytes.size()), 0,
                                            &f->impl_->face);
    if (err != 0 || !f->impl_->face) {
        f->impl_->face = nullptr;
        return std::unexpected(std::string("unreadable font data"));
    }
    if (!FT_IS_SCALABLE(f->impl_->face)) return std::unexpected(std::string("font is not scalable"));
    return f;
}

FontFace::~FontFace() {
    if (impl_ && impl_->face) {
        std::lock_guard lock(library_mutex());
        FT_Done_Face(impl_->face);
    }
}

std::string FontFace::family_name() const {
    std::lock_guard lock(mutex_);
    return impl_->face->family_name ? impl_->face->family_name : "";
}

// The caller must hold mutex_, and must read size-dependent data before releasing it, as another
// thread may select a different size.
bool FontFace::set_size(float size) const {
    if (impl_->current_size == size) return true;
    // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is a pixel: 12.5 becomes
    // 800.
    const FT_F26Dot6 s = FT_F26Dot6(std::lround(size * 64.0f));
    if (FT_Set_Char_Size(impl_->face, 0, std::max<FT_F26Dot6>(s, 1), 72, 72) != 0) return false;
    impl_->current_size = size;
    return true;
}

std::uint32_t FontFace::glyph_index(char32_t cp) const {
    std::lock_guard lock(mutex_);
    return FT_Get_Char_Index(impl_->face, FT_ULong(cp));
}

LineMetrics FontFace::line_metrics(float size, FontSmoothing) const {
    size = clamp_size(size);
    std::lock_guard lock(mutex_);
    // If the size cannot be set, the line is taken as one size high with no descent, so layout
    // still advances.
    if (!set_size(size)) return {size, 0.0f, size};
    const FT_Size_Metrics& m = impl_->face->size->metrics;
    // FreeType's descender is negative below the baseline, so it is negated. Values are in 64ths:
    // 960 is 15 pixels.
    return {float(m.ascender) / 64.0f, float(-m.descender) / 64.0f, float(m.height) / 64.0f};
}

GlyphMetrics FontFace::glyph_metrics(std::uint32_t glyph, float size, FontSmoothing smoothing) const {
    size = clamp_size(size);
    std::lock_guard lock(mutex_);
    const MetricsKey key{glyph, std::bit_cast<std::uint32_t>(size), smoothing};
    if (auto it = impl_->metrics_cache.find(key); it != impl_->metrics_cache.end()) return it->second;
    GlyphMetrics out{};
    if (set_size(size) && FT_Load_Glyph(impl_->face, glyph, load_flags(smoothing)) == 0)
        out.advance = float(impl_->face->glyph->advance.x) / 64.0f;
    // Stored even when loading failed, so a bad glyph keeps its default metrics and is not loaded
    // again.
    impl_->metrics_cache.emplace(key, out);
    return out;
}

float FontFace::kerning(std::uint32_t left, std::uint32_t right, float size, FontSmoothing smoothing) const {
    size = clamp_size(size);
    std::lock_guard lock(mutex_);
    if (!FT_HAS_KERNING(impl_->face) || !set_size(size)) return 0.0f;
    FT_Vector k{};
    // Default mode rounds kerning to whole pixels, which suits unsmoothed glyphs; smoothed text
    // keeps the fractions.
    const FT_UInt mode = smoothing == FontSmoothing::None ? FT_KERNING_DEFAULT : FT_KERNING_UNFITTED;
    if (FT_Get_Kerning(impl_->face, left, right, mode, &k) != 0) return 0.0f;
    return float(k.x) / 64.0f;
}

std::optional<RasterGlyph> FontFace::rasterize(std::uint32_t glyph, float size, FontSmoothing smoothing) const {
    size = clamp_size(size);
    std::lock_guard lock(mutex_);
    if (!set_size(size)) return std::nullopt;
    if (FT_Load_Glyph(impl_->face, glyph, load_flags(smoothing)) != 0) return std::nullopt;
    const FT_Render_Mode mode = smoothing == FontSmoothing::None ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
    if (FT_Render_Glyph(impl_->face->glyph, mode) != 0) return std::nullopt;
    const FT_GlyphSlot slot = impl_->face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    RasterGlyph out;
    out.width = bm.width;
    out.height = bm.rows;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    // The glyph slot is overwritten by the next load, so the coverage is copied out while the lock
    // is held. A blank glyph such as a space gives an empty vector, not a failure.
    out.coverage.assign(std::size_t(bm.width) * bm.rows, 0);
    for (unsigned y = 0; y < bm.rows; ++y) {
        // Steps by pitch, as rows may be padded beyond the bitmap's width.
        const unsigned char* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
        for (unsigned x = 0; x < bm.width; ++x) {
            std::uint8_t v = 0;
            // Mono rows hold 8 pixels a byte, leftmost in the top bit: x = 10 tests 0x20 in byte
            // 1. Grey levels are stretched to 0..255, and other pixel modes stay 0.
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                v = bm.num_grays == 256 ? row[x] : std::uint8_t(row[x] * 255 / std::max(1, bm.num_grays - 1));
            out.coverage[std::size_t(y) * bm.width + x] = v;
        }
    }
    return out;
}

TextLayout layout_text(const FontFace& face, std::string_view utf8, const LayoutOptions& opt) {
    TextLayout out;
    out.metrics = face.line_metrics(opt.size, opt.smoothing);
    // A missing, zero, negative or non-finite width means no wrapping.
    const float max_w = (opt.max_width && std::isfinite(*opt.max_width) && *opt.max_width > 0.0f)
                            ? *opt.max_width
                            : std::numeric_limits<float>::infinity();

    struct Item {
        std::uint32_t glyph;
        char32_t cp;
        std::size_t byte;
        float advance;
    };
    std::vector<Item> items;
    for_each_codepoint(utf8, [&](char32_t cp, std::size_t byte) {
        const std::uint32_t g = cp == U'\n' ? 0 : face.glyph_index(cp);
        const float adv = cp == U'\n' ? 0.0f : face.glyph_metrics(g, opt.size, opt.smoothing).advance;
        items.push_back({g, cp, byte, adv});
    });

    // Greedy line breaking: a line ends at '\n', or at the last space before the width runs out,
    // or inside a word that alone is wider than a line.
    std::vector<std::pair<std::size_t, std::size_t>> lines; // [begin, end) into items, end excludes break
    std::size_t begin = 0;
    // The <= lets one more pass run at the end of the items, so empty text gives one empty line
    // and "a\n" gives two lines.
    while (begin <= items.size()) {
        float width = 0.0f;
        std::size_t i = begin;
        std::size_t last_space = std::size_t(-1);
        std::size_t end = items.size();
        // One past the last valid start, which tells the check after the loop that the text has
        // run out.
        std::size_t next = items.size() + 1;
        for (; i < items.size(); ++i) {
            const Item& it = items[i];
            if (it.cp == U'\n') {
                end = i;
                next = i + 1;
                break;
            }
            float kern = 0.0f;
            if (i > begin) kern = face.kerning(items[i - 1].glyph, it.glyph, opt.size, opt.smoothing);
            const float w = width + kern + it.advance;
            // i > begin gives a line at least one character, so the loop moves on even when a
            // glyph is wider than the limit. Spaces may overhang. With 10-pixel characters and a
            // limit of 30, "ab cd" breaks at its space, and "abcde" becomes "abc" and "de".
            if (w > max_w && i > begin && it.cp != U' ') {
                if (last_space != std::size_t(-1)) {
                    end = last_space;
                    next = last_space + 1;
                } else {
                    end = i;
                    next = i;
                }
                break;
            }
            if (it.cp == U' ') last_space = i;
            width = w;
        }
        lines.emplace_back(begin, end);
        if (next > items.size()) break;
        begin = next;
    }

    const float lh = out.metrics.line_height;
    std::vector<float> widths;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        auto [b, e] = lines[li];
        // Trailing spaces do not count towards a wrapped line's width.
        std::size_t visible_end = e;
        while (visible_end > b && items[visible_end - 1].cp == U' ') --visible_end;
        float pen = 0.0f, width = 0.0f;
        for (std::size_t i = b; i < e; ++i) {
            if (i > b) pen += face.kerning(items[i - 1].glyph, items[i].glyph, opt.size, opt.smoothing);
            // The pen sits on the baseline, with y growing downwards: ascent 12 and line height 16
            // put line index 2 at 44. The space or newline that ended a line gets no glyph.
            out.glyphs.push_back({items[i].glyph, items[i].cp, {pen, out.metrics.ascent + lh * float(li)},
                                  items[i].byte, li});
            pen += items[i].advance;
            // Taken just after the last character that is not a space; a line of spaces never gets
            // here and keeps width 0.
            if (i + 1 == visible_end) width = pen;
        }
        widths.push_back(width);
        out.size.x = std::max(out.size.x, width);
    }
    out.lines = lines.size();
    out.size.y = lh * float(lines.size());
    // Needs a pass of its own, since the widest line is known only now. Lines align within that
    // width, not max_width: in a box of 100, a line of 60 moves by 20 when centred and by 40
    // otherwise.
    if (opt.justify != Justify::Left) {
        const float box = out.size.x;
        for (PositionedGlyph& g : out.glyphs) {
            const float slack = box - widths[g.line];
            g.pen.x += opt.justify == Justify::Center ? slack * 0.5f : slack;
        }
    }
    return out;
}

} // namespace engine::render::text
