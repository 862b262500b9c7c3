#pragma once
// Deferred countdowns: an entity of its own that points at a target, runs a timer and, when the
// timer finishes, announces its code for the target (message and entity event) and goes away.
// The all-ones code despawns the target itself.
#include "engine/app/app.hpp"
#include "engine/reflect/declare.hpp"

#include <cstdint>
#include <vector>

namespace duskmere::system::defer {

// A 128-bit code, kept as two halves.
struct DeferCode {
    std::uint64_t high = 0, low = 0;
    bool operator==(const DeferCode&) const = default;
};
inline constexpr DeferCode DESPAWN_CODE{~std::uint64_t(0), ~std::uint64_t(0)};

struct Defer {
    engine::app::Timer timer;
    DeferCode code;
};

struct DeferredEvents;

struct DeferTarget {
    engine::ecs::Entity target;
    using relationship_target = DeferredEvents;
    static constexpr auto relationship_field = &DeferTarget::target;
};

// The countdowns pointing at an entity, in insertion order. Kept by the engine. Countdowns go with
// their target: one whose target is gone could never fire.
struct DeferredEvents {
    std::vector<engine::ecs::Entity> entities;
    using relationship_source = DeferTarget;
    static constexpr auto relationship_list = &DeferredEvents::entities;
    static constexpr bool linked_spawn = true;
};

DUSKMERE_REFLECT_DECLARE(DeferredEvents)

struct DeferComplete {
    DeferCode code;
    engine::ecs::Entity target;
};

// Spawns a countdown that despawns `target` after `seconds`.
engine::ecs::Entity schedule_despawn(engine::ecs::Commands& commands, engine::ecs::Entity target, float seconds);

void tick_defer(engine::ecs::Query<engine::ecs::Entity, const DeferTarget&, engine::ecs::Mut<Defer>> countdowns,
                engine::ecs::Res<engine::app::Time> time, engine::ecs::MessageWriter<DeferComplete> completed,
                engine::ecs::Commands commands);
void despawn_on_defer_complete(engine::ecs::Commands commands, engine::ecs::MessageReader<DeferComplete> completed);
void plugin(engine::app::App& app);

} // namespace duskmere::system::defer
