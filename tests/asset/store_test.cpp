// Assets<T> on its own: values added in code, events, handles and iteration order.
#include "test_support.hpp"

using namespace asset_test;

// Drives a store directly, mostly without a server, through the two ways a value leaves it: an
// explicit remove, and the drop of the last strong handle followed by apply_queued. Change events
// pile up in call order until take_events. Only the iteration test needs a Bench, because loaded
// values have paths and arrive through the server.
TEST(AssetStore, AddInsertChangeAndRemoveQueueTheirEvents) {
    Assets<TextAsset> store;
    auto a = store.add(TextAsset{"a"});
    auto reserved = store.reserve_handle();
    EXPECT_FALSE(store.contains(reserved));
    // A reserved id has no value yet, so this insert counts as an addition and the next one,
    // finding a value, as a modification.
    EXPECT_TRUE(store.insert(reserved.id(), TextAsset{"r"}));
    EXPECT_TRUE(store.insert(reserved.id(), TextAsset{"r2"}));
    store.get_mut(a)->text = "a2";
    auto removed = store.remove(a);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->text, "a2");
    // The handle is still held but its value is gone, so this returns nothing and queues no second
    // removed event.
    EXPECT_FALSE(store.remove(a));
    EXPECT_EQ(store.get(a), nullptr);
    EXPECT_EQ(store.get(reserved)->text, "r2");
    EXPECT_EQ(store.take_events(),
              (std::vector{AssetEvent<TextAsset>::added(a.id()), AssetEvent<TextAsset>::added(reserved.id()),
                           AssetEvent<TextAsset>::modified(reserved.id()), AssetEvent<TextAsset>::modified(a.id()),
                           AssetEvent<TextAsset>::removed(a.id())}));
    EXPECT_EQ(store.len(), 1u);
}

TEST(AssetStore, StaleAndForeignIdsAreRefused) {
    Assets<TextAsset> store;
    AssetId<TextAsset> stale;
    {
        auto h = store.add(TextAsset{"gone"});
        // An id does not keep its asset alive, so the end of this block drops the only strong
        // handle.
        stale = h.id();
    }
    store.apply_queued();
    EXPECT_FALSE(store.contains(stale));
    EXPECT_FALSE(store.insert(stale, TextAsset{"again"}));
    EXPECT_FALSE(store.insert(AssetId<TextAsset>{AssetIndex{12345, 0}}, TextAsset{"never handed out"}));
    EXPECT_FALSE(store.insert(AssetId<TextAsset>::invalid(), TextAsset{"invalid"}));
    // The slot is reused under a new generation; the stale id still finds nothing.
    auto fresh = store.add(TextAsset{"fresh"});
    EXPECT_EQ(fresh.id().index.index, stale.index.index);
    EXPECT_NE(fresh.id(), stale);
    EXPECT_EQ(store.get(stale), nullptr);
    EXPECT_EQ(store.get(Handle<TextAsset>{}), nullptr);
}

TEST(AssetStore, StrongHandlesComeBackOnlyWhileOneLives) {
    Assets<TextAsset> store;
    auto h = store.add(TextAsset{"x"});
    auto weak = h.clone_weak();
    EXPECT_TRUE(weak.is_weak());
    EXPECT_EQ(weak, h);
    auto again = store.get_strong_handle(weak.id());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->is_strong());
    // The handle in again is now the only strong one; weak does not count.
    h = {};
    store.apply_queued();
    EXPECT_TRUE(store.contains(weak)) << "the handle from get_strong_handle keeps it";
    again.reset();
    store.apply_queued();
    EXPECT_FALSE(store.contains(weak));
    EXPECT_FALSE(store.get_strong_handle(weak.id()));
}

TEST(AssetStore, IterationFollowsAdditionOrderThenPathsNotLoadTiming) {
    TempDir dir;
    for (const char* name : {"c.txt", "a.txt", "b/z.txt", "b.txt"}) dir.write(name, name);
    Bench bench(Bench::disk(dir.path()));
    auto code_second = bench.texts.add(TextAsset{"code 1"});
    auto code_first = bench.texts.add(TextAsset{"code 0"});
    (void)code_first;
    // Requested and finished in an order unrelated to their paths.
    std::vector<Handle<TextAsset>> keep;
    // Stepping after each request finishes the loads in this order, and keep holds the handles so
    // that apply_queued does not drop the values.
    for (const char* name : {"c.txt", "b/z.txt", "a.txt", "b.txt"}) {
        keep.push_back(bench.server.load<TextAsset>(name));
        bench.step();
    }
    std::vector<std::string> order;
    for (const auto& [id, value] : bench.texts) order.push_back(value.text);
    // Paths compare by character: '.' sorts before '/', so b.txt precedes b/z.txt.
    EXPECT_EQ(order, (std::vector<std::string>{"code 1", "code 0", "a.txt", "b.txt", "b/z.txt", "c.txt"}));
    // Removing and re-adding in code puts the value at the end of the code-added ones.
    auto value = bench.texts.remove(code_second);
    // An explicit remove does not retire the id while code_second still holds it, so the insert is
    // accepted.
    EXPECT_TRUE(bench.texts.insert(code_second.id(), std::move(*value)));
    order.clear();
    for (auto id : bench.texts.ids()) order.push_back(bench.texts.get(id)->text);
    EXPECT_EQ(order.front(), "code 0");
    EXPECT_EQ(order[1], "code 1");
}

TEST(AssetStore, DroppingAnAssetThatHoldsHandlesCascadesInOnePass) {
    struct Node {
        std::vector<Handle<Node>> children;
    };
    Assets<Node> store;
    auto leaf = store.add(Node{});
    auto mid = store.add(Node{{leaf}});
    auto root = store.add(Node{{mid}});
    auto leaf_id = leaf.id();
    leaf = {};
    mid = {};
    // Root's value still holds mid, and mid's value holds leaf, so nothing goes yet.
    store.apply_queued();
    EXPECT_EQ(store.len(), 3u);
    root = {};
    // Dropping root releases mid, which releases leaf; one call must follow the whole chain.
    store.apply_queued();
    EXPECT_EQ(store.len(), 0u);
    EXPECT_FALSE(store.contains(leaf_id));
}

TEST(AssetStore, DestroyingAStoreWithSelfReferencesIsClean) {
    // A value holding a handle of its own type, still queued, must not keep the store's
    // bookkeeping alive in a cycle (the sanitizer build checks for the leak).
    struct Node {
        std::vector<Handle<Node>> children;
    };
    auto store = std::make_unique<Assets<Node>>();
    auto a = store->add(Node{});
    auto b = store->add(Node{{a}});
    a = {};
    // The store goes first, so b is released after the store it came from no longer exists.
    store.reset();
    b = {};
    SUCCEED();
}
