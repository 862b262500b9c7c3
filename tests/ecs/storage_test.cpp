// Table and sparse-set storage: row moves, mixed queries, Disabled tables, query caches, tick
// wrapping and reserved entities.
#include "engine/app/app.hpp"
#include "engine/ecs/query_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace engine::ecs;

namespace {

struct Pos {
    int x = 0;
    bool operator==(const Pos&) const = default;
};
struct Vel {
    int dx = 0;
};
struct Label {
    std::string text;
};
// Comes and goes often: kept in a sparse set.
struct Hovered {
    static constexpr auto storage = StorageType::SparseSet;
    int since = 0;
};

template <class... Ts>
std::vector<Entity> matches(World& w, Tick last_run = 0) {
    std::vector<Entity> out;
    Query<Entity, Ts...> q(w, last_run, w.change_tick());
    for (auto it = q.begin(); it != q.end(); ++it) out.push_back(it.entity());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Entity> sorted(std::vector<Entity> v) {
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(Storage, RowMovesKeepValuesAndTicksOfEveryEntityInvolved) {
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < 5; ++i) es.push_back(w.spawn(Pos{i}, Label{"n" + std::to_string(i)}));
    const Tick spawned = w.change_tick();
    w.increment_change_tick();
    const Tick later = w.increment_change_tick(); // as if a system ran here

    // Moving the first row out swaps the last one into its place; both must stay intact.
    w.insert(es[0], Vel{7});
    w.insert(es[2], Vel{9});
    w.remove<Label>(es[4]);
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(w.get<Pos>(es[i]), nullptr);
        EXPECT_EQ(w.get<Pos>(es[i])->x, i);
        EXPECT_EQ(w.get<Label>(es[i]) != nullptr, i != 4);
        if (i != 4) {
            EXPECT_EQ(w.get<Label>(es[i])->text, "n" + std::to_string(i));
        }
    }
    EXPECT_EQ(w.get<Vel>(es[0])->dx, 7);
    EXPECT_EQ(w.get<Vel>(es[2])->dx, 9);
    EXPECT_EQ(w.get<Vel>(es[1]), nullptr);

    // The moved components keep their first-insert tick: nothing is new since `later`.
    EXPECT_TRUE((matches<Added<Pos>>(w, later)).empty());
    EXPECT_TRUE((matches<Changed<Label>>(w, later)).empty());
    EXPECT_EQ((matches<Added<Vel>>(w, later)), sorted({es[0], es[2]}));
    EXPECT_EQ((matches<Added<Pos>>(w, spawned - 1)).size(), 5u);

    // Removing and re-adding goes through the cached edges and lands in the same table.
    w.remove<Vel>(es[0]);
    w.insert(es[0], Vel{1});
    EXPECT_EQ(w.location(es[0]).table, w.location(es[2]).table);
    EXPECT_EQ((matches<With<Vel>>(w)), sorted({es[0], es[2]}));

    // Despawning from the middle of a table keeps the rest addressable.
    w.despawn(es[1]);
    EXPECT_EQ(w.get<Pos>(es[3])->x, 3);
    EXPECT_EQ(w.get<Label>(es[3])->text, "n3");
    EXPECT_EQ((matches<With<Pos>>(w)).size(), 4u);
}

TEST(Storage, InsertingACopyOfAnotherEntitysComponentSurvivesColumnGrowth) {
    World w;
    Entity source = w.spawn(Pos{1}, Label{std::string(64, 'x')});
    Entity target = w.spawn(Pos{2});
    // The target moves into the source's table, whose Label column grows while the argument
    // still refers into it.
    w.insert(target, *w.get<Label>(source));
    EXPECT_EQ(w.get<Label>(target)->text, std::string(64, 'x'));
    EXPECT_EQ(w.get<Label>(source)->text, std::string(64, 'x'));
}

TEST(Storage, SparseSetComponentsMixWithTableComponentsInQueries) {
    World w;
    Entity a = w.spawn(Pos{1});
    Entity b = w.spawn(Pos{2}, Vel{});
    Entity c = w.spawn(Pos{3});
    Entity d = w.spawn(Vel{}); // no Pos
    w.insert(a, Hovered{10});
    w.insert(b, Hovered{20});
    w.insert(d, Hovered{40});
    const auto table_of_a = w.location(a).table;
    EXPECT_EQ(w.location(c).table, table_of_a); // a sparse component does not move the row

    std::vector<std::pair<int, int>> seen;
    for (auto [p, h] : Query<const Pos&, const Hovered&>(w, 0, w.change_tick())) seen.emplace_back(p.x, h.since);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 10}, {2, 20}}));
    // Driven by the sparse set, through both ways of walking.
    std::vector<int> since;
    Query<const Hovered&, const Pos*> by_set(w, 0, w.change_tick());
    by_set.for_each([&](auto item) { since.push_back(std::get<0>(item).since + (std::get<1>(item) ? 1 : 0)); });
    std::sort(since.begin(), since.end());
    EXPECT_EQ(since, (std::vector<int>{11, 21, 40}));
    EXPECT_EQ(by_set.count(), 3u);

    EXPECT_EQ((matches<With<Pos>, Without<Hovered>>(w)), (std::vector<Entity>{c}));
    EXPECT_EQ((matches<With<Hovered>, Without<Pos>>(w)), (std::vector<Entity>{d}));
    EXPECT_EQ((matches<Or<With<Hovered>, With<Vel>>>(w)), sorted({a, b, d}));

    Query<const Pos&, const Hovered*, Mut<Hovered>> q(w, 0, w.change_tick());
    EXPECT_FALSE(q.get(c).has_value());
    auto item = q.get(a);
    ASSERT_TRUE(item.has_value());
    auto [pos, opt, hovered] = *item;
    EXPECT_EQ(opt->since, 10);
    const Tick before = w.change_tick();
    w.increment_change_tick();
    Query<Mut<Hovered>> writer(w, before, w.change_tick());
    writer.get(a).value()->since = 11;
    EXPECT_EQ((matches<Changed<Hovered>>(w, before)), (std::vector<Entity>{a}));

    // Removal and despawn keep the sparse set and the removal list right.
    w.remove<Hovered>(a);
    w.despawn(b);
    EXPECT_EQ((matches<With<Hovered>>(w)), (std::vector<Entity>{d}));
    std::size_t cursor = 0;
    std::vector<Entity> removed;
    w.removed_components(type_index<Hovered>()).read_from(cursor, [&](Entity e) { removed.push_back(e); });
    EXPECT_EQ(removed, (std::vector<Entity>{a, b}));
}

TEST(Storage, DisabledHidesWholeTablesUnlessNamed) {
    World w;
    Entity on = w.spawn(Pos{1});
    Entity off = w.spawn(Pos{2}, Disabled{});
    Entity off_sparse = w.spawn(Pos{3}, Hovered{}, Disabled{});
    EXPECT_EQ((matches<With<Pos>>(w)), (std::vector<Entity>{on}));
    EXPECT_EQ((matches<With<Pos>, With<Hovered>>(w)), (std::vector<Entity>{}));
    EXPECT_EQ((matches<With<Hovered>>(w)), (std::vector<Entity>{})); // walks the sparse set
    EXPECT_EQ((matches<With<Hovered>, With<Disabled>>(w)), (std::vector<Entity>{off_sparse}));
    EXPECT_EQ((matches<With<Pos>, With<Disabled>>(w)), sorted({off, off_sparse}));
    EXPECT_EQ((matches<With<Pos>, Has<Disabled>>(w)), sorted({on, off, off_sparse}));
    EXPECT_FALSE((Query<const Pos&>(w, 0, w.change_tick()).get(off)).has_value());
    EXPECT_EQ(w.get<Pos>(off)->x, 2); // direct access still reaches it

    w.remove<Disabled>(off);
    EXPECT_EQ((matches<With<Pos>>(w)), sorted({on, off}));
    w.insert(on, Disabled{});
    EXPECT_EQ((matches<With<Pos>>(w)), (std::vector<Entity>{off}));
}

TEST(Storage, QueriesPickUpTablesCreatedAfterThem) {
    World w;
    Entity first = w.spawn(Pos{1});
    Query<Entity, const Pos&> q(w, 0, w.change_tick());
    EXPECT_EQ(q.count(), 1u);
    // Each of these makes a new table after the query (and its cache) exist.
    Entity second = w.spawn(Pos{2}, Vel{});
    Entity third = w.spawn(Pos{3}, Label{});
    std::vector<Entity> seen;
    for (auto [e, p] : q) seen.push_back(e);
    EXPECT_EQ(sorted(seen), sorted({first, second, third}));
    Entity fourth = w.spawn(Pos{4}, Vel{}, Label{});
    ASSERT_TRUE(q.get(fourth).has_value());
    EXPECT_EQ(std::get<1>(*q.get(fourth)).x, 4);
    // Another query of the same type shares the cache and sees the same.
    EXPECT_EQ((Query<Entity, const Pos&>(w, 0, w.change_tick()).count()), 4u);
    // Iteration order is table by table, and the same for the same history.
    World twin;
    twin.spawn(Pos{1});
    twin.spawn(Pos{2}, Vel{});
    twin.spawn(Pos{3}, Label{});
    twin.spawn(Pos{4}, Vel{}, Label{});
    std::vector<int> order_a, order_b;
    for (auto [e, p] : q) order_a.push_back(p.x);
    for (auto [e, p] : Query<Entity, const Pos&>(twin, 0, twin.change_tick())) order_b.push_back(p.x);
    EXPECT_EQ(order_a, order_b);
}

namespace storage_test {
int seen_changed = 0;
int seen_added = 0;
void count_changed(Query<Entity, Changed<Pos>> changed, Query<Entity, Added<Pos>> added) {
    seen_changed = int(changed.count());
    seen_added = int(added.count());
}
} // namespace storage_test

TEST(Storage, ChangeTicksSurviveTheCounterWrapping) {
    World w;
    Entity e = w.spawn(Pos{1});
    auto watcher = make_system(&storage_test::count_changed);
    watcher->run(w, nullptr, nullptr, nullptr);
    EXPECT_EQ(storage_test::seen_changed, 1); // first run: everything is new
    watcher->run(w, nullptr, nullptr, nullptr);
    EXPECT_EQ(storage_test::seen_changed, 0);

    // Go round the 32-bit counter: the untouched component must not look new again.
    for (std::uint64_t gone : {std::uint64_t(0xFFFFFFFFu) - 5, std::uint64_t(3), std::uint64_t(0x80000000u)}) {
        w.skip_change_ticks(gone);
        watcher->run(w, nullptr, nullptr, nullptr);
        EXPECT_EQ(storage_test::seen_changed, 0) << "after skipping " << gone;
        EXPECT_EQ(storage_test::seen_added, 0) << "after skipping " << gone;
    }

    // A system made now still sees the old component on its first run.
    auto newcomer = make_system(&storage_test::count_changed);
    newcomer->run(w, nullptr, nullptr, nullptr);
    EXPECT_EQ(storage_test::seen_added, 1);

    // And a write after the wrap is seen exactly once.
    w.get_mut<Pos>(e)->x = 2;
    watcher->run(w, nullptr, nullptr, nullptr);
    EXPECT_EQ(storage_test::seen_changed, 1);
    watcher->run(w, nullptr, nullptr, nullptr);
    EXPECT_EQ(storage_test::seen_changed, 0);
}

namespace storage_test {
Entity spawned = Entity::PLACEHOLDER;
std::size_t visible_during_run = 0;
bool contained_during_run = true;
void spawner(Commands commands, Query<Entity> all) {
    spawned = commands.spawn(Pos{5}).id();
    commands.spawn_empty();
    commands.entity(spawned).insert(Vel{3});
    visible_during_run = all.count();
    contained_during_run = commands.world().contains(spawned);
}
void empty_lister(Query<Entity> all) { visible_during_run = all.count(); }
} // namespace storage_test

TEST(Storage, SpawnedEntitiesComeAliveWhenTheirCommandApplies) {
    World w;
    w.spawn(Pos{1});
    auto sys = make_system(&storage_test::spawner);
    sys->run(w, nullptr, nullptr, nullptr);
    EXPECT_EQ(storage_test::visible_during_run, 1u);
    EXPECT_FALSE(storage_test::contained_during_run);
    Entity e = storage_test::spawned;
    EXPECT_FALSE(w.contains(e));
    EXPECT_EQ(w.entity_count(), 1u);
    EXPECT_EQ((Query<Entity>(w, 0, w.change_tick()).count()), 1u);
    // Another system running before the sync point does not see it either.
    auto lister = make_system(&storage_test::empty_lister);
    lister->run(w, nullptr, nullptr, nullptr);
    EXPECT_EQ(storage_test::visible_during_run, 1u);
    // A fresh id is not handed out twice while reserved.
    Entity other = w.spawn();
    EXPECT_NE(other.index, e.index);

    sys->apply_deferred(w);
    ASSERT_TRUE(w.contains(e));
    EXPECT_EQ(w.get<Pos>(e)->x, 5);
    EXPECT_EQ(w.get<Vel>(e)->dx, 3); // the command queued on the reserved id applied too
    EXPECT_EQ(w.entity_count(), 4u);
}

namespace {
struct Mover {
    const Pos& pos;
    Mut<Vel> vel;
    const Hovered* hovered;
    using query_terms = QueryTerms<const Pos&, Mut<Vel>, const Hovered*>;
};
struct HoveredPos {
    const Pos& pos;
    const Hovered& hovered;
    using query_terms = QueryTerms<const Pos&, const Hovered&>;
};
} // namespace

TEST(Storage, NamedQueryDataReadsItsTermsFromEachTable) {
    World w;
    Entity a = w.spawn(Pos{1}, Vel{10});
    Entity b = w.spawn(Pos{2}, Vel{20}, Label{});
    w.spawn(Pos{3}); // no Vel: no match
    w.insert(b, Hovered{7});
    Query<Entity, Mover> movers(w, 0, w.change_tick());
    int sum = 0;
    for (auto [e, m] : movers) {
        m.vel->dx += m.pos.x;
        sum += m.hovered ? m.hovered->since : 0;
    }
    EXPECT_EQ(sum, 7);
    EXPECT_EQ(w.get<Vel>(a)->dx, 11);
    EXPECT_EQ(w.get<Vel>(b)->dx, 22);
    // A sparse part is checked per row.
    Query<Entity, HoveredPos> hovered(w, 0, w.change_tick());
    EXPECT_EQ(hovered.count(), 1u);
    EXPECT_FALSE(hovered.get(a).has_value());
    EXPECT_EQ(std::get<1>(*hovered.get(b)).pos.x, 2);
}

namespace {
int g_label_hooks = 0;
// A hooked component: a batch holding it cannot skip its hooks.
struct Stamped {
    int n = 0;
    static void on_add(DeferredWorld&, HookContext) { ++g_label_hooks; }
};
struct WithVel {
    using required = std::tuple<Vel>;
    int k = 0;
};
} // namespace

TEST(Storage, SpawnBatchGivesEachEntityItsValuesAndKeepsHooksObserversAndRequiredComponents) {
    World w;
    Entity before = w.spawn(Pos{1}, Vel{1});
    Entity gone = w.spawn(Pos{9}, Vel{9});
    w.despawn(gone);
    const Tick tick = w.change_tick();
    auto quiet = w.spawn_batch(std::vector<std::tuple<Pos, Vel, Label>>{{Pos{2}, Vel{20}, Label{"a"}},
                                                                       {Pos{3}, Vel{30}, Label{"b"}},
                                                                       {Pos{4}, Vel{40}, Label{"c"}}});
    ASSERT_EQ(quiet.size(), 3u);
    EXPECT_EQ(quiet[0].index, gone.index); // a freed id comes back with a new generation
    EXPECT_NE(quiet[0], gone);
    EXPECT_EQ(w.entity_count(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.get<Pos>(quiet[i])->x, i + 2);
        EXPECT_EQ(w.get<Vel>(quiet[i])->dx, (i + 2) * 10);
    }
    EXPECT_EQ(w.get<Label>(quiet[2])->text, "c");
    // One table, rows in batch order, added at the world's tick.
    EXPECT_EQ(w.location(quiet[0]).table, w.location(quiet[2]).table);
    EXPECT_EQ(w.location(quiet[2]).row, 2u);
    EXPECT_EQ((matches<Added<Label>>(w, tick - 1)), sorted(quiet));
    EXPECT_EQ((matches<Added<Pos>>(w, tick)), std::vector<Entity>{});
    EXPECT_EQ(w.get<Pos>(before)->x, 1);

    // Hooks, observers and required components run per entity as spawn() would.
    int observed = 0;
    add_observer(w, [&](On<OnAdd<Pos>>) { ++observed; });
    g_label_hooks = 0;
    auto hooked = w.spawn_batch(std::vector<std::tuple<Stamped, WithVel>>{{Stamped{1}, WithVel{}}, {Stamped{2}, WithVel{}}});
    EXPECT_EQ(g_label_hooks, 2);
    EXPECT_TRUE(w.has<Vel>(hooked[1]));
    auto watched = w.spawn_batch(std::vector<std::tuple<Pos>>{{Pos{5}}, {Pos{6}}});
    EXPECT_EQ(observed, 2);
    EXPECT_EQ(w.get<Pos>(watched[1])->x, 6);
    EXPECT_TRUE(w.spawn_batch(std::vector<std::tuple<Pos>>{}).empty());
}

// Every table component of a despawned entity lands on its removal list, from a quiet table and
// from one with hooks alike, and the lists keep working after they rotate.
TEST(Storage, DespawnAndRemoveWriteTheRemovalListOfEachTableComponent) {
    World w;
    auto removed = [&](std::uint32_t component) {
        std::size_t cursor = 0;
        std::vector<Entity> out;
        w.removed_components(component).read_from(cursor, [&](Entity e) { out.push_back(e); });
        return out;
    };
    Entity quiet = w.spawn(Pos{1}, Vel{1});
    Entity kept = w.spawn(Pos{2}, Vel{2});
    Entity hooked = w.spawn(Pos{3}, Stamped{3});
    Entity stripped = w.spawn(Pos{4});
    w.despawn(quiet);
    w.despawn(hooked);
    w.remove<Pos>(stripped);
    EXPECT_EQ(removed(type_index<Pos>()), (std::vector<Entity>{quiet, hooked, stripped}));
    EXPECT_EQ(removed(type_index<Vel>()), (std::vector<Entity>{quiet}));
    EXPECT_EQ(removed(type_index<Stamped>()), (std::vector<Entity>{hooked}));
    EXPECT_EQ(w.get<Pos>(kept)->x, 2); // the row moved into the hole keeps its values
    EXPECT_EQ(w.get<Vel>(kept)->dx, 2);

    w.update_messages();
    w.update_messages();
    EXPECT_TRUE(removed(type_index<Pos>()).empty());
    w.despawn(kept);
    EXPECT_EQ(removed(type_index<Vel>()), (std::vector<Entity>{kept}));
}

// Component indices are handed out while the program starts, so a lookup reads one without a
// guard; 0 is nobody's, and a type the world never stored finds nothing, whatever its index.
struct NeverStored {
    int v = 0;
};
TEST(Storage, TypeIndicesAreReadyBeforeMainAndNeverZero) {
    EXPECT_NE(type_index<Pos>(), 0u);
    EXPECT_NE(type_index<Hovered>(), type_index<Pos>());
    EXPECT_EQ(lookup_type_index<Pos>(), type_index<Pos>());
    EXPECT_EQ(lookup_type_index<NeverStored>(), type_index<NeverStored>());
    World w;
    Entity e = w.spawn(Pos{4});
    EXPECT_EQ(w.get<NeverStored>(e), nullptr);
    EXPECT_FALSE(w.has<NeverStored>(e));
    EXPECT_EQ(w.get<Pos>(e)->x, 4);
}
