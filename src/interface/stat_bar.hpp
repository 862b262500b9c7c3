#pragma once
// A HUD stat bar: a framed track with a coloured fill, a trailing backing and a centred number.
// It only builds and names the elements; the stat-bar tweener moves them by those names.
#include "engine/ecs/ecs.hpp"
#include "engine/render/color.hpp"
#include "engine/ui/node.hpp"

#include <optional>
#include <string>

namespace duskmere::interface::components::tools::spawner {
struct ComponentSpawner;
}

namespace duskmere::interface::stat_bar {

struct StatBar {
    std::string text;
    // The base of the element ids; without it nothing can find the bar.
    std::optional<std::string> name;
    engine::ui::Val width = engine::ui::Val::percent(100.0f);
    engine::render::Color color = engine::render::Color::WHITE;

    StatBar with_name(const std::string& bar_name) && {
        name = bar_name;
        return std::move(*this);
    }
};

// Spawns the bar's container under the parent and the bar's tree inside it.
void spawn_stat_bar(StatBar bar, engine::ecs::EntityCommands& parent,
                    components::tools::spawner::ComponentSpawner& spawner);

} // namespace duskmere::interface::stat_bar
