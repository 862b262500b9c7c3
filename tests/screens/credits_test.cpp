// The credits: the document's reader, the shipped document, and the screen built from it.
#include "engine/asset/plugin.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/scroll_position.hpp"
#include "game_app.hpp"
#include "src/interface/credits_screen.hpp"

#include <fmt/format.h>

namespace screens_test {

using namespace duskmere::interface::credits_screen;

// Flattens a parsed list into one line, so that one string comparison covers the names, the
// records, their order and empty categories. Category A with author x and link l reads "A: x<l>;",
// and a category without records reads "A:;".
std::string render(const CreditList& list) {
    std::string out;
    for (const auto& [name, credits] : list) {
        out += name + ":";
        for (const auto& c : credits)
            out += " " + c.author + "<" + c.link + ">";
        out += ";";
    }
    return out;
}

TEST(Credits, ReaderAcceptsTheRecordFormsAndRefusesBrokenDocuments) {
    // A record may be an object, its keys in either order and extra keys ignored, or an array of
    // author then link. A repeated category keeps its last value, so "old" is gone from the fifth
    // case, while a repeated key inside a record refuses the whole document. So do a missing or
    // non-string field, a category that is not an array, a root that is not an object, and text
    // that is cut off.
    const struct {
        const char* json;
        const char* read; // nullptr: refused
    } cases[] = {
        {R"({"A": [{"author": "x", "link": "https://x"}]})", "A: x<https://x>;"},
        {R"({"A": [["x", "https://x"]]})", "A: x<https://x>;"},
        {R"({"A": [{"link": "l", "author": "x", "role": "extra"}]})", "A: x<l>;"},
        {R"({"A": [], "B": [["y", "l"], {"author": "z", "link": "m"}]})", "A:;B: y<l> z<m>;"},
        {R"({"A": [["old", "l"]], "B": [], "A": [["new", "l"]]})", "A: new<l>;B:;"},
        {R"({})", ""},
        {R"({"A": [{"author": "x", "author": "y", "link": "l"}]})", nullptr},
        {R"({"A": [{"author": "x"}]})", nullptr},
        {R"({"A": [["x"]]})", nullptr},
        {R"({"A": [{"author": 5, "link": "l"}]})", nullptr},
        {R"({"A": {"author": "x", "link": "l"}})", nullptr},
        {R"([])", nullptr},
        {R"({"A": [)", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto parsed = parse_credits(c.json);
        // error() may be read only when no value is held, hence the check inside the message. A
        // mismatch here ends the whole test, so the later cases do not run.
        ASSERT_EQ(parsed.has_value(), c.read != nullptr) << (parsed ? "" : parsed.error().to_string());
        if (parsed) {
            EXPECT_EQ(render(*parsed), c.read);
        }
    }
}

TEST(Credits, CategoriesInByteOrder) {
    // Capitals sort before small letters, and a prefix before the longer name. "é" comes last
    // because its first UTF-8 byte, 0xC3, is greater than 'z', 0x7A.
    auto parsed = parse_credits(R"({"zebra": [], "é": [], "Zebra": [], "a": [], "ab": [], "Ab": []})");
    ASSERT_TRUE(parsed);
    std::vector<std::string> names;
    for (const auto& [name, _] : *parsed)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Ab", "Zebra", "a", "ab", "zebra", "é"}));
}

TEST(Credits, AnUnreadableDocumentIsEmptyAndSaysWhereOnce) {
    engine::log::CaptureSink logs;
    EXPECT_TRUE(read_credits("{\n  \"A\": [\n    {\"author\": \"x\",}\n  ]\n}").empty());
    std::vector<std::string> warnings;
    for (const auto& r : logs.records())
        if (r.level == engine::log::Level::Warn)
            warnings.push_back(r.message);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Failed to parse credits: ")) << warnings[0];
    EXPECT_NE(warnings[0].find(" at line 3 column "), std::string::npos) << warnings[0];
}

TEST(Credits, TheShippedDocumentCreditsFiveCategoriesWithWebLinks) {
    GameApp t;
    // No frame has run yet: the document must be there as soon as the app is built.
    const auto text = embedded_credits(t.world().resource<engine::asset::EmbeddedAssetSet>());
    ASSERT_TRUE(text) << "credits.json is built into the program";
    auto parsed = parse_credits(*text);
    ASSERT_TRUE(parsed) << parsed.error().to_string();
    std::vector<std::size_t> sizes;
    for (const auto& [name, credits] : *parsed) {
        sizes.push_back(credits.size());
        for (const auto& c : credits) {
            EXPECT_FALSE(c.author.empty()) << name;
            EXPECT_TRUE(c.link.starts_with("https://")) << c.link;
        }
    }
    // Sorting keeps the check free of which category holds the three credits; only the spread
    // counts, seven credits over five categories.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 1, 1, 1, 3}));
}

TEST(Credits, ScreenListsTheCategoriesUnderTheBackRowAndLinksOpenTheirPages) {
    GameApp t;
    t.to_menu();
    t.request(GameState::Credits);
    t.frame(2);
    World& w = t.world();
    const auto back = t.button("Back");
    ASSERT_TRUE(back);
    // The row and the panel are reached by walking up from the Back button, so the test needs no
    // marker on either.
    const Entity row = *t.parent(*back);
    const Entity panel = *t.parent(row);
    const auto items = t.children(panel);
    ASSERT_EQ(items.at(0), row);
    EXPECT_EQ(w.get<engine::ui::Node>(row)->margin.bottom, engine::ui::Val::px(-20.0f));
    EXPECT_EQ(w.get<engine::ui::Node>(row)->justify_content, engine::ui::JustifyContent::End);
    EXPECT_EQ(*w.get<engine::ui::IgnoreScroll>(row), (engine::ui::IgnoreScroll{false, true}));

    // Heading, list, heading, list, ... in the categories' order.
    const auto expected = *parse_credits(*embedded_credits(w.resource<engine::asset::EmbeddedAssetSet>()));
    // Item 0 is the back row; category i then has its heading at 1 + 2i and its list at 2 + 2i.
    // Five categories make 11 items. The check must come before the loop, which indexes by this
    // formula.
    ASSERT_EQ(items.size(), 1 + 2 * expected.size());
    std::optional<Entity> libpng;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Entity heading = items[1 + 2 * i];
        const Entity list = items[2 + 2 * i];
        EXPECT_EQ(t.text_of(heading), expected[i].first);
        EXPECT_EQ(w.get<engine::ui::TextFont>(heading)->font_size, 10.0f);
        EXPECT_FALSE(w.has<engine::ui::TextShadow>(heading));
        EXPECT_EQ(w.get<engine::ui::Node>(list)->flex_wrap, engine::ui::FlexWrap::Wrap);
        const auto entries = t.children(list);
        ASSERT_EQ(entries.size(), expected[i].second.size());
        for (std::size_t k = 0; k < entries.size(); ++k) {
            // The author's text is the first child of an entry; the entry itself is what gets
            // clicked below.
            EXPECT_EQ(t.text_of(t.children(entries[k]).at(0)), expected[i].second[k].author);
            if (expected[i].second[k].author == "libpng")
                libpng = entries[k];
        }
    }
    ASSERT_TRUE(libpng);
    t.click(*libpng);
    // Comparing the whole vector also shows that one click opens one page and that nothing was
    // opened before it.
    EXPECT_EQ(*t.opened, (std::vector<std::string>{"https://www.libpng.org/pub/png/libpng.html"}));

    // This is the Back entity found at the start, so the screen must still be standing after a
    // link has been opened.
    t.click(*back);
    EXPECT_EQ(t.state(), GameState::MainMenu);
}

} // namespace screens_test
