#pragma once
// Lays out a text made of styled sections (the spans of a UI text) into lines: breaks at word
// boundaries, justifies lines and reports where every glyph and every section landed, so the
// drawing can place glyphs and picking can hit individual spans. Sizes are physical pixels.

#include "engine/render/math.hpp"
#include "engine/render/text/font.hpp"

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace engine::ui {

using render::Rect;
using render::Vec2;

// The font of a section, as the font source knows it.
struct FontKey {
    std::uint64_t font = 0; // the caller's id of the font face; 0 = none
    float size = 0.0f;      // physical pixels
    bool smoothing = true;  // anti-aliased; off gives hinted one-bit glyphs with their own metrics
    bool operator==(const FontKey&) const = default;
};

struct FontLineMetrics {
    float ascent = 0.0f;      // above the baseline
    float descent = 0.0f;     // below the baseline, positive
    float line_height = 0.0f; // baseline to baseline
};

// A character with its glyph and advance, ready for line breaking.
struct ShapedChar {
    char32_t codepoint = 0;
    std::uint32_t glyph = 0;
    std::uint32_t section = 0;
    float advance = 0.0f; // kerning with the next character included
    bool space = false;
};

// What the layout asks of fonts. An unknown font measures as nothing.
class FontSource {
public:
    virtual ~FontSource() = default;
    virtual FontLineMetrics line_metrics(const FontKey& key) = 0;
    virtual float advance(const FontKey& key, char32_t codepoint) = 0;
    virtual float kerning(const FontKey&, char32_t /*left*/, char32_t /*right*/) { return 0.0f; }
    // The font's own number for the character's glyph, which drawing needs.
    virtual std::uint32_t glyph_index(const FontKey&, char32_t codepoint) { return std::uint32_t(codepoint); }
    // Appends the characters of one run of text (line breaks kept, advance 0; carriage returns
    // dropped), kerning within the run. The default asks for every character in turn; a source
    // may do the whole run at once.
    virtual void shape_run(const FontKey& key, std::string_view text, float extra_advance, std::uint32_t section,
                           std::vector<ShapedChar>& out);
    // Gives the characters of a run shaped before, at another size or spacing, what shape_run
    // would: only the decoded characters are kept, so a new UI scale does not decode text again.
    virtual void reshape_run(const FontKey& key, float extra_advance, std::span<ShapedChar> chars);
};

using Justify = render::text::Justify;
// WordBoundary wraps at spaces and lets a word wider than the line overflow it; AnyCharacter wraps
// between any two characters; WordOrCharacter wraps at spaces and breaks inside a word only when the
// word alone is wider than the line.
enum class LineBreak : std::uint8_t { WordBoundary, AnyCharacter, NoWrap, WordOrCharacter };

struct TextSection {
    std::string_view text;
    FontKey font;
    float extra_advance = 0.0f; // added after every glyph (synthetic bold)
};

struct TextLayoutOptions {
    float max_width = std::numeric_limits<float>::infinity(); // wrap width
    float box_width = 0.0f; // lines are justified within max(box_width, widest line)
    Justify justify = Justify::Left;
    LineBreak linebreak = LineBreak::WordBoundary;
};

struct LaidGlyph {
    char32_t codepoint = 0;
    std::uint32_t glyph = 0; // the font's glyph index
    std::uint32_t section = 0;
    std::uint32_t line = 0;
    Vec2 pen;            // on the baseline, from the text box's top-left corner
    float advance = 0.0f;
    bool operator==(const LaidGlyph&) const = default;
};

// A run of one section on one line; a section broken over lines has one per line.
struct SectionRect {
    std::uint32_t section = 0;
    std::uint32_t line = 0;
    Rect rect;
    bool operator==(const SectionRect&) const = default;
};

struct TextLine {
    float x = 0.0f; // left edge after justification
    float top = 0.0f;
    float height = 0.0f;
    float baseline = 0.0f; // from the top of the text box
    float width = 0.0f;    // without trailing spaces
    bool operator==(const TextLine&) const = default;
};

struct TextLayoutResult {
    Vec2 size;
    std::vector<LaidGlyph> glyphs; // spaces included: their advance places the next glyph
    std::vector<SectionRect> rects;
    std::vector<TextLine> lines;
};

// Sections turned into glyphs with their advances once, so that laying them out again for
// another width only breaks lines.
struct ShapedText {
    std::vector<ShapedChar> chars;
    std::vector<FontLineMetrics> metrics; // per section
};
void shape_text_sections(std::span<const TextSection> sections, FontSource& fonts, ShapedText& out);
// The same for `text` shaped before from sections with the same texts (font sizes may differ).
void reshape_text_sections(std::span<const TextSection> sections, FontSource& fonts, ShapedText& text);
// The characters that count as spaces: lines break after them and hang them at line ends.
inline bool is_text_space(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }
TextLayoutResult layout_shaped_text(const ShapedText& text, const TextLayoutOptions& options);
// The same into `out`, whose storage is reused.
void layout_shaped_text(const ShapedText& text, const TextLayoutOptions& options, TextLayoutResult& out);
Vec2 measure_shaped_text(const ShapedText& text, const TextLayoutOptions& options);

TextLayoutResult layout_text_sections(std::span<const TextSection> sections, const TextLayoutOptions& options,
                                      FontSource& fonts);

// The size alone; same result as layout_text_sections(...).size.
Vec2 measure_text_sections(std::span<const TextSection> sections, const TextLayoutOptions& options,
                           FontSource& fonts);

} // namespace engine::ui
