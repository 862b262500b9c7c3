#pragma once
// Widgets: small values (what to show, what to do) that spawn their own entity tree under a parent
// node. Screens reach the command queue and the asset registry through `ComponentSpawner`.
#include "engine/ecs/ecs.hpp"

#include <concepts>
#include <utility>

namespace duskmere::assets::setup {
struct AssetHandles;
}

namespace duskmere::interface::components::tools::spawner {

using assets::setup::AssetHandles;

// A widget spawns itself as children of the parent; what it returns is its own choice.
template <class W>
concept SpawnUi = requires(W widget, engine::ecs::ChildSpawner& parent, const AssetHandles& assets) {
    std::move(widget).spawn_ui(parent, assets);
};

template <SpawnUi W>
decltype(auto) spawn_ui(W widget, engine::ecs::ChildSpawner& parent, const AssetHandles& assets) {
    return std::move(widget).spawn_ui(parent, assets);
}

struct ComponentSpawner {
    engine::ecs::Commands commands;
    engine::ecs::Res<AssetHandles> assets;

    // Spawns the widget under `parent` (a node the screen spawned, usually its root).
    template <SpawnUi W> decltype(auto) spawn(W widget, engine::ecs::Entity parent) {
        engine::ecs::ChildSpawner children(commands, parent);
        return std::move(widget).spawn_ui(children, *assets);
    }
};
ENGINE_SYSTEM_PARAM(ComponentSpawner, commands, assets)

} // namespace duskmere::interface::components::tools::spawner
