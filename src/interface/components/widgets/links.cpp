/*
 * Spawns a clickable label that reports its address as a `RichTextClicked` message, and opens the
 * addresses such messages carry. The two halves meet only in the message: the block puts "web:" in
 * front of its address, and the system acts on values with that prefix and strips it again. Links
 * in rich text write the same message with their target unchanged, so they open a page only if the
 * target itself starts with "web:".
 */
#include "src/interface/components/widgets/links.hpp"

#include "engine/log/log.hpp"
#include "engine/picking/events.hpp"
#include "engine/platform/open_url.hpp"
#include "engine/ui/background_color.hpp"
#include "libs/tween/commands.hpp"
#include "src/interface/components/tools/tweens.hpp"

namespace duskmere::interface::components::widgets::links {

using engine::ecs::Commands;
using engine::ecs::MessageWriter;
using engine::ecs::On;
using engine::picking::Pointer;
using rich_text::RichTextClicked;
using tools::tweens::TweenBackgroundColour;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::interface::components::widgets::links";

// Both hover observers fade through here, so entering and leaving take the same 100 ms and differ
// only in the end colour.
void tween_background(Commands& commands, engine::ecs::Entity target, Color to) {
    norrick_tween::commands::update_tween(commands, norrick_tween::UpdateTween<TweenBackgroundColour>{
                                                        .target = target,
                                                        .user_data = norrick_tween::UserDataUpdate::clear(),
                                                        .end = to,
                                                        .duration = engine::app::Duration::from_millis(100),
                                                        .easing = norrick_tween::EaseKind::Linear,
                                                    });
}

} // namespace

engine::ecs::Entity WebLinkBlock::spawn_ui(engine::ecs::ChildSpawner& parent,
                                           const rich_text::AssetHandles& assets) && {
    engine::ui::Node layout;
    layout.align_items = engine::ui::AlignItems::Center;
    layout.justify_content = engine::ui::JustifyContent::Center;
    layout.padding = engine::ui::UiRect::horizontal(engine::ui::px(2.0f));
    // Applied after the defaults above, so an override wins over the centring and the padding.
    utils::ui::apply_overrides(layout, layout_overrides);

    engine::ecs::EntityCommands container =
        parent.spawn(std::move(layout), engine::ui::BackgroundColor{LINK_BACKGROUND});
    rich_text::StyledText label = rich_text::text_style(text);
    label.color = Color::WHITE;
    label.shadow_color = LINK_SHADOW;
    // The label ignores the pointer, so clicks and hovering reach the container, where the
    // observers sit.
    engine::ecs::ChildSpawner inside(parent.commands(), container.id());
    rich_text::styled_text(std::move(label), inside, assets);

    // The block is usually a temporary that is gone by the time of a click, so the finished value
    // is stored in the observer.
    container.observe(
        [value = "web:" + url](On<Pointer<engine::picking::Click>>, MessageWriter<RichTextClicked> clicked) {
            clicked.write(RichTextClicked{"url", value});
        });
    container.observe([](On<Pointer<engine::picking::Over>> event, Commands commands) {
        tween_background(commands, event.target(), LINK_BACKGROUND_HOVERED);
    });
    container.observe([](On<Pointer<engine::picking::Out>> event, Commands commands) {
        tween_background(commands, event.target(), LINK_BACKGROUND);
    });
    return container.id();
}

void open_web_rich_text_links(engine::ecs::MessageReader<RichTextClicked> clicked,
                              std::optional<engine::ecs::Res<WebBrowserOpener>> opener) {
    for (const RichTextClicked* click : clicked.read()) {
        std::string_view value = click->value;
        if (!value.starts_with("web:"))
            continue;
        value.remove_prefix(4);
        // The opener is used only if the resource exists and its function is set; otherwise the
        // platform call takes over. For "web:abc" either one receives "abc".
        const auto opened =
            opener && (*opener)->open ? (*opener)->open(value) : engine::platform::open_url(value);
        // A failure is logged and the loop goes on, so one bad address does not hold up the links
        // after it.
        if (!opened)
            engine::log::error(LOG_TARGET, "Failed to open web browser: {}", opened.error());
    }
}

} // namespace duskmere::interface::components::widgets::links
