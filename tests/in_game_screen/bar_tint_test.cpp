// The combat bar's tint on the shipped game: white where the action can be taken on the player's
// turn, grey elsewhere; nothing is touched without exactly one player standing, and a settled
// bar is not marked changed.
#include "../item_screens/game.hpp"
#include "engine/ui/image_node.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/combat_mode/combat_resolution.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/interface/ability_grid/icon.hpp"
#include "src/interface/combat_actions_bar.hpp"

namespace {

namespace stats = duskmere::gameplay::entity_stats::combat_stats;
namespace grid = duskmere::interface::ability_grid;
using duskmere::gameplay::abilities::ability_def::AbilityDef;
using duskmere::gameplay::abilities::components::AbilityCooldowns;
using duskmere::gameplay::abilities::components::AbilityInventory;
using duskmere::gameplay::combat_mode::transition::CombatState;
using duskmere::gameplay::mode_manager::GameplayModeKind;
using duskmere::interface::combat_actions::CombatAction;
using duskmere::interface::combat_actions::CombatActionsUi;
using engine::ecs::Entity;

// Runs the game in combat and reads the bar's colours back as a short string, one character a
// button. The constructor switches to combat and runs one frame, which is when the bar appears,
// then keeps its buttons for the rest of the test. The setters only write into the world, so a
// frame has to run before the tints are read. The first test changes one game step by step through
// a table of cases; the second looks for frames in which the bar must not be written.
struct TintGame : item_screens_test::Game {
    std::vector<Entity> row;

    TintGame() {
        set_mode(GameplayModeKind::Combat);
        frame();
        // The buttons sit two levels down: the bar, its single child, then the buttons. If the
        // shape differs, the row stays empty and the count below fails, without indexing into an
        // empty list. It has to be an EXPECT, as gtest's ASSERT macros return from the function
        // and cannot be used in a constructor.
        const auto bars = all<engine::ecs::With<CombatActionsUi>>();
        if (bars.size() == 1 && children(bars[0]).size() == 1)
            row = children(children(bars[0])[0]);
        EXPECT_EQ(row.size(), 6u);
    }
    void turn(std::optional<Entity> who) { world().resource_mut<CombatState>().current_turn = who; }
    void points(std::uint64_t ap) { world().get_mut<stats::ActionPointState>(player())->value = ap; }
    // Only the current amount is written; the rest of the stat keeps its value.
    void mana(std::int32_t m) { world().get_mut<stats::ManaStat>(player())->value.current = m; }
    // Builds a fresh component holding this one ability, so no other ability's cooldown is in it.
    // An entry of 0 turns is a real input here: the cases expect it to count as ready.
    void cooldown(std::string id, std::uint32_t turns) {
        AbilityCooldowns c;
        c.set(id, turns);
        world().insert(player(), std::move(c));
    }
    // The reference points into the world's asset store, so a cost changed through it is what the
    // game reads from then on.
    AbilityDef& basic_attack() {
        const auto handle =
            world().resource<duskmere::assets::setup::AssetHandles>().abilities.at("basic_attack");
        return *world().resource_mut<engine::asset::Assets<AbilityDef>>().get_mut(handle.id());
    }
    // One letter a button, in bar order: W white, G grey, ? mixed or other.
    std::string tints() {
        std::string out;
        for (Entity button : row) {
            // Zero stands for no image seen yet. A button without an image child ends as '-',
            // which keeps one character per button and the positions in the string aligned with
            // the bar.
            char c = 0;
            for (Entity child : children(button)) {
                const auto* image = world().get<engine::ui::ImageNode>(child);
                if (!image)
                    continue;
                const char here = image->color == grid::USABLE_TINT     ? 'W'
                                  : image->color == grid::UNUSABLE_TINT ? 'G'
                                                                        : '?';
                // The first image sets the letter and later ones must agree. White then grey gives
                // '?', and a third grey image keeps it at '?', since '?' differs from 'G'.
                c = c == 0 || c == here ? here : '?';
            }
            out += c ? c : '-';
        }
        return out;
    }
};

// Move, Attack, Abilities, Spells, Items, EndTurn.
TEST(BarTint, FollowsTheTurnPointsManaCooldownsAndTheGridsLists) {
    TintGame g;
    const Entity player = g.player();
    g.world().get_mut<AbilityInventory>(player)->abilities = {"basic_attack", "charged_strike", "venom_bolt"};
    g.give({{"minor_healing_potion", 1}});
    // A cost of 4 puts the attack's limit between the 3 and 4 mana used below, under the cost of
    // the spell, so Attack and Spells can be told apart.
    g.basic_attack().costs.mana = 4;
    struct Case {
        const char* name;
        std::function<void()> set;
        std::string expected;
    };
    // The order matters, because each case keeps what the earlier ones set. The turn given to the
    // player in the third case holds to the end, and the cooldown of 1 is lifted only by the next
    // case's 0. With no points left, Move and EndTurn stay white.
    const Case cases[] = {
        {"no combatant's turn", [&] { g.turn(std::nullopt); }, "GGGGGG"},
        {"another's turn", [&] { g.turn(Entity::PLACEHOLDER); }, "GGGGGG"},
        {"the player's turn", [&] { g.turn(player); }, "WWWWWW"},
        {"no action points left", [&] { g.points(0); }, "WGGGGW"},
        {"points back, mana below the attack's cost and every spell's",
         [&] {
             g.points(3);
             g.mana(3);
         },
         "WGWGWW"},
        {"mana equal to the attack's cost", [&] { g.mana(4); }, "WWWGWW"},
        {"the attack cooling down", [&] { g.cooldown("basic_attack", 1); }, "WGWGWW"},
        {"the attack cooled down", [&] { g.cooldown("basic_attack", 0); }, "WWWGWW"},
        {"no skill, spell or item at all",
         [&] {
             // The basic attack alone leaves Abilities grey, so it does not count as a skill for
             // that button.
             g.world().get_mut<AbilityInventory>(player)->abilities = {"basic_attack"};
             g.give({});
             // Plenty of mana, so that the grey on Spells can only come from the empty list.
             g.mana(150);
         },
         "WWGGGW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        g.frame();
        EXPECT_EQ(g.tints(), c.expected);
    }
}

// The bar starts all white, and each later step sets up a world in which a repaint would show as
// grey or as a changed image.
TEST(BarTint, LeavesTheBarAloneWithoutExactlyOneStandingPlayerAndWritesOnlyChanges) {
    TintGame g;
    const Entity player = g.player();
    g.give({{"minor_healing_potion", 1}});
    g.turn(player);
    g.frame();
    ASSERT_EQ(g.tints(), "WWWWWW");

    // A settled bar is not marked changed.
    const auto since = g.world().change_tick();
    g.frame(3);
    std::size_t changed = 0;
    // The query returns changed images from the whole interface, so they are matched against the
    // bar's own children and others are ignored.
    for (Entity e : engine::ecs::Query<Entity, engine::ecs::Changed<engine::ui::ImageNode>>(
             g.world(), since, g.world().change_tick()))
        for (Entity button : g.row)
            for (Entity child : g.children(button))
                changed += child == e;
    EXPECT_EQ(changed, 0u);

    // A defeated player counts as none; a second player makes it ambiguous.
    g.world().insert(player, duskmere::gameplay::combat_mode::combat_resolution::Defeated{});
    // With one standing player this would turn the bar to GGGGGG, so a bar still white shows that
    // it was not touched.
    g.turn(std::nullopt);
    g.frame();
    EXPECT_EQ(g.tints(), "WWWWWW");
    g.world().remove<duskmere::gameplay::combat_mode::combat_resolution::Defeated>(player);
    // The second player is spawned before the next frame, so no frame sees exactly one standing
    // player. The turn is still nobody's, and the bar would go grey if either player were picked.
    g.world().spawn(duskmere::actors::tags::Player{}, AbilityInventory{}, stats::ActionPointState{3},
                    stats::ManaStat{stats::StatValue::full(10)}, item_screens_test::ItemStore{});
    g.frame();
    EXPECT_EQ(g.tints(), "WWWWWW");
}

} // namespace
