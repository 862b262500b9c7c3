/*
 * Registers the UI's resources and its two systems. Layout runs in PostUpdate, once visibility is
 * known, and drawing in Last, so that drawing reads node boxes already settled for the frame.
 */
#include "engine/ui/ui_plugin.hpp"

#include "engine/render/plugin.hpp"
#include "engine/render/text/font_faces.hpp"
#include "engine/render/ui_draw.hpp"
#include "engine/ui/ui_scale.hpp"
#include "engine/ui/ui_tree.hpp"

namespace engine::ui {

void UiPlugin::build(engine::app::App& app) {
    app.init_resource<UiScale>()
        .init_resource<UiTree>()
        .init_resource<render::UiDrawList>()
        .init_resource<render::text::FontFaces>();
    app.add_systems(engine::app::PostUpdate, engine::app::SystemConfigs(&ui_layout_system)
                                                 .in_set(UiSystems::Layout)
                                                 .after(render::RenderSystems::Visibility));
    app.add_systems(engine::app::Last, engine::app::SystemConfigs(&ui_draw_system).in_set(UiSystems::Draw));
}

namespace {
void clear_ui_draw_list(engine::ecs::ResMut<render::UiDrawList> list) { list.bypass_change_detection().clear(); }
} // namespace

void UiPlugin::finish(engine::app::App& app) {
    // Clearing in First empties the previous frame's entries before ui_draw_system adds new ones
    // in Last; without it the list would grow every frame.
    if (!app.is_plugin_added<render::RenderCorePlugin>()) app.add_systems(engine::app::First, &clear_ui_draw_list);
}

} // namespace engine::ui
