#pragma once
// Web links: the small clickable label of the credits (`WebLinkBlock`) and the system that opens
// the addresses of clicked links. A link's value opens a page only when it is written "web:"
// followed by the address.
#include "engine/ecs/ecs.hpp"
#include "engine/render/color.hpp"
#include "src/interface/components/widgets/rich_text.hpp"
#include "src/utils/ui.hpp"

#include <fmt/format.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace duskmere::interface::components::widgets::links {

using engine::render::Color;

inline constexpr Color LINK_BACKGROUND = Color::srgb(0.302f, 0.608f, 0.902f);
inline constexpr Color LINK_BACKGROUND_HOVERED = Color::srgb(0.812f, 0.396f, 0.498f);
inline constexpr Color LINK_SHADOW = Color::srgba(0.196f, 0.235f, 0.224f, 0.5f);

struct WebLinkBlock {
    std::string text;
    std::string url; // reported with "web:" in front
    utils::ui::NodeOverrides layout_overrides{};

    WebLinkBlock(std::string text, std::string url) : text(std::move(text)), url(std::move(url)) {}
    template <class T, class U>
    requires(fmt::is_formattable<T>::value&& fmt::is_formattable<U>::value)
        WebLinkBlock(const T& text, const U& url)
        : WebLinkBlock(fmt::format("{}", text), fmt::format("{}", url)) {}

    WebLinkBlock with_layout_overrides(utils::ui::NodeOverrides overrides) && {
        layout_overrides = std::move(overrides);
        return std::move(*this);
    }
    // Spawns the label in its coloured container under the parent; returns the container.
    engine::ecs::Entity spawn_ui(engine::ecs::ChildSpawner& parent, const rich_text::AssetHandles& assets) &&;
};

// How an address reaches the browser. The game's is `engine::platform::open_url`; tests put in
// their own.
struct WebBrowserOpener {
    std::function<std::expected<void, std::string>(std::string_view address)> open;
};

// Update: opens the address of every clicked "web:" link, in the order the clicks were written.
void open_web_rich_text_links(engine::ecs::MessageReader<rich_text::RichTextClicked> clicked,
                              std::optional<engine::ecs::Res<WebBrowserOpener>> opener);

} // namespace duskmere::interface::components::widgets::links
