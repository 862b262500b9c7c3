// Timing rules the game builds on: when conditions are evaluated, group conditions of chained
// sets, Single with change filters, the fixed-step clock, refused set cycles, plugin readiness.
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"

#include <gtest/gtest.h>

using namespace engine::app;
using namespace engine::ecs;

namespace timing_test {

// Runs small apps frame by frame and checks when conditions, filters, clocks and plugin steps take
// effect. Most systems here are plain functions without captures, so they report through globals
// of this namespace, which outlive a test; a log or counter is therefore cleared right before the
// frames it judges. Components and resources such as Token, Marker and Mode carry just enough
// state to flip a condition, and a test reads the outcome after app.update() or app.run() returns.
struct Token {};
struct Marker {};
struct Mode {
    bool combat = true;
};
std::vector<std::string> g_log;

void insert_token(Commands c) {
    c.insert_resource(Token{});
}
void spawn_marker(Commands c) {
    c.spawn(Marker{});
}
void use_token() {
    g_log.push_back("used");
}

TEST(RunConditions, SeeTheCommandsOfSystemsOrderedBeforeThem) {
    struct Case {
        const char* name;
        void (*writer)(Commands);
        Condition condition;
    };
    const Case cases[] = {
        {"resource_exists", insert_token, resource_exists<Token>()},
        {"any_with_component", spawn_marker, any_with_component<Marker>()},
    };
    for (const auto& c : cases) {
        App app;
        // The writer only queues a command. use_token can run in this single frame only if that
        // command is applied before the condition is evaluated; a verdict taken at the start of
        // the frame would leave the log empty.
        app.add_systems(Update, chain(c.writer, SystemConfigs(use_token).run_if(c.condition)));
        g_log.clear();
        app.update();
        EXPECT_EQ(g_log, (std::vector<std::string>{"used"})) << c.name;
    }
    // The same for a set condition: the set is chained after the writer's set.
    enum class Step { Write, Use };
    App app;
    app.configure_sets(Update, chain_sets(Step::Write, Step::Use));
    app.configure_sets(Update, SetConfigs(Step::Use).run_if(resource_exists<Token>()));
    // The user is added before the writer, so the order of the sets, not the order of
    // registration, has to put the write first.
    app.add_systems(Update, SystemConfigs(use_token).in_set(Step::Use));
    app.add_systems(Update, SystemConfigs(insert_token).in_set(Step::Write));
    g_log.clear();
    app.update();
    EXPECT_EQ(g_log, (std::vector<std::string>{"used"}));
}

enum class Combat { Start, Act, Advance };
int g_mode_checks = 0;
// Counts its own evaluations, which tells one verdict shared by the group from one verdict per
// set.
bool is_combat(Res<Mode> m) {
    ++g_mode_checks;
    return m->combat;
}
// Ends combat at once (a resource write takes effect immediately).
void end_combat(ResMut<Mode> m) {
    g_log.push_back("start");
    m->combat = false;
}
void act() {
    g_log.push_back("act");
}
void advance() {
    g_log.push_back("advance");
}

TEST(RunConditions, GroupConditionOfChainedSetsIsEvaluatedOnceAFrameForAllOfThem) {
    struct Case {
        bool distributive;
        std::vector<std::string> first_frame;
        int checks;
    };
    const Case cases[] = {
        {false, {"start", "act", "advance"}, 1}, // the group decided at Start: all run
        {true, {"start"}, 3},                    // one verdict per set: the later sets see the flip
    };
    for (const auto& c : cases) {
        App app;
        app.insert_resource(Mode{true});
        auto sets = chain_sets(Combat::Start, Combat::Act, Combat::Advance);
        app.configure_sets(Update, c.distributive ? std::move(sets).distributive_run_if(is_combat)
                                                  : std::move(sets).run_if(is_combat));
        // Added in reverse, so the expected log order can come only from the chained sets.
        app.add_systems(Update, SystemConfigs(advance).in_set(Combat::Advance));
        app.add_systems(Update, SystemConfigs(act).in_set(Combat::Act));
        app.add_systems(Update, SystemConfigs(end_combat).in_set(Combat::Start));
        g_log.clear();
        g_mode_checks = 0;
        app.update();
        EXPECT_EQ(g_log, c.first_frame) << c.distributive;
        // In the distributive case the condition is true for Start, then false for Act and for
        // Advance because end_combat has cleared the flag: 3 checks, one system run. In the group
        // case the flag flips too, but the verdict is not taken again.
        EXPECT_EQ(g_mode_checks, c.checks) << c.distributive;
        g_log.clear();
        app.update(); // explore mode now: nothing of any set runs
        EXPECT_TRUE(g_log.empty()) << c.distributive;
    }
}

struct Hp {
    int value = 0;
};
int g_single_runs = 0;
// Runs only when exactly one entity passes the filter; with none the system is skipped, so the
// counter counts frames with one match.
void on_changed_hp(Single<Entity, Changed<Hp>>) {
    ++g_single_runs;
}

TEST(SingleParam, ChangeFiltersCountWithTheSystemsOwnLastRun) {
    engine::log::CaptureSink logs;
    App app;
    app.world().spawn(Hp{1});
    app.add_systems(Update, on_changed_hp);
    g_single_runs = 0;
    app.update(); // first run: the one entity counts as changed
    EXPECT_EQ(g_single_runs, 1);
    app.update(); // nothing changed since: skipped, not run with an empty item
    EXPECT_EQ(g_single_runs, 1);
    EXPECT_TRUE(logs.contains("found 0"));
    app.world().spawn(Hp{2});
    app.update(); // two entities, but only the new one changed since the last run
    EXPECT_EQ(g_single_runs, 2);
}

// ---- fixed step
std::vector<Duration> g_fixed_deltas;
// Reads the same Time resource as record_update; while FixedUpdate runs, its delta is the fixed
// step instead of the frame's length.
void record_fixed(Res<Time> t) {
    g_fixed_deltas.push_back(t->delta);
}
Duration g_update_delta;
void record_update(Res<Time> t) {
    g_update_delta = t->delta;
}

TEST(FixedStep, LongFrameRunsABoundedNumberOfStepsAndLeavesNoBacklog) {
    App app;
    app.add_plugins(TimePlugin{});
    app.add_systems(FixedUpdate, record_fixed);
    app.add_systems(Update, record_update);
    const auto step = app.world().resource<FixedTime>().timestep;
    const auto cap = app.world().resource<FixedTime>().max_delta;
    app.update(); // first frame: zero delta
    // A manual duration replaces the measured frame time, so the number of steps below does not
    // depend on how fast the machine is.
    app.insert_resource(TimeUpdateStrategy::manual_duration(Duration::from_secs(5)));
    g_fixed_deltas.clear();
    app.update();
    // The first frame had zero delta, so nothing was accumulated before this one and the count is
    // the whole steps that fit in the cap. With a step of 20 ms and a cap of 250 ms, for example,
    // it would be 12, with 10 ms left as overstep.
    EXPECT_EQ(g_fixed_deltas.size(), cap.as_nanos() / step.as_nanos());
    for (auto d : g_fixed_deltas)
        EXPECT_EQ(d, step);                            // the step, not the 5 s frame
    EXPECT_EQ(g_update_delta, Duration::from_secs(5)); // the frame clock is back for Update
    app.insert_resource(TimeUpdateStrategy::manual_duration(step));
    g_fixed_deltas.clear();
    app.update();
    // What is left of the capped frame is less than a step, so one more step of time cannot fill
    // more than two. Had the time above the cap been kept, many more steps would run here.
    EXPECT_LE(g_fixed_deltas.size(), 2u); // no backlog from the stall
    const auto& fixed = app.world().resource<FixedTime>();
    EXPECT_LT(fixed.overstep, step);
}

// ---- set hierarchy cycles
enum class S { X, Y, Z };
void in_x() {}

TEST(Schedule, SetHierarchyCyclesAreRefused) {
    // Turns a fatal log entry into a FatalError exception for as long as it lives, so it must
    // outlive the updates below.
    engine::log::ThrowOnFatal guard;
    struct Case {
        const char* name;
        void (*configure)(App&);
    };
    const Case cases[] = {
        {"X in Y, Y in X",
         [](App& a) {
             a.configure_sets(Update, SetConfigs(S::X).in_set(S::Y));
             a.configure_sets(Update, SetConfigs(S::Y).in_set(S::X));
         }},
        {"X in X", [](App& a) { a.configure_sets(Update, SetConfigs(S::X).in_set(S::X)); }},
        {"X in Y in Z in X",
         [](App& a) {
             a.configure_sets(Update, SetConfigs(S::X).in_set(S::Y));
             a.configure_sets(Update, SetConfigs(S::Y).in_set(S::Z));
             a.configure_sets(Update, SetConfigs(S::Z).in_set(S::X));
         }},
        {"X in Y, X before Y",
         [](App& a) {
             // X is part of Y, so placing X before Y asks X to finish before it starts. This cycle
             // needs both the nesting and the ordering; neither alone makes one.
             a.configure_sets(Update, SetConfigs(S::X).in_set(S::Y));
             a.configure_sets(Update, chain_sets(S::X, S::Y));
         }},
    };
    for (const auto& c : cases) {
        App app;
        c.configure(app);
        app.add_systems(Update, SystemConfigs(in_x).in_set(S::X));
        try {
            // configure ran outside the try block, so the refusal is expected here, when the
            // schedule first runs, and not while the sets are configured.
            app.update();
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const engine::log::FatalError& e) {
            EXPECT_NE(e.message.find("Schedule Update has"), std::string::npos) << e.message;
            EXPECT_NE(e.message.find("cycle among"), std::string::npos) << e.message;
        }
    }
    App fine; // nesting without a cycle is fine
    fine.configure_sets(Update, SetConfigs(S::X).in_set(S::Y));
    fine.configure_sets(Update, chain_sets(S::Y, S::Z));
    fine.add_systems(Update, SystemConfigs(in_x).in_set(S::X));
    EXPECT_NO_THROW(fine.update());
}

int returns_int() {
    return 1;
}
bool returns_bool() {
    return true;
}
// An int converts to bool implicitly, so a constructor that asked only for a convertible result
// would accept this function.
static_assert(!std::is_constructible_v<Condition, int (*)()>, "a condition returning int is refused");
static_assert(std::is_constructible_v<Condition, bool (*)()>);

// ---- plugin life cycle
struct SlowPlugin {
    // Held by shared pointers so that a copy of the plugin still writes to the test's trace and
    // advances the same poll count.
    std::shared_ptr<std::vector<std::string>> trace;
    std::shared_ptr<int> polls;
    void build(App&) { trace->push_back("build"); }
    bool ready(App&) {
        trace->push_back("ready?");
        // The increment comes before the comparison: polls 1 and 2 answer false, poll 3 answers
        // true, which gives the three "ready?" entries.
        return ++*polls >= 3;
    }
    void finish(App&) { trace->push_back("finish"); }
    void cleanup(App&) { trace->push_back("cleanup"); }
};

TEST(App, RunWaitsForEveryPluginToBeReadyBeforeFinishAndCleanup) {
    auto trace = std::make_shared<std::vector<std::string>>();
    App app;
    app.add_plugins(SlowPlugin{trace, std::make_shared<int>(0)});
    // Without this message run() would have no reason to return; the code it carries is the value
    // run() gives back.
    app.add_systems(Update, [](MessageWriter<AppExit> w) { w.write(AppExit{0}); });
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(*trace, (std::vector<std::string>{"build", "ready?", "ready?", "ready?", "finish", "cleanup"}));
}

} // namespace timing_test
