#pragma once
// The main menu's background: sixteen world-sprite layers of one landscape, each covering the view
// with a margin and drifting with the pointer by its own speed; and the ambient brightness of the
// menu and of play.
#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ecs/transform.hpp"
#include "engine/math/vec.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/light.hpp"
#include "engine/render/sprite.hpp"
#include "engine/window/window.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::interface::sprite_parallax {

using assets::setup::AssetHandles;
using engine::math::Vec2;

// On the background's root: how strongly every layer answers the pointer.
struct SpriteParallaxContainer {
    float intensity = 0.6f;
};

// On one layer sprite.
struct SpriteParallaxLayer {
    Vec2 base_position{};
    Vec2 image_size{}; // pixels, taken when the layer is spawned
    float speed = 0.0f;
};

struct ParallaxLayerImage {
    std::string_view image;
    float speed;
};

// Front to back; the index is also the layer's name and sets its depth.
inline constexpr std::array<ParallaxLayerImage, 16> PARALLAX_LAYERS{{
    {"menu_layer_16", 0.45f},
    {"menu_layer_15", 0.435f},
    {"menu_layer_14", 0.4f},
    {"menu_layer_13", 0.375f},
    {"menu_layer_12", 0.35f},
    {"menu_layer_11", 0.325f},
    {"menu_layer_10", 0.3f},
    {"menu_layer_9", 0.2f},
    {"menu_layer_8", 0.25f},
    {"menu_layer_7", 0.15f},
    {"menu_layer_6", 0.1f},
    {"menu_layer_5", 0.25f},
    {"menu_layer_4", 0.1f},
    {"menu_layer_3", 0.0f},
    {"menu_layer_2", 0.0f},
    {"menu_layer_1", 0.0f},
}};

inline constexpr float PARALLAX_INTENSITY = 0.6f;
inline constexpr float POINTER_RANGE = 0.05f;
inline constexpr float COVER_MARGIN = 1.2f;
inline constexpr float MENU_AMBIENT_BRIGHTNESS = 1.0f;
inline constexpr float GAME_AMBIENT_BRIGHTNESS = 0.4f;

float layer_depth(std::size_t index);

// The drawing size that covers a view of `view` world units with an image of `image` pixels,
// keeping its aspect, with 20 % to spare. Nothing when either size has a side that is not positive.
std::optional<Vec2> cover_size(Vec2 view, Vec2 image);

// The visible size of the camera's view in world units for the window as it is now. The
// projection's own area is only refreshed after Update, so it may still describe the last frame's
// scale or window size. Nothing when the projection is not orthographic.
std::optional<Vec2> current_view_size(const engine::render::Projection& projection,
                                      const engine::window::Window* window);

using CameraProjections =
    engine::ecs::Query<const engine::render::Projection&, engine::ecs::With<engine::render::Camera2d>>;
using PrimaryWindows =
    engine::ecs::Query<const engine::window::Window&, engine::ecs::With<engine::window::PrimaryWindow>>;

void spawn_parallax_background(engine::ecs::Commands commands, CameraProjections cameras,
                               PrimaryWindows windows, engine::ecs::Res<AssetHandles> assets,
                               engine::ecs::Res<engine::asset::Assets<engine::asset::Image>> images);
void update_sprite_parallax_layers(
    engine::ecs::Query<const engine::window::Window&> windows,
    engine::ecs::Query<const SpriteParallaxContainer&> containers,
    engine::ecs::Query<const SpriteParallaxLayer&, engine::ecs::Mut<engine::ecs::Transform>> layers);
void resize_parallax_sprites(
    CameraProjections cameras, PrimaryWindows windows,
    engine::ecs::Query<const SpriteParallaxLayer&, engine::ecs::Mut<engine::render::Sprite>,
                       engine::ecs::Mut<engine::ecs::Transform>>
        layers);
void set_menu_ambient_brightness(
    engine::ecs::Query<engine::ecs::Mut<engine::render::Lighting2dSettings>> settings);
void set_game_ambient_brightness(
    engine::ecs::Query<engine::ecs::Mut<engine::render::Lighting2dSettings>> settings);

struct SpriteParallaxPlugin {
    void build(engine::app::App& app);
};

} // namespace duskmere::interface::sprite_parallax
