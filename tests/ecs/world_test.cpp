// World-level semantics: entities, components and their traits, hooks, observers, relationships.
#include "engine/app/app.hpp"
#include "engine/log/log.hpp"

#include <gtest/gtest.h>

using namespace engine::ecs;

namespace {

// Calls a bare World directly, without an App or a schedule, and checks each effect right after
// the call that causes it. The component types switch on World behaviour through static members
// and aliases: required components, lifecycle hooks, event bubbling and relationships. Hooks are
// static and cannot capture, so they write through g_trace, while observers capture the same
// vector; one list then shows how the two interleave. Queries built by hand take a last-run tick
// and the current tick in place of the ones a system would supply.
struct Position {
    int x = 0, y = 0;
    bool operator==(const Position&) const = default;
};
struct Offset {
    int dx = 0;
};
struct Body {
    using required = std::tuple<Position, Offset>;
    int mass = 1;
};
struct Frozen {
    static constexpr bool immutable = true;
    int value = 0;
};

// The hooks use this without a null check, so it must point at a live vector before a Traced is
// added to a world.
std::vector<std::string>* g_trace = nullptr;

struct Traced {
    int v = 0;
    static void on_add(DeferredWorld&, HookContext) { g_trace->push_back("hook add"); }
    static void on_insert(DeferredWorld&, HookContext) { g_trace->push_back("hook insert"); }
    // Runs while the old value is still stored: inserting Traced{2} over Traced{1} logs "hook
    // replace 1".
    static void on_replace(DeferredWorld& w, HookContext ctx) {
        g_trace->push_back("hook replace " + std::to_string(w.get<Traced>(ctx.entity)->v));
    }
    static void on_remove(DeferredWorld&, HookContext) { g_trace->push_back("hook remove"); }
    static void on_despawn(DeferredWorld&, HookContext) { g_trace->push_back("hook despawn"); }
};

struct Ping {
    int value = 0;
    // Bubbling is on from the start, so a Ping climbs from its target through the ChildOf parents
    // unless an observer turns it off.
    static constexpr bool auto_propagate = true;
};

// A generic relationship other than the hierarchy, not linked.
struct Follows;
// The target side of the relationship. World maintains the list as Follows components come and go;
// the two types name each other, hence the forward declaration above.
struct Followers {
    std::vector<Entity> list;
    using relationship_source = Follows;
    // The member pointer tells the generic relationship code which field holds the sources, so the
    // field can have any name.
    static constexpr auto relationship_list = &Followers::list;
};
struct Follows {
    Entity leader;
    using relationship_target = Followers;
    static constexpr auto relationship_field = &Follows::leader;
};

} // namespace

TEST(World, EntitiesAreGenerationalAndDeadIdsResolveToNothing) {
    World w;
    Entity a = w.spawn(Position{1, 2});
    EXPECT_TRUE(w.despawn(a));
    Entity b = w.spawn(Position{3, 4});
    EXPECT_EQ(a.index, b.index);
    EXPECT_NE(a, b);
    EXPECT_FALSE(w.contains(a));
    EXPECT_EQ(w.get<Position>(a), nullptr);
    // a and b share an index, so only the generation keeps this call and the insert below from
    // reaching b.
    EXPECT_FALSE(w.despawn(a));
    EXPECT_FALSE(w.insert(a, Offset{}));
    EXPECT_EQ(w.get<Position>(b)->x, 3);
    // The text is the index, "v" and the generation; the slot has been freed once, so it reads v1.
    EXPECT_EQ(b.to_string(), fmt::format("{}v1", b.index));
    EXPECT_EQ(Entity::PLACEHOLDER, Entity::PLACEHOLDER);
}

TEST(World, RequiredComponentsFillOnlyWhatIsMissing) {
    World w;
    Entity e = w.spawn(Body{}, Position{5, 5});
    EXPECT_EQ(*w.get<Position>(e), (Position{5, 5})); // supplied by the same insert: kept
    ASSERT_NE(w.get<Offset>(e), nullptr);              // absent: default inserted
    const Position fixed{9, 9};
    Entity g = w.spawn(fixed); // a const lvalue is copied in
    EXPECT_EQ(*w.get<Position>(g), fixed);
    Entity f = w.spawn(Offset{7});
    w.insert(f, Body{});
    EXPECT_EQ(w.get<Offset>(f)->dx, 7); // already present: untouched
    EXPECT_TRUE(w.has<Position>(f));
}

TEST(World, HookAndObserverOrderForInsertReplaceRemoveDespawn) {
    std::vector<std::string> trace;
    g_trace = &trace;
    // Declared after trace, so the world and the observers that refer to the vector are destroyed
    // first.
    World w;
    add_observer(w, [&](On<OnAdd<Traced>>) { trace.push_back("observer add"); });
    add_observer(w, [&](On<OnInsert<Traced>>) { trace.push_back("observer insert"); });
    add_observer(w, [&](On<OnReplace<Traced>>) { trace.push_back("observer replace"); });
    add_observer(w, [&](On<OnRemove<Traced>> t, Query<const Traced&> q) {
        // The value is still readable while OnRemove observers run.
        trace.push_back("observer remove " + std::to_string(q.get(t.target()).value().v));
    });
    add_observer(w, [&](On<OnDespawn>) { trace.push_back("observer despawn"); });

    Entity e = w.spawn(Traced{1});
    EXPECT_EQ(trace, (std::vector<std::string>{"hook add", "observer add", "hook insert", "observer insert"}));
    trace.clear();
    w.insert(e, Traced{2}); // re-insert: replace + insert, no add
    EXPECT_EQ(trace, (std::vector<std::string>{"hook replace 1", "observer replace", "hook insert", "observer insert"}));
    trace.clear();
    w.remove<Traced>(e);
    EXPECT_EQ(trace, (std::vector<std::string>{"hook replace 2", "observer replace", "hook remove", "observer remove 2"}));
    trace.clear();
    w.insert(e, Traced{3});
    trace.clear();
    w.despawn(e);
    // The despawn event reaches its observers before the hook, the reverse of the other events.
    // The component then goes through replace and remove as in a plain removal, with its value
    // still readable at the last step.
    EXPECT_EQ(trace, (std::vector<std::string>{"observer despawn", "hook despawn", "hook replace 3", "observer replace",
                                               "hook remove", "observer remove 3"}));
    // No entity with Traced is left in the world, so no hook has reason to run once the pointer is
    // null.
    g_trace = nullptr;
}

TEST(World, EntityObserversBubbleUpTheHierarchyAndDieWithTheirEntity) {
    World w;
    Entity root = w.spawn();
    Entity mid = w.spawn(ChildOf{root});
    Entity leaf = w.spawn(ChildOf{mid});
    std::vector<std::string> seen;
    add_observer(w, [&](On<Ping> p) { seen.push_back("leaf " + p.target().to_string()); }, leaf);
    // original_target() still names leaf here, although the event has climbed one level to mid.
    add_observer(w, [&](On<Ping> p) {
        seen.push_back("mid from " + p.original_target().to_string());
    }, mid);
    add_observer(w, [&](On<Ping>) { seen.push_back("root"); }, root);
    w.trigger_targets(Ping{1}, leaf);
    EXPECT_EQ(seen, (std::vector<std::string>{"leaf " + leaf.to_string(), "mid from " + leaf.to_string(), "root"}));

    // An observer may stop the bubbling.
    seen.clear();
    add_observer(w, [&](On<Ping> p) { p.propagate(false); }, mid);
    w.trigger_targets(Ping{2}, leaf);
    // leaf and the first observer on mid add one entry each; root is no longer reached.
    EXPECT_EQ(seen.size(), 2u);

    auto before = w.observer_count();
    w.despawn(mid); // despawns leaf with it; their observers go too
    EXPECT_FALSE(w.contains(leaf));
    // One observer on leaf and two on mid are gone, while the one on root stays.
    EXPECT_EQ(w.observer_count(), before - 3);
}

TEST(World, HierarchyKeepsBothSidesConsistent) {
    World w;
    Entity p1 = w.spawn();
    Entity p2 = w.spawn();
    Entity a = w.spawn(ChildOf{p1});
    Entity b = w.spawn(ChildOf{p1});
    ASSERT_NE(w.get<Children>(p1), nullptr);
    EXPECT_EQ(w.get<Children>(p1)->entities, (std::vector<Entity>{a, b}));
    // Re-parenting moves the child between lists.
    w.insert(a, ChildOf{p2});
    EXPECT_EQ(w.get<Children>(p1)->entities, (std::vector<Entity>{b}));
    EXPECT_EQ(w.get<Children>(p2)->entities, (std::vector<Entity>{a}));
    // Removing the last child removes the list.
    w.remove<ChildOf>(a);
    EXPECT_EQ(w.get<Children>(p2), nullptr);
    // Despawning a child updates the parent; despawning the parent takes the rest (recursive).
    Entity grandchild = w.spawn(ChildOf{b});
    w.despawn(b);
    // a had already moved away, so b was the last child and the list component goes with it.
    EXPECT_EQ(w.get<Children>(p1), nullptr);
    EXPECT_FALSE(w.contains(grandchild));
    // A relationship to a dead or self target is dropped with a warning instead of dangling.
    engine::log::CaptureSink logs;
    Entity orphan = w.spawn(ChildOf{p2});
    w.despawn(p2);
    // p2 was alive when orphan was attached, so orphan goes as a child in the recursive despawn.
    EXPECT_FALSE(w.contains(orphan));
    Entity self = w.spawn();
    // The insert is accepted as a call, but the component does not stay: an entity that is its own
    // parent would make walks up the hierarchy endless.
    w.insert(self, ChildOf{self});
    EXPECT_FALSE(w.has<ChildOf>(self));
    EXPECT_TRUE(logs.contains("itself"));
}

TEST(World, UnlinkedRelationshipRemovesSourcesWhenTargetGoes) {
    World w;
    Entity leader = w.spawn();
    Entity f1 = w.spawn(Follows{leader});
    Entity f2 = w.spawn(Follows{leader});
    // The test never inserts Followers; adding Follows to a source creates the list on the leader,
    // in the order of the inserts.
    EXPECT_EQ(w.get<Followers>(leader)->list, (std::vector<Entity>{f1, f2}));
    w.despawn(leader);
    // Unlike children, the sources outlive their target and lose only the component that pointed
    // at it.
    EXPECT_TRUE(w.contains(f1));
    EXPECT_FALSE(w.has<Follows>(f1));
    EXPECT_FALSE(w.has<Follows>(f2));
    // Removing the target list on a live leader detaches the followers too.
    Entity l2 = w.spawn();
    w.insert(f1, Follows{l2});
    w.remove<Followers>(l2);
    EXPECT_FALSE(w.has<Follows>(f1));
}

TEST(World, QueriesFilterAndSkipDisabled) {
    World w;
    Entity a = w.spawn(Position{1, 0}, Offset{1});
    Entity b = w.spawn(Position{2, 0});
    Entity c = w.spawn(Position{3, 0}, Disabled{});
    (void)c;
    // The pointer term is optional: an entity without Offset still matches and yields null.
    Query<Entity, const Position&, const Offset*> q(w, 0, w.change_tick());
    std::vector<int> xs;
    for (auto [e, p, off] : q) xs.push_back(p.x * 10 + (off ? off->dx : 0));
    // a gives 1 * 10 + 1 = 11 and b gives 2 * 10 + 0 = 20; c is hidden by Disabled.
    EXPECT_EQ(xs, (std::vector<int>{11, 20}));
    EXPECT_EQ((Query<Entity, With<Position>, Without<Offset>>(w, 0, w.change_tick()).count()), 1u);
    EXPECT_EQ((Query<Entity, With<Disabled>>(w, 0, w.change_tick()).count()), 1u);
    // Naming Disabled inside Or also lifts the hiding, so a matches by Offset and c by Disabled.
    EXPECT_EQ((Query<Entity, Or<With<Offset>, With<Disabled>>>(w, 0, w.change_tick()).count()), 2u);
    EXPECT_TRUE((Query<const Position&>(w, 0, w.change_tick()).get(b)).has_value());
    EXPECT_FALSE((Query<const Offset&>(w, 0, w.change_tick()).get(b)).has_value());
    // single() needs exactly one match, and both a and b qualify.
    EXPECT_FALSE((Query<const Position&>(w, 0, w.change_tick()).single()).has_value());
    auto pair = Query<Mut<Position>>(w, 0, w.change_tick()).get_many_mut(a, b);
    ASSERT_TRUE(pair.has_value());
    pair->first->x = 100;
    EXPECT_EQ(w.get<Position>(a)->x, 100);
    // The same entity twice would hand out two mutable references to one component, so the call
    // yields nothing.
    EXPECT_FALSE((Query<Mut<Position>>(w, 0, w.change_tick()).get_many_mut(a, a)).has_value());
}

TEST(World, MessagesLiveTwoUpdatesAndReadersHaveOwnCursors) {
    World w;
    w.add_message<int>();
    w.write_message(1);
    auto& m = w.resource<Messages<int>>();
    // Each cursor is a reader's own position in the stream; reading through r1 leaves r2 at the
    // start.
    std::size_t r1 = 0, r2 = 0;
    std::vector<int> got;
    m.read_from(r1, [&](int v) { got.push_back(v); });
    w.update_messages();
    w.write_message(2);
    m.read_from(r1, [&](int v) { got.push_back(v); });
    EXPECT_EQ(got, (std::vector<int>{1, 2}));
    got.clear();
    m.read_from(r2, [&](int v) { got.push_back(v); }); // a late reader still sees both
    EXPECT_EQ(got, (std::vector<int>{1, 2}));
    w.update_messages();
    // The second update after message 2 was written drops it; message 1, one update older, is gone
    // by then too.
    w.update_messages();
    EXPECT_TRUE(m.empty());
}
