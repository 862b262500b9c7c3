#pragma once
// Moves a HUD stat bar to a new value with animation. A bar named "health_bar" is three UI
// elements found by id: the bar ("health_bar"), the backing that trails it
// ("health_bar_backing") and the numeric label ("stat_bar_health_bar_label").
#include "engine/app/time.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/node.hpp"
#include "src/interface/components/element_map.hpp"

#include <cstdint>
#include <string_view>

namespace duskmere::interface::components::tools::stat_bar_tweener {

struct StatBarTweener {
    engine::ecs::Res<ElementMap> elements;
    engine::ecs::Commands commands;
    engine::ecs::Query<const engine::ui::Node&> nodes;

    // Width tweens of the bar and its backing towards `percentage` (100 is the full container;
    // values outside 0..100 are used as they are).
    void animate_bar(std::string_view name, float percentage);
    // `animate_bar`, then the label counts towards `label`.
    void animate_stat(std::string_view name, float label, float percentage);
    void animate_stat_int(std::string_view name, std::int32_t label, float percentage);

  private:
    // Restarts the width tween of the element under `id` from its present width; false when the
    // element is missing or its width is not a percentage.
    bool restart_width_tween(std::string_view id, float percentage, engine::app::Duration delay,
                             engine::app::Duration duration);
};
ENGINE_SYSTEM_PARAM(StatBarTweener, elements, commands, nodes)

} // namespace duskmere::interface::components::tools::stat_bar_tweener
