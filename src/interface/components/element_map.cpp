#include "src/interface/components/element_map.hpp"

namespace duskmere::interface::components {

using engine::ecs::Disabled;
using engine::ecs::Has;
using engine::ecs::On;
using engine::ecs::Query;
using engine::ecs::ResMut;

// Both observers see disabled entities too: a node that is disabled and later despawned must still
// take its entry with it.

void track_element_id(On<engine::ecs::OnInsert<ElementID>> event, Query<const ElementID&, Has<Disabled>> ids,
                      ResMut<ElementMap> map) {
    const auto item = ids.get(event.target());
    if (!item)
        return;
    const ElementID& element = std::get<0>(*item);
    auto& entities = map->entities_;
    if (auto it = entities.find(std::string_view(element.id)); it != entities.end())
        it->second = event.target();
    else
        entities.emplace(element.id, event.target());
}

void remove_element_id(On<engine::ecs::OnReplace<ElementID>> event, Query<const ElementID&, Has<Disabled>> ids,
                       ResMut<ElementMap> map) {
    const auto item = ids.get(event.target());
    if (!item)
        return;
    const ElementID& element = std::get<0>(*item);
    auto& entities = map->entities_;
    // When two entities took the same id, the entry names the later one; the earlier one losing
    // its id must not take the later one's entry away.
    if (auto it = entities.find(std::string_view(element.id));
        it != entities.end() && it->second == event.target())
        entities.erase(it);
}

} // namespace duskmere::interface::components
