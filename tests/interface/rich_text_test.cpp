// Rich and styled text: the spans a markup becomes, link spans and their clicks, and what the
// engine's text bounds make of extreme sizes.
#include "src/interface/components/widgets/rich_text.hpp"
#include "toolkit_app.hpp"

#include "engine/picking/pickable.hpp"
#include "engine/render/ui_draw.hpp"
#include "src/interface/components/element_map.hpp"

#include <cmath>

namespace {

using namespace toolkit_test;
using namespace duskmere::interface::components::widgets::rich_text;
using engine::render::Color;

// Gives colours in the notation the expected strings use. Alpha is added only below 1, so
// half-transparent red reads "ff0000/0.50" and opaque red just "ff0000".
std::string hex(const Color& c) {
    const auto v = c.to_srgba();
    // Rounds to the nearest step instead of cutting off: 0.5 becomes 127.5 and then 128, printed
    // as 80.
    auto b = [](float x) { return static_cast<int>(std::lround(x * 255.0f)); };
    return fmt::format("{:02x}{:02x}{:02x}{}", b(v.r), b(v.g), b(v.b),
                       v.a < 1.0f ? fmt::format("/{:.2f}", v.a) : "");
}

// Gives the markup a parent 400 px wide. No frame has run when the constructor returns, so tests
// that read layout, draw lists or clicks must call update themselves.
struct RichFixture {
    ToolkitApp t;
    Entity root;
    RichFixture() {
        engine::ui::Node node;
        node.width = engine::ui::px(400);
        root = t.world().spawn(std::move(node));
    }
    Entity spawn(std::string_view markup) {
        Entity text;
        // The entity is handed out through the captured reference. The commands have been applied
        // when with_commands returns, so its children can be read at once.
        t.with_commands([&](engine::ecs::Commands& commands, const AssetHandles& handles) {
            engine::ecs::ChildSpawner parent(commands, root);
            text = spawn_rich_text(parse_rich_text(markup), parent, handles);
        });
        return text;
    }
    // "'text' weight size colour [u] [bg=...] [light]" per span; link spans as link(...)[children].
    std::string describe(Entity e) {
        World& w = t.world();
        std::string out;
        for (Entity span : t.children(e)) {
            if (!out.empty())
                out += " | ";
            // Font, weight and colour are read unchecked, so a span must carry all three;
            // underline and background are optional and show up just where present.
            const auto& font = *w.get<engine::ui::TextFont>(span);
            std::string look = fmt::format("w{} s{} c={}", w.get<engine::ui::FontWeight>(span)->value,
                                           font.font_size, hex(w.get<engine::ui::TextColor>(span)->color));
            if (w.has<engine::ui::Underline>(span))
                look += " u";
            if (const auto* bg = w.get<engine::ui::TextBackgroundColor>(span))
                look += " bg=" + hex(bg->color);
            // Only the "light" font is named. Any other font prints nothing, so an expected string
            // without "light" does not prove which one was used.
            if (font.font == t.handles().fonts.at("light"))
                look += " light";
            // Having a Pickable is what marks a span as a link here. Its own look is printed
            // first, then the same walk goes down into its children.
            if (w.has<engine::picking::Pickable>(span))
                out += "link(" + look + ")[" + describe(span) + "]";
            else
                out += "'" + w.get<engine::ui::TextSpan>(span)->text + "' " + look;
        }
        return out;
    }
};

// Checks which tags change the style and what a bad value does. Tags left open style the text up
// to its end, and tag names are case-sensitive: [fg=#00f] gives blue while [FG=#00f] is ignored.
TEST(RichText, MarkupBecomesStyledSpans) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    // Defaults are weight 400, size 8 and colour dbc9b4. A bare [size] means 12. A colour that
    // cannot be read turns white under [color] but leaves the default under [fg]. [url] without a
    // value underlines and makes no link, whereas with a value it wraps its children in a pickable
    // span that has the same look. The tags i, s, code, img and quote keep their text and add no
    // style.
    const std::pair<std::string, std::string> cases[] = {
        {"plain words", "'plain words' w400 s8 c=dbc9b4"},
        {"[b]A[/b]B", "'A' w800 s8 c=dbc9b4 | 'B' w400 s8 c=dbc9b4"},
        {"[size]x", "'x' w400 s12 c=dbc9b4"},
        {"[size=0]x", "'x' w400 s0 c=dbc9b4"},
        {"[color=#ff0000]x", "'x' w400 s8 c=ff0000"},
        {"[color=red]x", "'x' w400 s8 c=ffffff"},
        {"[color]x", "'x' w400 s8 c=ffffff"},
        {"[fg=red]x", "'x' w400 s8 c=dbc9b4"},
        {"[fg=#00f]x", "'x' w400 s8 c=0000ff"},
        {"[FG=#00f]x", "'x' w400 s8 c=dbc9b4"},
        {"[bg=#000]x", "'x' w400 s8 c=dbc9b4 bg=000000"},
        {"[font=light]x", "'x' w400 s8 c=dbc9b4 light"},
        {"[u]x[/u][s]y", "'x' w400 s8 c=dbc9b4 u | 'y' w400 s8 c=dbc9b4"},
        {"[url]x[/url]", "'x' w400 s8 c=dbc9b4 u"},
        {"[i]a[/i][code]b[/code][img]c[/img][quote=Ann]d[/quote]",
         "'a' w400 s8 c=dbc9b4 | 'b' w400 s8 c=dbc9b4 | 'c' w400 s8 c=dbc9b4 | 'd' w400 s8 c=dbc9b4"},
        {"[url=web:example-site]site[/url]", "link(w400 s8 c=dbc9b4 u)['site' w400 s8 c=dbc9b4 u]"},
        {"[bg=#102030][b][url=x]y[/url]",
         "link(w800 s8 c=dbc9b4 u bg=102030)['y' w800 s8 c=dbc9b4 u bg=102030]"},
    };
    for (const auto& [markup, expected] : cases) {
        // A new app for each markup keeps spans of earlier cases out of the tree.
        RichFixture f;
        EXPECT_EQ(f.describe(f.spawn(markup)), expected) << markup;
    }
}

TEST(RichText, BadMarkupAndUnknownFontsAreLoggedOnce) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    // 33 open tags of three characters put the parser at position 99, the number in the expected
    // message. The whole text is then replaced by a placeholder in the default style.
    std::string deep;
    for (int i = 0; i < 33; ++i)
        deep += "[b]";
    {
        // The sink opens before the app is built, so the count of one covers construction too. No
        // frame runs in this block, which keeps the lines of the startup systems out of it.
        engine::log::CaptureSink logs;
        RichFixture f;
        EXPECT_EQ(f.describe(f.spawn(deep + "x")), "'[[invalid text]]' w400 s8 c=dbc9b4");
        ASSERT_EQ(logs.records().size(), 1u);
        EXPECT_EQ(logs.records()[0].level, engine::log::Level::Error);
        EXPECT_EQ(
            logs.records()[0].message,
            "Failed to parse rich text: BBCode parse error at position 99: parse failed: parser: TooLarge");
    }
    {
        engine::log::CaptureSink logs;
        RichFixture f;
        // Both spans lie inside the unknown font, yet one record is expected: the font is reported
        // once, not once per span. The text and the nested bold survive.
        EXPECT_EQ(f.describe(f.spawn("[font=nope]a[b]b[/b]")), "'a' w400 s8 c=dbc9b4 | 'b' w800 s8 c=dbc9b4");
        ASSERT_EQ(logs.records().size(), 1u);
        EXPECT_TRUE(logs.contains(engine::log::Level::Error, "Unknown font \"nope\""));
    }
}

TEST(RichText, ExtremeSizesStayWithinTheEngineBounds) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    // Builds an app, lays out and draws the markup, and returns the size of each glyph quad drawn.
    // It also fails the test if anything at warning level or above was logged on the way.
    auto glyph_sizes = [](std::string_view markup) {
        engine::log::CaptureSink logs;
        RichFixture f;
        f.spawn(markup);
        f.t.update(2);
        for (const auto& record : logs.records())
            EXPECT_LT(record.level, engine::log::Level::Warn) << record.message;
        std::vector<float> sizes;
        // The draw list also holds other kinds of quads, so glyphs are picked out by kind before
        // their size is read.
        for (const auto& quad : f.t.world().resource<engine::render::UiDrawList>().quads())
            if (quad.kind == engine::render::UiQuad::Kind::Glyph)
                sizes.push_back(quad.font_size);
        return sizes;
    };
    // 4294967295 is the largest 32-bit unsigned value, so the markup itself is still a valid
    // number and the limit has to come from the text engine.
    const auto huge = glyph_sizes("[size=4294967295]x");
    ASSERT_FALSE(huge.empty());
    // The quads carry sizes after UI scaling. A 1280 x 720 window fits the 640 x 360 reference
    // twice, and the small preset multiplies by 1.25, which gives the 2.5 here.
    for (float size : huge)
        EXPECT_LE(size, engine::ui::MAX_FONT_SIZE * 2.5f);
    // Size 0 is accepted without a warning and simply draws no glyph.
    EXPECT_TRUE(glyph_sizes("[size=0]x").empty());
}

TEST(RichText, AClickOnANestedSpanReportsTheLink) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    RichFixture f;
    const Entity text = f.spawn("Read [url=web:example-site][b]this[/b] page[/url] now");
    f.t.update(2);
    World& w = f.t.world();
    // The text's children are "Read ", the link and " now", hence index 1; the link's first child
    // is the bold "this".
    const Entity link = f.t.children(text)[1];
    const Entity word = f.t.children(link)[0];
    const auto& info = *w.get<engine::ui::TextLayoutInfo>(text);
    std::optional<Vec2> at;
    // A rectangle's section is an index into info.spans, which gives the entity it belongs to.
    // Matching the bold child instead of the link puts the pointer on the nested span. The
    // rectangle is relative to the text's content box, so the box's corner is added.
    for (const auto& r : info.rects)
        if (info.spans[r.section] == word)
            at = w.get<engine::ui::ComputedNode>(text)->content_rect().min + r.rect.center();
    ASSERT_TRUE(at);

    std::size_t cursor = 0;
    auto clicks = [&] {
        std::vector<RichTextClicked> out;
        w.resource<engine::ecs::Messages<RichTextClicked>>().read_from(
            cursor, [&](const RichTextClicked& m) { out.push_back(m); });
        return out;
    };
    // Hover, press and release each get a frame of their own, so that picking sees them as three
    // successive states.
    f.t.move_to(*at);
    f.t.update();
    f.t.press();
    f.t.update();
    f.t.release();
    f.t.update();
    // The pointer hit the bold child, but the message carries the link's value, and there is
    // exactly one of it.
    EXPECT_EQ(clicks(), (std::vector<RichTextClicked>{{"url", "web:example-site"}}));

    // The plain words around the link report nothing.
    f.t.move_to(w.get<engine::ui::ComputedNode>(text)->content_rect().min + Vec2{2, 4});
    f.t.update();
    f.t.press();
    f.t.update();
    f.t.release();
    f.t.update();
    // The cursor already stands behind the first click, so an empty list means the second press
    // added nothing.
    EXPECT_TRUE(clicks().empty());
}

TEST(StyledText, OneRunThePointerPassesThrough) {
    if (!fonts_present())
        GTEST_SKIP() << "fonts-dejavu-core missing";
    ToolkitApp t;
    const Entity root = t.world().spawn(engine::ui::Node{});
    Entity text;
    t.with_commands([&](engine::ecs::Commands& commands, const AssetHandles& handles) {
        engine::ecs::ChildSpawner parent(commands, root);
        UiTextStyle style = text_style("Title");
        // text_style fills in the defaults that are checked at the end of this test; the fields
        // set here override them.
        style.bold = true;
        style.shadow_color = Color::BLACK;
        style.element_id = "title";
        text = styled_text(std::move(style), parent, handles);
    });
    World& w = t.world();
    EXPECT_EQ(w.get<engine::ui::Text>(text)->text, "Title");
    // Bold is 700 in styled text, unlike the 800 that [b] gives in rich text.
    EXPECT_EQ(w.get<engine::ui::FontWeight>(text)->value, 700);
    EXPECT_EQ(w.get<engine::ui::TextFont>(text)->font_smoothing, engine::ui::FontSmoothing::None);
    // The text must not catch the pointer, or it would block whatever lies beneath it.
    EXPECT_EQ(*w.get<engine::picking::Pickable>(text), engine::picking::Pickable::IGNORE);
    // The style names just a shadow colour; the offset of half a unit each way comes from
    // styled_text.
    EXPECT_EQ(*w.get<engine::ui::TextShadow>(text), (engine::ui::TextShadow{{0.5f, 0.5f}, Color::BLACK}));
    EXPECT_FALSE(w.has<engine::ui::Underline>(text));
    t.update();
    EXPECT_EQ(w.resource<duskmere::interface::components::ElementMap>().get("title"), text);

    const UiTextStyle empty = text_style("");
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.font, "default");
    EXPECT_EQ(empty.font_size, 8.0f);
    EXPECT_EQ(empty.color, DEFAULT_TEXT_COLOR);
    EXPECT_FALSE(empty.shadow_color);
    // A number is accepted as well and becomes its decimal text.
    EXPECT_EQ(text_style(42).text, "42");
}

} // namespace
