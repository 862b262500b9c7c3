#pragma once
// Who belongs together: the entities that share an entity group with a given one.
#include "engine/ecs/ecs.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/world/groups.hpp"

#include <unordered_set>

namespace duskmere::world::groups {

struct GroupManager {
    engine::ecs::Query<const interface::components::ElementID&> ids;
    engine::ecs::Res<interface::components::ElementMap> elements;
    engine::ecs::Res<EntityGroups> groups;

    // Every registered entity of every group the entity's element id belongs to, itself included.
    std::unordered_set<engine::ecs::Entity> group_members_of(engine::ecs::Entity entity) const;
};
ENGINE_SYSTEM_PARAM(GroupManager, ids, elements, groups)

} // namespace duskmere::world::groups
