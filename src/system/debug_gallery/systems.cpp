/*
 * Builds and runs the gallery scene, from the grid of dummies to the player and tooltip, and puts
 * the camera's look back afterwards. The spawned entities are bound to the gallery state, so
 * leaving it removes them, whereas the changed camera settings outlive it and are saved as
 * resources for the restore systems. Hovering records a dummy in `HoveredDummy`, and the wheel
 * system reads that record to know whose animation to step. Both show their text through the same
 * tooltip line, built from the dummy's name and its animation without the direction.
 */
#include "src/system/debug_gallery/systems.hpp"

#include "engine/app/state.hpp"
#include "engine/log/log.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/render/sprite.hpp"
#include "src/interface/components/widgets/tooltip.hpp"
#include "src/system/camera.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace duskmere::system::debug_gallery {

using engine::ecs::Commands;
using engine::ecs::Mut;
using engine::ecs::Query;
using engine::ecs::Res;
using engine::ecs::ResMut;
using engine::ecs::With;
using engine::input::KeyCode;
using engine::math::Vec2;

namespace {

constexpr std::string_view LOG_TARGET = "duskmere::system::debug_gallery";
constexpr std::string_view START_ANIMATION = "idle";

std::string tooltip_line(std::string_view dummy, std::string_view animation) {
    std::string line(dummy);
    line += " | ";
    line += animation;
    return line;
}

engine::app::DespawnOnExit<GameState> gallery_scope() {
    return engine::app::DespawnOnExit<GameState>{GameState::DebugGallery};
}

} // namespace

// Strips at most one suffix and returns a view into the caller's characters, so the result is
// valid only as long as the string behind `name`.
std::string_view base_animation_name(std::string_view name) {
    // The two-part suffixes must come first: "walk_left_down" also ends in "_down", and matching
    // that earlier would leave "walk_left" instead of "walk".
    static constexpr std::string_view SUFFIXES[] = {"_left_down", "_left_up", "_right_down", "_right_up",
                                                    "_left",      "_right",   "_up",         "_down"};
    for (std::string_view suffix : SUFFIXES)
        if (name.ends_with(suffix))
            return name.substr(0, name.size() - suffix.size());
    return name;
}

// For five dummies there are 3 columns and 2 rows. Index 4 falls in row 1, column 1, so x = 64 -
// 64 = 0 and y = 32 - 64 = -32. A last row that is not full still fills from the left and is not
// centred by itself.
Vec2 gallery_cell(std::size_t index, std::size_t count) {
    // At least one column, so that a count of zero does not lead to a division by zero below.
    const auto cols =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<float>(count)))));
    const std::size_t rows = count / cols + (count % cols != 0 ? 1 : 0);
    const std::size_t row = index / cols;
    const std::size_t col = index % cols;
    const float x = static_cast<float>(col) * CELL_PITCH - static_cast<float>(cols - 1) * CELL_PITCH * 0.5f;
    // `rows` is unsigned, so subtracting 1 from zero rows would wrap to a huge number.
    const float y = static_cast<float>(rows == 0 ? 0 : rows - 1) * CELL_PITCH * 0.5f -
                    static_cast<float>(row) * CELL_PITCH;
    return {x, y};
}

void gallery_state_input(Res<engine::app::State<GameState>> current,
                         Res<engine::input::ButtonInput<KeyCode>> keys,
                         ResMut<engine::app::NextState<GameState>> next) {
    switch (current->value) {
    case GameState::DebugGallery:
        if (keys->just_pressed(KeyCode::Escape))
            next->set(GameState::MainMenu);
        return;
    // Only where the asset load and the camera are already behind us: opened earlier, the gallery
    // would stand without a camera and its exit to the menu would skip the rest of the load.
    case GameState::MainMenu:
    case GameState::Credits:
    case GameState::InGame:
        if (keys->just_pressed(KeyCode::F3))
            next->set(GameState::DebugGallery);
        return;
    // In the remaining states both keys are ignored.
    default:
        return;
    }
}

void setup_gallery(
    Commands commands,
    std::optional<Res<engine::asset::Assets<assets::entity_manifest::EntityManifest>>> manifests,
    Res<assets::setup::AssetHandles> handles) {
    const assets::entity_manifest::EntityManifest* manifest = nullptr;
    // Only the first manifest in the collection is used.
    if (manifests)
        for (auto entry : manifests->get()) {
            manifest = &entry.value;
            break;
        }
    // Returning here also skips the player and the tooltip, so the gallery opens empty.
    if (!manifest) {
        engine::log::warn(LOG_TARGET, "DebugGallery: no EntityManifest loaded");
        return;
    }
    // A copy, because sorting must not reorder the list inside the shared asset; the sorted order
    // makes the grid run alphabetically.
    std::vector<std::string> names = manifest->entities;
    std::sort(names.begin(), names.end());

    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // Manifest names come from data: one that lacks its art is left out, not a stop.
        auto image = handles->try_get_image(name);
        auto layout = handles->try_get_atlas(name);
        auto set = handles->try_get_animation(name);
        // The message names only the first missing piece, in the order image, atlas layout,
        // animation set.
        if (!image || !layout || !set) {
            engine::log::error(LOG_TARGET, "DebugGallery: entity '{}' has no registered {}", name,
                               !image ? "image" : (!layout ? "atlas layout" : "animation set"));
            continue;
        }
        // The cell follows the position in the full list, so a name left out above leaves a gap
        // and the others keep their places.
        const Vec2 at = gallery_cell(i, names.size());
        commands.spawn(
            engine::picking::Pickable{}, GalleryDummy{name}, engine::ecs::Name(name), gallery_scope(),
            engine::render::Sprite::from_atlas_image(*image, engine::render::TextureAtlas{*layout, 0}),
            engine::ecs::Transform::from_xyz(at.x, at.y, DUMMY_Z), engine::anim::DirectionalAnimation{},
            engine::anim::AnimationSetHandle{*set},
            engine::anim::AnimationStatus::named(std::string(START_ANIMATION)));
    }

    // "human" is named in code: a missing set is a build fault and stops the program.
    auto [adventure, combat] = actors::controls::default_input_bindings();
    // The tracker marker makes the game camera follow this player. It starts at the origin, the
    // centre of the grid, and its depth of 201 sets it apart from the dummies at 200.
    commands.spawn(
        GalleryPlayer{}, camera::CameraTracker{}, engine::ecs::Name("Gallery Player"), gallery_scope(),
        engine::render::Sprite::from_atlas_image(
            handles->get_image("human"), engine::render::TextureAtlas{handles->get_atlas("human"), 0}),
        engine::ecs::Transform::from_xyz(0.0f, 0.0f, PLAYER_Z), engine::anim::DirectionalAnimation{},
        engine::anim::AnimationSetHandle{handles->get_animation("human")},
        engine::anim::AnimationStatus::named(std::string(START_ANIMATION)), std::move(adventure),
        std::move(combat));

    // The panel starts with an empty title; hovering and scrolling supply the text later.
    const engine::ecs::Entity tooltip = interface::components::widgets::tooltip::titled_panel(
        commands, handles.get(), "tooltip", "", Vec2{TOOLTIP_OFFSET, TOOLTIP_OFFSET});
    commands.entity(tooltip).insert(gallery_scope());
}

void brighten_lighting(Commands commands, Query<Mut<engine::render::Lighting2dSettings>> lighting) {
    // Only the one camera's settings are saved; with none or several the gallery leaves them alone.
    auto settings = lighting.single();
    if (!settings)
        return;
    // The old value has to be stored before the next line overwrites it, as `restore_lighting` has
    // no other source for it.
    commands.insert_resource(PrevAmbientBrightness{settings->get().ambient_brightness});
    (*settings)->ambient_brightness = 1.0f;
}

void set_clear_color(Commands commands,
                     Query<Mut<engine::render::Camera>, With<camera::TrackedCamera>> cameras) {
    auto camera = cameras.single();
    if (!camera)
        return;
    // Saved ahead of the overwrite, just as with the brightness, for `restore_clear_color` to put
    // back.
    commands.insert_resource(PrevClearColor{camera->get().clear_color});
    (*camera)->clear_color =
        engine::render::ClearColorConfig::custom(engine::render::Color::srgba(0.72f, 0.9f, 0.75f, 1.0f));
}

void restore_lighting(std::optional<Res<PrevAmbientBrightness>> saved,
                      Query<Mut<engine::render::Lighting2dSettings>> lighting) {
    // Nothing was ever saved if no entry to the gallery found exactly one set of light settings;
    // the current brightness then stays.
    if (!saved)
        return;
    if (auto settings = lighting.single())
        (*settings)->ambient_brightness = (*saved)->value;
}

void restore_clear_color(std::optional<Res<PrevClearColor>> saved,
                         Query<Mut<engine::render::Camera>, With<camera::TrackedCamera>> cameras) {
    // Without a saved colour there is nothing to put back, and the camera keeps the one it has.
    if (!saved)
        return;
    if (auto camera = cameras.single())
        (*camera)->clear_color = (*saved)->value;
}

// Moves the player directly by its `Transform`, scaled by frame time so that speed does not depend
// on frame rate: at full input, a frame of 0.05 seconds covers 220 * 0.05 = 11 units.
void freeroam_movement(Res<engine::app::Time> time,
                       Query<const engine::input::ActionState<actors::controls::AdventureAction>&,
                             Mut<engine::ecs::Transform>, With<GalleryPlayer>>
                           players) {
    const float dt = time->delta_secs();
    for (auto [actions, transform] : players) {
        Vec2 v = actions.axis_pair(actors::controls::AdventureAction::Move);
        if (v.x == 0.0f && v.y == 0.0f)
            continue;
        const float length_squared = v.x * v.x + v.y * v.y;
        // Only input longer than 1 is shortened. A diagonal of (1, 1) has length 1.41 and becomes
        // about (0.71, 0.71), no faster than a straight move, while a half-pushed (0.5, 0) keeps
        // its 110 units a second.
        if (length_squared > 1.0f) {
            const float length = std::sqrt(length_squared);
            v = Vec2{v.x / length, v.y / length};
        }
        transform->translation.x += FREE_ROAM_SPEED * v.x * dt;
        transform->translation.y += FREE_ROAM_SPEED * v.y * dt;
    }
}

void on_dummy_over(engine::ecs::On<engine::picking::Pointer<engine::picking::Over>> over,
                   TooltipManager tooltip,
                   Query<const GalleryDummy&, const engine::anim::AnimationStatus&> dummies,
                   ResMut<HoveredDummy> hovered) {
    // The observer is not tied to one entity, so pointer events on anything that is not an
    // animated dummy end here.
    auto dummy = dummies.get(over.entity());
    if (!dummy)
        return;
    auto [gallery, status] = *dummy;
    // Remembered for `cycle_animation_on_scroll`, which gets no pointer target of its own.
    hovered->entity = over.entity();
    tooltip.show_tooltip(tooltip_line(gallery.name, base_animation_name(status.name)));
}

void on_dummy_out(engine::ecs::On<engine::picking::Pointer<engine::picking::Out>> out, TooltipManager tooltip,
                  Query<const GalleryDummy&, const engine::anim::AnimationStatus&> dummies,
                  ResMut<HoveredDummy> hovered) {
    if (!dummies.contains(out.entity()))
        return;
    // The record is cleared only if it still names the dummy being left; it may already hold a
    // neighbour the pointer has moved on to.
    if (hovered.get().entity == out.entity())
        hovered->entity.reset();
    tooltip.hide_tooltip();
}

void cycle_animation_on_scroll(
    engine::ecs::MessageReader<engine::input::MouseWheel> wheel, Res<HoveredDummy> hovered,
    Query<const GalleryDummy&, Mut<engine::anim::AnimationStatus>, const engine::anim::AnimationSetHandle&>
        dummies,
    Res<engine::asset::Assets<engine::anim::AnimationSet>> sets, TooltipManager tooltip) {
    // All wheel messages of the frame are added up and only the sign of the sum counts: three
    // notches up make a single step, and one up with one down cancel out.
    float sum = 0.0f;
    for (const engine::input::MouseWheel* message : wheel.read())
        sum += message->y;
    if (sum == 0.0f || !hovered->entity)
        return;
    // The recorded entity can be gone, since the record outlives the gallery's dummies; the lookup
    // then fails and the scroll does nothing.
    auto dummy = dummies.get_mut(*hovered->entity);
    if (!dummy)
        return;
    auto& [gallery, status, set_handle] = *dummy;
    const engine::anim::AnimationSet* set = sets->get(set_handle.set.id());
    if (!set)
        return;
    // These views point into the names held by the animation set, which stays unchanged while they
    // are in use.
    std::vector<std::string_view> names;
    names.reserve(set->animations.size());
    for (const auto& [name, frames] : set->animations)
        names.push_back(base_animation_name(name));
    // `std::unique` drops only neighbouring duplicates, so sorting must come first. "walk_left",
    // "walk_right" and "idle" end up as "idle" and "walk", and the sorted order also keeps the
    // stepping sequence stable.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.empty())
        return;
    const std::string_view active = base_animation_name(status.get().name);
    const auto found = std::find(names.begin(), names.end(), active);
    // An active name that is not in the list counts as index 0, so the step starts from the first
    // entry.
    const std::size_t k = found == names.end() ? 0 : static_cast<std::size_t>(found - names.begin());
    const std::size_t m = names.size();
    // Wraps at both ends. Adding m before subtracting 1 keeps the unsigned value from going below
    // zero: with m = 3 and k = 0, scrolling down gives (0 + 3 - 1) % 3 = 2, the last name.
    const std::size_t next = sum > 0.0f ? (k + 1) % m : (k + m - 1) % m;
    const std::string chosen(names[next]);
    engine::anim::set_animation(status, chosen);
    tooltip.show_tooltip(tooltip_line(gallery.name, chosen));
}

} // namespace duskmere::system::debug_gallery
