// The item screens in the shipped game on its first level, driven as a player would: beside the
// chest, Interact opens it; E, R and Escape; a goblin's dropped bag; the inventory and a potion.
#include "engine/ecs/messages.hpp"
#include "game.hpp"
#include "libs/gridcore/components.hpp"
#include "src/gameplay/interaction/target.hpp"
#include "src/gameplay/items/drops.hpp"
#include "src/gameplay/movement/processing.hpp"
#include "src/interface/components/widgets/item_list.hpp"
#include "src/interface/inventory_screen/screen.hpp"
#include "src/interface/transfer_screen/screen.hpp"

namespace item_screens_test {
namespace {

using duskmere::actors::tags::Pickup;
using duskmere::gameplay::items::drops::DropLoot;
using duskmere::gameplay::items::drops::LootBag;
using duskmere::gameplay::items::interaction::Interactable;
using duskmere::gameplay::items::interaction::OpenTransferScreen;
using duskmere::gameplay::items::item_store::LootTable;
using duskmere::gameplay::movement::processing::InputSource;
using duskmere::gameplay::movement::processing::MovementTarget;
using duskmere::interface::components::widgets::item_list::ListRow;
using engine::math::IVec2;
using norrick_gridcore::components::GridArea;
namespace tr = duskmere::interface::transfer_screen;
namespace inv = duskmere::interface::inventory_screen;

// Starts with its own separator so that it can be appended straight after the "[E] Take ..." part
// of the footer.
const std::string TRANSFER_KEYS = "  \u00b7  [R] Take All  \u00b7  [Esc] Close";

// Records each OpenTransferScreen message while the game runs, so a test can tell that a key press
// asked for no container. Advance with step or press: messages from a bare frame are not read
// until the next step.
struct Road : Game {
    // Id of the next message to read, carried across frames so that each request lands in opened
    // once.
    std::size_t opened_cursor = 0;
    // Containers asked for, in order. Requests written by a test count like those made by the
    // game.
    std::vector<Entity> opened;

    Road() { opened_cursor = world().resource<engine::ecs::Messages<OpenTransferScreen>>().next_id(); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            frame();
            world().resource<engine::ecs::Messages<OpenTransferScreen>>().read_from(
                opened_cursor, [&](const OpenTransferScreen& m) { opened.push_back(m.container); });
        }
    }
    // The tap does not read messages itself; the step after it collects the requests made
    // meanwhile and gives the game one more frame to react.
    void press(KeyCode key) {
        tap(key);
        step();
    }
    // An entity without a GridArea reports (-999, -999), which equals none of the tiles beside it,
    // so walk_beside fails instead of reading through null.
    IVec2 tile_of(Entity e) {
        const auto* a = world().get<GridArea>(e);
        return a ? IVec2{a->x, a->y} : IVec2{-999, -999};
    }
    // Loot bags are pickups too, so they are filtered out. The first match is returned, or
    // PLACEHOLDER when there is none.
    Entity chest() {
        for (Entity e :
             all<engine::ecs::With<Pickup>, engine::ecs::With<Interactable>, engine::ecs::Without<LootBag>>())
            return e;
        return Entity::PLACEHOLDER;
    }
    // Tries the four neighbouring tiles in turn and stops at the first one the player reaches. For
    // a chest at (5, 3) the order is (4, 3), (6, 3), (5, 2), (5, 4).
    bool walk_beside(Entity e) {
        const IVec2 at = tile_of(e);
        for (IVec2 side :
             {IVec2{at.x - 1, at.y}, IVec2{at.x + 1, at.y}, IVec2{at.x, at.y - 1}, IVec2{at.x, at.y + 1}}) {
            world().insert(player(), MovementTarget{InputSource::Defer, side});
            // The 300-frame limit keeps an unreachable side from looping forever.
            for (int i = 0; i < 300 && tile_of(player()) != side; ++i)
                step();
            // The tile is checked again after five more frames, so one that was merely passed
            // through does not count.
            step(5);
            if (tile_of(player()) == side)
                return true;
        }
        return false;
    }
    std::vector<std::string> loot_names() {
        std::vector<std::string> out;
        for (Entity e : engine::ecs::descendants(world(), one<tr::TransferContainerListRoot>()))
            if (world().has<ListRow>(e))
                out.push_back(texts(e).at(0));
        return out;
    }
    std::string transfer_footer() { return texts(one<tr::TransferFooter>()).at(0); }
    // Adds up the stacks of one item, however its units are split; an item not held gives 0.
    std::size_t units(const ItemStore& s, std::string_view id) {
        std::size_t n = 0;
        for (const auto& stack : s.stacks)
            if (stack.item == id)
                n += stack.count;
        return n;
    }
};

TEST(ItemRoad, TheChestIsOpenedEmptiedAndLeftOpenThenClosed) {
    Road g;
    const Entity chest = g.chest();
    ASSERT_NE(chest, Entity::PLACEHOLDER);
    ASSERT_TRUE(g.walk_beside(chest));
    g.step(2);
    // A copy taken before anything moves, from which the later sizes are worked out.
    const ItemStore shipped = g.store(chest);
    ASSERT_FALSE(shipped.stacks.empty());
    EXPECT_EQ(shipped.stacks.front(), (ItemStack{"orc_tooth", 3}));

    // The request, the reaction and the opening each take a frame.
    g.press(KeyCode::KeyE);
    g.step(2);
    ASSERT_EQ(g.count<tr::TransferScreen>(), 1u);
    EXPECT_EQ(g.transfer_state().container, chest);
    EXPECT_EQ(g.loot_names().front(), "Orc Tooth");
    EXPECT_EQ(g.loot_names().size(), shipped.stacks.size() + (shipped.coins > 0 ? 1 : 0));
    EXPECT_EQ(g.transfer_footer(), "[E] Take Orc Tooth" + TRANSFER_KEYS);

    // The key that opened the chest now takes the selected row, the whole stack of 3, although the
    // player still stands beside the chest.
    g.press(KeyCode::KeyE);
    EXPECT_EQ(g.units(g.player_store(), "orc_tooth"), 3u);
    EXPECT_EQ(g.store(chest).stacks.size(), shipped.stacks.size() - 1);
    EXPECT_EQ(g.opened.size(), 1u) << "the take opens nothing";

    g.press(KeyCode::KeyR);
    EXPECT_TRUE(g.store(chest).stacks.empty());
    // Counts on the player starting without stacks and on no two chest stacks sharing an item,
    // since those would merge.
    EXPECT_EQ(g.player_store().stacks.size(), shipped.stacks.size());
    EXPECT_TRUE(g.world().contains(chest));
    EXPECT_EQ(g.count<tr::TransferScreen>(), 1u) << "an emptied chest stays open";
    EXPECT_TRUE(g.loot_names().empty());

    g.press(KeyCode::Escape);
    EXPECT_EQ(g.count<tr::TransferScreen>(), 0u);
    EXPECT_FALSE(g.transfer_state().container.has_value());
    EXPECT_EQ(g.opened.size(), 1u);
}

TEST(ItemRoad, EEmptyingABagBesideTheChestClosesTheScreenAndOpensNothingElse) {
    Road g;
    const Entity chest = g.chest();
    ASSERT_TRUE(g.walk_beside(chest));
    // A bag dropped on the player's own tile, as a creature dying there would leave it.
    duskmere::spawning::template_file::InventorySpec loot;
    loot.drops.push_back({"bone_shard", 1.0f, norrick_dice::Dice{norrick_dice::Dice::Static{2}}});
    g.world().write_message(DropLoot{loot, g.tile_of(g.player())});
    g.step(2);
    const auto bags = g.all<engine::ecs::With<LootBag>>();
    ASSERT_EQ(bags.size(), 1u);
    const Entity bag = bags[0];
    // Written directly because the chest is within reach as well, so the test does not depend on
    // which of the two Interact would pick.
    g.world().write_message(OpenTransferScreen{bag});
    g.step(2);
    ASSERT_EQ(g.transfer_state().container, bag);
    ASSERT_EQ(g.loot_names(), (std::vector<std::string>{"Bone Shards"}));
    // Already includes the request written above, so only growth after this point matters.
    const std::size_t opened = g.opened.size();

    g.press(KeyCode::KeyE);
    // Opening takes a frame each for request, reaction and screen, so a stray opening of the chest
    // would show by now.
    g.step(3);
    EXPECT_FALSE(g.world().contains(bag));
    EXPECT_EQ(g.units(g.player_store(), "bone_shard"), 2u);
    EXPECT_FALSE(g.transfer_state().container.has_value());
    EXPECT_EQ(g.count<tr::TransferScreen>(), 0u);
    EXPECT_EQ(g.opened.size(), opened) << "the same press opened the chest";
}

TEST(ItemRoad, AGoblinsBagTakenWithRIsGoneAndItsCoinsAreThePlayers) {
    Road g;
    Entity goblin = Entity::PLACEHOLDER;
    for (Entity e : g.all<engine::ecs::With<LootTable>>())
        goblin = e;
    ASSERT_NE(goblin, Entity::PLACEHOLDER) << "no creature with loot on the first level";
    // A copy, so the coins set below do not change the living creature's own table.
    auto loot = g.world().get<LootTable>(goblin)->inventory;
    // Its death, as combat would report it, beside the player.
    loot.coins = norrick_dice::Dice{norrick_dice::Dice::Static{11}};
    const IVec2 at = g.tile_of(g.player());
    g.world().write_message(DropLoot{loot, IVec2{at.x + 1, at.y}});
    g.step(2);
    const auto bags = g.all<engine::ecs::With<LootBag>>();
    ASSERT_EQ(bags.size(), 1u);
    const Entity bag = bags[0];
    const std::uint32_t before = g.player_store().coins;
    g.step(2);
    // E acts on the current target, so the bag must be it before the key is pressed.
    ASSERT_EQ(g.world().resource<duskmere::gameplay::interaction::InteractTarget>().current, bag);
    g.press(KeyCode::KeyE);
    g.step(2);
    ASSERT_EQ(g.transfer_state().container, bag);
    g.press(KeyCode::KeyR);
    g.step();
    EXPECT_FALSE(g.world().contains(bag));
    EXPECT_EQ(g.player_store().coins, before + 11);
    EXPECT_EQ(g.count<tr::TransferScreen>(), 0u);
}

TEST(ItemRoad, ThePotionsFromTheChestAreUsedFromTheInventory) {
    Road g;
    const Entity chest = g.chest();
    ASSERT_TRUE(g.walk_beside(chest));
    ASSERT_EQ(g.units(g.store(chest), "minor_healing_potion"), 2u);
    g.press(KeyCode::KeyE);
    g.step(2);
    // An emptied chest stays open, so Escape has to close it before the inventory is opened.
    g.press(KeyCode::KeyR);
    g.press(KeyCode::Escape);
    ASSERT_EQ(g.units(g.player_store(), "minor_healing_potion"), 2u);

    g.press(KeyCode::KeyI);
    ASSERT_EQ(g.count<inv::InventoryScreen>(), 1u);
    g.press(KeyCode::ArrowRight);
    const auto& list = g.world().resource<inv::InventoryListState>();
    EXPECT_EQ(list.filter, 1);
    EXPECT_EQ(list.use_target, std::optional<std::string>("minor_healing_potion"));
    // This footer is made of several texts, so the hint is searched for instead of read from the
    // first.
    const auto footer = g.texts(g.one<inv::InventoryFooter>());
    EXPECT_NE(std::find(footer.begin(), footer.end(), "[E] Use Minor Healing Potion"), footer.end());

    // The player is still beside the chest, so this press must use the potion without also
    // reaching the chest.
    g.press(KeyCode::KeyE);
    g.step(2);
    EXPECT_EQ(g.units(g.player_store(), "minor_healing_potion"), 1u);
    EXPECT_EQ(g.count<inv::InventoryScreen>(), 1u);
    EXPECT_EQ(g.count<tr::TransferScreen>(), 0u) << "E on the inventory opens nothing";
}

} // namespace
} // namespace item_screens_test
