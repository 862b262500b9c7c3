/*
 * Computes one UI scale from the window size and the player's preset, and writes it to the
 * engine's scale resource. Three systems share the same calculation: one sets the first value, one
 * reacts to a changed preset and one to window resizes. When the calculation gives nothing, they
 * leave the resource untouched.
 */
#include "src/interface/components/tools/scale.hpp"

#include "engine/log/log.hpp"

#include <algorithm>

namespace duskmere::interface::components::tools::scale {

namespace {
constexpr std::string_view LOG_TARGET = "duskmere::interface::components::tools::scale";
}

// The negated comparisons also turn away NaN, which `width <= 0` would let through.
std::optional<float> ui_scale_for(float width, float height, UiScaleConfig config) {
    // A minimised window reports no size: a zero scale would collapse every node, so the old
    // scale stays.
    if (!(width > 0.0f) || !(height > 0.0f))
        return std::nullopt;
    // The tighter axis decides, so the reference surface fits both ways: 1280 x 800 gives min(2,
    // 2.22) = 2, and Medium makes that 3.
    const float fit = std::min(width / REFERENCE_WIDTH, height / REFERENCE_HEIGHT);
    return fit * multiplier(config);
}

void setup_ui_scale(PrimaryWindow window, engine::ecs::Res<UiScaleConfig> config,
                    engine::ecs::ResMut<engine::ui::UiScale> scale) {
    const engine::window::Window& w = std::get<1>(*window);
    if (const auto value = ui_scale_for(w.width(), w.height(), *config)) {
        scale->value = *value;
        engine::log::info(LOG_TARGET, "Initial UI scale set to: {}", *value);
    }
}

void update_ui_config_scale(PrimaryWindow window, engine::ecs::Res<UiScaleConfig> config,
                            engine::ecs::ResMut<engine::ui::UiScale> scale) {
    if (!config.is_changed())
        return;
    const engine::window::Window& w = std::get<1>(*window);
    if (const auto value = ui_scale_for(w.width(), w.height(), *config)) {
        scale->value = *value;
        engine::log::info(LOG_TARGET, "Updated via scale config; UI scale set to: {}", *value);
    }
}

void update_ui_scale(engine::ecs::MessageReader<engine::window::WindowResized> resized,
                     engine::ecs::Res<UiScaleConfig> config, engine::ecs::ResMut<engine::ui::UiScale> scale) {
    // Sizes come from the messages, not the window; the last one with an area wins.
    for (const auto* message : resized.read()) {
        if (const auto value = ui_scale_for(message->width, message->height, *config)) {
            scale->value = *value;
            engine::log::debug(LOG_TARGET, "Window resized to {}x{}, UI scale updated to: {}", message->width,
                               message->height, *value);
        }
    }
}

} // namespace duskmere::interface::components::tools::scale
