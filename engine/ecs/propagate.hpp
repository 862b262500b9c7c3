#pragma once
// Pushing a value down entity trees by change: each entity's computed value is its own source
// (when it has one) combined with its parent's computed value, and a pass visits only the subtrees
// where that can have changed. A tree at rest costs nothing but a look at its sources.
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/system.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace engine::ecs {

// An entity whose parent link was set, changed or removed (despawns included), as a message.
struct ParentLinkChanged {
    Entity entity;
};

namespace detail {
inline void note_parent_link_set(On<OnInsert<ChildOf>> link, MessageWriter<ParentLinkChanged> out) {
    out.write({link.entity()});
}
inline void note_parent_link_removed(On<OnRemove<ChildOf>> link, MessageWriter<ParentLinkChanged> out) {
    out.write({link.entity()});
}
} // namespace detail

// Registers the `ParentLinkChanged` messages and the observers that write them, once per world.
// With them a propagation learns of moved nodes without scanning every parent link for changes.
inline void watch_parent_links(World& world) {
    if (world.has_resource<Messages<ParentLinkChanged>>())
        return;
    world.add_message<ParentLinkChanged>();
    add_observer(world, &detail::note_parent_link_set);
    add_observer(world, &detail::note_parent_link_removed);
}

// What a caller keeps between passes of `propagate_down_changed` (a system's Local): where the
// previous pass left off in change ticks and in the removal lists.
struct PropagationState {
    bool ran = false;
    Tick last_run = 0;
    std::uint32_t tick_checks = 0;
    std::size_t removed_sources = 0;
    std::size_t removed_links = 0;
    std::size_t link_changes = 0;
    // The entities whose `Computed` the last pass wrote or inserted, for callers that follow up.
    std::vector<Entity> changed;
};

// Recomputes `Computed` below every entity whose `Source` was added, changed or removed since the
// last pass, and below every entity whose parent link was added, changed or removed (learnt from
// `ParentLinkChanged` when the world watches parent links, else from a scan of the links). A subtree
// walk stops at a descendant whose value comes out unchanged, since everything below it is then
// unchanged too. The first pass walks every tree that holds a source.
// - An entity outside every source's subtree keeps no value (`Computed{}` is never inserted).
// - A child spawned or moved into a tree takes the tree's value; an entity that loses its source
//   takes the value from above; one that leaves its parent takes its own source's value, or
//   `Computed{}` when it has none.
// Values are written only when they differ, so a reader of `Changed<Computed>` sees real changes.
template <class Source, class Computed, class Combine>
void propagate_down_changed(World& world, PropagationState& state, Combine combine) {
    // A pass counts as a system run of its own: what others write after it has a later tick.
    const Tick this_run = world.increment_change_tick();
    const Tick last_run = world.catch_up_last_run(state.last_run, state.tick_checks);

    state.changed.clear();
    std::vector<Entity> dirty;
    if (!state.ran) {
        for (auto [e, disabled] : Query<Entity, Has<Disabled>, With<Source>>(world, last_run, this_run))
            dirty.push_back(e);
    } else {
        for (auto [e, disabled] : Query<Entity, Has<Disabled>, Changed<Source>>(world, last_run, this_run))
            dirty.push_back(e);
    }
    // Removals and moves since the last pass (despawns among them, which need nothing).
    auto note = [&](Entity e) {
        if (state.ran && world.contains(e))
            dirty.push_back(e);
    };
    world.removed_components(type_index<Source>()).read_from(state.removed_sources, note);
    if (const auto* links = world.get_resource<Messages<ParentLinkChanged>>()) {
        links->read_from(state.link_changes, [&](const ParentLinkChanged& m) { note(m.entity); });
    } else {
        if (state.ran)
            for (auto [e, disabled] :
                 Query<Entity, Has<Disabled>, Changed<ChildOf>>(world, last_run, this_run))
                dirty.push_back(e);
        world.removed_components(type_index<ChildOf>()).read_from(state.removed_links, note);
    }
    state.ran = true;
    state.last_run = this_run;
    state.tick_checks = world.tick_checks();
    if (dirty.empty())
        return;

    // Shallow first, so that a subtree starts from its parent's value as this pass leaves it.
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    std::vector<std::pair<std::size_t, Entity>> by_depth;
    by_depth.reserve(dirty.size());
    for (Entity e : dirty) {
        std::size_t depth = 0;
        for (const ChildOf* up = world.get<ChildOf>(e); up && depth <= world.entity_count();
             up = world.get<ChildOf>(up->parent))
            ++depth;
        by_depth.emplace_back(depth, e);
    }
    std::stable_sort(by_depth.begin(), by_depth.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    struct Visit {
        Entity entity;
        Computed from_above;
        bool start;
    };
    std::vector<Visit> stack;
    for (const auto& [depth, start] : by_depth) {
        if (!world.contains(start))
            continue;
        Computed above{};
        if (const ChildOf* link = world.get<ChildOf>(start))
            if (const Computed* parent = world.get<Computed>(link->parent))
                above = *parent;
        stack.push_back({start, std::move(above), true});
        while (!stack.empty()) {
            Visit v = std::move(stack.back());
            stack.pop_back();
            Computed value = v.from_above;
            if (const Source* s = world.get<Source>(v.entity))
                value = combine(v.from_above, *s);
            bool changed;
            if (const Computed* old = world.get<Computed>(v.entity)) {
                changed = !(*old == value);
                if (changed)
                    *world.get_mut<Computed>(v.entity) = value;
            } else {
                changed = !(value == Computed{});
                if (changed)
                    world.insert(v.entity, value);
            }
            if (changed)
                state.changed.push_back(v.entity);
            if (!changed && !v.start)
                continue;
            if (const auto* children = world.get<Children>(v.entity))
                for (Entity child : children->entities)
                    stack.push_back({child, value, false});
        }
    }
}

} // namespace engine::ecs
