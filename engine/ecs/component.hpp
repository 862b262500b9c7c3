#pragma once
// Component traits, declared inside a component type when needed:
//   using required = std::tuple<A, B>;            inserted with default values when absent
//   static constexpr bool immutable = true;       no Mut<T>; changed only by re-insert
//   static void on_add(DeferredWorld&, HookContext) (and on_insert, on_replace, on_remove, on_despawn)
// Relationships link a source component to a list on the target entity:
//   source: using relationship_target = Children; static constexpr auto relationship_field = &ChildOf::parent;
//   target: using relationship_source = ChildOf; static constexpr auto relationship_list = &Children::entities;
//           static constexpr bool linked_spawn = true;   // despawning the target despawns the sources
#include "engine/ecs/core.hpp"

#include <tuple>
#include <type_traits>

namespace engine::ecs {

class DeferredWorld;

struct HookContext {
    Entity entity;
    std::uint32_t component;
};
using Hook = void (*)(DeferredWorld&, HookContext);

template <class T>
concept HasRequired = requires { typename T::required; };
template <class T>
concept RelationshipSource = requires {
    typename T::relationship_target;
    T::relationship_field;
};
template <class T>
concept RelationshipTarget = requires {
    typename T::relationship_source;
    T::relationship_list;
};

template <class T>
constexpr bool is_immutable() {
    if constexpr (requires { T::immutable; })
        return T::immutable;
    else
        return false;
}

template <class T>
constexpr bool is_linked_spawn() {
    if constexpr (requires { T::linked_spawn; })
        return T::linked_spawn;
    else
        return false;
}

// Lifecycle events, triggered for a component type on an entity.
template <class T>
struct OnAdd {};
template <class T>
struct OnInsert {};
template <class T>
struct OnReplace {};
template <class T>
struct OnRemove {};
// Triggered once for an entity that is being despawned, before its components go.
struct OnDespawn {};

// Marker that hides an entity from queries that do not ask for it.
struct Disabled {};

struct Name {
    std::string value;
    Name() = default;
    Name(std::string v) : value(std::move(v)) {}
    Name(const char* v) : value(v) {}
    bool operator==(const Name&) const = default;
};

} // namespace engine::ecs
