#pragma once
// The systems of the tween library: the per-kind tick, the two despawn systems that honour the
// reserved user data, and the one-shot systems behind the tween commands.
#include "engine/app/time.hpp"
#include "engine/ecs/ecs.hpp"
#include "libs/tween/components.hpp"

#include <utility>

namespace norrick_tween::systems {

using engine::app::Duration;
using engine::app::Time;
using engine::ecs::ChildOf;
using engine::ecs::Commands;
using engine::ecs::Entity;
using engine::ecs::In;
using engine::ecs::MessageReader;
using engine::ecs::MessageWriter;
using engine::ecs::Mut;
using engine::ecs::Query;
using engine::ecs::Res;
using engine::ecs::With;
using namespace norrick_tween::components;

// Linear progress of a run, in 32-bit floating point, capped at 1.
float run_progress(Duration elapsed, Duration duration);

// Reports the end of a run that carries user data: TweenComplete for `Once`, TweenLooped for the
// repeating modes, each as a message at once and as an event on the target when commands apply.
void report_run_end(Commands& commands, MessageWriter<TweenComplete>& completed,
                    MessageWriter<TweenLooped>& looped, Entity target, std::optional<std::uint32_t> user_data,
                    TweenMode mode);

// Advances every tween of kind K by the frame's delta and writes the blended value into the
// target; at the end of a run reports it and finishes, reverses or restarts the tween.
template <Tweenable K>
void tick_tweens(Commands commands, Res<Time> time,
                 Query<Entity, Mut<Tween<K>>, const TweenTarget&, const TweenMode&> tweens,
                 Query<Mut<typename K::Target>> targets, MessageWriter<TweenComplete> completed,
                 MessageWriter<TweenLooped> looped) {
    const Duration delta = time->delta;
    for (auto [entity, tween, link, mode] : tweens) {
        Tween<K>& w = *tween; // every tick counts as a change, the waiting ones too
        if (!w.delay.is_zero()) {
            // The part of the frame past the end of the delay is dropped: the run starts next frame.
            w.delay = w.delay.saturating_sub(delta);
            continue;
        }
        w.elapsed += delta;
        const bool finished = w.elapsed >= w.duration;
        auto target = targets.get(link.entity);
        if (!target) {
            if (finished)
                report_run_end(commands, completed, looped, link.entity, w.user_data, mode);
            // An observer of the report may despawn the target, and this tween with it.
            commands.entity(entity).try_despawn();
            continue;
        }
        const float progress = finished ? 1.0f : run_progress(w.elapsed, w.duration);
        const float eased = w.easing.sample(progress);
        K::write(**target, K::interpolate(w.start, w.end, eased));
        if (!finished)
            continue;
        report_run_end(commands, completed, looped, link.entity, w.user_data, mode);
        switch (mode) {
        case TweenMode::Once:
            // An observer of the completion may despawn the target, which takes this tween with it.
            commands.entity(entity).try_despawn();
            break;
        case TweenMode::PingPong:
            std::swap(w.start, w.end);
            w.elapsed = Duration::zero();
            break;
        case TweenMode::Loop:
            w.elapsed = Duration::zero();
            break;
        }
    }
}

// Despawns the target of every completion tagged DESPAWN_ON_COMPLETE.
void despawn_on_complete(MessageReader<TweenComplete> completed, Commands commands);

// Despawns the topmost ancestor of the target of every completion tagged
// DESPAWN_ANCESTORS_ON_COMPLETE (the target itself when it has no parent).
void despawn_ancestors_on_complete(MessageReader<TweenComplete> completed, Commands commands,
                                   Query<const ChildOf&> parents);

// One-shot: retargets the first tween of kind T on the request's target so that it runs from the
// property's present value to the new end, or spawns such a tween when there is none.
template <Tweenable T>
void update_or_create_tween(In<UpdateTween<T>> input, Commands commands,
                            Query<Entity, Mut<Tween<T>>, const TweenTarget&> tweens,
                            Query<const typename T::Target&> targets) {
    const UpdateTween<T>& request = input.value;
    auto target = targets.get(request.target);
    if (!target)
        return;
    typename T::Value start = T::read(*target);
    for (auto [entity, tween, link] : tweens) {
        if (link.entity != request.target)
            continue;
        // Delay and mode stay: a waiting tween still waits, a looping one keeps looping.
        Tween<T>& w = *tween;
        w.elapsed = Duration::zero();
        w.duration = request.duration;
        w.easing = request.easing;
        w.start = std::move(start);
        w.end = request.end;
        w.user_data = request.user_data.applied_to(w.user_data);
        return;
    }
    Tween<T> fresh;
    fresh.user_data = request.user_data.for_new_tween();
    fresh.start = std::move(start);
    fresh.end = request.end;
    fresh.easing = request.easing;
    fresh.duration = request.duration;
    commands.spawn(std::move(fresh), TweenTarget{request.target});
}

// One-shot: despawns every tween of kind T that animates the given entity.
template <Tweenable T>
void remove_tween(In<Entity> input, Commands commands,
                  Query<Entity, const TweenTarget&, With<Tween<T>>> tweens) {
    const Entity target = input.value;
    for (auto [entity, link] : tweens)
        if (link.entity == target)
            commands.entity(entity).despawn();
}

} // namespace norrick_tween::systems
