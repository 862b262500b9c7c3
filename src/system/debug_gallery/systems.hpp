#pragma once
// The systems and observers of the debug gallery.
#include "engine/anim/anim.hpp"
#include "engine/app/state.hpp"
#include "engine/app/time.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/input/actions/action_state.hpp"
#include "engine/input/button_input.hpp"
#include "engine/input/events.hpp"
#include "engine/input/keycode.hpp"
#include "engine/picking/events.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/light.hpp"
#include "src/actors/controls.hpp"
#include "src/assets/entity_manifest.hpp"
#include "src/assets/setup.hpp"
#include "src/interface/components/tools/tooltip_manager.hpp"
#include "src/system/camera/components.hpp"
#include "src/system/debug_gallery/components.hpp"
#include "src/system/state.hpp"

#include <string_view>

namespace duskmere::system::debug_gallery {

using interface::components::tools::tooltip_manager::TooltipManager;
using state::GameState;

// The name without one directional suffix ("walk_left" -> "walk"); other names come back whole.
std::string_view base_animation_name(std::string_view name);

// Grid position of the i-th of n dummies: rows of ceil(sqrt(n)) columns centred on the origin,
// the first row on top.
engine::math::Vec2 gallery_cell(std::size_t index, std::size_t count);

// F3 opens the gallery from the menu, the credits or play; Escape in it returns to the menu.
void gallery_state_input(engine::ecs::Res<engine::app::State<GameState>> current,
                         engine::ecs::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                         engine::ecs::ResMut<engine::app::NextState<GameState>> next);

void setup_gallery(
    engine::ecs::Commands commands,
    std::optional<engine::ecs::Res<engine::asset::Assets<assets::entity_manifest::EntityManifest>>> manifests,
    engine::ecs::Res<assets::setup::AssetHandles> handles);

void brighten_lighting(engine::ecs::Commands commands,
                       engine::ecs::Query<engine::ecs::Mut<engine::render::Lighting2dSettings>> lighting);
void set_clear_color(
    engine::ecs::Commands commands,
    engine::ecs::Query<engine::ecs::Mut<engine::render::Camera>, engine::ecs::With<camera::TrackedCamera>>
        cameras);
void restore_lighting(std::optional<engine::ecs::Res<PrevAmbientBrightness>> saved,
                      engine::ecs::Query<engine::ecs::Mut<engine::render::Lighting2dSettings>> lighting);
void restore_clear_color(
    std::optional<engine::ecs::Res<PrevClearColor>> saved,
    engine::ecs::Query<engine::ecs::Mut<engine::render::Camera>, engine::ecs::With<camera::TrackedCamera>>
        cameras);

void freeroam_movement(
    engine::ecs::Res<engine::app::Time> time,
    engine::ecs::Query<const engine::input::ActionState<actors::controls::AdventureAction>&,
                       engine::ecs::Mut<engine::ecs::Transform>, engine::ecs::With<GalleryPlayer>>
        players);

void on_dummy_over(engine::ecs::On<engine::picking::Pointer<engine::picking::Over>> over,
                   TooltipManager tooltip,
                   engine::ecs::Query<const GalleryDummy&, const engine::anim::AnimationStatus&> dummies,
                   engine::ecs::ResMut<HoveredDummy> hovered);
void on_dummy_out(engine::ecs::On<engine::picking::Pointer<engine::picking::Out>> out, TooltipManager tooltip,
                  engine::ecs::Query<const GalleryDummy&, const engine::anim::AnimationStatus&> dummies,
                  engine::ecs::ResMut<HoveredDummy> hovered);

// The wheel steps the hovered dummy through its animations, directional variants folded together.
void cycle_animation_on_scroll(
    engine::ecs::MessageReader<engine::input::MouseWheel> wheel, engine::ecs::Res<HoveredDummy> hovered,
    engine::ecs::Query<const GalleryDummy&, engine::ecs::Mut<engine::anim::AnimationStatus>,
                       const engine::anim::AnimationSetHandle&>
        dummies,
    engine::ecs::Res<engine::asset::Assets<engine::anim::AnimationSet>> sets, TooltipManager tooltip);

} // namespace duskmere::system::debug_gallery
