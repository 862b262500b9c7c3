#pragma once
// The item list the inventory and both sides of the transfer screen show: four category tabs, a
// column header and one row per listed stack, the rows in a body that scrolls.
#include "engine/ecs/ecs.hpp"
#include "engine/ui/scroll_position.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Spawns the tabs, the header and the rows at `visible` (in that order) under `parent`, which the
// list fills. The row at position `selected` is highlighted; a `visible` entry past the end of
// `rows` is skipped. The fonts "default" and "light" must be registered.
void spawn_item_list(engine::ecs::ChildSpawner& parent, const std::vector<ItemListRow>& rows,
                     const std::vector<std::size_t>& visible, std::size_t selected, std::uint8_t filter,
                     const AssetHandles& handles);

// Scrolls every list body that lies under a node for which `is_root` holds by the wheel's notches
// (20 px a notch, never above the top). A screen passes the roots of its own lists.
using ScrollBodies = engine::ecs::Query<engine::ecs::Entity, engine::ecs::Mut<engine::ui::ScrollPosition>,
                                        engine::ecs::With<ListScrollBody>>;
void scroll_list_bodies(float notches, ScrollBodies& bodies, engine::ecs::Query<const engine::ecs::ChildOf&>& parents,
                        const std::function<bool(engine::ecs::Entity)>& is_root);

} // namespace duskmere::interface::components::widgets::item_list
