#include "libs/tween/systems.hpp"

#include <algorithm>

namespace norrick_tween::systems {

float run_progress(Duration elapsed, Duration duration) {
    // A run of no length is over as soon as it starts; 0/0 on a frame without time would write NaN.
    if (duration.is_zero())
        return 1.0f;
    const float p = elapsed.as_secs_f32() / duration.as_secs_f32();
    return p > 1.0f ? 1.0f : p;
}

void report_run_end(Commands& commands, MessageWriter<TweenComplete>& completed,
                    MessageWriter<TweenLooped>& looped, Entity target, std::optional<std::uint32_t> user_data,
                    TweenMode mode) {
    if (!user_data)
        return;
    if (mode == TweenMode::Once) {
        const TweenComplete event{target, *user_data};
        completed.write(event);
        commands.trigger_targets(event, target);
    } else {
        const TweenLooped event{target, *user_data};
        looped.write(event);
        commands.trigger_targets(event, target);
    }
}

void despawn_on_complete(MessageReader<TweenComplete> completed, Commands commands) {
    completed.for_each([&](const TweenComplete& done) {
        if (done.user_data == DESPAWN_ON_COMPLETE)
            commands.entity(done.entity).despawn();
    });
}

void despawn_ancestors_on_complete(MessageReader<TweenComplete> completed, Commands commands,
                                   Query<const ChildOf&> parents) {
    completed.for_each([&](const TweenComplete& done) {
        if (done.user_data != DESPAWN_ANCESTORS_ON_COMPLETE)
            return;
        Entity root = done.entity;
        // Parent links form a tree; should one ever loop, stop at the first entity seen twice
        // rather than hang the frame.
        std::vector<Entity> seen{root};
        while (auto parent = parents.get(root)) {
            const Entity up = parent->parent;
            if (std::find(seen.begin(), seen.end(), up) != seen.end())
                break;
            seen.push_back(up);
            root = up;
        }
        commands.entity(root).despawn();
    });
}

} // namespace norrick_tween::systems
