/*
 * Turns an optional icon definition into a UI image node by looking its text keys up in
 * AssetHandles. Icon keys go through the try_ accessors, so a miss is logged and control falls
 * through to one shared fallback cell. The fallback and the panel image use the stopping accessors
 * instead, so their sheets must be registered before these functions run.
 */
#include "src/assets/renderable_image.hpp"

#include "engine/log/log.hpp"

namespace duskmere::assets::setup {

namespace {
constexpr std::string_view TARGET = "duskmere::assets::setup";
constexpr std::string_view FALLBACK = "combat_icons";

engine::ui::ImageNode fallback(const AssetHandles& handles, std::size_t frame) {
    return engine::ui::ImageNode::from_atlas_image(
        handles.get_image(FALLBACK), engine::ui::TextureAtlas{handles.get_atlas(FALLBACK), frame});
}
} // namespace

engine::ui::ImageNode renderable_image_node(const std::optional<gameplay::items::Renderable>& renderable,
                                            const AssetHandles& handles, std::size_t fallback_frame) {
    using gameplay::items::Renderable;
    // An absent icon is an ordinary case and takes the fallback without a log line, unlike an
    // unknown key.
    if (!renderable)
        return fallback(handles, fallback_frame);
    if (const auto* image = std::get_if<Renderable::Image>(&renderable->value)) {
        if (auto handle = handles.try_get_image(image->key))
            return engine::ui::ImageNode::from_image(*handle);
        engine::log::error(TARGET, "Icon image key is not registered: {}", image->key);
    } else if (const auto* cell = std::get_if<Renderable::ImageAtlas>(&renderable->value)) {
        if (auto handle = handles.try_get_image(cell->image)) {
            // The atlas key comes from a data file: an unknown one must not stop the game.
            if (auto layout = handles.try_get_atlas(cell->atlas))
                return engine::ui::ImageNode::from_atlas_image(
                    *handle, engine::ui::TextureAtlas{*layout, cell->index});
            engine::log::error(TARGET, "Icon atlas key is not registered: {}", cell->atlas);
        } else {
            engine::log::error(TARGET, "Icon image key is not registered: {}", cell->image);
        }
    }
    return fallback(handles, fallback_frame);
}

engine::ui::ImageNode panel_active_image(const AssetHandles& handles, std::size_t frame) {
    using engine::ui::SliceScaleMode;
    engine::ui::ImageNode image = engine::ui::ImageNode::from_atlas_image(
        handles.get_image("panel_active"),
        engine::ui::TextureAtlas{handles.get_atlas("panel_active"), frame});
    // The cells registered under this key in asset_registration are 14 by 14, so 6 px on each side
    // leave a 2 by 2 centre to stretch. Change the border and the cell size together: a border of
    // 7 would leave no centre.
    image.image_mode = engine::ui::NodeImageMode::sliced(engine::ui::TextureSlicer{
        engine::ui::BorderRect::all(6.0f), SliceScaleMode::stretch(), SliceScaleMode::tile(1.0f), 1.0f});
    return image;
}

} // namespace duskmere::assets::setup
