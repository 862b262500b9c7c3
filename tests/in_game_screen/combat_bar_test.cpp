// The combat-action bar on the shipped game: built once when combat begins, gone with explore,
// buttons that rise without a jump, and clicks that reach combat's player turn.
#include "engine/ui/image_node.hpp"
#include "fight.hpp"
#include "libs/gridcore/components.hpp"
#include "libs/tween/components.hpp"
#include "src/gameplay/combat_mode/combat_log.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/selectors/skill.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/combat_actions_bar.hpp"
#include "src/interface/components/element_map.hpp"

#include <algorithm>

namespace {

using duskmere::gameplay::mode_manager::GameplayModeKind;
using duskmere::interface::combat_actions::CombatAction;
using duskmere::interface::combat_actions::CombatActionsUi;
using duskmere::interface::combat_actions::SelectCombatActionEvent;
using engine::ecs::Entity;
using item_screens_test::Game;

// Follows the combat bar from the mode change that builds it to the messages its clicks send and
// the attack they lead to. The helpers find the buttons under the one bar and read how far each
// has risen, while the inbox collects the actions sent since it was last asked. Time moves only
// when a test runs frames, so each mode change, hover or click is followed by some before its
// result is checked. Buttons are addressed by position: 0 is Move, 1 Attack, 3 Spells, 4 Items and
// 5 EndTurn, and child 1 of a button is its icon.
struct BarInbox {
    std::size_t cursor = 0;
    // The cursor lives in the inbox and is handed to the reader, so a second call returns just
    // what came after the first. Use one inbox for a whole test, or old messages are counted
    // again.
    std::vector<CombatAction> take(engine::ecs::World& w) {
        std::vector<CombatAction> out;
        w.resource<engine::ecs::Messages<SelectCombatActionEvent>>().read_from(
            cursor, [&](const SelectCombatActionEvent& m) { out.push_back(m.action); });
        return out;
    }
};

// Empty unless there is exactly one bar with exactly one child, so callers check for six buttons
// before indexing. The entities are copied out and can still be asked about after the bar is gone.
std::vector<Entity> buttons(Game& g) {
    const auto bars = g.all<engine::ecs::With<CombatActionsUi>>();
    if (bars.size() != 1)
        return {};
    const auto row = g.children(bars.front());
    return row.size() == 1 ? g.children(row.front()) : std::vector<Entity>{};
}

// An offset in another unit reads as 0, the same as a button at rest.
float bottom_of(Game& g, Entity button) {
    const auto& bottom = g.world().get<engine::ui::Node>(button)->bottom;
    return bottom.kind == engine::ui::Val::Px ? bottom.value : 0.0f;
}

TEST(CombatBar, BuiltOnceForCombatRisingWithoutAJumpAndGoneWithExplore) {
    Game g;
    EXPECT_EQ(g.count<CombatActionsUi>(), 0u);
    g.set_mode(GameplayModeKind::Combat);
    g.frame();
    const auto row = buttons(g);
    ASSERT_EQ(row.size(), 6u);
    // Each button waits 50 px down for its turn, then rises without a jump, overshoots and settles.
    for (Entity b : row)
        EXPECT_EQ(bottom_of(g, b), -50.0f);
    const CombatAction order[] = {CombatAction::Move,   CombatAction::Attack, CombatAction::Abilities,
                                  CombatAction::Spells, CombatAction::Items,  CombatAction::EndTurn};
    // The atlas frames do not follow the bar order: Abilities, third in the bar, uses frame 4 and
    // Spells, fourth, uses frame 2.
    const std::size_t frames[] = {0, 1, 4, 2, 5, 3};
    for (std::size_t i = 0; i < row.size(); ++i) {
        EXPECT_EQ(*g.world().get<CombatAction>(row[i]), order[i]);
        const auto icon = g.children(row[i]).at(1);
        EXPECT_EQ(g.world().get<engine::ui::ImageNode>(icon)->texture_atlas->index, frames[i]);
    }
    EXPECT_EQ(std::string(duskmere::interface::combat_actions::label(CombatAction::Spells)), "Sorcery");

    // The mode written again with the same value adds no second bar.
    g.set_mode(GameplayModeKind::Combat);
    g.frame();
    EXPECT_EQ(g.count<CombatActionsUi>(), 1u);

    // Starts from the offset checked above, so the first comparison also covers the frame run for
    // the repeated mode write.
    std::vector<float> last(row.size(), -50.0f);
    for (int f = 0; f < 30; ++f) { // 1.5 s at 50 ms
        for (std::size_t i = 0; i < row.size(); ++i) {
            const float now = bottom_of(g, row[i]);
            // The limit is half of the 50 px path. A button going straight from -50 to 0 would
            // move 50 in one frame and fail, while an overshoot passes as long as each step stays
            // small.
            EXPECT_LE(std::abs(now - last[i]), 25.0f) << "button " << i << " jumped at frame " << f;
            last[i] = now;
        }
        g.frame();
        if (f == 5) { // 0.3 s: Move and Attack are on their way, Abilities only just starts
            EXPECT_GT(bottom_of(g, row[0]), -50.0f);
            EXPECT_GT(bottom_of(g, row[1]), -50.0f);
            // End Turn has not left its place while the first two are moving, which shows that the
            // starts are staggered.
            EXPECT_EQ(bottom_of(g, row[5]), -50.0f);
        }
    }
    for (std::size_t i = 0; i < row.size(); ++i)
        EXPECT_NEAR(bottom_of(g, row[i]), 0.0f, 0.01f);

    g.set_mode(GameplayModeKind::Explore);
    g.frame();
    EXPECT_EQ(g.count<CombatActionsUi>(), 0u);
    // The old entities are asked for directly, as a count of bars alone would not notice buttons
    // left behind without their parent.
    for (Entity b : row)
        EXPECT_FALSE(g.world().contains(b));
    // Explore written with no bar standing: there is nothing to remove and nothing may appear.
    g.set_mode(GameplayModeKind::Explore);
    g.frame();
    EXPECT_EQ(g.count<CombatActionsUi>(), 0u);
}

TEST(CombatBar, ClicksOnTheIconsWriteOneMessageEachAndHoverShowsTheLabel) {
    Game g;
    BarInbox inbox;
    g.set_mode(GameplayModeKind::Combat);
    g.frame();
    const auto row = buttons(g);
    ASSERT_EQ(row.size(), 6u);
    // End Turn, clicked while it is still rising.
    ASSERT_TRUE(g.run_until([&] { return bottom_of(g, row[5]) > -3.0f; }, 30));
    // Proves that the button is still being animated at the moment of the click; otherwise the
    // test would only repeat a click on a bar at rest.
    const auto* sliding = g.world().get<norrick_tween::Tweens>(row[5]);
    ASSERT_TRUE(sliding && !sliding->empty());
    g.click(g.children(row[5]).at(1));
    g.frame();
    EXPECT_EQ(inbox.take(g.world()), std::vector<CombatAction>{CombatAction::EndTurn});
    // Lets the remaining buttons finish rising before one of them is hovered.
    g.frame(30);
    const auto spells_icon = g.children(row[3]).at(1);
    g.hover(spells_icon);
    g.frame();
    // The tooltip is one shared element found by name, so its texts are read after the hover has
    // filled it.
    const auto tooltip = g.world().resource<duskmere::interface::components::ElementMap>().get("tooltip");
    ASSERT_TRUE(tooltip);
    const auto shown = g.texts(*tooltip);
    EXPECT_NE(std::ranges::find(shown, "Sorcery"), shown.end());
    std::vector<CombatAction> got;
    // The same icon comes twice in a row so that two equal actions are seen not to be merged. The
    // inbox is emptied after each click, which keeps the messages in click order.
    for (Entity icon : {spells_icon, spells_icon, g.children(row[5]).at(1)}) {
        g.click(icon);
        g.frame();
        std::ranges::copy(inbox.take(g.world()), std::back_inserter(got));
    }
    EXPECT_EQ(got,
              (std::vector<CombatAction>{CombatAction::Spells, CombatAction::Spells, CombatAction::EndTurn}));
}

// The fight ends with the pointer resting on a bar button: no pointer-out comes from a despawned
// button, yet its tooltip goes with it.
TEST(CombatBar, AButtonsTooltipGoesWithTheBar) {
    Game g;
    g.set_mode(GameplayModeKind::Combat);
    g.frame(30);
    const auto row = buttons(g);
    ASSERT_EQ(row.size(), 6u);
    const auto tooltip = g.world().resource<duskmere::interface::components::ElementMap>().get("tooltip");
    ASSERT_TRUE(tooltip);
    // Looks the component up on each call, since the opacity changes from frame to frame.
    const auto opacity = [&] {
        return g.world().get<duskmere::graphics::opacity::TreeOpacity>(*tooltip)->value;
    };
    g.hover(g.children(row[4]).at(1));
    g.frame(6);
    // The tooltip must be seen fully in first, or the low value at the end would prove nothing.
    ASSERT_GT(opacity(), 0.9f);
    g.set_mode(GameplayModeKind::Explore);
    g.frame(6);
    EXPECT_EQ(g.count<CombatActionsUi>(), 0u);
    EXPECT_LT(opacity(), 0.1f);
}

TEST(CombatBar, ThePlayersAttackThroughTheBarReachesAGoblin) {
    namespace gp = duskmere::gameplay;
    using norrick_gridcore::components::GridArea;
    Game g;
    const in_game_screen_test::Fight fight = in_game_screen_test::fight_beside_the_blade(g);
    ASSERT_NE(fight.blade, Entity::PLACEHOLDER);
    const Entity player = g.player();
    const GridArea at = fight.blade_at;
    g.frame(30); // the bar has risen
    const auto row = buttons(g);
    ASSERT_EQ(row.size(), 6u);

    const auto selectors = [&] { return g.count<gp::selectors::skill::SkillSelector>(); };
    // The click goes through the bar, so the selectors can only be awaited, not expected at once;
    // ten frames is the limit.
    g.click(g.children(row[1]).at(1));
    ASSERT_TRUE(g.run_until([&] { return selectors() > 0; }, 10))
        << "Attack brings the attack's target tiles";
    // The choice of tile is written as a message instead of being clicked on a marker. The tile is
    // where the blade stood when the fight began.
    g.world().write_message(
        gp::selectors::skill::SkillSelectorSelected{player, Entity::PLACEHOLDER, {at.x, at.y}});
    // A reference, not a copy, so each poll below sees the lines added since the last frame.
    const auto& lines = g.world().resource<gp::combat_mode::combat_log::CombatLog>().lines;
    EXPECT_TRUE(g.run_until(
        [&] {
            return std::ranges::any_of(lines, [](const std::string& l) {
                return l.starts_with("Player cast Basic Attack at Goblin Blade");
            });
        },
        100));
}

} // namespace
