#include "engine/ecs/ecs.hpp"
#include "engine/log/log.hpp"

#include <cxxabi.h>
#include <dlfcn.h>

#include <atomic>
#include <deque>

namespace engine::ecs {

namespace {
constexpr std::string_view kTarget = "engine::ecs";
}

std::uint32_t next_type_index() {
    static std::atomic<std::uint32_t> next{0};
    return next++;
}

std::string_view short_type_name(std::string_view full) {
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        char c = full[i];
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') start = i + 2;
    }
    return full.substr(start);
}

// ---------------------------------------------------------------- world

World::World() = default;

World::~World() {
    for (auto& slot : resources_)
        if (slot.ptr) slot.deleter(slot.ptr);
}

Entity World::spawn_empty() {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = std::uint32_t(metas_.size());
        metas_.emplace_back();
    }
    auto& m = metas_[index];
    m.alive = true;
    ++alive_count_;
    return Entity{index, m.generation};
}

std::vector<Entity> World::entities() const {
    std::vector<Entity> out;
    out.reserve(alive_count_);
    for (std::size_t i = 0; i < metas_.size(); ++i)
        if (metas_[i].alive) out.push_back(Entity{std::uint32_t(i), metas_[i].generation});
    return out;
}

void World::trigger_add(std::uint32_t c, Entity e) {
    const auto& info = *infos_[c];
    DeferredWorld dw(*this);
    if (info.on_add) info.on_add(dw, {e, c});
    if (observers_.contains(info.add_event)) {
        TriggerContext ctx{nullptr, e, e, false, info.add_event};
        run_observers(ctx);
    }
}

void World::trigger_insert(std::uint32_t c, Entity e) {
    const auto& info = *infos_[c];
    DeferredWorld dw(*this);
    if (info.link_on_insert) info.link_on_insert(dw, {e, c});
    if (info.on_insert) info.on_insert(dw, {e, c});
    if (observers_.contains(info.insert_event)) {
        TriggerContext ctx{nullptr, e, e, false, info.insert_event};
        run_observers(ctx);
    }
}

void World::trigger_replace(std::uint32_t c, Entity e) {
    const auto& info = *infos_[c];
    DeferredWorld dw(*this);
    if (info.on_replace) info.on_replace(dw, {e, c});
    if (observers_.contains(info.replace_event)) {
        TriggerContext ctx{nullptr, e, e, false, info.replace_event};
        run_observers(ctx);
    }
    if (info.link_on_replace) info.link_on_replace(dw, {e, c});
}

void World::trigger_remove(std::uint32_t c, Entity e) {
    const auto& info = *infos_[c];
    DeferredWorld dw(*this);
    if (info.on_remove) info.on_remove(dw, {e, c});
    if (observers_.contains(info.remove_event)) {
        TriggerContext ctx{nullptr, e, e, false, info.remove_event};
        run_observers(ctx);
    }
}

bool World::remove_by_index(Entity e, std::uint32_t c) {
    if (!contains(e)) return false;
    auto* s = storage(c);
    if (!s || !s->contains(e)) return false;
    OpScope scope(*this);
    trigger_replace(c, e);
    trigger_remove(c, e);
    auto d = s->find(e);
    if (d == ComponentStorage::npos) return false;
    s->erase(d);
    auto& comps = metas_[e.index].components;
    comps.erase(std::find(comps.begin(), comps.end(), c));
    removed_components(c).write(e);
    return true;
}

bool World::despawn(Entity e) {
    if (!contains(e)) return false;
    OpScope scope(*this);
    const auto comps = metas_[e.index].components;
    {
        auto despawn_event = type_index<OnDespawn>();
        if (observers_.contains(despawn_event)) {
            TriggerContext ctx{nullptr, e, e, false, despawn_event};
            run_observers(ctx);
        }
        DeferredWorld dw(*this);
        for (auto c : comps) {
            const auto& info = *infos_[c];
            if (info.on_despawn) info.on_despawn(dw, {e, c});
            if (info.link_on_despawn) info.link_on_despawn(dw, {e, c});
        }
    }
    for (auto c : comps) trigger_replace(c, e);
    for (auto c : comps) trigger_remove(c, e);
    auto& meta = metas_[e.index];
    for (auto c : meta.components) {
        auto* s = storages_[c].get();
        auto d = s->find(e);
        if (d != ComponentStorage::npos) s->erase(d);
        removed_components(c).write(e);
    }
    meta.components.clear();
    if (auto it = entity_observers_.find(e); it != entity_observers_.end()) {
        auto ids = std::move(it->second);
        entity_observers_.erase(it);
        for (auto id : ids) remove_observer(id);
    }
    meta.alive = false;
    ++meta.generation;
    free_.push_back(e.index);
    --alive_count_;
    return true;
}

void World::flush() {
    if (deferred_.empty()) return; // the common case, without building the work list
    std::deque<CommandQueue::Command> work;
    auto take_deferred = [&] {
        auto fresh = deferred_.take();
        work.insert(work.begin(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    };
    take_deferred();
    while (!work.empty()) {
        auto command = std::move(work.front());
        work.pop_front();
        {
            // Held above zero so that the operations inside do not flush again themselves.
            struct Depth {
                int& d;
                explicit Depth(int& v) : d(v) { ++d; }
                ~Depth() { --d; }
            } depth(op_depth_);
            command(*this);
        }
        take_deferred();
    }
}

void World::update_messages() {
    for (auto* update : message_updaters_) update(*this);
    for (auto& r : removed_)
        if (r) r->update();
}

Messages<Entity>& World::removed_components(std::uint32_t c) {
    if (c >= removed_.size()) removed_.resize(std::size_t(c) + 1);
    if (!removed_[c]) removed_[c] = std::make_unique<Messages<Entity>>();
    return *removed_[c];
}

void World::missing_resource(std::string_view name) {
    log::fatal(fmt::format("Resource requested does not exist: {}", name));
}

void World::message_not_initialized(std::string_view name) {
    log::error(kTarget, "Message not initialized: {}", name);
}

Entity World::parent_in_hierarchy(const World& world, Entity e) {
    if (const auto* p = world.get<ChildOf>(e)) return p->parent;
    return Entity::PLACEHOLDER;
}

// ---------------------------------------------------------------- observers

ObserverId World::add_observer_system(std::uint32_t event_type, std::unique_ptr<SystemBase> system, Entity watched) {
    ObserverId id{next_observer_++};
    observers_[event_type].push_back({id, watched, std::move(system)});
    if (watched != Entity::PLACEHOLDER) entity_observers_[watched].push_back(id);
    return id;
}

void World::remove_observer(ObserverId id) {
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
        auto& list = it->second;
        for (auto e = list.begin(); e != list.end(); ++e)
            if (e->id == id) {
                // During a trigger the observer may be running or due to run: it is retired, and
                // freed only when the outermost trigger is over.
                if (e->system && trigger_depth_ > 0) retired_.push_back(std::move(e->system));
                list.erase(e);
                if (list.empty()) observers_.erase(it);
                return;
            }
    }
}

std::size_t World::observer_count() const {
    std::size_t n = 0;
    for (const auto& [_, list] : observers_) n += list.size();
    return n;
}

void World::trigger_raw(std::uint32_t event_type, const void* event, Entity target, PropagationStep step) {
    OpScope scope(*this);
    TriggerContext ctx{event, target, target, step != nullptr, event_type};
    for (int guard = 0; guard < 4096; ++guard) {
        run_observers(ctx);
        if (!step || !ctx.propagate || ctx.target == Entity::PLACEHOLDER) break;
        Entity next = step(*this, ctx.target);
        if (next == Entity::PLACEHOLDER || !contains(next)) break;
        ctx.target = next;
    }
}

void World::run_observers(TriggerContext& ctx) {
    auto it = observers_.find(ctx.event_type);
    if (it == observers_.end()) return;
    std::vector<SystemBase*> due;
    for (auto& entry : it->second)
        if (entry.watched == Entity::PLACEHOLDER || (ctx.target != Entity::PLACEHOLDER && entry.watched == ctx.target))
            due.push_back(entry.system.get());
    struct Depth {
        World& w;
        explicit Depth(World& world) : w(world) { ++w.trigger_depth_; }
        ~Depth() {
            if (--w.trigger_depth_ == 0) w.retired_.clear();
        }
    } depth(*this);
    for (auto* sys : due) {
        // An observer removed by an earlier one (its entity despawned) does not run any more.
        if (std::any_of(retired_.begin(), retired_.end(), [&](const auto& r) { return r.get() == sys; })) continue;
        if (auto err = sys->validate(*this)) {
            report_param_error(*sys, *err);
            continue;
        }
        sys->running = true;
        sys->run(*this, nullptr, nullptr, &ctx);
        sys->running = false;
        deferred_.append(sys->meta.commands);
    }
}

// ---------------------------------------------------------------- commands

void CommandQueue::apply(World& world) {
    auto commands = std::move(commands_);
    commands_.clear();
    for (auto& c : commands) {
        World::OpScope scope(world);
        c(world);
    }
}

void warn_missing_entity(std::string_view action, Entity e) {
    log::warn(kTarget, "Could not {} entity {}: it does not exist", action, e);
}

void log_command_error(const std::string& error) { log::warn(kTarget, "{}", error); }

EntityCommands Commands::spawn_empty() { return EntityCommands(*this, world_->spawn_empty()); }

EntityCommands Commands::entity(Entity e) { return EntityCommands(*this, e); }

EntityCommands& EntityCommands::despawn() {
    commands_.queue([e = id_](World& w) {
        if (!w.despawn(e)) warn_missing_entity("despawn", e);
    });
    return *this;
}

EntityCommands& EntityCommands::try_despawn() {
    commands_.queue([e = id_](World& w) { w.despawn(e); });
    return *this;
}

EntityCommands& EntityCommands::despawn_children() {
    commands_.queue([e = id_](World& w) {
        if (!w.contains(e)) {
            warn_missing_entity("despawn the children of", e);
            return;
        }
        if (const auto* children = w.get<Children>(e)) {
            auto list = children->entities;
            for (Entity child : list) w.despawn(child);
        }
    });
    return *this;
}

EntityCommands& EntityCommands::add_child(Entity child) {
    commands_.queue([parent = id_, child](World& w) {
        if (!w.contains(parent)) {
            warn_missing_entity("add a child to", parent);
            return;
        }
        if (!w.insert(child, ChildOf{parent})) warn_missing_entity("set the parent of", child);
    });
    return *this;
}

Commands DeferredWorld::commands() { return Commands(world_, world_.deferred()); }

// ---------------------------------------------------------------- systems

void report_param_error(const SystemBase& system, const ParamError& error) {
    if (error.warning)
        log::warn(kTarget, "{} did not run: parameter {} failed validation: {}", system.name(), error.path, error.message);
    else
        log::error(kTarget, "{} did not run: parameter {} failed validation: {}", system.name(), error.path,
                   error.message);
}

std::string function_name(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_sname || info.dli_saddr != address) return {};
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : info.dli_sname;
    std::free(demangled);
    // Drop the parameter list, and the return type that template functions carry.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (c == ' ' && depth == 0) start = i + 1;
        else if (c == '(' && depth == 0) return name.substr(start, i - start);
    }
    return name.substr(start);
}

namespace detail {
std::string_view nth_member_name(std::string_view names, std::size_t n) {
    for (std::size_t i = 0;; ++i) {
        auto comma = names.find(',');
        auto part = names.substr(0, comma);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (i == n || comma == std::string_view::npos) return part;
        names.remove_prefix(comma + 1);
    }
}
} // namespace detail

namespace {
// The system counts as running until its own commands are applied, so that a command it queued
// cannot start it again (A -> A, or A -> B -> A through commands or a World& parameter).
std::expected<void, std::string> run_one_shot(World& world, SystemBase& sys, void* input) {
    if (sys.running)
        return std::unexpected(fmt::format("System {} is already running: one-shot systems cannot recurse", sys.name()));
    if (auto err = sys.validate(world)) {
        report_param_error(sys, *err);
        return std::unexpected(fmt::format("System {} did not run: parameter {} failed validation: {}", sys.name(),
                                           err->path, err->message));
    }
    struct Running {
        SystemBase& sys;
        explicit Running(SystemBase& s) : sys(s) { sys.running = true; }
        ~Running() { sys.running = false; }
    } running(sys);
    sys.run(world, input, nullptr, nullptr);
    sys.apply_deferred(world);
    return {};
}
} // namespace

std::expected<void, std::string> run_system_cached_raw(World& world, const void* key,
                                                       const std::function<std::unique_ptr<SystemBase>()>& make,
                                                       void* input) {
    std::unique_ptr<SystemBase> uncached;
    SystemBase* sys = nullptr;
    if (key) {
        auto& slot = world.cached_systems()[key];
        if (!slot) slot = make();
        sys = slot.get();
    } else {
        uncached = make();
        sys = uncached.get();
    }
    return run_one_shot(world, *sys, input);
}

namespace {
struct RegisteredSystems {
    std::vector<std::unique_ptr<SystemBase>> systems; // id = index + 1
};
} // namespace

SystemId register_system_raw(World& world, std::unique_ptr<SystemBase> system) {
    world.init_resource<RegisteredSystems>();
    auto& list = world.get_resource<RegisteredSystems>()->systems;
    list.push_back(std::move(system));
    return SystemId{std::uint32_t(list.size())};
}

std::expected<void, std::string> run_system(World& world, SystemId id) {
    auto* registered = world.get_resource<RegisteredSystems>();
    if (!registered || id.value == 0 || id.value > registered->systems.size())
        return std::unexpected(fmt::format("System #{} does not exist", id.value));
    // The list may grow while the system runs; the system itself stays where it is.
    SystemBase* sys = registered->systems[id.value - 1].get();
    return run_one_shot(world, *sys, nullptr);
}

void Commands::run_system(SystemId id) {
    queue([id](World& w) {
        if (auto r = engine::ecs::run_system(w, id); !r) log_command_error(r.error());
    });
}

// ---------------------------------------------------------------- hierarchy

std::vector<Entity> ancestors(const World& world, Entity e) {
    std::vector<Entity> out;
    for (Entity p = World::parent_in_hierarchy(world, e); p != Entity::PLACEHOLDER && world.contains(p);
         p = World::parent_in_hierarchy(world, p)) {
        if (out.size() > 100000) break; // a cycle would be a bug elsewhere; never hang on it
        out.push_back(p);
    }
    return out;
}

Entity root_ancestor(const World& world, Entity e) {
    auto up = ancestors(world, e);
    return up.empty() ? e : up.back();
}

std::vector<Entity> descendants(const World& world, Entity e) {
    std::vector<Entity> out;
    std::vector<Entity> stack{e};
    while (!stack.empty()) {
        Entity cur = stack.back();
        stack.pop_back();
        if (cur != e) out.push_back(cur);
        if (const auto* c = world.get<Children>(cur))
            for (auto it = c->entities.rbegin(); it != c->entities.rend(); ++it) stack.push_back(*it);
        if (out.size() > 10000000) break;
    }
    return out;
}

} // namespace engine::ecs
