// Legal uses of the API that used to crash or corrupt memory: recursive one-shot systems,
// observers removed while a trigger runs, World& beside borrowing parameters, hierarchy cycles and
// deep chains, children of a dead parent, capture sinks ended out of order, state-scoped despawn of
// disabled entities. Several of these only show their fault under the sanitizers (the
// DUSKMERE_SANITIZE build runs this suite).
#include "engine/app/state.hpp"
#include "engine/log/log.hpp"

#include <gtest/gtest.h>

using namespace engine::app;
using namespace engine::ecs;

namespace safety_test {

int g_runs = 0;

// ---- one-shot systems
void runs_itself_through_commands(Commands c) {
    ++g_runs;
    c.run_system_cached(runs_itself_through_commands);
}
void ping_pong_b(Commands c);
void ping_pong_a(Commands c) {
    ++g_runs;
    c.run_system_cached(ping_pong_b);
}
void ping_pong_b(Commands c) {
    ++g_runs;
    c.run_system_cached(ping_pong_a);
}
void runs_itself_directly(World& w) {
    ++g_runs;
    (void)run_system_cached(w, runs_itself_directly);
}

TEST(OneShot, RecursionIsRefusedWithAnError) {
    struct Case {
        const char* name;
        std::expected<void, std::string> (*start)(World&);
        int runs;
        bool warned; // through commands the refusal is logged; a direct call returns it
    };
    const Case cases[] = {
        {"itself through commands",
         [](World& w) { return run_system_cached(w, runs_itself_through_commands); }, 1, true},
        {"A -> B -> A", [](World& w) { return run_system_cached(w, ping_pong_a); }, 2, true},
        {"itself directly", [](World& w) { return run_system_cached(w, runs_itself_directly); }, 1, false},
    };
    for (const auto& c : cases) {
        engine::log::CaptureSink logs;
        App app;
        g_runs = 0;
        EXPECT_TRUE(c.start(app.world()).has_value()) << c.name;
        EXPECT_EQ(g_runs, c.runs) << c.name;
        EXPECT_EQ(logs.contains(engine::log::Level::Warn, "one-shot systems cannot recurse"), c.warned)
            << c.name;
    }
}

// ---- registered one-shot systems
struct Clicked {};
void count_run(Commands c) {
    ++g_runs;
    c.queue([](World&) { ++g_runs; }); // its commands apply before the next outer command
}

TEST(OneShot, RegisteredSystemsRunByIdFromCommandsAndObservers) {
    engine::log::CaptureSink logs;
    App app;
    World& w = app.world();
    SystemId id = register_system(w, count_run);
    Entity button = w.spawn();
    add_observer(
        w, [id](On<Clicked>, Commands c) { c.run_system(id); }, button);
    g_runs = 0;
    w.trigger_targets(Clicked{}, button);
    EXPECT_EQ(g_runs, 2);
    EXPECT_TRUE(run_system(w, id).has_value());
    EXPECT_EQ(g_runs, 4);
    // Two registrations of the same function are two systems with their own ids.
    EXPECT_NE(register_system(w, count_run), id);
    CommandQueue q;
    Commands(w, q).run_system(SystemId{99});
    q.apply(w);
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn, "System #99 does not exist"));
}

// ---- observers removed during a trigger (ASan shows the use after free)
struct Hit {};
struct Noise {};

TEST(Observers, AnObserverDespawningAnotherDueObserversEntitySkipsItSafely) {
    World w;
    Entity target = w.spawn();
    std::vector<std::string> seen;
    // A global observer that despawns the target, whose own observer is due for the same trigger.
    add_observer(w, [&](On<Hit> h, World& world) {
        seen.push_back("global");
        world.despawn(h.target());
    });
    add_observer(
        w, [&](On<Hit>) { seen.push_back("on target"); }, target);
    w.trigger_targets(Hit{}, target);
    EXPECT_EQ(seen, (std::vector<std::string>{"global"}));
    EXPECT_EQ(w.observer_count(), 1u);
}

TEST(Observers, AnObserverDespawningItsOwnEntityAndTriggeringKeepsRunning) {
    World w;
    Entity self = w.spawn();
    std::vector<std::string> seen;
    add_observer(w, [&](On<Noise>) { seen.push_back("noise"); });
    add_observer(
        w,
        [&, calls = std::make_shared<int>(0)](On<Hit> h, World& world, Local<int> runs) {
            ++*runs;
            world.despawn(h.target()); // retires this very observer
            world.trigger(Noise{});    // a nested trigger must not free it
            // Its state is still usable: a freed closure or local would fail under ASan.
            seen.push_back("after nested trigger " + std::to_string(++*calls) + "/" + std::to_string(*runs));
        },
        self);
    w.trigger_targets(Hit{}, self);
    EXPECT_EQ(seen, (std::vector<std::string>{"noise", "after nested trigger 1/1"}));
    EXPECT_EQ(w.observer_count(), 1u);
    w.trigger(Hit{}); // the retired observer is gone for good
    EXPECT_EQ(seen.size(), 2u);
}

// ---- World& is exclusive
struct Score {
    int v = 0;
};
void exclusive(World&, Local<int>, Commands) {}
void exclusive_with_query(World&, Query<Mut<Score>>) {}
void exclusive_with_res(ResMut<Score>, World&) {}
struct Manager {
    Query<Entity> all;
};
ENGINE_SYSTEM_PARAM(Manager, all)
void exclusive_with_manager(World&, Manager) {}
static_assert(respects_world_access<decltype(&exclusive)>);
static_assert(!respects_world_access<decltype(&exclusive_with_query)>);
static_assert(!respects_world_access<decltype(&exclusive_with_res)>);
static_assert(!respects_world_access<decltype(&exclusive_with_manager)>);

// ---- hierarchy
TEST(Hierarchy, ChildOfThatWouldCloseACycleIsRefusedWithAWarning) {
    engine::log::CaptureSink logs;
    World w;
    Entity a = w.spawn();
    Entity b = w.spawn(ChildOf{a});
    Entity c = w.spawn(ChildOf{b});
    w.insert(a, ChildOf{c}); // a -> c -> b -> a
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn, "one of its own descendants"));
    EXPECT_FALSE(w.has<ChildOf>(a));
    EXPECT_EQ(ancestors(w, c), (std::vector<Entity>{b, a}));
    EXPECT_EQ(descendants(w, a), (std::vector<Entity>{b, c}));
    // A legal move elsewhere in the tree still works.
    w.insert(c, ChildOf{a});
    EXPECT_EQ(w.get<Children>(a)->entities, (std::vector<Entity>{b, c}));
    EXPECT_FALSE(w.has<Children>(b));
}

TEST(Hierarchy, InsertingChildrenDirectlyKeepsChildOfInStep) {
    World w;
    Entity p = w.spawn();
    Entity other = w.spawn();
    Entity c1 = w.spawn();
    Entity c2 = w.spawn(ChildOf{other});
    Entity dead = w.spawn();
    w.despawn(dead);
    w.insert(p, Children{{c1, c2, c1, dead, p}});
    EXPECT_EQ(w.get<Children>(p)->entities, (std::vector<Entity>{c1, c2}));
    EXPECT_EQ(w.get<ChildOf>(c1)->parent, p);
    EXPECT_EQ(w.get<ChildOf>(c2)->parent, p);
    EXPECT_FALSE(w.has<Children>(other)); // c2 moved away from its former parent
    // A new list unlinks who is no longer listed and keeps who is.
    w.insert(p, Children{{c2}});
    EXPECT_FALSE(w.has<ChildOf>(c1));
    EXPECT_EQ(w.get<ChildOf>(c2)->parent, p);
    EXPECT_EQ(w.get<Children>(p)->entities, (std::vector<Entity>{c2}));
    w.despawn(p);
    EXPECT_FALSE(w.contains(c2));
    EXPECT_TRUE(w.contains(c1));
}

struct Twice {};

// A level gives all its tiles one root: each child is listed once, in attach order, however many
// siblings it has, through the cases where a list and a link disagree for a while.
TEST(Hierarchy, AParentOfManyChildrenListsEachOnceInAttachOrder) {
    World w;
    Entity p = w.spawn();
    Entity q = w.spawn();
    constexpr int kChildren = 100'000;
    std::vector<Entity> order;
    {
        CommandQueue queue;
        Commands commands(w, queue);
        for (int i = 0; i < kChildren; ++i)
            order.push_back(commands.spawn(ChildOf{p}).id());
        queue.apply(w);
    }
    EXPECT_EQ(w.get<Children>(p)->entities, order);
    auto move_to_end = [&](Entity e) {
        order.erase(std::find(order.begin(), order.end(), e));
        order.push_back(e);
    };
    // Attached again to the same parent: it goes last, once.
    w.insert(order[10], ChildOf{p});
    move_to_end(order[10]);
    // Moved away and back.
    const Entity wanderer = order[20];
    w.insert(wanderer, ChildOf{q});
    w.insert(wanderer, ChildOf{p});
    move_to_end(wanderer);
    // Attached twice before either link reaches the list.
    add_observer(w, [p](On<OnAdd<Twice>> t, World& world) {
        world.insert(t.target(), ChildOf{p});
        world.insert(t.target(), ChildOf{p});
    });
    order.push_back(w.spawn(Twice{}));
    EXPECT_EQ(w.get<Children>(p)->entities, order);
    // Taken over by a list inserted directly, while its parent still lists it.
    const Entity taken = order[30];
    w.insert(q, Children{{taken, taken}});
    order.erase(order.begin() + 30);
    EXPECT_EQ(w.get<ChildOf>(taken)->parent, q);
    EXPECT_EQ(w.get<Children>(q)->entities, (std::vector<Entity>{taken}));
    // Despawned, and its index reused by a new child.
    const Entity gone = order[40];
    w.despawn(gone);
    order.erase(order.begin() + 40);
    const Entity heir = w.spawn(ChildOf{p});
    EXPECT_EQ(heir.index, gone.index);
    order.push_back(heir);
    EXPECT_EQ(w.get<Children>(p)->entities, order);
    // The list taken away unlinks them all; a child attached afterwards starts a new one.
    w.remove<Children>(p);
    EXPECT_FALSE(w.has<ChildOf>(order[0]));
    EXPECT_FALSE(w.has<ChildOf>(order.back()));
    w.insert(order[1], ChildOf{p});
    EXPECT_EQ(w.get<Children>(p)->entities, (std::vector<Entity>{order[1]}));
    w.insert(p, Children{{order[2], order[1]}});
    EXPECT_EQ(w.get<Children>(p)->entities, (std::vector<Entity>{order[2], order[1]}));
    EXPECT_EQ(w.get<ChildOf>(order[2])->parent, p);
    w.despawn(p);
    EXPECT_FALSE(w.contains(order[1]));
    EXPECT_FALSE(w.contains(order[2]));
    EXPECT_TRUE(w.contains(order[3]));
}

TEST(Hierarchy, DespawningAVeryDeepChainDoesNotRecursePerLevel) {
    World w;
    constexpr int kDepth = 200'000;
    std::vector<Entity> chain(kDepth);
    for (auto& e : chain)
        e = w.spawn();
    // Linked from the bottom up so that each link's cycle check stops at once.
    for (int i = kDepth - 1; i > 0; --i)
        w.insert(chain[i], ChildOf{chain[i - 1]});
    EXPECT_EQ(w.entity_count(), std::size_t(kDepth));
    EXPECT_TRUE(w.despawn(chain[0]));
    EXPECT_EQ(w.entity_count(), 0u);
}

TEST(Hierarchy, AChainBuiltDownwardsChecksForCyclesOnlyWhereOneCouldClose) {
    engine::log::CaptureSink logs;
    World w;
    // Each new child goes under the last one: a walk up the tree per link would be quadratic.
    constexpr int kDepth = 200'000;
    Entity root = w.spawn();
    Entity last = root;
    for (int i = 1; i < kDepth; ++i)
        last = w.spawn(ChildOf{last});
    EXPECT_EQ(w.entity_count(), std::size_t(kDepth));
    EXPECT_FALSE(logs.contains(engine::log::Level::Warn, "descendants"));
    // The root has descendants, so linking it under its deepest one is still refused.
    w.insert(root, ChildOf{last});
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn, "one of its own descendants"));
    EXPECT_FALSE(w.has<ChildOf>(root));
    EXPECT_TRUE(w.despawn(root));
    EXPECT_EQ(w.entity_count(), 0u);

    // Entities whose children left, or whose id was reused, link freely; a child moved under
    // its former grandchild is refused once that grandchild points back at it.
    Entity a = w.spawn();
    Entity b = w.spawn(ChildOf{a});
    w.remove<ChildOf>(b);
    w.insert(a, ChildOf{b});
    EXPECT_EQ(w.get<ChildOf>(a)->parent, b);
    Entity c = w.spawn(ChildOf{a});
    w.despawn(c);
    Entity d = w.spawn(); // takes c's index
    EXPECT_EQ(d.index, c.index);
    w.insert(b, ChildOf{d});
    EXPECT_EQ(w.get<ChildOf>(b)->parent, d);
    w.insert(d, ChildOf{a}); // d -> a -> b -> d
    EXPECT_FALSE(w.has<ChildOf>(d));
}

TEST(Hierarchy, WithChildrenOnADeadParentWarnsAndSpawnsNothing) {
    engine::log::CaptureSink logs;
    World w;
    Entity parent = w.spawn();
    CommandQueue q;
    Commands c(w, q);
    c.entity(parent).despawn();
    c.entity(parent).with_children([](ChildSpawner& s) {
        s.spawn(Score{1});
        s.spawn(Score{2}).with_children([](ChildSpawner& g) { g.spawn(Score{3}); });
    });
    q.apply(w);
    EXPECT_EQ(w.entity_count(), 0u);
    EXPECT_TRUE(logs.contains(engine::log::Level::Warn, "Could not spawn the children of"));
    // With a live parent the children arrive in order.
    Entity alive = w.spawn();
    Commands(w, q).entity(alive).with_children([](ChildSpawner& s) {
        s.spawn(Score{1});
        s.spawn(Score{2});
    });
    q.apply(w);
    ASSERT_TRUE(w.has<Children>(alive));
    EXPECT_EQ(w.get<Children>(alive)->size(), 2u);
    EXPECT_EQ(w.get<Score>(w.get<Children>(alive)->entities[1])->v, 2);
}

// ---- state-scoped despawn
enum class Screen : std::uint8_t { Menu, Play };

TEST(State, DespawnOnExitTakesDisabledEntitiesToo) {
    App app;
    init_state(app, Screen::Menu);
    app.update();
    Entity shown = app.world().spawn(DespawnOnExit<Screen>{Screen::Menu});
    Entity hidden = app.world().spawn(DespawnOnExit<Screen>{Screen::Menu}, Disabled{});
    Entity hidden_child = app.world().spawn(ChildOf{hidden});
    app.world().resource_mut<NextState<Screen>>().set(Screen::Play);
    app.update();
    EXPECT_FALSE(app.world().contains(shown));
    EXPECT_FALSE(app.world().contains(hidden));
    EXPECT_FALSE(app.world().contains(hidden_child));
}

// ---- logging (ASan shows the dangling sink)
TEST(Log, CaptureSinksMayEndInAnyOrderAndLevelNamesIgnoreCase) {
    auto first = std::make_unique<engine::log::CaptureSink>();
    auto second = std::make_unique<engine::log::CaptureSink>();
    first.reset(); // ends before the newer one
    engine::log::warn("safety_test", "to the second");
    EXPECT_TRUE(second->contains("to the second"));
    second.reset();
    {
        engine::log::CaptureSink third;
        engine::log::warn("safety_test", "to the third");
        EXPECT_TRUE(third.contains("to the third"));
    }
    // No sink is left behind: this line goes to stdout, not into a freed sink.
    engine::log::warn("safety_test", "to stdout");

    using engine::log::Level;
    struct Case {
        const char* directives;
        Level level;
        const char* target;
        bool enabled;
    };
    const Case cases[] = {
        {"WARN", Level::Warn, "engine::ecs", true},
        {"WARN", Level::Info, "engine::ecs", false},
        {"Warn,duskmere=DEBUG", Level::Debug, "duskmere::x", true},
        {"Warn,duskmere=DEBUG", Level::Info, "engine", false},
        {"ERROR,WARN", Level::Warn, "anything", true}, // both read as levels, the last wins
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::log::Filter::parse(c.directives).enabled(c.level, c.target), c.enabled)
            << c.directives << " " << c.target;
}

} // namespace safety_test
