// Element ids: the map follows ids as entities gain and lose them, and ElementID's run-time type
// description.
#include "engine/app/app.hpp"
#include "engine/reflect/registry.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/components/plugin.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using duskmere::interface::components::element_map_get;
using duskmere::interface::components::ElementID;
using duskmere::interface::components::ElementMap;
using engine::ecs::Entity;
using engine::ecs::World;

namespace element_map_test {

struct Count {
    std::int32_t n = 0;
};
DUSKMERE_REFLECT_TUPLE(Count, n)

struct Ui {
    engine::app::App app;
    Ui() { app.add_plugins(&duskmere::interface::components::plugin); }
    World& world() { return app.world(); }
    const ElementMap& map() { return world().resource<ElementMap>(); }
    std::optional<Entity> get(std::string_view id) { return element_map_get(map(), id); }
};

// Spawns through a system's commands and looks the id up in the same run.
std::optional<Entity> g_seen_in_same_run;
void spawn_and_look(engine::ecs::Commands commands, engine::ecs::Res<ElementMap> map) {
    commands.spawn(ElementID{"late"});
    g_seen_in_same_run = map->get("late");
}

} // namespace element_map_test

using namespace element_map_test;

TEST(ElementMap, LookupIsExactByteEquality) {
    Ui ui;
    EXPECT_FALSE(ui.get("tooltip")) << "empty map";
    Entity tooltip = ui.world().spawn(ElementID{"tooltip"});
    Entity blank = ui.world().spawn(ElementID{""});
    Entity numbered = ui.world().spawn(ElementID{"42"});

    EXPECT_EQ(ui.get("tooltip"), tooltip);
    EXPECT_EQ(element_map_get(ui.map(), std::string("tooltip")), tooltip);
    EXPECT_EQ(ui.map().get("tooltip"), tooltip);
    for (const char* miss : {"Tooltip", "tooltip ", " tooltip", "tool", "TOOLTIP"})
        EXPECT_FALSE(ui.get(miss)) << '"' << miss << '"';
    EXPECT_EQ(ui.get(""), blank) << "the empty text is an id like any other";
    EXPECT_EQ(element_map_get(ui.map(), 42), numbered) << "displayable values are looked up by their text";
    EXPECT_EQ(ui.map().size(), 3u);
}

TEST(ElementMap, EntriesFollowGainingAndLosingIds) {
    Ui ui;
    World& w = ui.world();

    // Removing only the component keeps the node but forgets the id.
    Entity node = w.spawn(ElementID{"a"});
    w.remove<ElementID>(node);
    EXPECT_TRUE(w.contains(node));
    EXPECT_FALSE(ui.get("a"));

    // An id given long after the spawn registers like one given at spawn.
    Entity later = w.spawn();
    w.insert(later, ElementID{"later"});
    EXPECT_EQ(ui.get("later"), later);

    // Replacing an id: the old text is forgotten and the new one found.
    w.insert(later, ElementID{"renamed"});
    EXPECT_FALSE(ui.get("later"));
    EXPECT_EQ(ui.get("renamed"), later);
    w.insert(later, ElementID{"renamed"});
    EXPECT_EQ(ui.get("renamed"), later) << "re-inserting the same id keeps it";

    // Despawning takes the id with it, also for a disabled node.
    Entity hidden = w.spawn(ElementID{"hidden"});
    w.insert(hidden, engine::ecs::Disabled{});
    EXPECT_EQ(ui.get("hidden"), hidden);
    w.despawn(hidden);
    EXPECT_FALSE(ui.get("hidden"));
    w.despawn(later);
    EXPECT_FALSE(ui.get("renamed"));
    EXPECT_TRUE(ui.map().empty());
}

TEST(ElementMap, TheLatestHolderOfAnIdWins) {
    Ui ui;
    World& w = ui.world();
    Entity a = w.spawn(ElementID{"prompt"});
    Entity b = w.spawn(ElementID{"prompt"});
    EXPECT_EQ(ui.get("prompt"), b);
    // The earlier holder going away does not take the later one's entry with it.
    w.despawn(a);
    EXPECT_EQ(ui.get("prompt"), b);
    w.despawn(b);
    EXPECT_FALSE(ui.get("prompt"));

    // Survivors keep their ids when other nodes go.
    Entity root = w.spawn();
    w.spawn(ElementID{"screen_child"}, engine::ecs::ChildOf{root});
    Entity hud = w.spawn(ElementID{"health_bar"});
    w.despawn(root);
    EXPECT_FALSE(ui.get("screen_child"));
    EXPECT_EQ(ui.get("health_bar"), hud);
}

TEST(ElementMap, DeferredSpawnsRegisterWhenCommandsApplyAndMarkTheMapChanged) {
    Ui ui;
    auto& ticks = *ui.world().resource_ticks(engine::ecs::type_index<ElementMap>());
    const auto before = ticks.changed;
    ASSERT_TRUE(engine::ecs::run_system_cached(ui.world(), &spawn_and_look));
    EXPECT_FALSE(g_seen_in_same_run);
    EXPECT_TRUE(ui.get("late"));
    EXPECT_NE(ticks.changed, before);
}

TEST(ElementMap, TypeDescription) {
    namespace r = engine::reflect;
    const ElementID tooltip{"tooltip"};
    const r::Ref ref = r::as_ref(tooltip);
    EXPECT_EQ(r::type_path(ref), "duskmere::interface::components::tools::entity_map::ElementID");
    EXPECT_EQ(r::short_type_path(ref), "ElementID");
    EXPECT_EQ(r::type_ident(ref), "ElementID");
    EXPECT_EQ(r::module_path(ref), "duskmere::interface::components::tools::entity_map");
    EXPECT_EQ(r::crate_name(ref), "duskmere");
    EXPECT_EQ(r::kind(ref), r::Kind::TupleStruct);
    EXPECT_EQ(r::field_count(ref), 1u);
    EXPECT_FALSE(r::field_at(ref, 1));

    // Built from a generic positional record only when field 0 is a text.
    r::Box dynamic = r::to_dynamic(ref);
    EXPECT_EQ(r::from_reflect<ElementID>(dynamic.ref()), tooltip);
    EXPECT_FALSE(r::from_reflect<ElementID>(r::as_ref(Count{3})));
    ElementID target{"old"};
    r::apply(r::as_mut(target), dynamic.ref());
    EXPECT_EQ(target, tooltip);

    r::TypeRegistry registry;
    r::register_all_types(registry);
    const r::TypeRegistration* reg = registry.get<ElementID>();
    ASSERT_NE(reg, nullptr) << "registered automatically";
    EXPECT_EQ(reg->data_len(), 2u);
    EXPECT_NE(reg->data<r::ReflectFromPtr>(), nullptr);
    EXPECT_NE(reg->data<r::ReflectFromReflect>(), nullptr);
}
