/*
 * Turns styled sections into placed glyphs in two stages. Shaping asks a FontSource for glyphs,
 * advances and line metrics; layout then breaks the shaped characters into lines and positions
 * them without touching fonts, so one ShapedText can be laid out at many widths. Measuring and
 * full layout run through the same function, which keeps their sizes equal. Characters carry the
 * index of their section, and that index also selects the section's metrics, so both lists must
 * come from the same sections in the same order.
 */
#include "engine/ui/text_layout.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {

// Slack in pixels for the wrap test, so that summing advances in floating point does not wrap a
// text whose width equals the limit.
constexpr float EPS = 1e-3f;

struct LineSpan {
    std::size_t begin, end; // characters [begin, end), the line break itself excluded
    float width;            // trailing spaces excluded
};

bool is_space(char32_t c) { return is_text_space(c); }

// Font data may hold NaN, infinite or negative values; they become 0 here so that one bad value
// cannot spoil the running widths and heights.
float sane(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

// Greedy breaking: `width` sums the advances since `start`, `trailing` is the part of it made of
// spaces at the end, and `brk` is the last place a break was allowed. With 10 px characters and a
// limit of 50, "aaa bbb" overflows at the second b (50 + 10); the line ends at brk = 4 with width
// 30, and the first b moves down with 10 px.
void break_lines(const std::vector<ShapedChar>& chars, const TextLayoutOptions& opt, std::vector<LineSpan>& lines) {
    lines.clear();
    // An infinite or NaN width means there is nothing to wrap against; line feeds still break.
    const bool wrap = opt.linebreak != LineBreak::NoWrap && std::isfinite(opt.max_width);
    const float limit = opt.max_width;
    std::size_t start = 0;
    float width = 0.0f, trailing = 0.0f;
    std::size_t brk = std::size_t(-1);
    float brk_width = 0.0f;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const ShapedChar& c = chars[i];
        if (c.codepoint == U'\n') {
            lines.push_back({start, i, width - trailing});
            start = i + 1;
            width = trailing = 0.0f;
            brk = std::size_t(-1);
            continue;
        }
        // Spaces are added without a test, so they hang past the limit instead of starting a line.
        if (wrap && !c.space) {
            // With AnyCharacter the break position is the current character itself, so a line ends
            // right before the character that overflows.
            if (i > start && (opt.linebreak == LineBreak::AnyCharacter || chars[i - 1].space)) {
                brk = i;
                brk_width = width - trailing;
            }
            // A line with nothing visible on it yet is not broken, so a single character wider
            // than the limit stays where it is rather than leaving an empty line behind.
            if (width - trailing > 0.0f && width + c.advance > limit + EPS) {
                if (brk != std::size_t(-1) && brk > start) {
                    lines.push_back({start, brk, brk_width});
                    start = brk;
                    width = trailing = 0.0f;
                    // The characters between the break and the current one now open the new line,
                    // so their widths are summed again. When the break is at the current character
                    // there are none.
                    for (std::size_t k = brk; k < i; ++k) {
                        width += chars[k].advance;
                        trailing = chars[k].space ? trailing + chars[k].advance : 0.0f;
                    }
                    brk = std::size_t(-1);
                } else if (opt.linebreak == LineBreak::WordOrCharacter && i > start) {
                    // No space on this line to break at: the word alone is too wide, so it is cut.
                    lines.push_back({start, i, width - trailing});
                    start = i;
                    width = trailing = 0.0f;
                    brk = std::size_t(-1);
                }
            }
        }
        width += c.advance;
        trailing = c.space ? trailing + c.advance : 0.0f;
    }
    // The last line has no line feed to close it. A text ending in a line feed gets an empty last
    // line here: "a\n" gives [0, 1) and [2, 2).
    if (!chars.empty()) lines.push_back({start, chars.size(), width - trailing});
}

// Height of a line and its baseline below the line's top: the tallest font on it decides; an
// empty line takes the font it sits in.
void line_box(const ShapedText& text, const LineSpan& l, float& above, float& height) {
    above = height = 0.0f;
    auto account = [&](std::uint32_t s) {
        if (s >= text.metrics.size()) return;
        const FontLineMetrics& m = text.metrics[s];
        // Line height beyond ascent and descent is split evenly above and below. Ascent 12,
        // descent 4 and line height 20 give a leading of 2, so the baseline is 14 below the top.
        const float leading = std::max(0.0f, m.line_height - m.ascent - m.descent) * 0.5f;
        above = std::max(above, leading + m.ascent);
        // A line height smaller than the glyphs' own extent does not squeeze the line.
        height = std::max(height, std::max(m.line_height, m.ascent + m.descent));
    };
    if (text.metrics.size() == 1) { // every character is in section 0
        account(0);
        return;
    }
    if (l.begin == l.end) {
        // An empty line begins at its own line feed, whose section decides. After a final line
        // feed `begin` is one past the end, so the index is pulled back to that line feed; `chars`
        // must not be empty.
        account(text.chars[std::min(l.begin, text.chars.size() - 1)].section);
        return;
    }
    std::uint32_t last = std::uint32_t(-1);
    for (std::size_t i = l.begin; i < l.end; ++i) {
        if (text.chars[i].section == last) continue;
        last = text.chars[i].section;
        account(last);
    }
}

// Lays the text out into `result` (cleared first), or only measures it when that is null.
Vec2 layout(const ShapedText& text, const TextLayoutOptions& opt, TextLayoutResult* result) {
    if (result) {
        result->glyphs.clear();
        result->rects.clear();
        result->lines.clear();
        result->size = {};
    }
    // An empty text measures as zero, not as one line high. The code below relies on at least one
    // character and thus at least one line.
    if (text.chars.empty()) return {};
    // Kept per thread for its capacity; the contents are valid until the next layout on the same
    // thread.
    thread_local std::vector<LineSpan> spans;
    break_lines(text.chars, opt, spans);

    float widest = 0.0f;
    for (const LineSpan& l : spans) widest = std::max(widest, l.width);
    // The box is at least as wide as the widest line, so justification never moves a line left of
    // 0. In a box of 100, a line of 40 starts at 30 when centred and at 60 when right-justified.
    const float box = std::max(std::isfinite(opt.box_width) ? opt.box_width : 0.0f, widest);

    // With one section every line box is the same: work it out once instead of per character.
    const bool one_section = text.metrics.size() == 1;
    float one_above = 0.0f, one_height = 0.0f;
    if (one_section) line_box(text, spans.front(), one_above, one_height);

    float top = 0.0f;
    if (result) {
        result->lines.reserve(spans.size());
        result->glyphs.reserve(text.chars.size());
    }
    for (std::size_t li = 0; li < spans.size(); ++li) {
        const LineSpan& l = spans[li];
        float above = one_above, height = one_height;
        if (!one_section) line_box(text, l, above, height);
        const float line_top = top;
        top += height;
        if (!result) continue;

        TextLine line;
        line.top = line_top;
        line.height = height;
        line.baseline = line_top + above;
        line.width = l.width;
        switch (opt.justify) {
        case Justify::Left: line.x = 0.0f; break;
        case Justify::Center: line.x = (box - l.width) * 0.5f; break;
        case Justify::Right: line.x = box - l.width; break;
        }
        result->lines.push_back(line);

        float x = line.x;
        // A run that begins among the hanging spaces gets a rectangle of zero width at this edge.
        const float end_x = line.x + l.width;
        for (std::size_t i = l.begin; i < l.end; ++i) {
            const ShapedChar& c = text.chars[i];
            result->glyphs.push_back({c.codepoint, c.glyph, c.section, std::uint32_t(li), {x, line.baseline}, c.advance});
            // Runs of one section become its hit rectangles; hanging trailing spaces are left out.
            const float x0 = std::min(x, end_x), x1 = std::min(x + c.advance, end_x);
            SectionRect* run = result->rects.empty() ? nullptr : &result->rects.back();
            if (run && run->section == c.section && run->line == li) {
                run->rect.max.x = std::max(run->rect.max.x, x1);
            } else {
                result->rects.push_back({c.section, std::uint32_t(li), Rect{{x0, line.top}, {x1, line.top + height}}});
            }
            x += c.advance;
        }
    }
    // The size reports the widest line, not the box, so justified lines may lie to the right of
    // it.
    if (result) result->size = {widest, top};
    return {widest, top};
}

} // namespace

// Kerning is added to the advance of the left character, so line widths stay plain sums. `first`
// marks where this run starts in `out`: the last character of an earlier section must not be
// kerned with a font that is not its own.
void FontSource::shape_run(const FontKey& key, std::string_view text, float extra_advance, std::uint32_t section,
                           std::vector<ShapedChar>& out) {
    const std::size_t first = out.size();
    render::text::for_each_codepoint(text, [&](char32_t cp, std::size_t) {
        if (cp == U'\r') return;
        ShapedChar c{cp, 0, section, 0.0f, is_space(cp)};
        if (cp != U'\n') {
            c.glyph = glyph_index(key, cp);
            c.advance = sane(advance(key, cp)) + extra_advance;
            if (out.size() > first && out.back().codepoint != U'\n') {
                const float k = kerning(key, out.back().codepoint, cp);
                // Strong negative kerning stops at 0, so the pen never moves backwards.
                if (std::isfinite(k) && k != 0.0f) out.back().advance = std::max(0.0f, out.back().advance + k);
            }
        }
        out.push_back(c);
    });
}

// Must give the same numbers as shape_run. Carriage returns were dropped then, so neighbours in
// `chars` are the same pairs as before. The left advance is set afresh one step earlier, so its
// kerning is added once and does not pile up over repeated calls.
void FontSource::reshape_run(const FontKey& key, float extra_advance, std::span<ShapedChar> chars) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
        ShapedChar& c = chars[i];
        if (c.codepoint == U'\n') continue; // no glyph, no advance
        c.glyph = glyph_index(key, c.codepoint);
        c.advance = sane(advance(key, c.codepoint)) + extra_advance;
        if (i > 0 && chars[i - 1].codepoint != U'\n') {
            const float k = kerning(key, chars[i - 1].codepoint, c.codepoint);
            if (std::isfinite(k) && k != 0.0f) chars[i - 1].advance = std::max(0.0f, chars[i - 1].advance + k);
        }
    }
}

void shape_text_sections(std::span<const TextSection> sections, FontSource& fonts, ShapedText& out) {
    out.chars.clear();
    out.metrics.clear();
    out.metrics.reserve(sections.size());
    for (std::uint32_t s = 0; s < sections.size(); ++s) {
        const TextSection& sec = sections[s];
        const FontLineMetrics m = fonts.line_metrics(sec.font);
        // An empty section gets its metrics too, otherwise the section indices of the following
        // characters would point at the wrong entry.
        out.metrics.push_back({sane(m.ascent), sane(m.descent), sane(m.line_height)});
        fonts.shape_run(sec.font, sec.text, sane(sec.extra_advance), s, out.chars);
    }
}

void reshape_text_sections(std::span<const TextSection> sections, FontSource& fonts, ShapedText& text) {
    text.metrics.clear();
    std::size_t begin = 0; // the characters are in section order
    for (std::uint32_t s = 0; s < sections.size(); ++s) {
        const TextSection& sec = sections[s];
        const FontLineMetrics m = fonts.line_metrics(sec.font);
        text.metrics.push_back({sane(m.ascent), sane(m.descent), sane(m.line_height)});
        // The section's range runs as long as the index matches. An empty section yields an empty
        // range, and the next one starts at the same character.
        std::size_t end = begin;
        while (end < text.chars.size() && text.chars[end].section == s) ++end;
        fonts.reshape_run(sec.font, sane(sec.extra_advance), std::span(text.chars).subspan(begin, end - begin));
        begin = end;
    }
}

TextLayoutResult layout_shaped_text(const ShapedText& text, const TextLayoutOptions& options) {
    TextLayoutResult result;
    layout(text, options, &result);
    return result;
}

void layout_shaped_text(const ShapedText& text, const TextLayoutOptions& options, TextLayoutResult& out) {
    layout(text, options, &out);
}

Vec2 measure_shaped_text(const ShapedText& text, const TextLayoutOptions& options) {
    return layout(text, options, nullptr);
}

TextLayoutResult layout_text_sections(std::span<const TextSection> sections, const TextLayoutOptions& options,
                                      FontSource& fonts) {
    ShapedText shaped;
    shape_text_sections(sections, fonts, shaped);
    return layout_shaped_text(shaped, options);
}

Vec2 measure_text_sections(std::span<const TextSection> sections, const TextLayoutOptions& options,
                           FontSource& fonts) {
    ShapedText shaped;
    shape_text_sections(sections, fonts, shaped);
    return layout(shaped, options, nullptr);
}

} // namespace engine::ui
