// Line breaking, justification and span rectangles of UI text.
#include "engine/render/text/font.hpp"
#include "engine/ui/font_source.hpp"
#include "engine/ui/text_layout.hpp"
#include "fake_font.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace engine::ui;

namespace {

// Font id 1 is the id the real-font tests register in UiFontSource. Passing id 0 stands for a font
// the source cannot find.
TextSection sec(std::string_view text, float size, std::uint64_t font = 1) { return {text, FontKey{font, size, true}}; }

// Joins the codepoints of the glyphs laid on one line. Trailing spaces are glyphs too, so expected
// strings end in "aa " where a line broke after a space. Codepoints from 128 up are left out
// because one char cannot hold them.
std::string line_text(const TextLayoutResult& r, std::uint32_t line) {
    std::string s;
    for (const LaidGlyph& g : r.glyphs)
        if (g.line == line && g.codepoint < 128) s += char(g.codepoint);
    return s;
}

} // namespace

// Trailing spaces stay on the line as glyphs but do not count towards its width. At limit 25, "aa
// bb " fits because "aa bb" is 5 characters of 5 px, although the space after it would reach 30.
// At 24.9 the same two words no longer fit and each word gets its own line.
TEST(UiText, BreaksAtWordBoundariesAndIgnoresTrailingSpaces) {
    ui_test::FakeFont font;
    const TextSection s[] = {sec("aa bb cc", 10)}; // words 10 wide, spaces 5
    struct Case {
        float max_width;
        std::vector<std::string> lines;
        // Expected width of the widest line without its trailing space, not the limit given to the
        // layout.
        float width;
    };
    const std::vector<Case> cases = {
        {INFINITY, {"aa bb cc"}, 40},
        {40, {"aa bb cc"}, 40},
        {25, {"aa bb ", "cc"}, 25},
        {24.9f, {"aa ", "bb ", "cc"}, 10},
        {0, {"aa ", "bb ", "cc"}, 10}, // the narrowest the text can be: its longest word
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.max_width);
        TextLayoutOptions opt;
        opt.max_width = tc.max_width;
        const TextLayoutResult r = layout_text_sections(s, opt, font);
        ASSERT_EQ(r.lines.size(), tc.lines.size());
        for (std::uint32_t i = 0; i < tc.lines.size(); ++i) EXPECT_EQ(line_text(r, i), tc.lines[i]);
        EXPECT_FLOAT_EQ(r.size.x, tc.width);
        // A line is 1.25 times the font size high, so size 10 gives 12.5 per line and three lines
        // give 37.5.
        EXPECT_FLOAT_EQ(r.size.y, 12.5f * float(tc.lines.size()));
        // Compared exactly: the measuring call must wrap and sum the same way as the full layout,
        // or a box sized from one would not suit the other.
        EXPECT_EQ(measure_text_sections(s, opt, font), r.size);
    }
}

// The word is 8 characters of 5 px, 40 wide against a limit of 20. With the default mode it stays
// whole on one line that overflows.
TEST(UiText, LongWordsOverflowUnlessAnyCharacterMayBreak) {
    ui_test::FakeFont font;
    const TextSection s[] = {sec("abcdefgh", 10)};
    TextLayoutOptions opt;
    opt.max_width = 20;
    EXPECT_EQ(layout_text_sections(s, opt, font).lines.size(), 1u);
    opt.linebreak = LineBreak::AnyCharacter;
    const TextLayoutResult r = layout_text_sections(s, opt, font);
    ASSERT_EQ(r.lines.size(), 2u);
    // Four characters of 5 px fill the 20 px exactly, so a line that just reaches the limit still
    // fits.
    EXPECT_EQ(line_text(r, 0), "abcd");
    opt.linebreak = LineBreak::NoWrap;
    // "aa bb" is 25 wide and over the limit of 20, yet NoWrap keeps it together; the newline gives
    // the second line.
    const TextSection n[] = {sec("aa bb\ncc", 10)};
    EXPECT_EQ(layout_text_sections(n, opt, font).lines.size(), 2u) << "only explicit breaks";
}

// Word-or-character wrapping keeps words whole where they fit a line and cuts only a word that is
// wider than the line by itself.
TEST(UiText, WordOrCharacterCutsOnlyAWordWiderThanTheLine) {
    ui_test::FakeFont font;
    struct Case {
        const char* text;
        LineBreak mode;
        std::vector<std::string> lines;
    };
    // The path has 24 characters. WordOrCharacter first moves it to a line of its own instead of
    // filling the space after "a ", then cuts it into 10, 10 and 4 characters, and the last piece
    // shares its line with "b". WordBoundary leaves the path whole, so it overflows and "b" goes
    // to the next line.
    const std::vector<Case> cases = { // 5 per character, lines of 50: ten characters
        {"the interface", LineBreak::WordOrCharacter, {"the ", "interface"}},
        {"the interface", LineBreak::AnyCharacter, {"the interf", "ace"}},
        {"the interface", LineBreak::WordBoundary, {"the ", "interface"}},
        {"a /very/long/path/name.png b", LineBreak::WordOrCharacter, {"a ", "/very/long", "/path/name", ".png b"}},
        {"a /very/long/path/name.png b", LineBreak::WordBoundary, {"a ", "/very/long/path/name.png ", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(int(c.mode)));
        const TextSection s[] = {sec(c.text, 10)};
        TextLayoutOptions opt;
        opt.max_width = 50;
        opt.linebreak = c.mode;
        const TextLayoutResult r = layout_text_sections(s, opt, font);
        ASSERT_EQ(r.lines.size(), c.lines.size());
        for (std::uint32_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(line_text(r, i), c.lines[i]);
        EXPECT_EQ(measure_text_sections(s, opt, font), r.size);
    }
}

// max_width decides where lines break and box_width decides what they are aligned in. The lines
// here are 25 and 10 wide in a box of 40, so centring starts them at (40 - 25) / 2 = 7.5 and (40 -
// 10) / 2 = 15.
TEST(UiText, JustificationCentresEachLineInTheBox) {
    ui_test::FakeFont font;
    const TextSection s[] = {sec("aa bb cc", 10)};
    TextLayoutOptions opt;
    opt.max_width = 25;
    opt.box_width = 40;
    opt.justify = Justify::Center;
    const TextLayoutResult r = layout_text_sections(s, opt, font);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_FLOAT_EQ(r.lines[0].x, 7.5f);
    EXPECT_FLOAT_EQ(r.lines[1].x, 15.0f);
    // Glyph pens already include the x offset of their line, so a drawer must not add it again.
    EXPECT_FLOAT_EQ(r.glyphs.front().pen.x, 7.5f);
    opt.justify = Justify::Right;
    // Right alignment puts the 10 px line at 40 - 10 = 30.
    EXPECT_FLOAT_EQ(layout_text_sections(s, opt, font).lines[1].x, 30.0f);
    // Without a box the widest line is the box: a centred short line sits in the middle of it.
    opt.box_width = 0;
    opt.justify = Justify::Center;
    // The widest line is 25, so the short one starts at (25 - 10) / 2 = 7.5.
    EXPECT_FLOAT_EQ(layout_text_sections(s, opt, font).lines[1].x, 7.5f);
}

TEST(UiText, SpansShareLinesAndGetTheirOwnRectangles) {
    ui_test::FakeFont font;
    // "Click " at size 10, then a link "here now" at size 20 that wraps.
    const TextSection s[] = {sec("Click ", 10), sec("here now", 20)};
    // "Click " takes 30 and "here" 40, which makes 70. The space and "now" would bring the line to
    // 110, so "now" wraps at the limit of 80.
    TextLayoutOptions opt;
    opt.max_width = 80;
    const TextLayoutResult r = layout_text_sections(s, opt, font);
    ASSERT_EQ(r.lines.size(), 2u);
    // The taller font decides the line: 25 high, baseline at its 2.5 leading + 16 ascent.
    EXPECT_FLOAT_EQ(r.lines[0].height, 25.0f);
    EXPECT_FLOAT_EQ(r.lines[0].baseline, 18.5f);
    EXPECT_FLOAT_EQ(r.lines[1].top, 25.0f);
    // There is one rectangle for each section on each line it touches: one for the plain run and
    // two for the wrapped link.
    ASSERT_EQ(r.rects.size(), 3u);
    EXPECT_EQ(r.rects[0].section, 0u);
    // The rectangle takes the height of the whole line, 25, although this run's own font would
    // need 12.5.
    EXPECT_EQ(r.rects[0].rect, (Rect{{0, 0}, {30, 25}}));
    EXPECT_EQ(r.rects[1].section, 1u);
    EXPECT_EQ(r.rects[1].rect, (Rect{{30, 0}, {70, 25}})); // trailing space hangs outside
    EXPECT_EQ(r.rects[2].section, 1u);
    EXPECT_EQ(r.rects[2].rect, (Rect{{0, 25}, {30, 50}}));
    // Words continue across spans without a break opportunity: "[b]A[/b]B" is one word.
    const TextSection joined[] = {sec("xx A", 10), sec("B", 10)};
    // "xx A" alone fills the 20 px exactly. The "B" of the next section pushes it to 25, and the
    // last place to break is the space, so "A" moves down together with "B".
    opt.max_width = 20;
    const TextLayoutResult j = layout_text_sections(joined, opt, font);
    ASSERT_EQ(j.lines.size(), 2u);
    EXPECT_EQ(line_text(j, 1), "AB");
}

TEST(UiText, ExplicitBreaksEmptyAndBrokenInput) {
    ui_test::FakeFont font;
    const TextSection blank[] = {sec("a\n\nb", 10)};
    const TextLayoutResult r = layout_text_sections(blank, {}, font);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_FLOAT_EQ(r.lines[1].height, 12.5f) << "an empty line keeps its font's height";
    EXPECT_FLOAT_EQ(r.size.y, 37.5f);

    // No sections at all measure as zero, and so do an empty string, a font size of 0 and an
    // unknown font below. An empty string has no line height, unlike the empty line between two
    // breaks above.
    EXPECT_EQ(measure_text_sections({}, {}, font), (Vec2{0, 0}));
    const TextSection empty[] = {sec("", 10)};
    EXPECT_EQ(measure_text_sections(empty, {}, font), (Vec2{0, 0}));
    const TextSection zero[] = {sec("zero size", 0)};
    EXPECT_EQ(measure_text_sections(zero, {}, font), (Vec2{0, 0}));
    const TextSection unknown[] = {sec("no font", 10, 0)};
    EXPECT_EQ(measure_text_sections(unknown, {}, font), (Vec2{0, 0}));

    // 0xC3 starts a two-byte UTF-8 sequence, but 0x28 is "(" and cannot continue it, and 0xFF
    // occurs nowhere in UTF-8. The result is "a", a replacement character, "(" and another
    // replacement character, so a bad lead byte must not swallow the byte after it.
    const std::string broken = std::string("a") + char(0xC3) + char(0x28) + char(0xFF);
    const TextSection bad[] = {sec(broken, 10)};
    const TextLayoutResult b = layout_text_sections(bad, {}, font);
    ASSERT_EQ(b.glyphs.size(), 4u);
    EXPECT_EQ(b.glyphs[1].codepoint, U'\uFFFD');
    EXPECT_EQ(b.glyphs[3].codepoint, U'\uFFFD');

    // A NaN limit acts as no limit: the text stays on one line instead of breaking at each space.
    TextLayoutOptions nan_opt;
    nan_opt.max_width = NAN;
    nan_opt.box_width = NAN;
    const TextSection s[] = {sec("aa bb", 10)};
    EXPECT_EQ(layout_text_sections(s, nan_opt, font).lines.size(), 1u);
}

TEST(UiText, MeasuresWithRealFontFiles) {
    const std::filesystem::path sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::filesystem::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    // The fonts come from the system, so a machine without them skips the test instead of failing
    // it.
    if (!std::filesystem::exists(sans) || !std::filesystem::exists(serif)) GTEST_SKIP() << "fonts-dejavu-core missing";
    auto load = [](const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
        auto face = engine::render::text::FontFace::from_bytes(bytes);
        EXPECT_TRUE(face.has_value());
        return *face;
    };
    UiFontSource faces;
    faces.insert(1, load(sans));
    faces.insert(2, load(serif));
    const TextSection one[] = {sec("Duskmere", 16, 1)};
    const Vec2 a = measure_text_sections(one, {}, faces);
    // Loose bounds, since the exact advances belong to the font file: 40 to 120 for 8 letters
    // allows 5 to 15 px each.
    EXPECT_GT(a.x, 40.0f);
    EXPECT_LT(a.x, 120.0f);
    EXPECT_GT(a.y, 16.0f);
    const TextSection two[] = {sec("Duskmere", 16, 2)};
    EXPECT_NE(measure_text_sections(two, {}, faces).x, a.x) << "the two fonts differ";
    const TextSection twice[] = {sec("Duskmere", 32, 1)};
    // The tolerance leaves room for advances that do not scale exactly with the size.
    EXPECT_NEAR(measure_text_sections(twice, {}, faces).x, 2 * a.x, 3.0f);

    // Wrapped between the words, a line each.
    const TextSection words[] = {sec("Duskmere Duskmere", 16, 1)};
    TextLayoutOptions opt;
    // Room for one word and 2 px more, so the second word cannot share the line.
    opt.max_width = a.x + 2;
    EXPECT_EQ(layout_text_sections(words, opt, faces).lines.size(), 2u);

    // A removed face must stop being used at once; the same section then measures like one with an
    // unknown font.
    faces.remove(1);
    EXPECT_EQ(measure_text_sections(one, {}, faces), (Vec2{0, 0}));
}

// A new UI scale measures the kept characters again; the result is the same as shaping afresh.
TEST(UiText, ReshapingAtAnotherSizeMatchesShapingAfresh) {
    const std::filesystem::path sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(sans)) GTEST_SKIP() << "fonts-dejavu-core missing";
    std::ifstream f(sans, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
    auto face = engine::render::text::FontFace::from_bytes(bytes);
    ASSERT_TRUE(face.has_value());
    UiFontSource faces;
    faces.insert(1, *face);
    ui_test::FakeFont fake;
    // Exact comparison of both results. The sizes are checked first, so the loops can index both
    // with one counter.
    auto same = [](const ShapedText& a, const ShapedText& b) {
        if (a.chars.size() != b.chars.size() || a.metrics.size() != b.metrics.size()) return false;
        for (std::size_t i = 0; i < a.chars.size(); ++i) {
            const ShapedChar &x = a.chars[i], &y = b.chars[i];
            if (x.codepoint != y.codepoint || x.glyph != y.glyph || x.section != y.section || x.advance != y.advance ||
                x.space != y.space)
                return false;
        }
        for (std::size_t i = 0; i < a.metrics.size(); ++i)
            if (a.metrics[i].ascent != b.metrics[i].ascent || a.metrics[i].descent != b.metrics[i].descent ||
                a.metrics[i].line_height != b.metrics[i].line_height)
                return false;
        return true;
    };
    for (FontSource* fonts : {static_cast<FontSource*>(&faces), static_cast<FontSource*>(&fake)}) {
        // The samples cover pairs such as "AV", a "\r\n" break, a character outside ASCII and an
        // empty section. The last section goes from size 0 to 30, so its characters must turn up
        // after reshaping even though it had no size at first.
        const TextSection small[] = {sec("AVAWA To\r\nYou ×3", 12), {"bold ", FontKey{1, 12, true}, 1.0f},
                                     sec("", 12), sec("Wa\n", 0)};
        const TextSection large[] = {sec("AVAWA To\r\nYou ×3", 30), {"bold ", FontKey{1, 30, true}, 2.0f},
                                     sec("", 30), sec("Wa\n", 30)};
        ShapedText kept, fresh;
        shape_text_sections(small, *fonts, kept);
        reshape_text_sections(large, *fonts, kept);
        shape_text_sections(large, *fonts, fresh);
        EXPECT_TRUE(same(kept, fresh));
        // Both outputs still hold the large result here. Shaping must replace what is in the
        // output, since appended characters would fail the size check, and reshaping must also
        // work downwards, including back to size 0.
        shape_text_sections(small, *fonts, fresh);
        reshape_text_sections(small, *fonts, kept);
        EXPECT_TRUE(same(kept, fresh));
    }
}
