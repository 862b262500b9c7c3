/*
 * Goes from an entity to its element id, on to that id's groups and their member ids, and back to
 * entities through the element map.
 */
#include "src/world/group_manager.hpp"

namespace duskmere::world::groups {

std::unordered_set<engine::ecs::Entity> GroupManager::group_members_of(engine::ecs::Entity entity) const {
    std::unordered_set<engine::ecs::Entity> out;
    auto id = ids.get(entity);
    if (!id)
        return out;
    auto member = groups->groups_by_member.find(id->id);
    if (member == groups->groups_by_member.end())
        return out;
    for (const auto& group : member->second) {
        auto members = groups->members_by_group.find(group);
        if (members == groups->members_by_group.end())
            continue;
        // Ids the element map cannot resolve are skipped; the set absorbs members shared between
        // groups.
        for (const auto& m : members->second)
            if (auto found = elements->get(m))
                out.insert(*found);
    }
    return out;
}

} // namespace duskmere::world::groups
