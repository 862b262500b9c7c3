/*
 * Builds the inventory footer as two row groups under the caller's node, the left one spawned
 * first so that it comes before the key hints. `text` hands each string to the rich text widget at
 * one small size, in gold or in the default colour. The capacity goes through `plain_float`, which
 * takes fmt's shortest text and rewrites it by hand when that text has an exponent.
 */
#include "src/interface/components/widgets/inventory_footer.hpp"

#include "engine/picking/pickable.hpp"
#include "engine/ui/node.hpp"
#include "src/assets/setup.hpp"
#include "src/interface/components/widgets/rich_text.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace duskmere::interface::components::widgets::inventory_footer {

using engine::ecs::ChildSpawner;
using engine::render::Color;

namespace {

constexpr Color GOLD = Color::srgb(0.976f, 0.761f, 0.169f);

void text(ChildSpawner& parent, std::string value, std::optional<Color> color,
          const assets::setup::AssetHandles& handles) {
    rich_text::StyledText style = rich_text::text_style(value);
    style.font_size = 6.0f;
    // Without a colour the one `text_style` starts with stays.
    if (color)
        style.color = *color;
    rich_text::styled_text(std::move(style), parent, handles);
}

ChildSpawner group(ChildSpawner& parent, float gap) {
    engine::ui::Node node;
    node.flex_direction = engine::ui::FlexDirection::Row;
    node.align_items = engine::ui::AlignItems::Center;
    node.column_gap = engine::ui::px(gap);
    // The spawner returned points at the new row, so what the caller spawns through it lands
    // inside this group and not beside it.
    return ChildSpawner(parent.commands(),
                        parent.spawn(std::move(node), engine::picking::Pickable::IGNORE).id());
}

} // namespace

std::string plain_float(float value) {
    std::string shortest = fmt::format("{}", value);
    const auto e = shortest.find_first_of("eE");
    if (e == std::string::npos)
        return shortest;
    // Spell out d.ddd e±x by moving the decimal point.
    const int exponent = std::atoi(shortest.c_str() + e + 1);
    std::string mantissa = shortest.substr(0, e);
    std::string sign;
    // The sign is set aside so that padding zeros go behind it: -1.5e-05 gives "-0.000015".
    if (!mantissa.empty() && mantissa.front() == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    int point = 0; // digits before the decimal point in the mantissa
    bool seen_point = false;
    for (char c : mantissa) {
        if (c == '.') {
            seen_point = true;
            continue;
        }
        digits.push_back(c);
        if (!seen_point)
            ++point;
    }
    // With the exponent added, `point` says where the decimal point falls among `digits`. "1e+10"
    // has the digit "1" and point 1 + 10 = 11, so ten zeros follow it; "1.5e-05" has "15" and
    // point 1 - 5 = -4, so four zeros go between "0." and the digits.
    point += exponent;
    std::string out;
    if (point <= 0)
        out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    else if (static_cast<std::size_t>(point) >= digits.size())
        out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    else
        out = digits.substr(0, static_cast<std::size_t>(point)) + "." +
              digits.substr(static_cast<std::size_t>(point));
    return sign + out;
}

void spawn_inventory_footer(ChildSpawner& parent, const assets::setup::AssetHandles& handles, float weight,
                            float capacity, std::uint32_t coins, const std::optional<std::string>& use_name) {
    ChildSpawner left = group(parent, 8.0f);
    text(left, fmt::format("Weight {:.1f} / {}", weight, plain_float(capacity)), std::nullopt, handles);
    text(left, fmt::format("Coins {}", coins), GOLD, handles);
    ChildSpawner right = group(parent, 6.0f);
    // Without a usable item the hint is left out entirely, and the closing hint stands alone in
    // the group.
    if (use_name)
        text(right, fmt::format("[E] Use {}", *use_name), GOLD, handles);
    text(right, "[Esc] Close", std::nullopt, handles);
}

} // namespace duskmere::interface::components::widgets::inventory_footer
