// The shipped art under the nine-slice borders the HUD and the combat bar really use: an image
// smaller than its borders draws its corners over each other and loses its centre.
#include "../item_screens/game.hpp"
#include "engine/asset/texture_atlas_layout.hpp"
#include "engine/ui/image_node.hpp"
#include "src/assets/setup.hpp"

#include <map>
#include <set>

namespace {

using item_screens_test::Game;

// The key each image handle is registered under, to name it in a failure.
std::string key_of(const duskmere::assets::setup::AssetHandles& handles,
                   const engine::asset::Handle<engine::asset::Image>& image) {
    for (const auto& [key, handle] : handles.images)
        if (handle == image)
            return key;
    return "(unregistered image)";
}

TEST(SlicedArt, EverySlicedImageOfTheHudAndTheBarHoldsItsBorders) {
    Game g;
    g.set_mode(duskmere::gameplay::mode_manager::GameplayModeKind::Combat);
    g.frame(2);
    auto& world = g.world();
    const auto& handles = world.resource<duskmere::assets::setup::AssetHandles>();
    const auto& images = world.resource<engine::asset::Assets<engine::asset::Image>>();
    const auto& layouts = world.resource<engine::asset::Assets<engine::asset::TextureAtlasLayout>>();

    std::set<std::string> checked;
    for (engine::ecs::Entity e : g.all<engine::ecs::With<engine::ui::ImageNode>>()) {
        const auto& node = *world.get<engine::ui::ImageNode>(e);
        if (node.image_mode.kind != engine::ui::NodeImageMode::Sliced)
            continue;
        const std::string key = key_of(handles, node.image);
        SCOPED_TRACE(key);
        const engine::asset::Image* image = images.get(node.image);
        ASSERT_NE(image, nullptr);
        // The slices cut the atlas cell when there is one, else the whole picture.
        engine::math::UVec2 size = image->size();
        if (node.texture_atlas) {
            const auto* layout = layouts.get(node.texture_atlas->layout);
            ASSERT_NE(layout, nullptr);
            const auto cell = layout->texture(node.texture_atlas->index);
            ASSERT_TRUE(cell);
            size = {cell->width(), cell->height()};
        }
        const auto& border = node.image_mode.slicer.border;
        EXPECT_GE(static_cast<float>(size.x), border.left + border.right) << size.x << " px wide";
        EXPECT_GE(static_cast<float>(size.y), border.top + border.bottom) << size.y << " px high";
        checked.insert(key);
    }
    for (const char* key : {"large_stat_container", "large_stat_container_bg", "stat_bar_remains",
                            "stat_bar_neutral", "panel_active"})
        EXPECT_TRUE(checked.contains(key)) << key << " was not drawn sliced";
}

} // namespace
