#pragma once
// Every cast in flight, by instance id, and the counter that names new ones.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/gameplay/abilities/runtime.hpp"

namespace duskmere::gameplay::abilities::components {

using runtime::PendingAbility;
using runtime::PendingAbilityState;

// Walks go in creation order (records are kept in a vector with an index beside it), so every
// system that goes through the casts in flight does so in the same, reproducible order.
struct PendingAbilities {
    // The number in the next instance id; only grows, so ids are never reused within a run.
    std::uint64_t next_id = 0;

    // "pending_{next_id}", then the counter moves on.
    std::string next_instance_id();
    // Stores the record under its own id and hands back a copy of the id. Ids are never reused, so
    // a stored id is a programming error (asserted in debug builds); release builds replace it.
    std::string insert(PendingAbility record);
    const PendingAbility* get(std::string_view instance_id) const;
    PendingAbility* get_mut(std::string_view instance_id);
    std::optional<PendingAbility> remove(std::string_view instance_id);
    // The ids of the matching records, in creation order. A state with a reason matches only the same
    // reason.
    std::vector<std::string> for_caster(engine::ecs::Entity caster) const;
    std::vector<std::string> with_state(const PendingAbilityState& state) const;
    // Drops every record; the counter stays, so later ids are still new.
    void clear();

    const std::vector<PendingAbility>& records() const { return records_; }
    // The records to change in place; their instance ids must stay as they are.
    std::span<PendingAbility> records_mut() { return records_; }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::vector<PendingAbility> records_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

} // namespace duskmere::gameplay::abilities::components
