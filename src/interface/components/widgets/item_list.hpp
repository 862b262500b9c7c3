#pragma once
// The item list the inventory and both sides of the transfer screen show: four category tabs, a
// column header and one row per listed stack, the rows in a body that scrolls.
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"
#include "engine/picking/hits.hpp"
#include "engine/ui/scroll_position.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace duskmere::assets::setup {
struct AssetHandles;
}
namespace duskmere::gameplay::items::item_list {
struct ItemListRow;
}

namespace duskmere::interface::components::widgets::item_list {

using assets::setup::AssetHandles;
using gameplay::items::item_list::ItemListRow;

// On each row: the row's index into the rows the list was built from.
struct ListRow {
    std::size_t index = 0;
    bool operator==(const ListRow&) const = default;
};

// On the scrolling node around the rows; screens move its `ScrollPosition`.
struct ListScrollBody {};

// On each tab: the category filter it chooses. A click on it writes `ListTabClicked`.
struct ListTab {
    std::uint8_t filter = 0;
    bool operator==(const ListTab&) const = default;
};
struct ListTabClicked {
    engine::ecs::Entity tab;
    std::uint8_t filter = 0;
};

// The tab a list moves to: a clicked tab, else the next or the previous one round the four tabs (the
// next wins when both are pressed); none when nothing chose a tab.
std::optional<std::uint8_t> chosen_tab(std::uint8_t current, std::optional<std::uint8_t> clicked, bool next,
                                       bool previous);
// The filter of the last tab clicked this frame that lies under a node for which `is_root` holds.
std::optional<std::uint8_t> clicked_tab(engine::ecs::MessageReader<ListTabClicked>& clicks,
                                        const engine::ecs::Query<const engine::ecs::ChildOf&>& parents,
                                        const std::function<bool(engine::ecs::Entity)>& is_root);

// The least widths of the count, weight and value columns. A number wider than its column widens
// it in its own row, at the expense of the name, so it never runs into its neighbour.
struct ListColumns {
    float count = 40.0f;
    float weight = 52.0f;
    float value = 52.0f;
    bool operator==(const ListColumns&) const = default;
};
// The transfer screen's panels are too narrow for the full columns: with these the names of the
// shipped items read whole there.
inline constexpr ListColumns NARROW_COLUMNS{22.0f, 26.0f, 22.0f};

// How a list is laid out beyond its content.
struct ListLayout {
    ListColumns columns{};
    // Where its body starts scrolled: a rebuilt list keeps the offset of the one it replaces (the
    // layout pulls it back inside shorter content).
    engine::math::Vec2 scroll{};
};

// Spawns the tabs, the header and the rows at `visible` (in that order) under `parent`, which the
// list fills. The row at position `selected` is highlighted; a `visible` entry past the end of
// `rows` is skipped. The fonts "default" and "light" must be registered.
void spawn_item_list(engine::ecs::ChildSpawner& parent, const std::vector<ItemListRow>& rows,
                     const std::vector<std::size_t>& visible, std::size_t selected, std::uint8_t filter,
                     const AssetHandles& handles, const ListLayout& layout = {});

// Whether `entity` or one of its ancestors satisfies `is_root`.
bool lies_under(engine::ecs::Entity entity, const engine::ecs::Query<const engine::ecs::ChildOf&>& parents,
                const std::function<bool(engine::ecs::Entity)>& is_root);

// Scrolls every list body that lies under a node for which `is_root` holds by the wheel's notches
// (20 px a notch, never above the top). A screen passes the roots of its own lists.
using ScrollBodies = engine::ecs::Query<engine::ecs::Entity, engine::ecs::Mut<engine::ui::ScrollPosition>,
                                        engine::ecs::With<ListScrollBody>>;
void scroll_list_bodies(float notches, ScrollBodies& bodies, engine::ecs::Query<const engine::ecs::ChildOf&>& parents,
                        const std::function<bool(engine::ecs::Entity)>& is_root);

// The scroll offset of the list body under `slot` (the node a list is rebuilt in); zero when none.
using ScrollOffsets = engine::ecs::Query<engine::ecs::Entity, const engine::ui::ScrollPosition&,
                                         engine::ecs::With<ListScrollBody>>;
engine::math::Vec2 list_scroll(engine::ecs::Entity slot, const ScrollOffsets& bodies,
                               const engine::ecs::Query<const engine::ecs::ChildOf&>& parents);

// Whether the mouse pointer moved since the previous frame. A row that appears under a resting
// pointer (a list rebuilt after a key press) is hovered without the player doing anything, so
// hovering selects a row only when the pointer moved.
struct PointerMotion {
    std::optional<engine::math::Vec2> last;
    bool moved = false;
};
// PreUpdate, after the pointer locations and before the pointer events.
void track_pointer_motion(std::optional<engine::ecs::Res<engine::picking::PointerLocations>> locations,
                          engine::ecs::ResMut<PointerMotion> motion);

} // namespace duskmere::interface::components::widgets::item_list
