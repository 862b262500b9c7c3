#pragma once
// UI scaling: screens are laid out for a 640 x 360 reference surface, and the engine's UI scale
// always equals the largest whole-surface fit of that reference into the window, times the
// player's size preset.
#include "engine/ecs/ecs.hpp"
#include "engine/ui/ui_scale.hpp"
#include "engine/window/window.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace duskmere::interface::components::tools::scale {

inline constexpr float REFERENCE_WIDTH = 640.0f;
inline constexpr float REFERENCE_HEIGHT = 360.0f;

enum class UiScaleConfig : std::uint8_t { Small, Medium, Large };
inline constexpr std::array<float, 3> UI_SCALE_MULTIPLIERS = {1.25f, 1.5f, 1.75f};

inline float multiplier(UiScaleConfig config) {
    return UI_SCALE_MULTIPLIERS[static_cast<std::size_t>(config)];
}

// The scale for a logical window size, or nothing for a window without area.
std::optional<float> ui_scale_for(float width, float height, UiScaleConfig config);

using PrimaryWindow = engine::ecs::Single<engine::ecs::Entity, const engine::window::Window&,
                                          engine::ecs::With<engine::window::PrimaryWindow>>;

// Startup: the first scale, from the primary window.
void setup_ui_scale(PrimaryWindow window, engine::ecs::Res<UiScaleConfig> config,
                    engine::ecs::ResMut<engine::ui::UiScale> scale);
// Update: re-scales when the preset changed.
void update_ui_config_scale(PrimaryWindow window, engine::ecs::Res<UiScaleConfig> config,
                            engine::ecs::ResMut<engine::ui::UiScale> scale);
// Update: re-scales for every window resize, in the order they came.
void update_ui_scale(engine::ecs::MessageReader<engine::window::WindowResized> resized,
                     engine::ecs::Res<UiScaleConfig> config, engine::ecs::ResMut<engine::ui::UiScale> scale);

} // namespace duskmere::interface::components::tools::scale
