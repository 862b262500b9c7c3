// Systems in schedules: change detection across runs, sync points, conditions, one-shot systems,
// parameter validation, plugins.
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"

#include <gtest/gtest.h>

using namespace engine::app;
using namespace engine::ecs;

namespace sched_test {

struct Score {
    int value = 0;
    bool operator==(const Score&) const = default;
};
struct Gate {
    bool open = true;
};
struct Counter {
    int value = 0;
};
// Shared by the tests below that check run order; each clears it before the update it measures,
// since entries from earlier tests stay in it.
std::vector<std::string> g_log;

// ---- change detection
std::vector<int> g_seen_changed;
// The counter is tested before s-> is touched, because going through -> on a Mut marks the
// component changed even if the value stays the same. With a counter of 0 the loop therefore
// leaves no mark.
void write_score(Query<Mut<Score>> q, Res<Counter> c) {
    for (auto s : q)
        if (c->value > 0) s->value += c->value;
}
void read_changed(Query<const Score&, Changed<Score>> q) {
    for (const auto& s : q) g_seen_changed.push_back(s.value);
}
// Serves as a run condition for a single system and for a whole set.
bool gate_open(Res<Gate> g) { return g->open; }

// The writer runs in all three frames and adds 1 each time, but the gate holds the reader back in
// the first two. Its first real run then reports the entity once with the final value 3, not once
// for each missed write.
TEST(Schedule, SkippedSystemSeesEveryChangeSinceItLastRan) {
    App app;
    app.insert_resource(Counter{1}).insert_resource(Gate{false});
    app.world().spawn(Score{0});
    app.add_systems(Update, chain(write_score, SystemConfigs(read_changed).run_if(gate_open)));
    g_seen_changed.clear();
    app.update();
    app.update();
    EXPECT_TRUE(g_seen_changed.empty());
    app.world().resource_mut<Gate>().open = true;
    app.update(); // first run: sees the value as changed
    EXPECT_EQ(g_seen_changed, (std::vector<int>{3}));
    app.world().resource_mut<Counter>().value = 0;
    app.update(); // nothing written since: nothing seen
    EXPECT_EQ(g_seen_changed.size(), 1u);
}

// ---- Mut semantics
int g_added = 0, g_changed = 0;
// Stores the counts of its latest run only, so a test reads the globals after the update it cares
// about.
void count_added_changed(Query<Entity, Added<Score>> added, Query<Entity, Changed<Score>> changed) {
    g_added = int(added.count());
    g_changed = int(changed.count());
}
// Reads through get(), which leaves no mark, so an equal value passes through without the
// component counting as changed.
void touch_with_same_value(Query<Mut<Score>> q) {
    for (auto s : q) s.set_if_neq(Score{s.get().value}); // equal: no mark
}
// The value really grows by 1 on each run, yet change detection is not told.
void bypass(Query<Mut<Score>> q) {
    for (auto s : q) s.bypass_change_detection().value += 1;
}
void deref_write(Query<Mut<Score>> q) {
    for (auto s : q) s->value = s.get().value; // same value, but written through ->: marked
}

TEST(Schedule, AddedIsFirstInsertOnlyAndMutMarksExactly) {
    App app;
    Entity e = app.world().spawn(Score{1});
    app.add_systems(Update, count_added_changed);
    app.update();
    EXPECT_EQ(g_added, 1);
    EXPECT_EQ(g_changed, 1);
    app.world().insert(e, Score{2}); // re-insert: changed, not added
    app.update();
    EXPECT_EQ(g_added, 0);
    EXPECT_EQ(g_changed, 1);
    app.update();
    EXPECT_EQ(g_changed, 0);

    App app2;
    app2.world().spawn(Score{1});
    app2.add_systems(Update, chain(touch_with_same_value, bypass, count_added_changed));
    app2.update();
    // The first update counts the fresh spawn as changed, so only the count left by the second one
    // shows what the two writers marked: 0 here, 1 for deref_write below.
    app2.update();
    EXPECT_EQ(g_changed, 0);
    EXPECT_EQ(app2.world().resource<Schedules>().get(Update)->system_count(), 3u);
    App app3;
    app3.world().spawn(Score{1});
    app3.add_systems(Update, chain(deref_write, count_added_changed));
    app3.update();
    app3.update();
    EXPECT_EQ(g_changed, 1);
}

// A system never sees its own writes on its next run.
int g_self_seen = -1;
// The count is taken before the loop writes. The increment made at the end of one run is thus the
// only change the next run could see, and it is left out.
void writes_and_reads(Query<Mut<Score>> w, Query<Entity, Changed<Score>> r) {
    g_self_seen = int(r.count());
    for (auto s : w) s->value++;
}
TEST(Schedule, SystemDoesNotSeeItsOwnWrites) {
    App app;
    app.world().spawn(Score{0});
    app.add_systems(Update, writes_and_reads);
    app.update();
    EXPECT_EQ(g_self_seen, 1); // first run sees everything
    app.update();
    EXPECT_EQ(g_self_seen, 0);
}

// ---- sync points
struct Marker {};
int g_markers_seen = -1;
void spawn_marker(Commands c) { c.spawn(Marker{}); }
void count_markers(Query<Entity, With<Marker>> q) { g_markers_seen = int(q.count()); }

TEST(Schedule, CommandsApplyBetweenOrderedSystemsOnly) {
    {
        App app;
        app.add_systems(Update, chain(spawn_marker, count_markers));
        app.update();
        EXPECT_EQ(g_markers_seen, 1);
    }
    {
        App app; // unordered: the reader sees the spawn only next frame
        app.add_systems(Update, spawn_marker);
        app.add_systems(Update, count_markers);
        // spawn_marker was added first, so a count of 0 shows that being added earlier does not
        // make its commands apply before the reader runs.
        app.update();
        EXPECT_EQ(g_markers_seen, 0);
        app.update();
        // Still 1 and not 2: the marker spawned in the first frame is there, the one queued in
        // this frame is not yet.
        EXPECT_EQ(g_markers_seen, 1);
    }
    {
        App app; // ordered via after(): a sync point too
        // Added ahead of the system it must follow, so the order checked below comes from after()
        // and not from the order of the add calls.
        app.add_systems(Update, SystemConfigs(count_markers).after(spawn_marker));
        app.add_systems(Update, spawn_marker);
        app.update();
        EXPECT_EQ(g_markers_seen, 1);
        EXPECT_EQ(app.schedule(Update).execution_order().front(), "sched_test::spawn_marker");
    }
}

// ---- sets, conditions and short-circuit
enum class Phase { A, B, C };
void a_sys() { g_log.push_back("a"); }
void b_sys() { g_log.push_back("b"); }
void c_sys() { g_log.push_back("c"); }
int g_second_evaluated = 0;
bool always_false() { return false; }
bool counting_true() {
    ++g_second_evaluated;
    return true;
}

// The systems are added in the reverse order c, b, a, so the log can only read a, b, c through the
// chained sets. Closing the gate drops b alone; the set after it does not depend on B having run.
TEST(Schedule, ChainedSetsOrderSystemsAndSetConditionsGateThem) {
    App app;
    app.insert_resource(Gate{true});
    app.configure_sets(Update, chain_sets(Phase::A, Phase::B, Phase::C));
    app.configure_sets(Update, SetConfigs(Phase::B).run_if(gate_open));
    app.add_systems(Update, SystemConfigs(c_sys).in_set(Phase::C));
    app.add_systems(Update, SystemConfigs(b_sys).in_set(Phase::B));
    app.add_systems(Update, SystemConfigs(a_sys).in_set(Phase::A));
    g_log.clear();
    app.update();
    EXPECT_EQ(g_log, (std::vector<std::string>{"a", "b", "c"}));
    app.world().resource_mut<Gate>().open = false;
    g_log.clear();
    app.update();
    EXPECT_EQ(g_log, (std::vector<std::string>{"a", "c"}));
}

// Phase B has no systems here, yet A must still come before C through it. Adding c_sys first keeps
// the add order from giving the right answer by chance.
TEST(Schedule, AnEmptySetInAChainStillOrdersItsNeighbours) {
    App app;
    app.configure_sets(Update, chain_sets(Phase::A, Phase::B, Phase::C));
    app.add_systems(Update, SystemConfigs(c_sys).in_set(Phase::C));
    app.add_systems(Update, SystemConfigs(a_sys).in_set(Phase::A));
    g_log.clear();
    app.update();
    EXPECT_EQ(g_log, (std::vector<std::string>{"a", "c"}));
}

// The left condition is false, so the right one is not evaluated and its counter stays 0. a_sys is
// skipped, and b_sys runs because its negated condition is true.
TEST(Schedule, AndShortCircuitsAndNamesJoin) {
    App app;
    auto cond = and_(Condition(always_false), Condition(counting_true));
    EXPECT_EQ(cond.name(), "sched_test::always_false && sched_test::counting_true");
    app.add_systems(Update, SystemConfigs(a_sys).run_if(cond));
    app.add_systems(Update, SystemConfigs(b_sys).run_if(not_(Condition(always_false))));
    g_log.clear();
    g_second_evaluated = 0;
    app.update();
    EXPECT_EQ(g_second_evaluated, 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"b"}));
}

// ---- one-shot systems and nested command order
void oneshot_inner(Commands c) {
    c.queue([](World&) { g_log.push_back("inner command"); });
}
// The one-shot run is itself a queued command between two others; what oneshot_inner queues has to
// land before "outer 2".
void oneshot_outer(Commands c) {
    c.queue([](World&) { g_log.push_back("outer 1"); });
    c.run_system_cached(oneshot_inner);
    c.queue([](World&) { g_log.push_back("outer 2"); });
}
// The inner call fails while this system is already running. That result is only logged here, so
// the outer call still returns success.
void recursive_oneshot(World& w) {
    auto r = run_system_cached(w, recursive_oneshot);
    g_log.push_back(r ? "recursed" : "refused");
}
void with_input(In<int> in, ResMut<Counter> c) { c->value += *in; }

TEST(Schedule, OneShotCommandsApplyBeforeTheNextOuterCommand) {
    App app;
    app.insert_resource(Counter{});
    app.add_systems(Update, oneshot_outer);
    g_log.clear();
    app.update();
    EXPECT_EQ(g_log, (std::vector<std::string>{"outer 1", "inner command", "outer 2"}));
    g_log.clear();
    EXPECT_TRUE(run_system_cached(app.world(), recursive_oneshot).has_value());
    EXPECT_EQ(g_log, (std::vector<std::string>{"refused"}));
    // The two inputs reach separate runs of the same system and add up in the resource: 0 + 5 + 2
    // = 7.
    EXPECT_TRUE(run_system_cached_with(app.world(), with_input, 5).has_value());
    EXPECT_TRUE(run_system_cached_with(app.world(), with_input, 2).has_value());
    EXPECT_EQ(app.world().resource<Counter>().value, 7);
}

// ---- validation and parameter structs
struct Missing {};
// Nested inside Outer so that a missing resource lies two levels below the system's parameter, and
// the logged path has to name both structs and both members.
struct Telemetry {
    Res<Counter> counter;
    Res<Missing> pattern_resolver;
};
ENGINE_SYSTEM_PARAM(Telemetry, counter, pattern_resolver)
struct Outer {
    Query<Entity> all;
    Telemetry telemetry;
};
ENGINE_SYSTEM_PARAM(Outer, all, telemetry)
int g_ran = 0;
void needs_manager(Outer) { ++g_ran; }
void needs_message(MessageReader<Score>) { ++g_ran; }
void needs_single(Single<Entity, const Score&>) { ++g_ran; }

// Each of the three systems lacks one thing: a resource, a message type or a matching entity. All
// are skipped in the first update without stopping the app, and once the three are supplied each
// runs once, giving 3.
TEST(Schedule, FailedValidationSkipsAndNamesTheMemberPath) {
    engine::log::CaptureSink logs;
    App app;
    app.insert_resource(Counter{});
    app.add_systems(Update, systems(needs_manager, needs_message, needs_single));
    g_ran = 0;
    app.update();
    EXPECT_EQ(g_ran, 0);
    EXPECT_TRUE(logs.contains("sched_test::Outer::telemetry > sched_test::Telemetry::pattern_resolver"));
    EXPECT_TRUE(logs.contains("Resource does not exist"));
    EXPECT_TRUE(logs.contains("Message not initialized"));
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn, "expected exactly one matching entity, found 0"));
    app.insert_resource(Missing{});
    app.add_message<Score>();
    app.world().spawn(Score{});
    app.update();
    EXPECT_EQ(g_ran, 3);
}

// ---- commands on dead entities
TEST(Schedule, CommandsOnDespawnedEntitiesWarnAndDoNothing) {
    engine::log::CaptureSink logs;
    App app;
    Entity e = app.world().spawn();
    app.world().despawn(e);
    CommandQueue q;
    Commands c(app.world(), q);
    // Both commands are queued for an entity that is already dead, so the check happens when the
    // queue is applied and ends in a warning.
    c.entity(e).insert(Score{});
    c.entity(e).despawn();
    q.apply(app.world());
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn, "does not exist"));
}

// ---- plugins
void plugin_one(App& app) { app.insert_resource(Counter{1}); }
// Adds to a Counter that plugin_one inserts, so it has to be built after it.
struct TwoPlugin {
    int v = 2;
    void build(App& app) { app.world().resource_mut<Counter>().value += v; }
};
struct Group {
    PluginGroupBuilder build() {
        PluginGroupBuilder b;
        b.add(plugin_one).add(TwoPlugin{});
        return b;
    }
};

TEST(App, PluginsBuildInOrderGroupsCanReplaceAndDuplicatesAreFatal) {
    App app;
    auto g = Group{}.build();
    // set() swaps the plugin of the same type and keeps its place in the group. The result is 1 +
    // 40 = 41, where the default would have given 3.
    g.set(TwoPlugin{40});
    g.add_to(app);
    EXPECT_EQ(app.world().resource<Counter>().value, 41);
    EXPECT_EQ(app.plugin_names(), (std::vector<std::string>{"sched_test::plugin_one", "sched_test::TwoPlugin"}));
    // Must be alive for the two checks below: it turns a fatal log into an exception that the test
    // can catch.
    engine::log::ThrowOnFatal guard;
    EXPECT_THROW(app.add_plugins(plugin_one), engine::log::FatalError);
    EXPECT_THROW(app.add_plugins(TwoPlugin{}), engine::log::FatalError);
}

TEST(App, ExitMessageEndsTheDefaultRunner) {
    App app;
    // The Local keeps its count between frames, so the exit message is written in the third one,
    // and run() returns the code it carries.
    app.add_systems(Update, [](MessageWriter<AppExit> w, Local<int> frames) {
        if (++*frames == 3) w.write(AppExit{0});
    });
    EXPECT_EQ(app.run(), 0);
}

} // namespace sched_test
