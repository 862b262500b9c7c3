/*
 * Registers the toolkit's resources, messages, systems and observers with the app; the call itself
 * runs none of the systems. Each resource is created before the code that takes it is added, so
 * that code finds it from its first run.
 */
#include "src/interface/components/plugin.hpp"

#include "engine/app/app.hpp"
#include "engine/picking/hits.hpp"
#include "libs/tween/systems.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/components/tools/scale.hpp"
#include "src/interface/components/tools/tooltip_manager.hpp"
#include "src/interface/components/tools/tweens.hpp"
#include "src/interface/components/widgets/button.hpp"
#include "src/interface/components/widgets/item_list.hpp"
#include "src/interface/components/widgets/links.hpp"
#include "src/interface/components/widgets/rich_text.hpp"

namespace duskmere::interface::components {

void plugin(engine::app::App& app) {
    using engine::app::Startup;
    using engine::app::Update;
    using norrick_tween::systems::tick_tweens;
    app.init_resource<tools::scale::UiScaleConfig>();
    // Created at build time, before any Startup system can spawn a node with an id.
    app.init_resource<ElementMap>();
    // Each tween kind needs a tick of its own. Without the one for `TweenNodeBottom` the combat
    // bar's buttons would stay at their lowered start.
    app.add_systems(Update, &tick_tweens<tools::tweens::TweenBackgroundColour>);
    app.add_systems(Update, &tick_tweens<tools::tweens::TweenNodeBottom>);
    app.add_message<widgets::rich_text::RichTextClicked>();
    app.add_message<widgets::item_list::ListTabClicked>();
    app.init_resource<widgets::item_list::PointerMotion>();
    // Runs between the reading of pointer input and the sending of pointer events, so that event
    // handlers see the motion of the same frame.
    app.add_systems(engine::app::PreUpdate,
                    engine::app::SystemConfigs(&widgets::item_list::track_pointer_motion)
                        .after(engine::picking::PickingSystems::Input)
                        .before(engine::picking::PickingSystems::Events));
    app.add_systems(Startup, &tools::scale::setup_ui_scale);
    app.add_systems(Update, engine::app::systems(&tools::scale::update_ui_scale,
                                                 &tools::scale::update_ui_config_scale,
                                                 &widgets::button::on_button_interaction,
                                                 &widgets::links::open_web_rich_text_links,
                                                 &tools::tooltip_manager::adjust_tooltip_offset,
                                                 &tools::tooltip_manager::hide_orphaned_tooltip));
    // The two belong together: with the first alone, the map would keep naming entities that have
    // been despawned.
    app.add_observer(&track_element_id);
    app.add_observer(&remove_element_id);
}

} // namespace duskmere::interface::components
