// The screen of a failed load: the lines that ended the loading, as text, for as long as the game
// stays in FullError.
#include "engine/asset/font.hpp"
#include "engine/asset/image.hpp"
#include "game_app.hpp"
#include "src/interface/error_screen.hpp"

namespace screens_test {

using duskmere::interface::error_screen::ErrorScreen;

TEST(ErrorScreen, AFailedLoadShowsItsErrorLinesUntilTheStateIsLeft) {
    GameApp t;
    ASSERT_TRUE(t.run_until_state(GameState::Splash));
    // An image that exists nowhere, with a control character in its name as a hostile file might.
    auto& server = t.world().resource<engine::asset::AssetServer>();
    t.world().resource_mut<duskmere::assets::AssetHandles>().images["broken"] =
        server.load<engine::asset::Image>("nowhere/bro\x1bken.png");
    t.request(GameState::Loading);
    ASSERT_TRUE(t.run_until_state(GameState::FullError));
    t.frame(); // the layout of the text
    ASSERT_EQ(t.count<ErrorScreen>(), 1u);
    const auto& lines = t.world().resource<duskmere::assets::setup::LoadErrors>().lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Failed to load image assets: ")) << lines[0];
    EXPECT_NE(lines[0].find("bro\\x1bken.png"), std::string::npos) << lines[0];
    const Entity root = t.all<engine::ecs::With<ErrorScreen>>().at(0);
    const auto parts = t.children(root);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(t.text_of(parts[0]), "The game could not load its files");
    EXPECT_EQ(t.text_of(parts[1]), lines[0]);
    EXPECT_TRUE(t.world().get<engine::ui::TextFont>(parts[1])->font.is_strong()) << "the built-in font";
    // The line is laid out: it has glyphs, so it is drawn.
    EXPECT_FALSE(t.world().get<engine::ui::TextLayoutInfo>(parts[1])->glyphs.empty());

    t.request(GameState::MainMenu);
    t.frame(2);
    EXPECT_EQ(t.count<ErrorScreen>(), 0u);
}

// The default font may be the file that failed: the reason is told in a font that loaded.
TEST(ErrorScreen, AMissingDefaultFontTellsTheReasonInAnotherFont) {
    GameApp t;
    ASSERT_TRUE(t.run_until_state(GameState::Splash));
    auto& handles = t.world().resource_mut<duskmere::assets::AssetHandles>();
    handles.fonts["default"] =
        t.world().resource<engine::asset::AssetServer>().load<engine::asset::Font>("nowhere/merlin.otf");
    const auto light = handles.fonts.at("light");
    t.request(GameState::Loading);
    ASSERT_TRUE(t.run_until_state(GameState::FullError));
    t.frame();
    const auto& lines = t.world().resource<duskmere::assets::setup::LoadErrors>().lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("nowhere/merlin.otf"), std::string::npos) << lines[0];
    const auto parts = t.children(t.all<engine::ecs::With<ErrorScreen>>().at(0));
    ASSERT_EQ(parts.size(), 2u);
    for (const Entity part : parts) {
        EXPECT_EQ(t.world().get<engine::ui::TextFont>(part)->font, light);
        EXPECT_FALSE(t.world().get<engine::ui::TextLayoutInfo>(part)->glyphs.empty()) << t.text_of(part);
    }
}

// A long error line wraps between words; a word is cut only when it is wider than a line by itself.
TEST(ErrorScreen, LongLinesWrapBetweenWords) {
    GameApp t;
    ASSERT_TRUE(t.run_until_state(GameState::Splash));
    auto& server = t.world().resource<engine::asset::AssetServer>();
    t.world().resource_mut<duskmere::assets::AssetHandles>().images["broken"] = server.load<engine::asset::Image>(
        "nowhere/a folder whose name runs on and on for many words past the edge of any window the game could "
        "open, so that its error line must wrap more than once/images/interface_placeholder.png");
    t.request(GameState::Loading);
    ASSERT_TRUE(t.run_until_state(GameState::FullError));
    t.frame();
    const Entity root = t.all<engine::ecs::With<ErrorScreen>>().at(0);
    const auto parts = t.children(root);
    ASSERT_EQ(parts.size(), 2u);
    const auto* info = t.world().get<engine::ui::TextLayoutInfo>(parts[1]);
    ASSERT_NE(info, nullptr);
    std::vector<std::string> lines(info->lines.size());
    for (const auto& glyph : info->glyphs)
        if (glyph.codepoint < 128) lines.at(glyph.line) += char(glyph.codepoint);
    ASSERT_GE(lines.size(), 3u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with(' ') || lines[i].find(' ') == std::string::npos)
            << "line " << i << " breaks inside a word: \"" << lines[i] << "\" / \"" << lines[i + 1] << "\"";
}

} // namespace screens_test
