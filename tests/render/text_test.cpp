/*
 * Tests the text pipeline from bytes to packed pictures: UTF-8 decoding, font loading, layout,
 * rasterizing and the glyph atlas. The tests that need a real font share one face through
 * dejavu(), and turn characters into glyph indices before they rasterize or pack them. Sizes are
 * checked against the face's own metrics or loose bounds, so few font-specific numbers are fixed
 * here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/render/text/font.hpp"
#include "engine/render/text/glyph_atlas.hpp"

using namespace engine::render;
using namespace engine::render::text;

namespace {
std::vector<std::uint8_t> read_file(const char* path) {
    // Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
    // vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
std::shared_ptr<FontFace> dejavu() {
    // The static is initialised on the first call, so the font is read and parsed once and the
    // tests share the same face.
    static auto face = *FontFace::from_bytes(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    return face;
}
std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    for_each_codepoint(s, [&](char32_t c, std::size_t) { out.push_back(c); });
    return out;
}
} // namespace

TEST(Utf8Test, DecodesAndReplacesBadSequences) {
    // The four characters take one, two, three and four bytes, so each sequence length is decoded
    // once.
    EXPECT_EQ(decode("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), (std::vector<char32_t>{U'A', 0xE9, 0x20AC, 0x1F600}));
    // Truncated, overlong, surrogate and stray continuation bytes each become one replacement.
    EXPECT_EQ(decode("\xE2\x82"), (std::vector<char32_t>{0xFFFD, 0xFFFD}));
    // These two bytes would be an overlong form of '/'. Decoding them as that would give one
    // character two spellings.
    EXPECT_EQ(decode("\xC0\xAF"), (std::vector<char32_t>{0xFFFD, 0xFFFD}));
    // The three bytes would encode the surrogate U+D800. Decoding resumes at the next byte after
    // each bad one, so the valid x survives.
    EXPECT_EQ(decode("\xED\xA0\x80x"), (std::vector<char32_t>{0xFFFD, 0xFFFD, 0xFFFD, U'x'}));
    EXPECT_EQ(decode("\x80"), (std::vector<char32_t>{0xFFFD}));
}

TEST(FontFaceTest, RejectsGarbage) {
    // Empty input and input with no font structure must both come back as a failed result that
    // tests false.
    EXPECT_FALSE(FontFace::from_bytes({}));
    const std::vector<std::uint8_t> junk(1000, 0x41);
    EXPECT_FALSE(FontFace::from_bytes(junk));
}

TEST(FontFaceTest, MeasuresAndWrapsText) {
    auto face = dejavu();
    ASSERT_TRUE(face);
    LayoutOptions o;
    o.size = 8.0f;
    o.smoothing = FontSmoothing::None;
    const Vec2 one = measure_text(*face, "Stunned!", o);
    EXPECT_GT(one.x, 20.0f);
    EXPECT_LT(one.x, 60.0f);
    const float lh = face->line_metrics(8.0f, FontSmoothing::None).line_height;
    EXPECT_FLOAT_EQ(one.y, lh);

    const Vec2 two_lines = measure_text(*face, "Stunned!\nStunned!", o);
    EXPECT_FLOAT_EQ(two_lines.x, one.x);
    EXPECT_FLOAT_EQ(two_lines.y, 2 * lh);

    // Wrapping breaks at the space; the line's trailing space does not widen the box.
    o.max_width = one.x + 1.0f;
    // The limit leaves one pixel beyond a single word, so the second word can't fit on the first
    // line.
    TextLayout wrapped = layout_text(*face, "Stunned! Stunned!", o);
    EXPECT_EQ(wrapped.lines, 2u);
    EXPECT_FLOAT_EQ(wrapped.size.x, one.x);

    // A word longer than the line is broken inside, never into empty lines forever.
    o.max_width = 3.0f;
    TextLayout narrow = layout_text(*face, "abc", o);
    // No two letters fit in 3 pixels at this size, so each takes its own line. A line must accept
    // at least one glyph even when it's too wide, or layout would never advance.
    EXPECT_EQ(narrow.lines, 3u);

    EXPECT_EQ(layout_text(*face, "", o).glyphs.size(), 0u);
}

TEST(FontFaceTest, JustifyCentresShorterLines) {
    auto face = dejavu();
    LayoutOptions o;
    o.size = 16.0f;
    o.justify = Justify::Center;
    TextLayout l = layout_text(*face, "WWWW\nW", o);
    const float wide = l.size.x;
    // The last glyph is the single W of the second line, the only one that centring has to shift.
    const PositionedGlyph& lone = l.glyphs.back();
    EXPECT_EQ(lone.line, 1u);
    // The layout width is that of the widest line, so the lone glyph starts after half of the
    // space its advance leaves.
    EXPECT_NEAR(lone.pen.x, (wide - face->glyph_metrics(lone.glyph, 16, o.smoothing).advance) / 2, 0.01f);
}

TEST(FontFaceTest, SmoothingOffGivesHardCoverage) {
    auto face = dejavu();
    const std::uint32_t g = face->glyph_index(U'S');
    auto mono = face->rasterize(g, 8.0f, FontSmoothing::None);
    ASSERT_TRUE(mono);
    // Without this check an empty picture would pass the loop below without testing a pixel.
    ASSERT_GT(mono->width * mono->height, 0u);
    for (std::uint8_t v : mono->coverage) EXPECT_TRUE(v == 0 || v == 255);

    // Curved edges at 32 pixels cross pixels partly, so smoothing has to leave some values
    // strictly between 0 and 255.
    auto smooth = face->rasterize(g, 32.0f, FontSmoothing::AntiAliased);
    bool has_grey = false;
    for (std::uint8_t v : smooth->coverage) has_grey = has_grey || (v > 0 && v < 255);
    EXPECT_TRUE(has_grey);
}

TEST(GlyphAtlasTest, PacksOnceAndReusesGlyphs) {
    auto face = dejavu();
    GlyphAtlas atlas;
    const auto* a = atlas.get(*face, 1, face->glyph_index(U'A'), 8.0f, FontSmoothing::None);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->empty());
    // Comparing pointers shows that the second request returns the stored entry and doesn't pack
    // the glyph again.
    EXPECT_EQ(atlas.get(*face, 1, face->glyph_index(U'A'), 8.0f, FontSmoothing::None), a);
    const auto* space = atlas.get(*face, 1, face->glyph_index(U' '), 8.0f, FontSmoothing::None);
    // A space has an entry but no picture. That differs from a null result, which is how a glyph
    // too big for a page is reported.
    ASSERT_TRUE(space);
    EXPECT_TRUE(space->empty());
    // Different size or font id is a different entry.
    EXPECT_NE(atlas.get(*face, 1, face->glyph_index(U'A'), 9.0f, FontSmoothing::None), a);
    // The face is the same object here, so the id passed by the caller is what tells fonts apart
    // in the key.
    EXPECT_NE(atlas.get(*face, 2, face->glyph_index(U'A'), 8.0f, FontSmoothing::None), a);

    // Many large glyphs spill onto further pages without overlapping.
    for (char32_t c = U'A'; c <= U'Z'; ++c) atlas.get(*face, 3, face->glyph_index(c), 200.0f, FontSmoothing::AntiAliased);
    EXPECT_GT(atlas.pages().size(), 1u);
    // Glyphs too large for a page are refused instead of overflowing it.
    EXPECT_EQ(atlas.get(*face, 4, face->glyph_index(U'W'), 1000.0f, FontSmoothing::None), nullptr);
}
