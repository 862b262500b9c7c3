// The death screen, in play entered by the test: a defeated player brings it up once.
#include "engine/ui/background_color.hpp"
#include "engine/ui/node.hpp"
#include "game_app.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/interface/death_screen.hpp"

namespace screens_test {

using duskmere::actors::tags::Player;
using duskmere::gameplay::combat_mode::combat_resolution::Defeated;
using duskmere::interface::death_screen::DeathScreen;

// Requests InGame straight from the menu instead of clicking "Start Game"; the tests then spawn
// the players they need.
struct DeathApp : GameApp {
    DeathApp() {
        to_menu();
        request(GameState::InGame);
        frame(2);
    }
};

// In explore mode, as the screen looks only at the two markers.
TEST(DeathScreen, OneOverlayForEveryDefeatedPlayerWithTitleAndTwoButtons) {
    DeathApp t;
    World& w = t.world();
    ASSERT_EQ(w.resource<duskmere::gameplay::mode_manager::GameplayMode>().value,
              duskmere::gameplay::mode_manager::GameplayModeKind::Explore);
    const Entity player = w.spawn(Player{});
    t.frame(2);
    // Checked before anyone is defeated, so the overlay counted later can only be due to the
    // Defeated marker.
    EXPECT_EQ(t.count<DeathScreen>(), 0u) << "a living player";
    // One player gets the marker while alive and the other is spawned with it, both before the
    // next frame. Two matches at once must still give a single overlay.
    w.insert(player, Defeated{});
    w.spawn(Player{}, Defeated{});
    t.frame(3);
    ASSERT_EQ(t.count<DeathScreen>(), 1u);

    const Entity root = t.all<engine::ecs::With<DeathScreen>>().at(0);
    const auto& node = *w.get<engine::ui::Node>(root);
    EXPECT_EQ(node.position_type, engine::ui::PositionType::Absolute);
    EXPECT_EQ(node.width, engine::ui::Val::vw(100.0f));
    EXPECT_EQ(node.height, engine::ui::Val::vh(100.0f));
    EXPECT_EQ(node.flex_direction, engine::ui::FlexDirection::Column);
    EXPECT_EQ(node.row_gap, engine::ui::Val::px(16.0f));
    EXPECT_EQ(w.get<engine::ui::BackgroundColor>(root)->color,
              engine::render::Color::srgba(0.0f, 0.0f, 0.0f, 0.35f));
    const auto parts = t.children(root);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(t.text_of(parts[0]), "You Died");
    EXPECT_EQ(w.get<engine::ui::TextFont>(parts[0])->font_size, 52.0f);
    EXPECT_EQ(w.get<engine::ui::TextColor>(parts[0])->color,
              engine::render::Color::srgb(0.682f, 0.137f, 0.204f));
    EXPECT_EQ(*w.get<engine::ui::TextShadow>(parts[0]),
              (engine::ui::TextShadow{{-3.0f, 3.0f}, engine::render::Color::srgb(0.18f, 0.133f, 0.184f)}));
    EXPECT_EQ(w.get<engine::ui::Node>(parts[1])->margin.top, engine::ui::Val::px(8.0f));
    const auto revive = t.button("Revive");
    const auto quit = t.button("Quit");
    // button() finds nothing when a label occurs twice, so this also shows that there is just one
    // of each. It must hold before the two are dereferenced.
    ASSERT_TRUE(revive && quit);
    EXPECT_EQ(t.parent(*revive), t.parent(*quit));
    // The full child list is compared, which fixes the order and rules out a third button.
    EXPECT_EQ(t.children(*t.parent(*revive)), (std::vector<Entity>{*revive, *quit}));

    // Neither button does anything yet.
    t.click(*revive);
    t.click(*quit);
    t.frame(2);
    EXPECT_EQ(t.state(), GameState::InGame);
    EXPECT_FALSE(t.app.should_exit());
    EXPECT_TRUE(w.has<Defeated>(player));
    EXPECT_EQ(t.count<DeathScreen>(), 1u);
    // The same entity as before the clicks, so the overlay was not torn down and rebuilt. Each
    // click runs three frames, so with the two extra ones the players stay defeated for 3 + 3 + 2
    // = 8 frames.
    EXPECT_EQ(t.all<engine::ecs::With<DeathScreen>>().at(0), root);
}

TEST(DeathScreen, BuiltAgainWhenPlayIsEnteredAgain) {
    DeathApp t;
    t.world().spawn(Player{}, Defeated{});
    t.frame(2);
    EXPECT_EQ(t.count<DeathScreen>(), 1u);
    t.request(GameState::MainMenu);
    t.frame(2);
    EXPECT_EQ(t.count<DeathScreen>(), 0u);
    t.request(GameState::InGame);
    // No second player is spawned: the one defeated at the start brings the overlay up again.
    // "Once" therefore holds for one stay in play, not for the life of the player.
    t.frame(2);
    EXPECT_EQ(t.count<DeathScreen>(), 1u);
}

} // namespace screens_test
