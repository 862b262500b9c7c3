#pragma once
// The input-action mapper for one action set A: every entity with InputMap<A> (which brings
// ActionState<A>) has its state refreshed in PreUpdate, after the device states. A map and state
// inserted as resources are refreshed too.

#include "engine/app/app.hpp"
#include "engine/input/actions/input_map.hpp"
#include "engine/input/plugin.hpp"

namespace engine::input {

enum class ActionSystems { Update };

template <class A>
void update_action_states(engine::ecs::World& world) {
    InputSnapshot snap;
    snap.keys = world.get_resource<ButtonInput<KeyCode>>();
    snap.mouse = world.get_resource<ButtonInput<MouseButton>>();
    snap.gamepads = world.get_resource<Gamepads>();
    const auto now = world.change_tick();
    for (auto [map, state] :
         engine::ecs::Query<const InputMap<A>&, engine::ecs::Mut<ActionState<A>>>(world, now, now)) {
        update_action_state(*state, map, snap);
    }
    const auto* map = world.get_resource<InputMap<A>>();
    auto* state = world.get_resource<ActionState<A>>();
    if (map && state) update_action_state(*state, *map, snap);
}

template <class A>
struct InputManagerPlugin {
    void build(engine::app::App& app) {
        app.add_systems(engine::app::PreUpdate,
                        engine::app::SystemConfigs(&update_action_states<A>)
                            .in_set(ActionSystems::Update)
                            .after(InputSystems::Devices));
    }
};

} // namespace engine::input
