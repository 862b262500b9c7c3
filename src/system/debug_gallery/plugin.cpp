/*
 * Wires the gallery to its state: entering builds the scene and brightens it, leaving restores
 * light and clear colour. Movement and scrolling run only inside the state, while the hover
 * observers stay registered throughout and pick out dummies themselves.
 */
#include "src/system/debug_gallery/plugin.hpp"

#include "src/system/debug_gallery/systems.hpp"

namespace duskmere::system::debug_gallery {

void plugin(engine::app::App& app) {
    app.init_resource<HoveredDummy>();
    // Runs in every state, since it must also notice the key that opens the gallery from outside.
    app.add_systems(engine::app::Update, &gallery_state_input);
    const auto gallery = GameState::DebugGallery;
    app.add_systems(engine::app::OnEnter(gallery), &setup_gallery);
    app.add_systems(engine::app::OnEnter(gallery), &brighten_lighting);
    app.add_systems(engine::app::OnEnter(gallery), &set_clear_color);
    app.add_systems(engine::app::OnExit(gallery), &restore_lighting);
    app.add_systems(engine::app::OnExit(gallery), &restore_clear_color);
    app.add_systems(engine::app::Update,
                    engine::app::SystemConfigs(&freeroam_movement).run_if(engine::app::in_state(gallery)));
    app.add_systems(
        engine::app::Update,
        engine::app::SystemConfigs(&cycle_animation_on_scroll).run_if(engine::app::in_state(gallery)));
    app.add_observer(&on_dummy_over);
    app.add_observer(&on_dummy_out);
}

} // namespace duskmere::system::debug_gallery
