/*
 * Measures text with font faces and remembers the answers, so a repeated character costs a table
 * lookup. Glyph numbers are kept per face, while metrics, advances and kerning are kept per face,
 * size and smoothing; ASCII goes to flat arrays and other characters to hash maps. The lookups go
 * through Impl, which also remembers the last face and last size used. Those two pointers must be
 * dropped whenever a font is inserted or removed. shape_run decodes text into characters and hands
 * them to reshape_run, which fills in glyphs and advances.
 */
#include "engine/ui/font_source.hpp"

#include "engine/render/text/font.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace engine::ui {

namespace {

constexpr std::uint32_t ASCII = 128;
// Marks a slot that has not been asked yet. Zero cannot serve, because it is a real answer:
// glyph_index returns it when there is no face.
constexpr std::uint32_t UNKNOWN_GLYPH = 0xffffffffu;

struct SizeKey {
    std::uint64_t font = 0;
    // The bit pattern of the float size, so that equality and hashing agree exactly.
    std::uint32_t size_bits = 0;
    bool smoothing = false;
    bool operator==(const SizeKey&) const = default;
};
struct SizeKeyHash {
    std::size_t operator()(const SizeKey& k) const noexcept {
        std::uint64_t h = k.font * 0x9E3779B97F4A7C15ull;
        // The size bits move up by one to leave the lowest bit for smoothing, so the two settings
        // of one size give different inputs to the mix.
        h ^= (std::uint64_t(k.size_bits) << 1 | std::uint64_t(k.smoothing)) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        return std::size_t(h);
    }
};

render::text::FontSmoothing smoothing_of(const FontKey& k) {
    return k.smoothing ? render::text::FontSmoothing::AntiAliased : render::text::FontSmoothing::None;
}

// Tested before at_size is called, so NaN, infinite, zero and negative sizes never create a cache
// entry.
bool usable_size(float size) { return std::isfinite(size) && size > 0.0f; }

// One face, with the glyph numbers of the characters asked so far.
struct FaceEntry {
    std::shared_ptr<const render::text::FontFace> face;
    std::uint32_t ascii_glyphs[ASCII];
    std::unordered_map<char32_t, std::uint32_t> glyphs;
    FaceEntry() { std::fill(std::begin(ascii_glyphs), std::end(ascii_glyphs), UNKNOWN_GLYPH); }
};

// One face at one size: metrics, advances and kerning, ASCII in flat tables.
struct SizedFace {
    FontLineMetrics metrics{};
    bool metrics_known = false;
    // NaN means not measured yet; zero is a valid advance.
    float ascii_advances[ASCII];
    std::unordered_map<char32_t, float> advances;
    // 128 x 128 floats take 64 KiB per size, which is why the table waits until kerning is needed.
    std::unique_ptr<float[]> ascii_kerning; // ASCII x ASCII, made on first use
    std::unordered_map<std::uint64_t, float> kerning;
    SizedFace() { std::fill(std::begin(ascii_advances), std::end(ascii_advances), std::numeric_limits<float>::quiet_NaN()); }
};

} // namespace

struct UiFontSource::Impl {
    std::unordered_map<std::uint64_t, FaceEntry> faces;
    std::unordered_map<SizeKey, std::unique_ptr<SizedFace>, SizeKeyHash> sized;
    // Text asks for one font at one size many times in a row.
    std::uint64_t last_face_id = 0;
    // Points into the faces map. Rehashing an unordered_map does not move its elements, so only
    // erasing the entry makes this pointer stale.
    FaceEntry* last_face = nullptr;
    SizeKey last_key{};
    SizedFace* last_sized = nullptr;

    FaceEntry* face(std::uint64_t id) {
        if (last_face && last_face_id == id) return last_face;
        auto it = faces.find(id);
        if (it == faces.end()) return nullptr;
        last_face_id = id;
        last_face = &it->second;
        return last_face;
    }
    SizedFace* at_size(const FontKey& k) {
        const SizeKey key{k.font, std::bit_cast<std::uint32_t>(k.size), k.smoothing};
        if (last_sized && last_key == key) return last_sized;
        auto& slot = sized[key];
        if (!slot) slot = std::make_unique<SizedFace>();
        last_key = key;
        last_sized = slot.get();
        return last_sized;
    }
    // Must follow any erase from faces or sized, or the next lookup of the same key would return a
    // pointer to a destroyed entry.
    void forget_caches() {
        last_face = nullptr;
        last_sized = nullptr;
    }
};

UiFontSource::UiFontSource() : impl_(std::make_unique<Impl>()) {}
UiFontSource::~UiFontSource() = default;
// Moving hands over the Impl pointer, so the remembered pointers inside it stay valid. The
// moved-from source has no Impl left and can only be destroyed or assigned to.
UiFontSource::UiFontSource(UiFontSource&&) noexcept = default;
UiFontSource& UiFontSource::operator=(UiFontSource&&) noexcept = default;

void UiFontSource::insert(std::uint64_t id, std::shared_ptr<const render::text::FontFace> face) {
    // Clears what was cached for an earlier face under this id; its glyph numbers and advances do
    // not apply to the new one.
    remove(id);
    impl_->faces[id].face = std::move(face); // a null face is a font known to be unusable
    impl_->forget_caches();
}

void UiFontSource::remove(std::uint64_t id) {
    impl_->faces.erase(id);
    std::erase_if(impl_->sized, [id](const auto& e) { return e.first.font == id; });
    impl_->forget_caches();
}

bool UiFontSource::contains(std::uint64_t id) const { return impl_->faces.contains(id); }

const render::text::FontFace* UiFontSource::get(std::uint64_t id) const {
    // Although the method is const, this updates the last-face memory inside Impl.
    FaceEntry* f = impl_->face(id);
    return f ? f->face.get() : nullptr;
}

FontLineMetrics UiFontSource::line_metrics(const FontKey& key) {
    const render::text::FontFace* face = get(key.font);
    if (!face || !usable_size(key.size)) return {};
    SizedFace* s = impl_->at_size(key);
    if (!s->metrics_known) {
        const render::text::LineMetrics m = face->line_metrics(key.size, smoothing_of(key));
        s->metrics = {m.ascent, m.descent, m.line_height};
        s->metrics_known = true;
    }
    return s->metrics;
}

std::uint32_t UiFontSource::glyph_index(const FontKey& key, char32_t cp) {
    FaceEntry* f = impl_->face(key.font);
    if (!f || !f->face) return 0;
    if (cp < ASCII) {
        std::uint32_t& g = f->ascii_glyphs[cp];
        if (g == UNKNOWN_GLYPH) g = f->face->glyph_index(cp);
        return g;
    }
    auto it = f->glyphs.find(cp);
    if (it != f->glyphs.end()) return it->second;
    const std::uint32_t g = f->face->glyph_index(cp);
    f->glyphs.emplace(cp, g);
    return g;
}

float UiFontSource::advance(const FontKey& key, char32_t cp) {
    const render::text::FontFace* face = get(key.font);
    if (!face || !usable_size(key.size)) return 0.0f;
    const std::uint32_t glyph = glyph_index(key, cp);
    SizedFace* s = impl_->at_size(key);
    auto measure = [&] { return face->glyph_metrics(glyph, key.size, smoothing_of(key)).advance; };
    if (cp < ASCII) {
        float& a = s->ascii_advances[cp];
        // Filled on the first request. If the face itself reports NaN, the slot still looks empty
        // and is measured again next time.
        if (std::isnan(a)) a = measure();
        return a;
    }
    auto it = s->advances.find(cp);
    if (it != s->advances.end()) return it->second;
    const float a = measure();
    s->advances.emplace(cp, a);
    return a;
}

float UiFontSource::kerning(const FontKey& key, char32_t left, char32_t right) {
    const render::text::FontFace* face = get(key.font);
    if (!face || !usable_size(key.size)) return 0.0f;
    const std::uint32_t gl = glyph_index(key, left), gr = glyph_index(key, right);
    SizedFace* s = impl_->at_size(key);
    auto measure = [&] { return face->kerning(gl, gr, key.size, smoothing_of(key)); };
    if (left < ASCII && right < ASCII) {
        if (!s->ascii_kerning) {
            s->ascii_kerning = std::make_unique<float[]>(ASCII * ASCII);
            std::fill_n(s->ascii_kerning.get(), ASCII * ASCII, std::numeric_limits<float>::quiet_NaN());
        }
        // Row is the left character, column the right: 'A' (65) before 'V' (86) is slot 65 * 128 +
        // 86 = 8406.
        float& k = s->ascii_kerning[left * ASCII + right];
        if (std::isnan(k)) k = measure();
        return k;
    }
    // Left in the upper 32 bits, right in the lower, so the order of the pair matters and no two
    // pairs share a key.
    const std::uint64_t pair = (std::uint64_t(left) << 32) | std::uint32_t(right);
    auto it = s->kerning.find(pair);
    if (it != s->kerning.end()) return it->second;
    const float k = measure();
    s->kerning.emplace(pair, k);
    return k;
}

// The same as the per-character default, with the face and size looked up once per run: the
// characters are decoded here and measured by reshape_run, which a new UI scale calls alone.
void UiFontSource::shape_run(const FontKey& key, std::string_view text, float extra_advance, std::uint32_t section,
                             std::vector<ShapedChar>& out) {
    const std::size_t first = out.size();
    out.resize(first + text.size()); // at most one character per byte; trimmed below
    // Taken after the resize. Nothing grows the vector while characters are written, so the raw
    // pointer stays valid until the trim.
    ShapedChar* dst = out.data() + first;
    render::text::for_each_codepoint(text, [&](char32_t cp, std::size_t) {
        // Carriage returns are dropped, so a CR LF pair leaves a single newline character.
        if (cp != U'\r') *dst++ = ShapedChar{cp, 0, section, 0.0f, is_text_space(cp)};
    });
    const std::size_t count = std::size_t(dst - (out.data() + first));
    out.resize(first + count);
    reshape_run(key, extra_advance, std::span(out).subspan(first, count));
}

// Overwrites glyph and advance from the code points alone, so running it again on the same
// characters at another size does not accumulate old kerning.
void UiFontSource::reshape_run(const FontKey& key, float extra_advance, std::span<ShapedChar> chars) {
    FaceEntry* f = impl_->face(key.font);
    const render::text::FontFace* face = f ? f->face.get() : nullptr;
    SizedFace* s = face && usable_size(key.size) ? impl_->at_size(key) : nullptr;
    if (!s) { // nothing to measure with: no glyphs, no advances
        for (ShapedChar& c : chars) c.glyph = 0, c.advance = 0.0f;
        return;
    }
    const render::text::FontSmoothing smoothing = smoothing_of(key);
    if (!s->ascii_kerning) {
        s->ascii_kerning = std::make_unique<float[]>(ASCII * ASCII);
        std::fill_n(s->ascii_kerning.get(), ASCII * ASCII, std::numeric_limits<float>::quiet_NaN());
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
        ShapedChar& c = chars[i];
        const char32_t cp = c.codepoint;
        if (cp == U'\n') continue; // no glyph, no advance
        float a;
        if (cp < ASCII) {
            std::uint32_t& g = f->ascii_glyphs[cp];
            if (g == UNKNOWN_GLYPH) g = face->glyph_index(cp);
            c.glyph = g;
            a = s->ascii_advances[cp];
            if (std::isnan(a)) a = s->ascii_advances[cp] = face->glyph_metrics(c.glyph, key.size, smoothing).advance;
        } else {
            c.glyph = glyph_index(key, cp);
            auto it = s->advances.find(cp);
            if (it != s->advances.end()) {
                a = it->second;
            } else {
                a = face->glyph_metrics(c.glyph, key.size, smoothing).advance;
                s->advances.emplace(cp, a);
            }
        }
        // An unusable or negative advance counts as zero before the extra is added, so the extra
        // spacing is applied either way.
        c.advance = (std::isfinite(a) && a > 0.0f ? a : 0.0f) + extra_advance;
        if (i == 0) continue;
        ShapedChar& prev = chars[i - 1];
        if (prev.codepoint == U'\n') continue;
        float k;
        if (prev.codepoint < ASCII && cp < ASCII) {
            float& slot = s->ascii_kerning[prev.codepoint * ASCII + cp];
            if (std::isnan(slot)) slot = face->kerning(prev.glyph, c.glyph, key.size, smoothing);
            k = slot;
        } else {
            // Uses the same key, so the size entry held in s is the one looked up again and stays
            // valid.
            k = kerning(key, prev.codepoint, cp);
        }
        // Kerning is folded into the character before the pair: an advance of 10 with kerning -1.5
        // becomes 8.5. The previous advance was finished one step earlier, and it never drops
        // below zero.
        if (std::isfinite(k) && k != 0.0f) prev.advance = std::max(0.0f, prev.advance + k);
    }
}

} // namespace engine::ui
