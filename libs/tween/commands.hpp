#pragma once
// Tween requests queued on a command buffer. Each runs its one-shot system when the commands are
// applied, in the order queued, so a removal followed by a spawn of the same kind keeps the new
// tween.
#include "engine/log/log.hpp"
#include "libs/tween/systems.hpp"

namespace norrick_tween::commands {

using engine::ecs::Commands;
using engine::ecs::Entity;
using engine::ecs::World;

inline constexpr std::string_view LOG_TARGET = "norrick_tween::commands";

// Moves the target's property of kind T smoothly to `request.end`, reusing the target's tween of
// that kind when it has one.
template <Tweenable T> void update_tween(Commands& commands, UpdateTween<T> request) {
    commands.queue([request = std::move(request)](World& world) mutable {
        if (auto ran = engine::ecs::run_system_cached_with(world, &systems::update_or_create_tween<T>,
                                                           std::move(request));
            !ran)
            engine::log::error(LOG_TARGET, "Error updating tween: {}", ran.error());
    });
}

// Despawns every tween of kind T that animates `target`.
template <Tweenable T> void remove_tweens(Commands& commands, Entity target) {
    commands.queue([target](World& world) {
        if (auto ran = engine::ecs::run_system_cached_with(world, &systems::remove_tween<T>, target); !ran)
            engine::log::error(LOG_TARGET, "Error removing tween: {}", ran.error());
    });
}

} // namespace norrick_tween::commands

namespace norrick_tween {

// The tween operations on a system's command buffer: `TweenCommands{commands}.update_tween(...)`.
struct TweenCommands {
    engine::ecs::Commands commands;

    template <Tweenable T> void update_tween(UpdateTween<T> request) {
        norrick_tween::commands::update_tween(commands, std::move(request));
    }
    template <Tweenable T> void remove_tweens(engine::ecs::Entity target) {
        norrick_tween::commands::remove_tweens<T>(commands, target);
    }
};

} // namespace norrick_tween
