#pragma once
// What actors carry to own abilities (inventory, cooldowns), the marker of a cast in flight and the
// targets of the phase being executed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/ecs/core.hpp"
#include "engine/math/vec.hpp"

namespace duskmere::gameplay::abilities::components {

using engine::ecs::Entity;
using engine::math::IVec2;

// The ids of the abilities an actor can use, in the order given at spawn; repeats stay.
struct AbilityInventory {
    std::vector<std::string> abilities;
};

// Turn starts each ability must still wait. An ability without an entry is ready; no entry holds 0.
struct AbilityCooldowns {
    std::unordered_map<std::string, std::uint32_t> remaining;

    std::uint32_t get(std::string_view ability_id) const;
    bool is_on_cooldown(std::string_view ability_id) const;
    // 0 clears the entry.
    void set(std::string_view ability_id, std::uint32_t turns);
    // One turn start: every entry loses a turn and those reaching 0 go.
    void tick_ability_cooldowns();
};

// On a caster whose cast is in flight: the instance id of its record in `PendingAbilities`.
struct CastingAbility {
    std::string instance_id;
};

// The targets of the phase being executed; the action handlers resolve their `ActionTarget`s here.
struct AbilityExecutionContext {
    std::optional<std::string> instance_id;
    std::optional<Entity> primary_target;
    std::optional<IVec2> selected_tile;
    std::vector<IVec2> affected_tiles;
    std::vector<Entity> affected_entities;
    std::vector<IVec2> traversed_tiles;
    std::vector<Entity> traversed_entities;
    std::vector<Entity> spawned_entities;

    // Starts a phase of `instance_id`: empties everything, keeping the lists' storage.
    void reset(std::string instance_id);
};

} // namespace duskmere::gameplay::abilities::components
