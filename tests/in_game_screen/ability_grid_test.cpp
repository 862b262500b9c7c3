// The ability grid on the shipped game: opening, swapping, toggling and closing on the bar's
// messages and the cancel inputs, the rows and icons it builds, the fade-out, and the clean-up when
// a frame both opens and closes it or play is left with a grid up.
#include "../item_screens/game.hpp"
#include "engine/input/synthetic.hpp"
#include "engine/ui/image_node.hpp"
#include "libs/tween/components.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/combat_mode/transition.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/graphics/opacity/opacity.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/interface/ability_grid/icon.hpp"
#include "src/interface/combat_actions_bar.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/components/tools/interact_prompt_manager.hpp"
#include "src/interface/components/tools/tweens.hpp"
#include "tests/support/screen_point.hpp"

#include <algorithm>

namespace {

namespace grid = duskmere::interface::ability_grid;
namespace stats = duskmere::gameplay::entity_stats::combat_stats;
using duskmere::gameplay::abilities::ability_def::AbilityDef;
using duskmere::gameplay::abilities::common::AbilityCategory;
using duskmere::gameplay::abilities::components::AbilityInventory;
using duskmere::gameplay::combat_mode::transition::CombatState;
using duskmere::gameplay::items::Renderable;
using duskmere::gameplay::items::item_def::ItemDef;
using duskmere::gameplay::items::item_def::ItemKind;
using duskmere::gameplay::mode_manager::GameplayModeKind;
using duskmere::interface::combat_actions::CombatAction;
using duskmere::interface::combat_actions::SelectCombatActionEvent;
using engine::ecs::Entity;
using engine::input::KeyCode;
using item_screens_test::GameState;
using item_screens_test::ItemStack;

// A reader of its own for messages of type M. The cursor belongs to the inbox, so reading here
// takes nothing away from the game's systems, and each take returns what was written since the one
// before. Tests also call take just to discard older messages.
template <class M> struct Inbox {
    std::size_t cursor = 0;
    std::vector<M> take(engine::ecs::World& w) {
        std::vector<M> out;
        w.resource<engine::ecs::Messages<M>>().read_from(cursor, [&](const M& m) { out.push_back(m); });
        return out;
    }
};

// The running game plus one test skill, one test item action and one usable flask, with the player
// already on turn. The helpers set the state a grid is built from, send the bar's choices and read
// back the roots, rows and icons.
struct GridGame : item_screens_test::Game {
    GridGame() {
        // A skill and an item whose pictures name images nobody registered.
        add_ability("grid_test_skill", AbilityCategory::Skill,
                    Renderable{Renderable::Image{"no_such_picture"}});
        add_ability("grid_test_draught", AbilityCategory::ItemAction,
                    Renderable{Renderable::ImageAtlas{"no_such_sheet", "combat_icons", 1}});
        ItemDef flask;
        // The flask names its ability by id. The grid's item icon takes its picture from that
        // ability, and a pick reports both ids.
        flask.id = "grid_test_flask";
        flask.kind = ItemKind{ItemKind::Usable{"grid_test_draught"}};
        // A definition needs both steps: the asset store owns it, and the handle map makes it
        // reachable by id. The same holds for add_ability.
        auto handle = world().resource_mut<engine::asset::Assets<ItemDef>>().add(std::move(flask));
        world().resource_mut<duskmere::assets::setup::AssetHandles>().items["grid_test_flask"] = handle;
        players_turn();
    }
    // A grid opens only while current_turn is the player, so without this call the choices in the
    // tests would open nothing.
    void players_turn() { world().resource_mut<CombatState>().current_turn = player(); }
    void add_ability(std::string id, AbilityCategory category, Renderable icon) {
        AbilityDef def;
        // The id is copied and not moved, because the name and the key of the handle map still
        // need it below.
        def.id = id;
        def.name = "Test " + id;
        def.category = category;
        def.icon = std::move(icon);
        auto handle = world().resource_mut<engine::asset::Assets<AbilityDef>>().add(std::move(def));
        world().resource_mut<duskmere::assets::setup::AssetHandles>().abilities[id] = handle;
    }
    // Replaces the whole list instead of adding to it. Duplicates are kept, which the row test
    // uses to get any number of icons from one ability.
    void abilities(std::vector<std::string> ids) {
        world().get_mut<AbilityInventory>(player())->abilities = ids;
    }
    void points(std::uint64_t ap) { world().get_mut<stats::ActionPointState>(player())->value = ap; }
    // All the messages are written before the single frame runs, so a list of several actions
    // reaches the grid together. To have them handled one by one, call choose once for each.
    void choose(std::initializer_list<CombatAction> actions) {
        for (CombatAction a : actions)
            world().write_message(SelectCombatActionEvent{a});
        frame();
    }
    // The kind that counts as open, empty when none does. It says nothing about roots still on
    // screen, so the tests check it together with current().
    std::optional<CombatAction> open() { return world().resource<grid::OpenAbilityGrid>().kind; }
    // Roots of a grid in use. A root that closes loses this marker and gets FadingOut, so it moves
    // from this list to fading() while the entity itself lives on.
    std::vector<Entity> current() { return all<engine::ecs::With<grid::AbilityGridUi>>(); }
    std::vector<Entity> fading() { return all<engine::ecs::With<grid::FadingOut>>(); }
    // Follows the order of the children, so the first number is the top row.
    std::vector<std::size_t> row_sizes(Entity root) {
        std::vector<std::size_t> out;
        for (Entity row : children(root))
            out.push_back(children(row).size());
        return out;
    }
    // Icons row by row from the top, which is the order of the entries they were built from.
    std::vector<Entity> icons(Entity root) {
        std::vector<Entity> out;
        for (Entity row : children(root))
            for (Entity icon : children(row))
                out.push_back(icon);
        return out;
    }
    // The picture is the icon's second child, and at() throws if an icon was built without it. The
    // reference points into the world, so read it before running another frame.
    const engine::ui::ImageNode& picture(Entity icon) {
        return *world().get<engine::ui::ImageNode>(children(icon).at(1));
    }
};

TEST(AbilityGrid, OpensSwapsTogglesAndClosesOnTheBarsMessages) {
    GridGame g;
    Inbox<grid::CloseAbilityGrid> closes;
    // One skill and two spells, so the row sizes 1 and 2 below also tell which kind a grid was
    // built for.
    g.abilities({"charged_strike", "venom_bolt", "hex_of_binding"});

    g.choose({CombatAction::Abilities});
    EXPECT_EQ(g.open(), CombatAction::Abilities);
    ASSERT_EQ(g.current().size(), 1u);
    const Entity skills = g.current().front();
    EXPECT_EQ(g.row_sizes(skills), std::vector<std::size_t>{1});

    // Another kind replaces the grid without a close: the old root fades while the new one shows.
    g.choose({CombatAction::Spells});
    EXPECT_EQ(g.open(), CombatAction::Spells);
    ASSERT_EQ(g.current().size(), 1u);
    const Entity spells = g.current().front();
    EXPECT_NE(spells, skills);
    EXPECT_EQ(g.row_sizes(spells), std::vector<std::size_t>{2});
    EXPECT_TRUE(g.world().has<grid::FadingOut>(skills));
    EXPECT_TRUE(closes.take(g.world()).empty());

    // The fading root is gone 0.2 s after it began to fade, not before.
    g.frame(2);
    // The fade began in the frame of the choice. Two frames later the root must still exist, and
    // after five it must be gone, together with its rows and icons.
    EXPECT_TRUE(g.world().contains(skills));
    g.frame(3);
    EXPECT_FALSE(g.world().contains(skills));

    // The same button again closes; so does a button of another kind.
    g.choose({CombatAction::Spells});
    EXPECT_EQ(g.open(), std::nullopt);
    EXPECT_TRUE(g.current().empty());
    EXPECT_TRUE(g.world().has<grid::FadingOut>(spells));
    g.choose({CombatAction::Abilities});
    // Move has no grid of its own, so it closes the open one and puts nothing in its place.
    g.choose({CombatAction::Move});
    EXPECT_EQ(g.open(), std::nullopt);
    EXPECT_TRUE(g.current().empty());
    // Discards the closes sent so far, so that the check below speaks only for the inputs sent
    // while nothing was open.
    closes.take(g.world());

    // With nothing open, Move, Escape and a right click send nothing.
    g.choose({CombatAction::Move});
    g.tap(KeyCode::Escape);
    // Press and release fall in separate frames, so the game sees the button go down and then up.
    engine::input::synthetic::press_mouse(g.world(), engine::input::MouseButton::Right);
    g.frame();
    engine::input::synthetic::release_mouse(g.world(), engine::input::MouseButton::Right);
    g.frame();
    EXPECT_TRUE(closes.take(g.world()).empty());

    // Several choices in one frame: the last decides.
    g.choose({CombatAction::Spells, CombatAction::Items, CombatAction::Abilities});
    EXPECT_EQ(g.open(), CombatAction::Abilities);
    // Handling each choice in turn could leave a root for every kind. One root shows that the
    // earlier choices of the frame built none that stayed.
    EXPECT_EQ(g.current().size(), 1u);

    // Items without any usable item only close.
    g.give({{"bone_shard", 2}});
    g.choose({CombatAction::Items});
    EXPECT_EQ(g.open(), std::nullopt);
    EXPECT_TRUE(g.current().empty());
    // The first choice had the abilities grid to close. This one starts with nothing open and must
    // not put up an empty grid either.
    g.choose({CombatAction::Items});
    EXPECT_TRUE(g.current().empty());
}

TEST(AbilityGrid, EscapeRightClickAndTheEndOfCombatClose) {
    GridGame g;
    Inbox<grid::CloseAbilityGrid> closes;
    g.abilities({"venom_bolt"});
    // Call this only with no grid open, since a second Spells choice would close the grid instead.
    // The ASSERT leaves just the lambda when it fails, not the test around it.
    const auto open_spells = [&] {
        g.choose({CombatAction::Spells});
        ASSERT_EQ(g.open(), CombatAction::Spells);
    };
    open_spells();
    g.tap(KeyCode::Escape);
    g.frame();
    EXPECT_EQ(g.open(), std::nullopt);
    EXPECT_TRUE(g.current().empty());

    open_spells();
    engine::input::synthetic::press_mouse(g.world(), engine::input::MouseButton::Right);
    g.frame();
    engine::input::synthetic::release_mouse(g.world(), engine::input::MouseButton::Right);
    g.frame();
    EXPECT_EQ(g.open(), std::nullopt);
    EXPECT_TRUE(g.current().empty());

    // Entering combat with a grid up sends nothing; returning to explore closes it.
    open_spells();
    // Drops the closes from Escape and the right click above, so the next check concerns the
    // change to combat alone.
    closes.take(g.world());
    g.set_mode(GameplayModeKind::Combat);
    g.frame();
    EXPECT_TRUE(closes.take(g.world()).empty());
    EXPECT_EQ(g.open(), CombatAction::Spells);
    g.set_mode(GameplayModeKind::Explore);
    g.frame(2);
    EXPECT_EQ(g.open(), std::nullopt);
    EXPECT_TRUE(g.current().empty());
}

// On the foes' turn the bar's grid buttons are grey; they open nothing, and a grid left open when
// the player's turn ends closes.
TEST(AbilityGrid, OpensOnlyOnThePlayersTurn) {
    GridGame g;
    g.abilities({"venom_bolt"});
    // An empty entity is enough, because what matters is that current_turn is not the player.
    const Entity foe = g.world().spawn();
    // The second value is a turn that belongs to nobody, which must be refused just as the foe's
    // turn is.
    for (const std::optional<Entity> turn : {std::optional<Entity>(foe), std::optional<Entity>()}) {
        g.world().resource_mut<CombatState>().current_turn = turn;
        g.choose({CombatAction::Spells});
        g.frame();
        EXPECT_EQ(g.open(), std::nullopt);
        EXPECT_TRUE(g.current().empty());
    }
    g.players_turn();
    g.choose({CombatAction::Spells});
    ASSERT_EQ(g.open(), CombatAction::Spells);
    // No message goes with this change, so the grid has to notice the end of the turn from
    // CombatState itself.
    g.world().resource_mut<CombatState>().current_turn = foe;
    g.frame(2);
    EXPECT_EQ(g.open(), std::nullopt);
    EXPECT_TRUE(g.current().empty());
}

TEST(AbilityGrid, RowsPutTheShortRowOnTopAndIconsPopInOneAfterAnother) {
    GridGame g;
    struct Case {
        std::size_t entries;
        std::vector<std::size_t> rows;
    };
    // Rows hold five, and the remainder goes first: 7 entries give 2 and then 5, 11 give 1, 5 and
    // 5. With 10 there is no remainder, and no empty row may appear on top.
    const Case cases[] = {{1, {1}}, {5, {5}}, {7, {2, 5}}, {8, {3, 5}}, {10, {5, 5}}, {11, {1, 5, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        g.abilities(std::vector<std::string>(c.entries, "charged_strike"));
        g.choose({CombatAction::Abilities});
        ASSERT_EQ(g.current().size(), 1u);
        const Entity root = g.current().front();
        EXPECT_EQ(g.row_sizes(root), c.rows);
        // The delays count down together, so those still waiting stay 30 ms apart.
        const auto icons = g.icons(root);
        // The delay of the icon before this one. A delay that has run out stays at zero and no
        // longer tells its distance to the next, so only pairs whose earlier icon still waits are
        // compared.
        std::optional<engine::app::Duration> before;
        for (Entity icon : icons) {
            const auto* tweens = g.world().get<norrick_tween::Tweens>(icon);
            // Must hold before entities[0] is read below. Exactly one tween also means that
            // nothing else is moving the icon at the same time.
            ASSERT_TRUE(tweens && tweens->size() == 1);
            const auto& pop = *g.world()
                                   .get<norrick_tween::Tween<
                                       duskmere::interface::components::tools::tweens::TweenNodeBottom>>(
                                       tweens->entities[0]);
            // Each icon starts 24 below its place and rises to it, whatever its delay.
            EXPECT_EQ(pop.start, -24.0f);
            EXPECT_EQ(pop.end, 0.0f);
            if (before && *before > engine::app::Duration{}) {
                EXPECT_EQ(pop.delay, *before + engine::app::Duration::from_millis(30));
            }
            before = pop.delay;
        }
        if (icons.size() > 4) {
            // Without a last icon that still waits, the loop above might have compared no pair at
            // all and passed for nothing.
            EXPECT_GT(*before, engine::app::Duration{});
        }
        // The same button closes the grid, so the next case starts from a closed one. Its root may
        // still be fading then, which current() leaves out.
        g.choose({CombatAction::Abilities});
        EXPECT_TRUE(g.current().empty());
    }
}

TEST(AbilityGrid, IconsShowTheirStateAndOnlyUsableOnesPick) {
    GridGame g;
    Inbox<grid::SelectAbilityEvent> picks;
    // Both are skills and show in one grid in this order, so icons[0] is the usable one and
    // icons[1] the one cooling down.
    g.abilities({"grid_test_skill", "charged_strike"});
    // Enough for the 1 AP that charged_strike costs, so its grey can only come from the cooldown
    // set below.
    g.points(3);
    duskmere::gameplay::abilities::components::AbilityCooldowns cooldowns;
    cooldowns.set("charged_strike", 2);
    g.world().insert(g.player(), std::move(cooldowns));
    g.choose({CombatAction::Abilities});
    ASSERT_EQ(g.current().size(), 1u);
    g.frame(20); // popped in and faded in
    const auto icons = g.icons(g.current().front());
    ASSERT_EQ(icons.size(), 2u);

    // A picture key nobody registered shows the kind's frame of "combat_icons"; the grey stays
    // under the grid's opacity.
    const auto& missing = g.picture(icons[0]);
    ASSERT_TRUE(missing.texture_atlas);
    EXPECT_EQ(missing.texture_atlas->index, 4u);
    EXPECT_EQ(missing.color, grid::USABLE_TINT);
    const auto& cooling = g.picture(icons[1]).color;
    // The colour space is compared along with the value, since 0.45 in another space would be a
    // different grey.
    EXPECT_EQ(cooling.space, grid::UNUSABLE_TINT.space);
    EXPECT_FLOAT_EQ(cooling.r, 0.45f);
    EXPECT_EQ(g.texts(icons[1]), std::vector<std::string>{"2"});

    const auto tooltip = g.world().resource<duskmere::interface::components::ElementMap>().get("tooltip");
    ASSERT_TRUE(tooltip);
    g.hover(icons[1]);
    g.frame();
    const auto shown = g.texts(*tooltip);
    // The tooltip must hold the name, the cost and the turns left as one text, so the line breaks
    // are part of the check.
    EXPECT_NE(std::ranges::find(shown, "Charged Strike\n1 AP\nCooldown: 2"), shown.end())
        << (shown.empty() ? "" : shown.front());

    // The grey icon ignores the click; the usable one picks and the grid closes.
    g.click(icons[1]);
    g.frame();
    EXPECT_TRUE(picks.take(g.world()).empty());
    EXPECT_EQ(g.open(), CombatAction::Abilities);
    g.click(icons[0]);
    g.frame();
    const auto got = picks.take(g.world());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ability_id, "grid_test_skill");
    // An ability picked from the player's own list carries no item. The item case at the end fills
    // both fields.
    EXPECT_EQ(got[0].item_id, std::nullopt);
    EXPECT_EQ(g.open(), std::nullopt);
    EXPECT_TRUE(g.current().empty());

    // An item shows its granted ability's picture, here the items' frame, and its count in gold.
    g.give({{"grid_test_flask", 2}, {"bone_shard", 1}, {"grid_test_flask", 3}});
    g.choose({CombatAction::Items});
    ASSERT_EQ(g.current().size(), 1u);
    const auto item_icons = g.icons(g.current().front());
    ASSERT_EQ(item_icons.size(), 1u);
    EXPECT_EQ(g.picture(item_icons[0]).texture_atlas->index, 5u);
    // The escape takes exactly four hex digits, so this is the multiplication sign followed by a
    // plain 5.
    EXPECT_EQ(g.texts(item_icons[0]), std::vector<std::string>{"\u00d75"});
    g.frame(20);
    g.click(item_icons[0]);
    g.frame();
    const auto item_pick = picks.take(g.world());
    ASSERT_EQ(item_pick.size(), 1u);
    EXPECT_EQ(item_pick[0].ability_id, "grid_test_draught");
    EXPECT_EQ(item_pick[0].item_id, "grid_test_flask");
}

// A grid that has closed takes no more clicks while it fades: a click where a usable icon still
// shows picks nothing and falls through to what lies below, and the pointer on it brings no tooltip.
TEST(AbilityGrid, AFadingGridTakesNoClicksAndShowsNoTooltips) {
    GridGame g;
    Inbox<grid::SelectAbilityEvent> picks;
    g.abilities({"venom_bolt"});
    g.points(3);
    g.choose({CombatAction::Spells});
    g.frame(20);
    const Entity spells = g.current().front();
    const auto icons = g.icons(spells);
    ASSERT_EQ(icons.size(), 1u);
    g.click(icons[0]);
    // This click picks the spell and so closes the grid, which gives the fading root that the rest
    // of the test needs.
    ASSERT_EQ(picks.take(g.world()).size(), 1u);
    ASSERT_EQ(g.open(), std::nullopt);
    ASSERT_EQ(g.fading(), std::vector<Entity>{spells}) << "the picked grid still fades";

    // Collects the entities that were pressed. It is a resource because the observer gets its data
    // from the world.
    struct Presses {
        std::vector<Entity> hit;
    };
    g.world().insert_resource(Presses{});
    engine::ecs::add_observer(g.world(),
                              [](engine::ecs::On<engine::picking::Pointer<engine::picking::Press>> press,
                                 engine::ecs::ResMut<Presses> presses) {
                                  // A press travels up from the entity that was hit, and the
                                  // observer runs for each stop on the way. Comparing the two
                                  // targets keeps the first stop alone, so hit names what lay
                                  // under the pointer and not its parents.
                                  if (press.target() == press.original_target())
                                      presses->hit.push_back(press.target());
                              });
    // Taken while the root still exists, because an icon that is gone has no centre to ask for.
    const engine::math::Vec2 on_icon = g.centre(icons[0]);
    // Leaves the icon first, so the next click has to find its target anew instead of keeping the
    // one from the click before.
    g.move_to(engine::math::Vec2{640.0f, 100.0f});
    test_support::quick_click(g.world(), on_icon, on_icon);
    g.frame();
    // If the fade had ended by now, the checks below would pass merely because the icon was gone.
    ASSERT_FALSE(g.fading().empty()) << "the click came while the grid faded";
    EXPECT_TRUE(picks.take(g.world()).empty());
    // The window is what remains when no interface node takes the press, so the icon neither took
    // the click nor blocked it.
    EXPECT_EQ(g.world().resource<Presses>().hit, std::vector<Entity>{g.window()});
    const auto tooltip = g.world().resource<duskmere::interface::components::ElementMap>().get("tooltip");
    ASSERT_TRUE(tooltip);
    g.frame(4);
    // The tooltip entity exists all the time and is shown by its opacity, so the check is on the
    // value and not on whether the entity is there.
    EXPECT_LT(g.world().get<duskmere::graphics::opacity::TreeOpacity>(*tooltip)->value, 0.5f)
        << "no tooltip comes up over the fading icon";
}

// Opening and cancelling in one frame must not leave a grid on screen that counts as closed.
TEST(AbilityGrid, AnOpenAndACancelInOneFrameLeaveNoGridUp) {
    GridGame g;
    g.abilities({"venom_bolt"});
    // Escape goes down without a frame of its own. The frame inside choose then sees the key and
    // the Spells message together.
    engine::input::synthetic::press_key(g.world(), KeyCode::Escape);
    g.choose({CombatAction::Spells});
    engine::input::synthetic::release_key(g.world(), KeyCode::Escape);
    EXPECT_EQ(g.open(), std::nullopt);
    EXPECT_TRUE(g.current().empty());
    // One frame more than the five after which a fading root was gone in the first test. A root
    // still found now would have been left behind and not merely be on its way out.
    g.frame(6);
    EXPECT_TRUE(g.all<engine::ecs::With<grid::FadingOut>>().empty());
    EXPECT_TRUE(g.current().empty());
}

// Leaving play with a grid up, another fading, a prompt shown and the bar risen leaves none of it.
TEST(AbilityGrid, LeavingPlayTakesGridsPromptAndBarAlong) {
    GridGame g;
    g.abilities({"venom_bolt", "charged_strike"});
    g.set_mode(GameplayModeKind::Combat);
    g.frame();
    ASSERT_EQ(g.count<duskmere::interface::combat_actions::CombatActionsUi>(), 1u);
    g.choose({CombatAction::Abilities});
    // Replacing the first grid leaves its root fading while the new one is up, so both kinds are
    // present when play ends.
    g.choose({CombatAction::Spells});
    ASSERT_EQ(g.current().size(), 1u);
    ASSERT_EQ(g.fading().size(), 1u);
    using duskmere::interface::components::tools::interact_prompt_manager::InteractPromptState;
    // The prompt is set directly, so the test needs nothing in the world to interact with.
    g.world().resource_mut<InteractPromptState>().text = "[E] Open";

    // The new state is only requested here and takes effect in a later frame, hence the wait of up
    // to five frames.
    g.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::MainMenu);
    ASSERT_TRUE(g.run_until([&] { return g.state() == GameState::MainMenu; }, 5));
    g.frame();
    EXPECT_EQ(g.open(), std::nullopt);
    EXPECT_TRUE(g.current().empty());
    EXPECT_TRUE(g.fading().empty());
    // The resource itself stays after leaving play, so it is compared with a fresh one instead of
    // being looked for.
    EXPECT_EQ(g.world().resource<InteractPromptState>(), InteractPromptState{});
    EXPECT_EQ(g.count<duskmere::interface::combat_actions::CombatActionsUi>(), 0u);
}

} // namespace
