// The main menu on the shipped game: its tree, and where each button leads.
#include "engine/ldtk/project.hpp"
#include "engine/ui/node.hpp"
#include "game_app.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/interface/sprite_parallax.hpp"
#include "src/spawning/progress.hpp"
#include "src/world/definitions.hpp"
#include "tests/support/screen_point.hpp"

#include <fmt/format.h>

namespace screens_test {

using duskmere::interface::sprite_parallax::SpriteParallaxContainer;
using duskmere::world::definitions::NextLevel;
using duskmere::world::definitions::TargetSpawn;
using engine::ui::Node;
using engine::ui::Val;

// Starts at the menu and counts how often LevelTransition is entered. The counting system is added
// before the first frame, so no entry is missed. It captures this, so the object must stay where
// it was built for as long as the app runs.
struct MenuApp : GameApp {
    int transitions = 0;
    MenuApp() {
        app.add_systems(
            engine::app::OnEnter(GameState::LevelTransition),
            engine::app::SystemConfigs([this] { ++transitions; }).named("count_level_transitions"));
        to_menu();
    }
    // Other states may have roots of the same kind, so the value stored in DespawnOnExit decides
    // which one is the menu's.
    Entity menu_root() {
        for (Entity e :
             all<engine::ecs::With<engine::app::DespawnOnExit<GameState>>, engine::ecs::With<Node>>())
            if (world().get<engine::app::DespawnOnExit<GameState>>(e)->state == GameState::MainMenu)
                return e;
        // Records the failure without ending the test, so a value must still be returned.
        ADD_FAILURE() << "no menu";
        return Entity::PLACEHOLDER;
    }
    // The menu's tree as text: every node's layout, text and depth, in child order.
    std::string describe(Entity e, int depth = 0) {
        // The depth goes into the text because the brackets do not nest: a node's children follow
        // its closing bracket, as in "0[...]1[...]2[...]". Without it, a child and a sibling would
        // read alike. Entity ids are left out, so a menu rebuilt from new entities compares equal
        // to the old one.
        std::string out = fmt::format("{}[", depth);
        if (const Node* n = world().get<Node>(e))
            out += fmt::format("{} {} {} {} {}", int(n->flex_direction), int(n->justify_content),
                               int(n->align_items), n->margin.top.value, n->padding.left.value);
        out += " " + text_of(e);
        if (const auto* f = world().get<engine::ui::TextFont>(e))
            out += fmt::format(" {}", f->font_size);
        out += "]";
        for (Entity c : children(e))
            out += describe(c, depth + 1);
        return out;
    }
    std::string background() {
        auto roots = all<engine::ecs::With<SpriteParallaxContainer>>();
        // The id tells one background from a later one that looks the same. "none" stands for no
        // background and for several alike.
        return roots.size() == 1 ? fmt::format("{}", roots[0].to_bits()) : "none";
    }
};

TEST(MainMenu, TitleAndFourButtonsInACentredColumn) {
    MenuApp t;
    World& w = t.world();
    const Entity root = t.menu_root();
    const Node& node = *w.get<Node>(root);
    EXPECT_EQ(node.position_type, engine::ui::PositionType::Absolute);
    EXPECT_EQ(node.width, Val::vw(100.0f));
    EXPECT_EQ(node.height, Val::vh(100.0f));
    EXPECT_EQ(node.flex_direction, engine::ui::FlexDirection::Column);
    EXPECT_EQ(node.justify_content, engine::ui::JustifyContent::Center);
    EXPECT_EQ(node.align_items, engine::ui::AlignItems::Center);

    const auto parts = t.children(root);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(t.text_of(parts[0]), "Duskmere");
    EXPECT_EQ(w.get<engine::ui::TextFont>(parts[0])->font_size, 42.0f);
    EXPECT_EQ(w.get<engine::ui::TextColor>(parts[0])->color,
              engine::render::Color::srgb(0.859f, 0.788f, 0.706f));
    EXPECT_EQ(*w.get<engine::ui::TextShadow>(parts[0]),
              (engine::ui::TextShadow{{-3.0f, 3.0f}, engine::render::Color::srgb(0.18f, 0.133f, 0.184f)}));
    EXPECT_EQ(w.get<Node>(parts[1])->margin.top, Val::px(4.0f));

    std::vector<std::string> labels;
    std::optional<Entity> column;
    for (const char* label : {"Start Game", "Load Game", "Credits", "Quit"}) {
        auto button = t.button(label);
        ASSERT_TRUE(button) << label;
        // Collected in the order expected on screen and compared below with the real order of the
        // column's children.
        labels.push_back(label);
        auto p = t.parent(*button);
        // The first button sets the column that the other three are compared with.
        if (!column)
            column = p;
        EXPECT_EQ(p, column) << "one column holds every button";
    }
    const Node& content = *w.get<Node>(*column);
    EXPECT_EQ(content.padding, engine::ui::UiRect::all(Val::px(15.0f)));
    EXPECT_EQ(content.flex_direction, engine::ui::FlexDirection::Column);
    EXPECT_EQ(content.align_items, engine::ui::AlignItems::Stretch);
    EXPECT_EQ(content.row_gap, Val::px(4.0f));
    std::vector<std::string> order;
    for (Entity b : t.children(*column))
        order.push_back(t.text_of(t.children(b).at(0)));
    // Equal vectors also show that the column holds no fifth button.
    EXPECT_EQ(order, labels);
    // The buttons share the widest one's width.
    const float width = w.get<engine::ui::ComputedNode>(*t.button("Start Game"))->size.x;
    // Without this, two nodes that were never laid out would pass the next check with equal widths
    // of zero.
    EXPECT_GT(width, 0.0f);
    EXPECT_EQ(w.get<engine::ui::ComputedNode>(*t.button("Quit"))->size.x, width);
}

// Both start a new game on the first level at its spawn point, whatever level exit the last game
// went through, with a fresh hero and full chests whatever the last game carried off.
TEST(MainMenu, StartAndLoadBeginANewGameOnTheFirstLevel) {
    namespace stats = duskmere::gameplay::entity_stats::combat_stats;
    for (const char* label : {"Start Game", "Load Game"}) {
        SCOPED_TRACE(label);
        MenuApp t;
        engine::log::CaptureSink logs;
        // Traces of an earlier game, put in before the click: a spawn point other than the level's
        // own, 40 coins, health that is not full, and an opened container. Each has its own check
        // below.
        t.world().insert_resource(TargetSpawn{"from_hall"});
        duskmere::spawning::progress::GameProgress last;
        last.hero.emplace();
        last.hero->store.coins = 40;
        last.hero->health = stats::HealthStat{{12, 12, 350}};
        // Filed under the very level the new game starts on, where a leftover record would matter.
        last.containers["the_academy_of_tests_entrance"]["any chest"] = {};
        t.world().insert_resource(std::move(last));
        t.click(*t.button(label));
        // Ten frames are half a second of game time, so a start that hangs fails here quickly.
        ASSERT_TRUE(t.run_until_state(GameState::InGame, 10));
        EXPECT_FALSE(t.world().has_resource<TargetSpawn>());
        EXPECT_EQ(t.world().resource<engine::ldtk::ActiveLevel>().identifier,
                  "the_academy_of_tests_entrance");
        EXPECT_EQ(t.transitions, 1);
        // The player may appear some frames after InGame is entered, so the test waits for it
        // before reading its components.
        ASSERT_TRUE(t.run_until([&] { return t.count<duskmere::actors::tags::Player>() == 1; }, 10));
        const Entity player = t.all<engine::ecs::With<duskmere::actors::tags::Player>>().at(0);
        const auto& area = *t.world().get<norrick_gridcore::components::GridArea>(player);
        EXPECT_EQ(std::pair(area.x, area.y), std::pair(6, 19))
            << "the level's spawn point, not the hall's door";
        EXPECT_EQ(t.world().get<stats::HealthStat>(player)->value, stats::StatValue::full(350));
        EXPECT_EQ(t.world().get<duskmere::gameplay::items::item_store::ItemStore>(player)->coins, 0u);
        // The progress resource itself stays; only its container records must be gone.
        EXPECT_TRUE(t.world().resource<duskmere::spawning::progress::GameProgress>().containers.empty());
        EXPECT_TRUE(logs.contains("Transitioning to next level: the_academy_of_tests_entrance"));
        EXPECT_EQ(t.background(), "none");
    }
}

TEST(MainMenu, QuitEndsTheProgramCleanlyAndStartsNothing) {
    MenuApp t;
    t.click(*t.button("Quit"));
    // Holds a value only once an exit has been asked for, so it is checked before the code is
    // read.
    const auto exit = t.app.should_exit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 0);
    // No next level was set, so quitting did not start a game on the side.
    EXPECT_FALSE(t.world().has_resource<NextLevel>());
    // The test goes on updating the app after the exit request, which would bring out a state
    // change still waiting.
    t.frame(2);
    EXPECT_EQ(t.state(), GameState::MainMenu);
    EXPECT_EQ(t.transitions, 0);
}

TEST(MainMenu, TwoClicksInOneFrameMakeOneTransition) {
    MenuApp t;
    const Entity start = *t.button("Start Game");
    // The events are triggered directly because click() runs three frames, which would put the two
    // clicks into different frames.
    for (int i = 0; i < 2; ++i)
        t.world().trigger_targets(
            engine::picking::Pointer<engine::picking::Click>{
                engine::picking::PointerId::MOUSE, start, {}, {}},
            start);
    t.frame();
    ASSERT_TRUE(t.run_until_state(GameState::InGame, 10));
    // Extra frames after play has begun, so that a second transition starting late would still be
    // counted.
    t.frame(3);
    EXPECT_EQ(t.transitions, 1);
}

// Clicks made as a quick hand makes them, the pointer moved on before the frame runs: a press on
// "Credits" released over "Quit" does neither; a click on "Credits" that moves on over "Quit" opens
// the credits, and the game goes on.
TEST(MainMenu, AQuickClickCountsOnTheButtonItWasMadeOn) {
    MenuApp t;
    // Both centres are taken while the menu is laid out. They still hold for the second half,
    // because the first must leave the game in the menu.
    const Vec2 credits = t.centre(*t.button("Credits")), quit = t.centre(*t.button("Quit"));
    const Entity window = t.window();
    engine::window::synthetic::press_and_release_apart(t.world(), window, engine::input::MouseButton::Left,
                                                       credits, quit);
    t.frame(2);
    EXPECT_EQ(t.state(), GameState::MainMenu);
    EXPECT_FALSE(t.app.should_exit());

    test_support::quick_click(t.world(), credits, quit);
    t.frame(2);
    EXPECT_EQ(t.state(), GameState::Credits);
    EXPECT_FALSE(t.app.should_exit());
}

TEST(MainMenu, CreditsAndBackGiveTheSameMenuOverAFreshBackground) {
    MenuApp t;
    // Taken before leaving, since the menu and its background are compared with these after the
    // return.
    const std::string first = t.describe(t.menu_root());
    const std::string first_background = t.background();
    // Makes sure there was exactly one background to begin with; the comparison at the end would
    // mean little otherwise.
    ASSERT_NE(first_background, "none");
    t.click(*t.button("Credits"));
    ASSERT_EQ(t.state(), GameState::Credits);
    EXPECT_EQ(t.background(), "none");
    // Gives the credits one more frame for their layout, as click() aims at the computed centre of
    // "Back".
    t.frame();
    t.click(*t.button("Back"));
    ASSERT_EQ(t.state(), GameState::MainMenu);
    t.frame();
    EXPECT_EQ(t.describe(t.menu_root()), first);
    // Needed beside the next check: "none" also differs from the first id, so a missing background
    // would pass that one alone.
    EXPECT_NE(t.background(), "none");
    EXPECT_NE(t.background(), first_background);
}

} // namespace screens_test
