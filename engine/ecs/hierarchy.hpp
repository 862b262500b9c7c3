#pragma once
// Parent/child hierarchy and the generic source -> target relationship upkeep.
// ChildOf on a child names its parent; the parent's Children lists its children in attach order.
// Despawning a parent despawns its children.
// Rules kept by the hooks below, for every relationship:
// - a source pointing at itself, at a dead entity, or at one of its own descendants (which would
//   close a cycle) is refused with a warning: the new link is removed again;
// - inserting the target's list directly (Children) links every listed entity to it (each gets
//   ChildOf, moving from a former parent), drops dead, self and repeated entries, and unlinks the
//   sources of the former list that are not in the new one;
// - a link whose target is despawned before the link reaches the target's list (both in one
//   command) is removed, and a despawned source leaves every list that holds it, so that no link
//   or list names a dead entity;
// - a source that another list took in before its link moved there (both in one command) belongs
//   to the list that took it in last: despawning the target it is leaving, or that target's
//   children, leaves it be, as it would once its link had moved.
#include "engine/ecs/commands.hpp"

#include <algorithm>
#include <vector>

namespace engine::ecs {

struct Children;

struct ChildOf {
    Entity parent;
    using relationship_target = Children;
    static constexpr auto relationship_field = &ChildOf::parent;
    bool operator==(const ChildOf&) const = default;
};

struct Children {
    std::vector<Entity> entities;
    using relationship_source = ChildOf;
    static constexpr auto relationship_list = &Children::entities;
    static constexpr bool linked_spawn = true;
    auto begin() const { return entities.begin(); }
    auto end() const { return entities.end(); }
    std::size_t size() const { return entities.size(); }
    bool empty() const { return entities.empty(); }
    Entity operator[](std::size_t i) const { return entities[i]; }
};

// Spawns children under a parent inside with_children.
class ChildSpawner {
public:
    ChildSpawner(Commands commands, Entity parent) : commands_(commands), parent_(parent) {}
    // The child's id is reserved at once; when the commands apply and the parent is gone, the
    // child is dropped instead of being left alive without a parent.
    template <class... Cs>
    EntityCommands spawn(Cs&&... cs) {
        EntityCommands child = commands_.spawn_empty();
        commands_.queue([parent = parent_, e = child.id(), ... cs = std::forward<Cs>(cs)](World& w) mutable {
            if (!w.contains(parent)) {
                w.despawn(e);
                return;
            }
            w.insert(e, std::move(cs)..., ChildOf{parent});
        });
        return child;
    }
    Entity parent() const { return parent_; }
    Commands& commands() { return commands_; }

private:
    Commands commands_;
    Entity parent_;
};

template <class F>
EntityCommands& EntityCommands::with_children(F&& f) {
    commands_.queue([parent = id_](World& w) {
        if (!w.contains(parent)) warn_missing_entity("spawn the children of", parent);
    });
    ChildSpawner spawner(commands_, id_);
    f(spawner);
    return *this;
}

// The ancestors of an entity, nearest first.
std::vector<Entity> ancestors(const World& world, Entity e);
// The root of an entity's tree (the entity itself when it has no parent).
Entity root_ancestor(const World& world, Entity e);
// Every descendant, depth first in child order.
std::vector<Entity> descendants(const World& world, Entity e);

namespace detail {

template <class S>
Entity relationship_target_of(const S& s) {
    return s.*S::relationship_field;
}

// Whether the target's list holds the source: one lookup in the world's record of the lists that
// hold each source, which the hooks below keep at every change they make to a list.
template <class S>
bool relationship_listed_in(const World& w, Entity source, Entity target) {
    return w.relationship_listed(type_index<S>(), source, target);
}

// Whether the source goes when its target is despawned. Within one command a later list may take
// the source in before its link moves there, leaving it in the target's list for a while: it then
// belongs to the list that took it in last, and goes only when that is the target's.
template <class S>
bool relationship_goes_with(const World& w, Entity source, Entity target) {
    return w.relationship_last_listed(type_index<S>(), source) == target;
}

// Takes the source out of the target's list, and the list off the target once it is empty; a
// despawned source leaves a list that took it in before its link moved there this way too. The list
// holds the source once, and the search starts at the back: the child attached last, and each child
// of despawn_children (last first), leaves at once.
template <class S>
void relationship_unlist(World& w, Entity source, Entity target) {
    using T = typename S::relationship_target;
    auto* list = w.get_mut<T>(target);
    if (!list) return;
    auto& v = list->*T::relationship_list;
    if (auto it = std::find(v.rbegin(), v.rend(), source); it != v.rend()) v.erase(std::next(it).base());
    if (v.empty())
        w.deferred().push([target](World& world) {
            if (auto* l = world.get<T>(target); l && (l->*T::relationship_list).empty()) world.remove<T>(target);
        });
}

template <class S>
void relationship_source_on_insert(DeferredWorld& dw, HookContext ctx) {
    using T = typename S::relationship_target;
    World& w = dw.world();
    const S* s = w.get<S>(ctx.entity);
    if (!s) return;
    Entity target = relationship_target_of(*s);
    Entity source = ctx.entity;
    // Counted while stored, refused or not: the replace hook uncounts every stored link.
    w.count_relationship_source(type_index<S>(), target, true);
    const char* refused = target == source ? "itself" : !w.contains(target) ? "not alive" : nullptr;
    // Only an entity that something points at has descendants a new link could close a cycle with.
    if (!refused && w.has_relationship_sources(type_index<S>(), source)) {
        // Walk up from the target; meeting the source means the link would close a cycle.
        std::size_t steps = 0;
        for (const S* up = w.get<S>(target); up && steps <= w.entity_count(); up = w.get<S>(relationship_target_of(*up)), ++steps)
            if (relationship_target_of(*up) == source) {
                refused = "one of its own descendants";
                break;
            }
    }
    if (refused) {
        log_command_error(fmt::format("{} on {} points at {}, which is {}; the relationship is removed",
                                      type_name<S>(), source, target, refused));
        w.deferred().push([source, target](World& world) {
            if (const S* now = world.get<S>(source); now && relationship_target_of(*now) == target) world.remove<S>(source);
        });
        return;
    }
    w.deferred().push([source, target](World& world) {
        if (!world.contains(source)) return;
        const S* now = world.get<S>(source);
        if (!now || relationship_target_of(*now) != target) return;
        if (!world.contains(target)) {
            // The target went (in the same command) before the link reached its list: no link is
            // left pointing at a dead entity.
            world.remove<S>(source);
            return;
        }
        if (auto* list = world.get_mut<T>(target)) {
            if (relationship_listed_in<S>(world, source, target)) return;
            (list->*T::relationship_list).push_back(source);
            world.add_relationship_listed(type_index<S>(), source, target);
        } else {
            // The list's own insert hook takes the source in.
            T fresh{};
            (fresh.*T::relationship_list).push_back(source);
            world.insert(target, std::move(fresh));
        }
    });
}

template <class S>
void relationship_source_on_replace(DeferredWorld& dw, HookContext ctx) {
    World& w = dw.world();
    const S* s = w.get<S>(ctx.entity);
    if (!s) return;
    Entity target = relationship_target_of(*s);
    w.count_relationship_source(type_index<S>(), target, false);
    if (!relationship_listed_in<S>(w, ctx.entity, target)) return;
    w.remove_relationship_listed(type_index<S>(), ctx.entity, target);
    relationship_unlist<S>(w, ctx.entity, target);
}

template <class T>
void relationship_target_on_replace(DeferredWorld& dw, HookContext ctx) {
    using S = typename T::relationship_source;
    World& w = dw.world();
    const T* list = w.get<T>(ctx.entity);
    if (!list) return;
    Entity target = ctx.entity;
    // The list goes; a new list inserted over it takes its own sources in again (its insert hook
    // runs after this one).
    for (Entity source : list->*T::relationship_list) w.remove_relationship_listed(type_index<S>(), source, target);
    // A source still listed when this runs was kept by a new list inserted over the old one.
    for (Entity source : list->*T::relationship_list)
        w.deferred().push([source, target](World& world) {
            const S* s = world.get<S>(source);
            if (!s || relationship_target_of(*s) != target) return;
            if (relationship_listed_in<S>(world, source, target)) return;
            world.remove<S>(source);
        });
}

template <class T>
void relationship_target_on_insert(DeferredWorld& dw, HookContext ctx) {
    using S = typename T::relationship_source;
    World& w = dw.world();
    Entity target = ctx.entity;
    const T* list = w.get<T>(target);
    if (!list) return;
    // Only a list that needs mending is touched, so that the upkeep's own inserts stay unmarked.
    const auto& v = list->*T::relationship_list;
    std::vector<Entity> kept;
    std::vector<Entity> to_link;
    kept.reserve(v.size());
    for (Entity source : v) {
        // A source this list has already taken in is a repeat (the replace hook of a list this one
        // replaces has let its sources go).
        if (source == target || !w.contains(source) || relationship_listed_in<S>(w, source, target))
            continue;
        w.add_relationship_listed(type_index<S>(), source, target);
        kept.push_back(source);
        const S* s = w.get<S>(source);
        if (!s || relationship_target_of(*s) != target) to_link.push_back(source);
    }
    if (kept.size() != v.size()) (w.get_mut<T>(target)->*T::relationship_list) = std::move(kept);
    for (Entity source : to_link)
        w.deferred().push([source, target](World& world) {
            if (!world.contains(source) || !world.contains(target)) return;
            if (!relationship_listed_in<S>(world, source, target)) return;
            S link{};
            link.*S::relationship_field = target;
            world.insert(source, std::move(link));
        });
}

template <class T>
void relationship_target_on_despawn(DeferredWorld& dw, HookContext ctx) {
    if constexpr (is_linked_spawn<T>()) {
        using S = typename T::relationship_source;
        World& w = dw.world();
        const T* list = w.get<T>(ctx.entity);
        if (!list) return;
        for (Entity source : list->*T::relationship_list)
            if (relationship_goes_with<S>(w, source, ctx.entity))
                w.deferred().push([source](World& world) { world.despawn(source); });
    }
}

// Compiled once, in world.cpp: every source that inserts a ChildOf would otherwise compile the
// hierarchy's upkeep again.
extern template void relationship_source_on_insert<ChildOf>(DeferredWorld&, HookContext);
extern template void relationship_source_on_replace<ChildOf>(DeferredWorld&, HookContext);
extern template void relationship_target_on_insert<Children>(DeferredWorld&, HookContext);
extern template void relationship_target_on_replace<Children>(DeferredWorld&, HookContext);
extern template void relationship_target_on_despawn<Children>(DeferredWorld&, HookContext);
extern template void relationship_unlist<ChildOf>(World&, Entity, Entity);
} // namespace detail

extern template void World::finish_insert<ChildOf>(Entity, std::tuple<ChildOf>&, const std::array<bool, 1>&);
extern template void World::finish_insert<Children>(Entity, std::tuple<Children>&,
                                                   const std::array<bool, 1>&);

} // namespace engine::ecs
