#pragma once
// Application states: the current value, the requested next value (the last request of a frame
// wins), one transition per frame in StateTransition (OnExit of the old value, OnEnter of the new,
// then a StateTransitionEvent message), and state-scoped entity markers.
#include "engine/app/app.hpp"

namespace engine::app {

template <class S>
struct State {
    S value{};
    const S& get() const { return value; }
    bool operator==(const S& s) const { return value == s; }
};

template <class S>
struct NextState {
    std::optional<S> pending;
    void set(S s) { pending = s; }
    void reset() { pending.reset(); }
};

template <class S>
struct StateTransitionEvent {
    std::optional<S> exited;
    std::optional<S> entered;
};

// Despawned (with descendants) when the state is left / entered.
template <class S>
struct DespawnOnExit {
    S state;
};
template <class S>
struct DespawnOnEnter {
    S state;
};

namespace detail {
// Disabled entities are state-scoped too: a screen hidden before its state ends must not outlive it.
template <class S, template <class> class Marker>
void despawn_scoped(ecs::World& world, S value) {
    std::vector<Entity> doomed;
    for (auto [e, marker] : ecs::Query<Entity, const Marker<S>&>(world, 0, world.change_tick()))
        if (marker.state == value) doomed.push_back(e);
    for (auto [e, marker] : ecs::Query<Entity, const Marker<S>&, ecs::With<ecs::Disabled>>(world, 0, world.change_tick()))
        if (marker.state == value) doomed.push_back(e);
    for (auto e : doomed) world.despawn(e);
}

template <class S>
void apply_state_transition(ecs::World& world, ecs::Local<bool> entered_initial) {
    auto* state = world.get_resource<State<S>>();
    auto* next = world.get_resource<NextState<S>>();
    if (!state || !next) return;
    if (!*entered_initial) {
        *entered_initial = true;
        S initial = state->value;
        run_schedule(world, OnEnter(initial));
        despawn_scoped<S, DespawnOnEnter>(world, initial);
        world.write_message(StateTransitionEvent<S>{std::nullopt, initial});
        return;
    }
    if (!next->pending) return;
    S target = *next->pending;
    next->pending.reset();
    S old = state->value;
    world.resource_mut<State<S>>().value = target;
    run_schedule(world, OnExit(old));
    despawn_scoped<S, DespawnOnExit>(world, old);
    run_schedule(world, OnEnter(target));
    despawn_scoped<S, DespawnOnEnter>(world, target);
    world.write_message(StateTransitionEvent<S>{old, target});
}
} // namespace detail

template <class S>
void init_state(App& app, S initial = S{}) {
    if (app.world().has_resource<State<S>>()) return;
    app.insert_resource(State<S>{initial});
    app.insert_resource(NextState<S>{});
    app.add_message<StateTransitionEvent<S>>();
    app.add_systems(StateTransition, SystemConfigs(&detail::apply_state_transition<S>)
                                         .named(fmt::format("apply_state_transition<{}>", ecs::type_name<S>())));
}

// Run condition: true while the state holds `value`.
template <class S>
Condition in_state(S value) {
    return Condition([value](std::optional<Res<State<S>>> s) { return s && (*s)->value == value; })
        .named(fmt::format("in_state({}::{})", ecs::type_name<S>(), static_cast<long long>(value)));
}

} // namespace engine::app
