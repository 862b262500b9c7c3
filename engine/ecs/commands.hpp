#pragma once
// Deferred world changes. A system's commands are applied at the next sync point after it (never
// during its own run), in the order they were queued.
#include "engine/ecs/world.hpp"

#include <fmt/format.h>

#include <string_view>
#include <utility>

namespace engine::ecs {

class EntityCommands;
class ChildSpawner;

// A one-shot system registered with register_system.
struct SystemId {
    std::uint32_t value = 0;
    bool operator==(const SystemId&) const = default;
};

void warn_missing_entity(std::string_view action, Entity e);
void log_command_error(const std::string& error);

class Commands {
public:
    Commands(World& world, CommandQueue& queue) : world_(&world), queue_(&queue) {}

    // The entity id is reserved at once and usable immediately; its components arrive when the
    // commands are applied.
    template <class... Cs>
    EntityCommands spawn(Cs&&... cs);
    EntityCommands spawn_empty();
    EntityCommands entity(Entity e);

    template <class T>
    void insert_resource(T value) {
        queue_->push([v = std::move(value)](World& w) mutable { w.insert_resource(std::move(v)); });
    }
    template <class T>
    void init_resource() {
        queue_->push([](World& w) { w.init_resource<T>(); });
    }
    template <class T>
    void remove_resource() {
        queue_->push([](World& w) { w.remove_resource<T>(); });
    }
    template <class E>
    void trigger(E event) {
        queue_->push([ev = std::move(event)](World& w) { w.trigger(ev); });
    }
    template <class E>
    void trigger_targets(E event, Entity target) {
        queue_->push([ev = std::move(event), target](World& w) {
            if (!w.contains(target)) {
                warn_missing_entity("trigger an event on", target);
                return;
            }
            w.trigger_targets(ev, target);
        });
    }
    template <class M>
    void write_message(M message) {
        queue_->push([m = std::move(message)](World& w) mutable { w.write_message(std::move(m)); });
    }
    // Runs a one-shot system (cached by its function) when the commands are applied; its own
    // commands are applied before the next command of this queue.
    template <class F>
    void run_system_cached(F f);
    // Runs a registered one-shot system the same way; an unknown id logs a warning.
    void run_system(SystemId id);
    template <class F, class I>
    void run_system_cached_with(F f, I input);
    void queue(CommandQueue::Command command) { queue_->push(std::move(command)); }

    World& world() const { return *world_; }
    CommandQueue& raw_queue() const { return *queue_; }

private:
    World* world_;
    CommandQueue* queue_;
};

class EntityCommands {
public:
    EntityCommands(Commands commands, Entity id) : commands_(commands), id_(id) {}
    Entity id() const { return id_; }

    template <class... Cs>
    EntityCommands& insert(Cs&&... cs) {
        commands_.queue([e = id_, ... cs = std::forward<Cs>(cs)](World& w) mutable {
            if (!w.insert(e, std::move(cs)...)) warn_missing_entity("insert components into", e);
        });
        return *this;
    }
    // Like insert, but silent when the entity is gone.
    template <class... Cs>
    EntityCommands& try_insert(Cs&&... cs) {
        commands_.queue([e = id_, ... cs = std::forward<Cs>(cs)](World& w) mutable { w.insert(e, std::move(cs)...); });
        return *this;
    }
    // Inserts only the components the entity does not have yet.
    template <class C>
    EntityCommands& insert_if_new(C c) {
        commands_.queue([e = id_, c = std::move(c)](World& w) mutable {
            if (!w.contains(e)) {
                warn_missing_entity("insert components into", e);
                return;
            }
            if (!w.has<C>(e)) w.insert(e, std::move(c));
        });
        return *this;
    }
    template <class... Cs>
    EntityCommands& remove() {
        commands_.queue([e = id_](World& w) {
            if (!w.contains(e)) {
                warn_missing_entity("remove components from", e);
                return;
            }
            (w.remove<Cs>(e), ...);
        });
        return *this;
    }
    EntityCommands& despawn();
    // Despawns without a warning when the entity is already gone.
    EntityCommands& try_despawn();
    EntityCommands& despawn_children();
    EntityCommands& add_child(Entity child);
    template <class F>
    EntityCommands& with_children(F&& f);
    template <class F>
    EntityCommands& observe(F f);
    Commands& commands() { return commands_; }

private:
    Commands commands_;
    Entity id_;
};

template <class... Cs>
EntityCommands Commands::spawn(Cs&&... cs) {
    EntityCommands ec = spawn_empty();
    if constexpr (sizeof...(Cs) > 0) ec.try_insert(std::forward<Cs>(cs)...);
    return ec;
}

} // namespace engine::ecs
