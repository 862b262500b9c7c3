#pragma once
// The UI image of a definition's icon.
#include "engine/ui/image_node.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/items/renderable.hpp"

#include <cstddef>
#include <optional>

namespace duskmere::assets::setup {

// An untinted image node for an icon: a registered image key gives that image; the atlas form with
// a registered image key gives that image at its atlas cell. Anything else (no icon, or an unknown
// image or atlas key, which is logged as an error) gives cell `fallback_frame` of the
// "combat_icons" sheet. Only a missing "combat_icons" itself stops the program.
engine::ui::ImageNode renderable_image_node(const std::optional<gameplay::items::Renderable>& renderable,
                                            const AssetHandles& handles, std::size_t fallback_frame = 0);

// Cell `frame` of the "panel_active" sheet, nine-sliced as every framed panel of the game draws it: a
// 6 px border, the centre stretched and the sides tiled. Untinted.
engine::ui::ImageNode panel_active_image(const AssetHandles& handles, std::size_t frame);

} // namespace duskmere::assets::setup
