/*
 * Keeps the casts in flight in a vector for ordered walks, with a map from instance id to vector
 * position for lookups. A change has to keep both in step: each record's id maps to its own
 * position. Pointers from get and get_mut are good only until the next insert, remove or clear,
 * which can move or destroy records.
 */
#include "src/gameplay/abilities/pending_abilities.hpp"

#include <cassert>

#include <fmt/format.h>

namespace duskmere::gameplay::abilities::components {

std::string PendingAbilities::next_instance_id() {
    return fmt::format("pending_{}", next_id++);
}

std::string PendingAbilities::insert(PendingAbility record) {
    std::string id = record.instance_id;
    auto found = index_.find(id);
    assert(found == index_.end() && "a pending-cast id was stored twice");
    if (found != index_.end()) {
        // Replacing in place keeps the position, so the index needs no change.
        records_[found->second] = std::move(record);
        return id;
    }
    // The size before the push is the position the record is about to take.
    index_.emplace(id, records_.size());
    records_.push_back(std::move(record));
    return id;
}

const PendingAbility* PendingAbilities::get(std::string_view instance_id) const {
    auto found = index_.find(instance_id);
    return found == index_.end() ? nullptr : &records_[found->second];
}

PendingAbility* PendingAbilities::get_mut(std::string_view instance_id) {
    auto found = index_.find(instance_id);
    return found == index_.end() ? nullptr : &records_[found->second];
}

std::optional<PendingAbility> PendingAbilities::remove(std::string_view instance_id) {
    auto found = index_.find(instance_id);
    if (found == index_.end())
        return std::nullopt;
    // The position is copied out first because erasing the entry invalidates the iterator.
    const std::size_t at = found->second;
    index_.erase(found);
    PendingAbility out = std::move(records_[at]);
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(at));
    // Records behind the gap moved down by one: removing position 1 of 4 puts the old 2 and 3 at 1
    // and 2. The unchecked find relies on stored instance ids never having been altered.
    for (std::size_t i = at; i < records_.size(); ++i)
        index_.find(records_[i].instance_id)->second = i;
    return out;
}

std::vector<std::string> PendingAbilities::for_caster(engine::ecs::Entity caster) const {
    std::vector<std::string> out;
    for (const PendingAbility& r : records_)
        if (r.caster == caster)
            out.push_back(r.instance_id);
    return out;
}

std::vector<std::string> PendingAbilities::with_state(const PendingAbilityState& state) const {
    std::vector<std::string> out;
    for (const PendingAbility& r : records_)
        if (r.state == state)
            out.push_back(r.instance_id);
    return out;
}

void PendingAbilities::clear() {
    records_.clear();
    index_.clear();
}

} // namespace duskmere::gameplay::abilities::components
