/*
 * Builds an application from plugins and drives its frames. Schedules live in the world as a
 * resource and are found by label, both by App and by running systems. run() finishes the plugins,
 * then hands over to a custom runner or calls update() until an AppExit message turns up. Each
 * update() runs Startup the first time only, then the main schedules in a fixed order, with
 * FixedUpdate repeated to catch up with the clock. The core plugins supply logging, time and
 * transforms.
 */
#include "engine/app/app.hpp"

#include "engine/ecs/transform.hpp"
#include "engine/reflect/registry.hpp"
#include "engine/log/log.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace engine::app {

namespace {
constexpr std::string_view kTarget = "engine::app";

// A named function, so that TimePlugin can order update_time() after it by its address.
void update_messages_system(ecs::World& world) { world.update_messages(); }
} // namespace

// ---------------------------------------------------------------- schedules

Schedule* Schedules::get(const ScheduleLabel& label) {
    for (auto& s : schedules_)
        if (s.label() == label) return &s;
    return nullptr;
}

Schedule& Schedules::entry(const ScheduleLabel& label) {
    if (auto* s = get(label)) return *s;
    schedules_.emplace_back(label);
    return schedules_.back();
}

std::optional<Schedule> Schedules::take(const ScheduleLabel& label) {
    for (auto it = schedules_.begin(); it != schedules_.end(); ++it)
        if (it->label() == label) {
            std::optional<Schedule> out(std::move(*it));
            schedules_.erase(it);
            return out;
        }
    return std::nullopt;
}

void Schedules::put(Schedule schedule) { schedules_.push_back(std::move(schedule)); }

// Does nothing when the store or the label is missing. The schedule goes back at the end of the
// store, which is harmless because lookups go by label and not by position.
void run_schedule(ecs::World& world, const ScheduleLabel& label) {
    auto* schedules = world.get_resource<Schedules>();
    if (!schedules) return;
    auto taken = schedules->take(label);
    if (!taken) return;
    // The schedule is out of the store while it runs, so its systems may run other schedules.
    taken->run(world);
    // Looked up again, because the systems had the whole world and may have replaced or removed
    // the store.
    auto* after = world.get_resource<Schedules>();
    if (after) after->put(std::move(*taken));
}

// ---------------------------------------------------------------- plugin groups

std::size_t PluginGroupBuilder::index_of(const void* key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].key == key) return i;
    log::fatal("Plugin group has no member of the requested plugin type");
}

void PluginGroupBuilder::add_to(App& app) {
    for (auto& e : entries_)
        if (e.enabled) e.add(app);
}

std::vector<std::string> PluginGroupBuilder::names() const {
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (e.enabled) out.push_back(e.name);
    return out;
}

// ---------------------------------------------------------------- app

App::App() : world_(std::make_unique<ecs::World>()) {
    // The store goes in first, since entry() and add_systems() below look it up.
    world_->insert_resource(Schedules{});
    // Every type declared for reflection is in the registry before any plugin is built.
    reflect::TypeRegistry registry;
    reflect::register_all_types(registry);
    world_->insert_resource(std::move(registry));
    world_->add_message<AppExit>();
    for (auto label : {Startup, First, PreUpdate, StateTransition, FixedUpdate, Update, PostUpdate, Last})
        world_->resource<Schedules>().entry(label);
    add_systems(First, SystemConfigs(&update_messages_system));
}

App::~App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

void App::register_plugin(const void* key, std::string name) {
    if (added_.contains(key)) log::fatal(fmt::format("Error adding plugin {}: plugin was already added in application", name));
    // The size is read before the push, so it is the index the new holder is about to get: the
    // third plugin maps to 2.
    added_.emplace(key, plugins_.size());
    plugins_.push_back(PluginHolder{std::move(name), {}, {}, {}});
}

std::vector<std::string> App::plugin_names() const {
    std::vector<std::string> out;
    for (const auto& p : plugins_) out.push_back(p.name);
    return out;
}

Schedule& App::schedule(const ScheduleLabel& label) { return world_->resource<Schedules>().entry(label); }

App& App::add_systems(const ScheduleLabel& label, SystemConfigs configs) {
    schedule(label).add_systems(std::move(configs));
    return *this;
}

App& App::configure_sets(const ScheduleLabel& label, SetConfigs configs) {
    schedule(label).configure_sets(std::move(configs));
    return *this;
}

std::vector<std::string> App::system_names(const ScheduleLabel& label) {
    // Uses get() and not entry(), so that asking about an unknown label does not create it.
    auto* s = world_->resource<Schedules>().get(label);
    return s ? s->system_names() : std::vector<std::string>{};
}

bool App::plugins_ready() {
    for (std::size_t i = 0; i < plugins_.size(); ++i)
        if (plugins_[i].ready && !plugins_[i].ready(*this)) return false;
    return true;
}

void App::finish() {
    if (finished_) return;
    // A plugin that is not ready yet (work still running elsewhere) is waited for.
    while (!plugins_ready()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Set before the callbacks run, so one that calls finish() again does not start them over. The
    // finish callbacks all come before the first cleanup, which can therefore rely on their
    // results.
    finished_ = true;
    for (std::size_t i = 0; i < plugins_.size(); ++i)
        if (plugins_[i].finish) plugins_[i].finish(*this);
    for (std::size_t i = 0; i < plugins_.size(); ++i)
        if (plugins_[i].cleanup) plugins_[i].cleanup(*this);
}

void App::run_main_schedules() {
    run_schedule(*world_, First);
    run_schedule(*world_, PreUpdate);
    run_schedule(*world_, StateTransition);
    if (auto* fixed = world_->get_resource<FixedTime>()) {
        const auto* time = world_->get_resource<Time>();
        const Duration frame_delta = time ? time->delta : Duration();
        // A long frame adds at most max_delta, which limits the catching up. With a timestep of 10
        // ms, 4 ms left over and a frame of 27 ms, the total of 31 ms gives three steps and leaves
        // 1 ms.
        fixed->overstep += std::min(frame_delta, fixed->max_delta);
        // The frame clock is set aside while the fixed steps run and put back untouched after.
        std::optional<Time> frame_time;
        if (time) frame_time = *time;
        constexpr int kMaxSteps = 64;
        int steps = 0;
        // A zero timestep would take nothing off the overstep, so no steps run for it. kMaxSteps
        // bounds the work of a single frame.
        for (; !fixed->timestep.is_zero() && fixed->overstep >= fixed->timestep && steps < kMaxSteps; ++steps) {
            fixed->overstep -= fixed->timestep;
            fixed->elapsed += fixed->timestep;
            // During the steps Time reads as the fixed clock, so systems in FixedUpdate see a
            // delta of one timestep.
            if (auto* t = world_->get_resource<Time>()) {
                t->delta = fixed->timestep;
                t->elapsed = fixed->elapsed;
            }
            run_schedule(*world_, FixedUpdate);
            fixed = world_->get_resource<FixedTime>();
            if (!fixed) break;
        }
        // Time still owed after 64 steps is dropped down to its part below one timestep: with
        // steps of 10 ms, 37 ms becomes 7 ms. Otherwise the backlog would carry over into the
        // following frames.
        if (fixed && steps == kMaxSteps && fixed->overstep >= fixed->timestep)
            fixed->overstep = Duration::from_nanos(fixed->overstep.as_nanos() % fixed->timestep.as_nanos());
        if (auto* t = world_->get_resource<Time>(); t && frame_time) *t = *frame_time;
    } else {
        run_schedule(*world_, FixedUpdate);
    }
    run_schedule(*world_, Update);
    run_schedule(*world_, PostUpdate);
    run_schedule(*world_, Last);
}

void App::update() {
    finish();
    if (!started_) {
        started_ = true;
        // Startup comes before the first run of First, so update_time() has not advanced the clock
        // yet.
        run_schedule(*world_, Startup);
    }
    run_main_schedules();
}

std::optional<AppExit> App::should_exit() const {
    const auto* messages = world_->get_resource<ecs::Messages<AppExit>>();
    if (!messages) return std::nullopt;
    std::optional<AppExit> out;
    // The first message counts, except that a nonzero code replaces a zero one: codes 0, 3 and 5
    // give 3.
    for (const auto* m : messages->all())
        if (!out || (out->code == 0 && m->code != 0)) out = *m;
    return out;
}

int App::run() {
    finish();
    if (runner_) return runner_(*this);
    for (;;) {
        update();
        if (auto exit = should_exit()) return exit->code;
    }
}

// ---------------------------------------------------------------- core plugins

namespace {
struct TimeClock {
    bool started = false;
    std::chrono::steady_clock::time_point last;
};

// The first run only sets the starting point and advances by zero, even with a manual duration.
// The last reading follows the real clock in manual mode too, so switching back does not add all
// the time spent there at once.
void update_time(ResMut<Time> time, Res<TimeUpdateStrategy> strategy, ecs::Local<TimeClock> clock) {
    auto now = std::chrono::steady_clock::now();
    Duration delta;
    if (clock->started) {
        if (strategy->kind == TimeUpdateStrategy::Kind::ManualDuration)
            delta = strategy->manual;
        else
            delta = Duration::from_nanos(
                std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now - clock->last).count()));
    }
    clock->started = true;
    clock->last = now;
    time->advance_by(delta);
}

void propagate_transforms_system(ecs::World& world) { ecs::propagate_transforms(world); }
} // namespace

void TimePlugin::build(App& app) {
    app.init_resource<Time>();
    // With this resource present, run_main_schedules() runs FixedUpdate in fixed steps; without
    // it, once per frame.
    app.init_resource<FixedTime>();
    app.init_resource<TimeUpdateStrategy>();
    app.add_systems(First, SystemConfigs(&update_time).after(&update_messages_system));
}

void TransformPlugin::build(App& app) {
    app.add_systems(PostUpdate, SystemConfigs(&propagate_transforms_system).in_set(TransformSystems::Propagate));
}

void LogPlugin::build(App&) { log::set_filter(log::Filter::parse(filter)); }

PluginGroupBuilder HeadlessPlugins::build() {
    PluginGroupBuilder b;
    b.add(LogPlugin{});
    b.add(TimePlugin{});
    b.add(TransformPlugin{});
    return b;
}

} // namespace engine::app
