/*
 * Counts down the turns until abilities are ready again and empties an execution context for its
 * next use. A missing map entry means ready, so setting 0 and ticking out both erase the entry.
 */
#include "src/gameplay/abilities/components.hpp"

namespace duskmere::gameplay::abilities::components {

std::uint32_t AbilityCooldowns::get(std::string_view ability_id) const {
    auto it = remaining.find(std::string(ability_id));
    return it == remaining.end() ? 0 : it->second;
}

bool AbilityCooldowns::is_on_cooldown(std::string_view ability_id) const {
    return get(ability_id) != 0;
}

void AbilityCooldowns::set(std::string_view ability_id, std::uint32_t turns) {
    if (turns == 0)
        remaining.erase(std::string(ability_id));
    else
        remaining.insert_or_assign(std::string(ability_id), turns);
}

void AbilityCooldowns::tick_ability_cooldowns() {
    // A 0 entry (written from outside, say by reflection) goes too, instead of wrapping around.
    for (auto it = remaining.begin(); it != remaining.end();) {
        // A cooldown of 3 becomes 2, then 1, and the third tick removes it. Erasing already yields
        // the next entry, so only the other branch advances.
        if (it->second <= 1)
            it = remaining.erase(it);
        else {
            --it->second;
            ++it;
        }
    }
}

// Drops the targets, tiles and spawned entities of the previous run so that later actions cannot
// pick them up; a field not listed here keeps its old value.
void AbilityExecutionContext::reset(std::string id) {
    instance_id = std::move(id);
    primary_target.reset();
    selected_tile.reset();
    affected_tiles.clear();
    affected_entities.clear();
    traversed_tiles.clear();
    traversed_entities.clear();
    spawned_entities.clear();
}

} // namespace duskmere::gameplay::abilities::components
