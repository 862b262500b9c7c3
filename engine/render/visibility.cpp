/*
 * Pushes visibility down the entity hierarchy and stores the computed value per entity. A call
 * first looks for changes since the tick kept in a world resource and returns early when there are
 * none. Otherwise it walks from the roots with an explicit stack, collects the values that differ,
 * and writes them once the walk is over.
 */
#include "engine/render/visibility.hpp"

#include <vector>

#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/query.hpp"

namespace engine::render {

using namespace engine::ecs;

namespace {
// Ticks of the last propagation, so unchanged frames cost one scan of the change ticks.
struct VisibilityPropagation {
    Tick last_run = 0;
    std::size_t removed_parents_seen = 0;
    bool ran = false;
};
} // namespace

void propagate_visibility(World& world) {
    world.init_resource<VisibilityPropagation>();
    auto& state = world.resource<VisibilityPropagation>();
    const Tick now = world.increment_change_tick();
    const std::size_t removed = world.removed_components(type_index<ChildOf>()).next_id();

    // A removed parent link leaves no changed ChildOf behind to query, so removals are noticed by
    // comparing their running counter with the one seen last time.
    bool dirty = !state.ran || removed != state.removed_parents_seen;
    if (!dirty) dirty = !Query<Entity, Changed<Visibility>>(world, state.last_run, now).is_empty();
    if (!dirty) dirty = !Query<Entity, Changed<ChildOf>, With<Visibility>>(world, state.last_run, now).is_empty();
    // Entities that gained Visibility through a required component have no computed value yet.
    if (!dirty) dirty = !Query<Entity, With<Visibility>, Without<InheritedVisibility>>(world, state.last_run, now).is_empty();
    state.last_run = now;
    state.removed_parents_seen = removed;
    state.ran = true;
    if (!dirty) return;

    // Roots first, then down each tree, so a parent's result is known before its children.
    std::vector<std::pair<Entity, bool>> stack;
    for (auto [e, parent] : Query<Entity, const ChildOf*, With<Visibility>>(world, 0, now)) {
        if (parent && world.contains(parent->parent)) continue;
        stack.emplace_back(e, true);
    }
    std::vector<Entity> missing;
    // Gathered while the walk reads and written afterwards; values that already match are left
    // out, so get_mut is not called for them.
    std::vector<std::pair<Entity, bool>> changed;
    while (!stack.empty()) {
        auto [e, parent_visible] = stack.back();
        stack.pop_back();
        bool visible = parent_visible;
        if (const Visibility* v = world.get<Visibility>(e)) {
            // Inherited keeps the parent's value. Visible overrides it, so a Visible child of a
            // Hidden parent is shown, and so are that child's Inherited children.
            if (*v == Visibility::Hidden) visible = false;
            if (*v == Visibility::Visible) visible = true;
        }
        if (const auto* iv = world.get<InheritedVisibility>(e)) {
            if (iv->visible != visible) changed.emplace_back(e, visible);
        } else if (world.has<Visibility>(e)) {
            changed.emplace_back(e, visible);
        }
        if (const auto* children = world.get<Children>(e))
            for (Entity c : children->entities) stack.emplace_back(c, visible);
    }
    for (auto [e, visible] : changed) {
        if (auto* iv = world.get_mut<InheritedVisibility>(e))
            iv->visible = visible;
        else
            world.insert(e, InheritedVisibility{visible});
    }
}

} // namespace engine::render
