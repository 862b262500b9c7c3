/*
 * Runs countdown entities to their end. Each finished countdown yields one DeferComplete, both
 * written as a message and triggered on its target, and is then despawned. The message pass in
 * PostUpdate follows the ticking in Update, so a target marked with DESPAWN_CODE goes within that
 * later schedule.
 */
#include "src/system/defer.hpp"

#include "engine/reflect/engine_types.hpp"

namespace duskmere::system::defer {

using namespace engine::ecs;
using engine::app::App;

DUSKMERE_REFLECT_TUPLE_DEFINE(DeferredEvents, entities)

Entity schedule_despawn(Commands& commands, Entity target, float seconds) {
    return commands
        .spawn(DeferTarget{target},
               Defer{engine::app::Timer::from_seconds(seconds, engine::app::TimerMode::Once), DESPAWN_CODE})
        .id();
}

void tick_defer(Query<Entity, const DeferTarget&, Mut<Defer>> countdowns, Res<engine::app::Time> time,
                MessageWriter<DeferComplete> completed, Commands commands) {
    for (auto [entity, target, defer] : countdowns) {
        defer->timer.tick(time->delta);
        if (!defer.get().timer.just_finished()) continue;
        // Built from the countdown's components before its despawn is queued, so message and
        // trigger carry the same code and target.
        DeferComplete done{defer.get().code, target.target};
        completed.write(done);
        commands.trigger_targets(done, target.target);
        commands.entity(entity).despawn();
    }
}

void despawn_on_defer_complete(Commands commands, MessageReader<DeferComplete> completed) {
    // Other codes pass through untouched, left to whoever else reads the message.
    for (const auto* done : completed.read())
        if (done->code == DESPAWN_CODE) commands.entity(done->target).despawn();
}

void plugin(App& app) {
    app.add_message<DeferComplete>();
    app.add_systems(engine::app::Update, tick_defer);
    app.add_systems(engine::app::PostUpdate, despawn_on_defer_complete);
}

} // namespace duskmere::system::defer
