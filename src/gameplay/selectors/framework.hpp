#pragma once
// What both kinds of selector set share: the link between a set and the actor it was made for,
// the animated removal of sets through `DespawnSelector`, the lookup of a marker's siblings, and
// the placement and grow-in of marker tiles.
#include "engine/ecs/ecs.hpp"
#include "engine/math/vec.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/reflect/declare.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace duskmere::gameplay::selectors {

using engine::ecs::Entity;
using engine::math::IVec2;

struct SelectorSets;

// On a set: the actor it offers a choice to.
struct SelectorTarget {
    Entity entity;
    using relationship_target = SelectorSets;
    static constexpr auto relationship_field = &SelectorTarget::entity;
    bool operator==(const SelectorTarget&) const = default;
};
DUSKMERE_REFLECT_DECLARE(SelectorTarget)

// On an actor: its sets, in the order they were linked. Kept by the engine. A set outlives no
// owner: markers of a dead caster or of a level left mid-turn would stay clickable for good.
struct SelectorSets {
    std::vector<Entity> entities;
    using relationship_source = SelectorTarget;
    static constexpr auto relationship_list = &SelectorSets::entities;
    static constexpr bool linked_spawn = true;
    bool operator==(const SelectorSets&) const = default;
};
DUSKMERE_REFLECT_DECLARE(SelectorSets)

// The action points it takes to reach a movement marker.
struct SelectorCost {
    std::size_t value = 0;
    bool operator==(const SelectorCost&) const = default;
};
DUSKMERE_REFLECT_DECLARE(SelectorCost)

// Aimed at an owner, starts the removal of all its sets; aimed at a set, of that set.
struct DespawnSelector {
    Entity entity;
};

// Written when a movement marker is picked; nothing acts on it, the pick's reader clears the
// markers when the move starts.
struct DespawnLinkedSelectors {
    Entity entity;
};

// On a set whose removal has started; a second `DespawnSelector` finds it and does nothing.
struct RemovingSelectorSet {};

// How long a removed set shrinks before it is despawned.
inline constexpr std::uint64_t SHRINK_MILLIS = 200;

// The markers of a set are the children of the set entity; `S` is the selector component of one
// kind of set (its one field is `tile`).
template <class S> struct SelectorQuery {
    engine::ecs::Query<const engine::ecs::Children&> children;
    engine::ecs::Query<const engine::ecs::ChildOf&> parents;
    engine::ecs::Query<const S&> selectors;

    // Every child of the entity's parent, the entity included, in child order.
    std::vector<Entity> siblings(Entity entity) const {
        const auto parent = parents.get(entity);
        if (!parent)
            return {};
        const auto list = children.get(parent->parent);
        if (!list)
            return {};
        return list->entities;
    }
    // The siblings that are selectors of this kind.
    std::vector<Entity> sibling_selectors(Entity entity) const {
        auto out = siblings(entity);
        std::erase_if(out, [&](Entity e) { return !selectors.contains(e); });
        return out;
    }
    // The sibling selectors standing on one of `tiles`; each listed once, in child order.
    std::vector<Entity> sibling_selectors_at(Entity entity, std::span<const IVec2> tiles) const {
        auto out = siblings(entity);
        std::erase_if(out, [&](Entity e) {
            const auto selector = selectors.get(e);
            if (!selector)
                return true;
            for (const auto& t : tiles)
                if (t == selector->tile)
                    return false;
            return true;
        });
        return out;
    }
};

template <class S> constexpr auto engine_system_param_members(SelectorQuery<S>*) {
    using Q = SelectorQuery<S>;
    return engine::ecs::detail::ParamMembers<Q, decltype(Q::children), decltype(Q::parents),
                                             decltype(Q::selectors)>{"children, parents, selectors"};
}

// Where a marker for grid tile `tile` stands, in world pixels, at depth `z`.
engine::math::Vec3 tile_centre(IVec2 tile, float z);
// The tile size as the markers use it.
float tile_pixels();

// Spawns the grow-in tween of a freshly queued marker: scale (0, 0, 1) to (1, 1, 1) in 0.3 s.
void spawn_appear_tween(engine::ecs::Commands& commands, Entity marker);
// Where a marker takes the pointer: its whole tile from the frame it is spawned, so a click on the
// tile is not lost while the marker is still growing in.
engine::picking::PickingArea tile_picking_area();

// Observers installed by the plugin: every new set and every new owner list gets its removal
// observer.
void attach_selector_despawn_observer(engine::ecs::On<engine::ecs::OnAdd<SelectorTarget>> added,
                                      engine::ecs::Commands commands);
void attach_linked_selector_despawn_observer(engine::ecs::On<engine::ecs::OnAdd<SelectorSets>> added,
                                             engine::ecs::Commands commands);

// On a set: shrink its markers for 200 ms, then despawn it with them. Markers stop taking the
// pointer at once, so a pick cannot be made twice while the set fades.
void on_despawn_selector_set(engine::ecs::On<DespawnSelector> event, engine::ecs::Commands commands,
                             engine::ecs::Query<const engine::ecs::Children&> children,
                             engine::ecs::Query<Entity, engine::ecs::With<RemovingSelectorSet>> removing);
// On an owner: pass the removal on to each of its sets.
void on_despawn_linked_selector_sets(engine::ecs::On<DespawnSelector> event, engine::ecs::Commands commands,
                                     engine::ecs::Query<const SelectorSets&> sets);

} // namespace duskmere::gameplay::selectors
