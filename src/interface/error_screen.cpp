#include "src/interface/error_screen.hpp"

#include "engine/app/state.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "src/system/state.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace duskmere::interface::error_screen {

using engine::render::Color;
using engine::ui::Val;
using system::state::GameState;

namespace {
constexpr Color TITLE_COLOUR = Color::srgb(0.682f, 0.137f, 0.204f);
constexpr float TITLE_SIZE = 32.0f;
constexpr float LINE_SIZE = 16.0f;

// "default" when it loaded, else the first other font by key that did; the "default" handle
// (drawing nothing) when none did.
engine::asset::Handle<engine::asset::Font>
screen_font(const assets::setup::AssetHandles& assets,
            const engine::asset::Assets<engine::asset::Font>* fonts) {
    using FontHandle = engine::asset::Handle<engine::asset::Font>;
    const auto loaded = [fonts](const FontHandle& h) { return fonts && fonts->contains(h.id()); };
    if (auto preferred = assets.try_get_font("default"); preferred && loaded(*preferred))
        return *preferred;
    // The default font may be the file that failed: any other that loaded tells the reason as well.
    std::vector<std::pair<std::string, FontHandle>> others(assets.fonts.begin(), assets.fonts.end());
    std::ranges::sort(others, {}, &std::pair<std::string, FontHandle>::first);
    for (const auto& [key, handle] : others)
        if (loaded(handle))
            return handle;
    return assets.try_get_font("default").value_or(FontHandle{});
}

} // namespace

void spawn_error_screen(engine::ecs::Commands commands, engine::ecs::Res<assets::setup::LoadErrors> errors,
                        engine::ecs::Res<assets::setup::AssetHandles> assets,
                        std::optional<engine::ecs::Res<engine::asset::Assets<engine::asset::Font>>> fonts) {
    // Without any loaded font the text nodes stay all the same and draw nothing; the log has the lines.
    const engine::asset::Handle<engine::asset::Font> font = screen_font(*assets, fonts ? &**fonts : nullptr);

    engine::ui::Node root_node;
    root_node.width = Val::percent(100.0f);
    root_node.height = Val::percent(100.0f);
    root_node.flex_direction = engine::ui::FlexDirection::Column;
    root_node.align_items = engine::ui::AlignItems::Center;
    root_node.justify_content = engine::ui::JustifyContent::Center;
    root_node.row_gap = Val::px(8.0f);
    root_node.padding = engine::ui::UiRect::all(Val::px(24.0f));
    const engine::ecs::Entity root = commands
                                         .spawn(std::move(root_node), ErrorScreen{},
                                                engine::app::DespawnOnExit<GameState>{GameState::FullError})
                                         .id();

    auto line = [&](std::string text, float size, Color colour) {
        engine::ui::Node node;
        node.max_width = Val::percent(100.0f);
        commands.spawn(std::move(node), engine::ui::Text(std::move(text)), engine::ui::TextFont{font, size},
                       engine::ui::TextColor{colour},
                       // Lines wrap between words; only a path too long for a line is cut.
                       engine::ui::TextLayout{engine::render::text::Justify::Center,
                                              engine::ui::LineBreak::WordOrCharacter},
                       engine::ecs::ChildOf{root});
    };
    line("The game could not load its files", TITLE_SIZE, TITLE_COLOUR);
    for (const std::string& text : errors->lines)
        line(text, LINE_SIZE, Color::WHITE);
}

void plugin(engine::app::App& app) {
    app.add_systems(engine::app::OnEnter(GameState::FullError), &spawn_error_screen);
}

} // namespace duskmere::interface::error_screen
