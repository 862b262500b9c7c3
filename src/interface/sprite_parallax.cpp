/*
 * Draws the menu background as stacked sprites that cover the camera's view and shift with the
 * pointer. Entering MainMenu spawns a container and its layers, each remembering its picture's
 * size, base position and speed. From then on the pointer system moves the layers, and a window
 * resize sizes them again from the remembered picture size. Both spawning and resizing go through
 * single_view and cover_size, so they agree on the scale. Ambient light is switched on entering
 * the menu and the game.
 */
#include "src/interface/sprite_parallax.hpp"

#include "engine/app/state.hpp"
#include "src/assets/setup.hpp"
#include "src/system/camera/systems.hpp"
#include "src/system/state.hpp"

#include <fmt/format.h>

#include <cmath>

namespace duskmere::interface::sprite_parallax {

using engine::ecs::Mut;
using engine::ecs::Transform;
using engine::render::Lighting2dSettings;
using system::state::GameState;

namespace {

// NaN and infinity fail here as well as zero and negatives, so the divisions that follow have
// usable operands.
bool positive(float v) {
    return std::isfinite(v) && v > 0.0f;
}

// Does nothing unless the query yields exactly one settings component.
void set_ambient(engine::ecs::Query<Mut<Lighting2dSettings>>& settings, float brightness) {
    auto single = settings.single();
    if (!single)
        return;
    (*single)->ambient_brightness = brightness;
}

// The view of the one 2D camera, or nothing with no camera, several, or no orthographic one.
std::optional<Vec2> single_view(const CameraProjections& cameras, const PrimaryWindows& windows) {
    auto projection = cameras.single();
    if (!projection)
        return std::nullopt;
    // With no single primary window the projection's stored area is used as it stands.
    auto window = windows.single();
    return current_view_size(*projection, window ? &*window : nullptr);
}

} // namespace

// A higher z lies nearer the viewer: index 0 gets 10.0 and index 15 gets 8.5, so the front-to-back
// table order becomes the drawing order.
float layer_depth(std::size_t index) {
    return 10.0f - 0.1f * static_cast<float>(index);
}

std::optional<Vec2> cover_size(Vec2 view, Vec2 image) {
    if (!positive(view.x) || !positive(view.y) || !positive(image.x) || !positive(image.y))
        return std::nullopt;
    // Takes the larger of the two scales so that neither side falls short. A 1600x900 view with a
    // 400x300 picture compares 1.78 with 1.33 and picks 1600/400 = 4, giving 1600x1200; the margin
    // of 1.2 makes it 1920x1440. The spare edge is what the layers drift into.
    float s = view.x / view.y > image.x / image.y ? view.x / image.x : view.y / image.y;
    s *= COVER_MARGIN;
    return Vec2{image.x * s, image.y * s};
}

std::optional<Vec2> current_view_size(const engine::render::Projection& projection,
                                      const engine::window::Window* window) {
    const engine::render::OrthographicProjection* ortho = projection.orthographic();
    if (!ortho)
        return std::nullopt;
    // Works on a copy, so the camera's own projection is left for the engine to refresh.
    engine::render::OrthographicProjection now = *ortho;
    if (window)
        now.update(window->width(), window->height());
    return Vec2{now.area.max.x - now.area.min.x, now.area.max.y - now.area.min.y};
}

void spawn_parallax_background(engine::ecs::Commands commands, CameraProjections cameras,
                               PrimaryWindows windows, engine::ecs::Res<AssetHandles> assets,
                               engine::ecs::Res<engine::asset::Assets<engine::asset::Image>> images) {
    // Checked before anything is spawned, so a missing view leaves no empty container behind.
    const std::optional<Vec2> view = single_view(cameras, windows);
    if (!view)
        return;

    const engine::ecs::Entity root =
        commands
            .spawn(engine::ecs::Name("Parallax Background"), SpriteParallaxContainer{PARALLAX_INTENSITY},
                   Transform{}, engine::render::Visibility{},
                   engine::app::DespawnOnExit<GameState>{GameState::MainMenu})
            .id();
    for (std::size_t i = 0; i < PARALLAX_LAYERS.size(); ++i) {
        const ParallaxLayerImage& entry = PARALLAX_LAYERS[i];
        engine::asset::Handle<engine::asset::Image> handle = assets->get_image(entry.image);
        const engine::asset::Image* image = images->get(handle.id());
        // A picture that is not available is skipped without closing the gap: the others keep the
        // name and depth of their own index.
        if (!image)
            continue;
        const Vec2 pixels{static_cast<float>(image->width), static_cast<float>(image->height)};
        // A zero-sized picture cannot be scaled to cover anything; it is as good as absent.
        const std::optional<Vec2> size = cover_size(*view, pixels);
        if (!size)
            continue;
        engine::render::Sprite sprite = engine::render::Sprite::from_image(std::move(handle));
        sprite.custom_size = *size;
        // The pixel size is stored on the layer so that resizing needs no access to the image
        // asset.
        commands.spawn(engine::ecs::Name(fmt::format("Parallax Layer {}", i)), std::move(sprite),
                       Transform::from_xyz(0.0f, 0.0f, layer_depth(i)),
                       SpriteParallaxLayer{{0.0f, 0.0f}, pixels, entry.speed},
                       engine::app::DespawnOnExit<GameState>{GameState::MainMenu},
                       engine::ecs::ChildOf{root});
    }
}

void update_sprite_parallax_layers(engine::ecs::Query<const engine::window::Window&> windows,
                                   engine::ecs::Query<const SpriteParallaxContainer&> containers,
                                   engine::ecs::Query<const SpriteParallaxLayer&, Mut<Transform>> layers) {
    auto window = windows.single();
    auto container = containers.single();
    if (!window || !container)
        return;
    const float w = window->width();
    const float h = window->height();
    if (!positive(w) || !positive(h))
        return;
    // With the pointer unknown or outside the window the layers stay where they are instead of
    // jumping back to the centre.
    const std::optional<Vec2> pointer = window->cursor_position();
    if (!pointer || pointer->x < 0.0f || pointer->y < 0.0f || pointer->x > w || pointer->y > h)
        return;

    // Maps the pointer to -1..1 with 0 at the window's centre. At x = 1200 of 1600 this is 0.5,
    // and a layer of speed 0.45 at intensity 0.6 shifts by 0.05 * 1600 * 0.5 * 0.45 * 0.6 = 10.8.
    const float xn = 2.0f * (pointer->x / w) - 1.0f;
    const float yn = 2.0f * (pointer->y / h) - 1.0f;
    const float intensity = container->intensity;
    for (auto [layer, transform] : layers) {
        const float x = layer.base_position.x + POINTER_RANGE * w * xn * layer.speed * intensity;
        const float y = layer.base_position.y + POINTER_RANGE * h * yn * layer.speed * intensity;
        const auto& at = transform.get().translation;
        // An exact comparison is enough, since an unmoved pointer gives the very same numbers.
        // Skipping the write keeps the transform from being marked as changed every frame.
        if (at.x == x && at.y == y)
            continue;
        transform->translation.x = x;
        transform->translation.y = y;
    }
}

void resize_parallax_sprites(
    CameraProjections cameras, PrimaryWindows windows,
    engine::ecs::Query<const SpriteParallaxLayer&, Mut<engine::render::Sprite>, Mut<Transform>> layers) {
    const std::optional<Vec2> view = single_view(cameras, windows);
    if (!view)
        return;
    for (auto [layer, sprite, transform] : layers) {
        if (!sprite.get().custom_size)
            continue;
        const std::optional<Vec2> size = cover_size(*view, layer.image_size);
        if (!size)
            continue;
        sprite->custom_size = *size;
        // Puts the layer back on its base until the pointer system next moves it. The z is left
        // alone because it holds the layer's depth.
        transform->translation.x = layer.base_position.x;
        transform->translation.y = layer.base_position.y;
    }
}

void set_menu_ambient_brightness(engine::ecs::Query<Mut<Lighting2dSettings>> settings) {
    set_ambient(settings, MENU_AMBIENT_BRIGHTNESS);
}

void set_game_ambient_brightness(engine::ecs::Query<Mut<Lighting2dSettings>> settings) {
    set_ambient(settings, GAME_AMBIENT_BRIGHTNESS);
}

void SpriteParallaxPlugin::build(engine::app::App& app) {
    using engine::app::OnEnter;
    using engine::app::SystemConfigs;
    // The camera is put back to scale 1 on the same entry; the layers are sized for that view.
    app.add_systems(
        OnEnter(GameState::MainMenu),
        engine::app::systems(
            SystemConfigs(&spawn_parallax_background).after(&system::camera::reset_camera_transform),
            &set_menu_ambient_brightness));
    // Other states set no brightness here, so they keep the value of the last entry.
    app.add_systems(OnEnter(GameState::InGame), &set_game_ambient_brightness);
    // The pointer system needs no state condition: outside the menu there is no container, and it
    // returns early.
    app.add_systems(
        engine::app::Update,
        engine::app::systems(SystemConfigs(&resize_parallax_sprites)
                                 .run_if(engine::app::on_message<engine::window::WindowResized>()),
                             &update_sprite_parallax_layers));
}

} // namespace duskmere::interface::sprite_parallax
