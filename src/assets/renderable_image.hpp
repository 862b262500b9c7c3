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

} // namespace duskmere::assets::setup
