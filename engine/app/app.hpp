#pragma once
// The application: a world, its schedules and the plugins that fill them.
//   App app; app.add_plugins(HeadlessPlugins{}, my_plugin); app.update();
// Plugins are functions `void plugin(App&)` or types with `void build(App&)` (optionally ready,
// finish, cleanup); plugin groups are types with `PluginGroupBuilder build()`. Each plugin's build
// runs at once when it is added; adding a plugin twice is fatal.
#include "engine/app/schedule.hpp"
#include "engine/app/time.hpp"
#include "engine/ecs/ecs.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::app {

using ecs::Commands;
using ecs::Entity;
using ecs::MessageReader;
using ecs::MessageWriter;
using ecs::Query;
using ecs::Res;
using ecs::ResMut;

// Written to end the application; the runner stops after the frame.
struct AppExit {
    int code = 0;
};

class App;

// All schedules of an application, kept in the world so that systems can run them.
class Schedules {
public:
    Schedule* get(const ScheduleLabel& label);
    Schedule& entry(const ScheduleLabel& label);
    std::optional<Schedule> take(const ScheduleLabel& label);
    void put(Schedule schedule);

private:
    std::vector<Schedule> schedules_;
};

// Runs a schedule by label, if it exists. Safe to call from an exclusive system.
void run_schedule(ecs::World& world, const ScheduleLabel& label);

template <class P>
const void* plugin_key() {
    static const char key = 0;
    return &key;
}

class PluginGroupBuilder {
public:
    template <class P>
    PluginGroupBuilder& add(P plugin);
    // Replaces the member of the same plugin type, keeping its place; fatal when absent.
    template <class P>
    PluginGroupBuilder& set(P plugin);
    template <class P>
    PluginGroupBuilder& disable();
    void add_to(App& app);
    std::vector<std::string> names() const;

private:
    struct Entry {
        const void* key;
        std::string name;
        std::function<void(App&)> add;
        bool enabled = true;
    };
    std::size_t index_of(const void* key) const;
    std::vector<Entry> entries_;
};

class App {
public:
    App();
    ~App();
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;

    ecs::World& world() { return *world_; }
    const ecs::World& world() const { return *world_; }

    template <class... Ps>
    App& add_plugins(Ps&&... plugins) {
        (add_plugin(std::forward<Ps>(plugins)), ...);
        return *this;
    }
    App& add_systems(const ScheduleLabel& label, SystemConfigs configs);
    App& configure_sets(const ScheduleLabel& label, SetConfigs configs);
    template <class T>
    App& add_message() {
        world_->add_message<T>();
        return *this;
    }
    template <class T>
    App& insert_resource(T value) {
        world_->insert_resource(std::move(value));
        return *this;
    }
    template <class T>
    App& init_resource() {
        world_->init_resource<T>();
        return *this;
    }
    template <class F>
    App& add_observer(F observer) {
        ecs::add_observer(*world_, std::move(observer));
        return *this;
    }
    Schedule& schedule(const ScheduleLabel& label);

    // Runs one frame: Startup on the first, then First, PreUpdate, StateTransition, the fixed-step
    // loop, Update, PostUpdate and Last.
    void update();
    // Hands control to the runner until the application exits; returns the exit status.
    int run();
    void set_runner(std::function<int(App&)> runner) { runner_ = std::move(runner); }
    // The exit requested during the last frame, if any.
    std::optional<AppExit> should_exit() const;

    std::vector<std::string> plugin_names() const;
    std::vector<std::string> system_names(const ScheduleLabel& label);
    template <class P>
    bool is_plugin_added() const {
        return added_.contains(plugin_key<std::decay_t<P>>());
    }
    bool is_plugin_added(const void* key) const { return added_.contains(key); }
    // Waits until every plugin is ready, then runs every plugin's finish and cleanup, in the order
    // the plugins were added (done by the first update or run).
    void finish();
    // True when every plugin with a ready() reports it ready.
    bool plugins_ready();

private:
    struct PluginHolder {
        std::string name;
        std::function<bool(App&)> ready;
        std::function<void(App&)> finish;
        std::function<void(App&)> cleanup;
    };

    template <class P>
    void add_plugin(P&& plugin);
    void register_plugin(const void* key, std::string name);
    void run_main_schedules();

    std::unique_ptr<ecs::World> world_;
    std::vector<PluginHolder> plugins_;
    std::unordered_map<const void*, std::size_t> added_;
    std::function<int(App&)> runner_;
    bool finished_ = false;
    bool started_ = false;
};

// A plugin that builds from a function pointer.
using PluginFn = void (*)(App&);

template <class P>
void App::add_plugin(P&& plugin) {
    using T = std::decay_t<P>;
    if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
        const void* key = reinterpret_cast<const void*>(plugin);
        auto name = ecs::function_name(key);
        register_plugin(key, name.empty() ? std::string("<function plugin>") : name);
        plugin(*this);
    } else if constexpr (std::is_function_v<T>) {
        add_plugin(&plugin);
    } else if constexpr (requires(T t) { { t.build() } -> std::same_as<PluginGroupBuilder>; }) {
        PluginGroupBuilder builder = plugin.build();
        builder.add_to(*this);
    } else {
        static_assert(requires(T t, App& a) { t.build(a); }, "a plugin has build(App&)");
        register_plugin(plugin_key<T>(), std::string(ecs::type_name<T>()));
        auto holder = std::make_shared<T>(std::forward<P>(plugin));
        holder->build(*this);
        auto& h = plugins_.back();
        if constexpr (requires(T t, App& a) { { t.ready(a) } -> std::convertible_to<bool>; })
            h.ready = [holder](App& a) { return holder->ready(a); };
        if constexpr (requires(T t, App& a) { t.finish(a); }) h.finish = [holder](App& a) { holder->finish(a); };
        if constexpr (requires(T t, App& a) { t.cleanup(a); }) h.cleanup = [holder](App& a) { holder->cleanup(a); };
    }
}

template <class P>
PluginGroupBuilder& PluginGroupBuilder::add(P plugin) {
    using T = std::decay_t<P>;
    if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
        const void* key = reinterpret_cast<const void*>(plugin);
        entries_.push_back({key, ecs::function_name(key), [plugin](App& a) { a.add_plugins(plugin); }});
    } else if constexpr (std::is_function_v<T>) {
        return add(&plugin);
    } else if constexpr (requires(T t) { { t.build() } -> std::same_as<PluginGroupBuilder>; }) {
        PluginGroupBuilder inner = plugin.build();
        for (auto& e : inner.entries_) entries_.push_back(std::move(e));
    } else {
        entries_.push_back({plugin_key<T>(), std::string(ecs::type_name<T>()),
                            [p = std::move(plugin)](App& a) mutable { a.add_plugins(std::move(p)); }});
    }
    return *this;
}

template <class P>
PluginGroupBuilder& PluginGroupBuilder::set(P plugin) {
    using T = std::decay_t<P>;
    auto i = index_of(plugin_key<T>());
    entries_[i].add = [p = std::move(plugin)](App& a) mutable { a.add_plugins(std::move(p)); };
    return *this;
}

template <class P>
PluginGroupBuilder& PluginGroupBuilder::disable() {
    entries_[index_of(plugin_key<P>())].enabled = false;
    return *this;
}

// ---------------------------------------------------------------- common run conditions

template <class T>
Condition resource_exists() {
    return Condition([](std::optional<Res<T>> r) { return r.has_value(); })
        .named(fmt::format("resource_exists<{}>", ecs::type_name<T>()));
}
template <class T>
Condition resource_changed() {
    return Condition([](Res<T> r) { return r.is_changed(); }).named(fmt::format("resource_changed<{}>", ecs::type_name<T>()));
}
template <class T>
Condition resource_exists_and_changed() {
    return Condition([](std::optional<Res<T>> r) { return r && r->is_changed(); })
        .named(fmt::format("resource_exists_and_changed<{}>", ecs::type_name<T>()));
}
template <class T>
Condition on_message() {
    return Condition([](MessageReader<T> r) {
               bool any = !r.is_empty();
               r.clear();
               return any;
           })
        .named(fmt::format("on_message<{}>", ecs::type_name<T>()));
}
template <class T>
Condition any_with_component() {
    return Condition([](Query<Entity, ecs::With<T>> q) { return !q.is_empty(); })
        .named(fmt::format("any_with_component<{}>", ecs::type_name<T>()));
}

// The headless core: frame clock and transform propagation. Window, rendering and input are added
// by their own plugins.
struct TimePlugin {
    void build(App& app);
};
struct TransformPlugin {
    void build(App& app);
};
// The set of the PostUpdate propagation of Transform into GlobalTransform. Systems that move
// entities after Update and must be drawn this frame order themselves before it.
enum class TransformSystems { Propagate };
// Installs the process-wide log filter, e.g. "warn,duskmere=debug".
struct LogPlugin {
    std::string filter = "info";
    void build(App& app);
};
struct HeadlessPlugins {
    PluginGroupBuilder build();
};

} // namespace engine::app
