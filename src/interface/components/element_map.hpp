#pragma once
// String ids for entities and the map from ids back to entities. UI nodes that other code must
// reach later (the tooltip, the interaction prompt, the stat bars) and world entities spawned from
// templates carry an `ElementID`; two global observers keep `ElementMap` in step with the world.
#include "engine/ecs/ecs.hpp"
#include "engine/reflect/declare.hpp"

#include <fmt/format.h>

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace duskmere::interface::components {

// An entity's id. Compared byte for byte: case matters, nothing is trimmed, "" is an id too.
struct ElementID {
    std::string id;

    // The map only learns of ids through insertion and removal; an edit in place would leave it
    // naming the old text, so a new id is given by inserting a new component.
    static constexpr bool immutable = true;
    bool operator==(const ElementID&) const = default;
};
DUSKMERE_TYPE_PATH(ElementID, "duskmere::interface::components::tools::entity_map::ElementID")
DUSKMERE_REFLECT_TUPLE(ElementID, id)

class ElementMap;

// Records the id of an entity that gains an `ElementID` (at spawn, later, or by re-insertion).
void track_element_id(engine::ecs::On<engine::ecs::OnInsert<ElementID>> event,
                      engine::ecs::Query<const ElementID&, engine::ecs::Has<engine::ecs::Disabled>> ids,
                      engine::ecs::ResMut<ElementMap> map);
// Forgets the id of an entity that loses its `ElementID` (removal, replacement or despawn).
void remove_element_id(engine::ecs::On<engine::ecs::OnReplace<ElementID>> event,
                       engine::ecs::Query<const ElementID&, engine::ecs::Has<engine::ecs::Disabled>> ids,
                       engine::ecs::ResMut<ElementMap> map);

// Id text to entity; at most one entity per id, the one that took the id most recently. Only the
// two observers above change it.
class ElementMap {
  public:
    std::optional<engine::ecs::Entity> get(std::string_view id) const {
        if (entities_.empty())
            return std::nullopt;
        if (auto it = entities_.find(id); it != entities_.end())
            return it->second;
        return std::nullopt;
    }
    std::size_t size() const { return entities_.size(); }
    bool empty() const { return entities_.empty(); }

  private:
    friend void track_element_id(engine::ecs::On<engine::ecs::OnInsert<ElementID>>,
                                 engine::ecs::Query<const ElementID&, engine::ecs::Has<engine::ecs::Disabled>>,
                                 engine::ecs::ResMut<ElementMap>);
    friend void remove_element_id(engine::ecs::On<engine::ecs::OnReplace<ElementID>>,
                                  engine::ecs::Query<const ElementID&, engine::ecs::Has<engine::ecs::Disabled>>,
                                  engine::ecs::ResMut<ElementMap>);

    // Looked up with a string_view so that a lookup makes no copy of its argument.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, engine::ecs::Entity, TextHash, std::equal_to<>> entities_;
};

// The entity registered under exactly `id`, or nothing.
inline std::optional<engine::ecs::Entity> element_map_get(const ElementMap& map, std::string_view id) {
    return map.get(id);
}
// Any displayable value is looked up by its formatted text.
template <class T>
    requires(!std::convertible_to<const T&, std::string_view> && fmt::is_formattable<T>::value)
std::optional<engine::ecs::Entity> element_map_get(const ElementMap& map, const T& id) {
    return map.get(fmt::format("{}", id));
}

} // namespace duskmere::interface::components
