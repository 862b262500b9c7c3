// The HUD on the shipped game: its named elements, the bars' sizes, the hidden prompt panel, and
// a clean rebuild after leaving and re-entering the game.
#include "../item_screens/game.hpp"
#include "engine/picking/pickable.hpp"
#include "engine/ui/image_node.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/components/tools/interact_prompt_manager.hpp"

#include <set>

namespace {

using duskmere::interface::components::ElementID;
using duskmere::interface::components::ElementMap;
using item_screens_test::Game;
using item_screens_test::GameState;

std::vector<std::string> ids_named(Game& g, std::string_view id) {
    std::vector<std::string> out;
    for (auto [e, element] :
         engine::ecs::Query<engine::ecs::Entity, const ElementID&>(g.world(), 0, g.world().change_tick()))
        if (element.id == id)
            out.push_back(element.id);
    return out;
}

std::optional<engine::ecs::Entity> element(Game& g, std::string_view id) {
    return g.world().resource<ElementMap>().get(id);
}

TEST(Hud, NamedBarsFullAtOneHundredAndTheHiddenPromptNeverBlocks) {
    Game g;
    const std::vector<std::string> bar_ids = {"health_bar", "health_bar_backing", "stat_bar_health_bar_label",
                                              "mana_bar",   "mana_bar_backing",   "stat_bar_mana_bar_label"};
    std::set<engine::ecs::Entity> distinct;
    for (const auto& id : bar_ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ids_named(g, id).size(), 1u);
        const auto e = element(g, id);
        ASSERT_TRUE(e);
        distinct.insert(*e);
    }
    EXPECT_EQ(distinct.size(), bar_ids.size());

    // Fill and backing are percentages of the track, which the tweener reads as its start.
    for (const char* id : {"health_bar", "health_bar_backing", "mana_bar"}) {
        const auto* node = g.world().get<engine::ui::Node>(*element(g, id));
        EXPECT_EQ(node->width.kind, engine::ui::Val::Percent) << id;
    }

    // The health container takes 32 % of its column, the mana container 25 %.
    const engine::ecs::Entity health_fill = *element(g, "health_bar");
    auto container_of = [&](engine::ecs::Entity fill) {
        const engine::ecs::Entity track = g.world().get<engine::ecs::ChildOf>(fill)->parent;
        return g.world().get<engine::ecs::ChildOf>(track)->parent;
    };
    const engine::ecs::Entity health = container_of(health_fill);
    const engine::ecs::Entity mana = container_of(*element(g, "mana_bar"));
    const engine::ecs::Entity column = g.world().get<engine::ecs::ChildOf>(health)->parent;
    const float column_width = g.world().get<engine::ui::ComputedNode>(column)->size.x;
    ASSERT_GT(column_width, 100.0f);
    EXPECT_NEAR(g.world().get<engine::ui::ComputedNode>(health)->size.x, 0.32f * column_width, 1.5f);
    EXPECT_NEAR(g.world().get<engine::ui::ComputedNode>(mana)->size.x, 0.25f * column_width, 1.5f);

    // A full bar's fill lies exactly over its backing, inside the frame's ends: one coloured bar,
    // not two halves side by side.
    for (const char* name : {"health_bar", "mana_bar"}) {
        SCOPED_TRACE(name);
        const engine::ecs::Entity fill = *element(g, name);
        const auto& fill_box = *g.world().get<engine::ui::ComputedNode>(fill);
        const auto& backing_box = *g.world().get<engine::ui::ComputedNode>(*element(g, std::string(name) + "_backing"));
        const auto& box = *g.world().get<engine::ui::ComputedNode>(container_of(fill));
        EXPECT_EQ(fill_box.position, backing_box.position);
        EXPECT_EQ(fill_box.size, backing_box.size);
        const float scale = 1.0f / box.inverse_scale_factor; // boxes are in window pixels
        EXPECT_NEAR(fill_box.position.x, box.position.x + 1.0f * scale, 1.0f);
        EXPECT_NEAR(fill_box.size.x, box.size.x - 4.0f * scale, 1.0f);
        EXPECT_NEAR(fill_box.position.y, box.position.y + 3.0f * scale, 1.0f);
        EXPECT_NEAR(fill_box.size.y, 6.0f * scale, 1.0f);
    }

    // The prompt panel is there but invisible and lets the pointer through.
    const auto prompt = element(g, "interact_prompt");
    ASSERT_TRUE(prompt);
    EXPECT_EQ(*g.world().get<engine::picking::Pickable>(*prompt), engine::picking::Pickable::IGNORE);
    EXPECT_EQ(g.world().get<duskmere::graphics::opacity::ComputedTreeOpacity>(*prompt)->value, 0.0f);

    // The trackers bring the labels to the player's own health and mana.
    EXPECT_TRUE(g.run_until(
        [&] {
            return g.text_of(*element(g, "stat_bar_health_bar_label")) != "100" &&
                   g.text_of(*element(g, "stat_bar_mana_bar_label")) != "100";
        },
        60));
}

void set_prompt(
    engine::ecs::In<const char*> text,
    duskmere::interface::components::tools::interact_prompt_manager::InteractPromptManager prompt) {
    prompt.set_prompt(std::string(text.value));
}

// A loot bag's short prompt, shown while the panel fades in, stays on one line inside its frame.
TEST(Hud, APromptFitsItsFrameWhileItFadesIn) {
    Game g;
    const engine::ecs::Entity prompt = *element(g, "interact_prompt");
    ASSERT_TRUE(engine::ecs::run_system_cached_with(g.world(), &set_prompt, "[E] Open").has_value());
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        g.frame();
        const auto text = g.text_node(prompt, "[E] Open");
        ASSERT_TRUE(text);
        const auto& panel = *g.world().get<engine::ui::ComputedNode>(prompt);
        const auto& line = *g.world().get<engine::ui::ComputedNode>(*text);
        EXPECT_EQ(g.world().get<engine::ui::TextLayoutInfo>(*text)->lines.size(), 1u);
        EXPECT_GE(line.position.x, panel.position.x);
        EXPECT_GE(line.position.y, panel.position.y);
        EXPECT_LE(line.position.x + line.size.x, panel.position.x + panel.size.x);
        EXPECT_LE(line.position.y + line.size.y, panel.position.y + panel.size.y);
    }
}

TEST(Hud, LeavingTakesTheWholeHudAndTheTooltipAndReEntryBuildsOneOfEach) {
    Game g;
    ASSERT_EQ(ids_named(g, "tooltip").size(), 1u);
    g.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::MainMenu);
    ASSERT_TRUE(g.run_until([&] { return g.state() == GameState::MainMenu; }));
    g.frame();
    for (const char* id : {"tooltip", "interact_prompt", "health_bar", "stat_bar_mana_bar_label"})
        EXPECT_TRUE(ids_named(g, id).empty()) << id;

    g.app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
    ASSERT_TRUE(g.run_until([&] { return g.state() == GameState::InGame; }));
    g.frame(2);
    for (const char* id : {"tooltip", "interact_prompt", "health_bar", "mana_bar_backing"})
        EXPECT_EQ(ids_named(g, id).size(), 1u) << id;
}

} // namespace
