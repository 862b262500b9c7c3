// The grid's collectors and icon texts over hand-made definitions: what is listed, in which order,
// whether it can be used now, and what the corner number and the tooltip say.
#include "engine/asset/assets.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/interface/ability_grid/entries.hpp"
#include "src/interface/ability_grid/icon.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using duskmere::assets::setup::AssetHandles;
using duskmere::gameplay::abilities::ability_def::AbilityDef;
using duskmere::gameplay::abilities::common::AbilityCategory;
using duskmere::gameplay::abilities::components::AbilityCooldowns;
using duskmere::gameplay::items::item_def::ItemDef;
using duskmere::gameplay::items::item_def::ItemKind;
using duskmere::gameplay::items::item_store::ItemStack;
namespace grid = duskmere::interface::ability_grid;

// Checks, without running a game, how inventories become grid entries and how an entry becomes its
// corner number and tooltip. A small set of definitions is built by hand, some of them broken on
// purpose, and passed to the collectors together with points, mana and cooldowns. The resulting
// entries are then compared directly or handed on to the label and tooltip functions. The largest
// 32-bit value serves as a cost and as a stack size, to catch arithmetic that wraps.
constexpr std::uint32_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

// Holds both halves of a lookup: handles found by id, and the stores those handles point into. An
// id can fail at either half, and the tests need both failures.
struct Defs {
    AssetHandles handles;
    engine::asset::Assets<AbilityDef> abilities;
    engine::asset::Assets<ItemDef> items;

    Defs() {
        // The two numbers are action points, then mana.
        ability("slash", AbilityCategory::Skill, 1, 0);
        ability("free_step", AbilityCategory::Skill, 0, 0);
        ability("spark", AbilityCategory::Spell, 1, 1);
        ability("nova", AbilityCategory::Spell, 1, U32_MAX);
        ability("heavy", AbilityCategory::Skill, U32_MAX, 0);
        ability("drink", AbilityCategory::ItemAction, 1, 0);
        ability("brew", AbilityCategory::ItemAction, 1, 5);
        ability("stray", AbilityCategory::Spell, 1, 0); // granted by an item but no item action
        // A reserved handle has an id but no definition behind it, like an asset that has not
        // loaded.
        handles.abilities["unloaded"] = abilities.reserve_handle();
        item("potion", ItemKind{ItemKind::Usable{"drink"}});
        item("elixir", ItemKind{ItemKind::Usable{"brew"}});
        item("odd_scroll", ItemKind{ItemKind::Usable{"stray"}});
        // The item itself is fine, but the ability it names has no handle.
        item("ghost_flask", ItemKind{ItemKind::Usable{"nowhere"}});
        item("tooth", ItemKind{ItemKind::Material{}});
        handles.items["unloaded_item"] = items.reserve_handle();
    }
    void ability(std::string id, AbilityCategory category, std::uint32_t ap, std::uint32_t mana) {
        AbilityDef def;
        def.id = id;
        // The name differs from the id, so a tooltip showing the id by mistake would not match.
        def.name = "Name of " + id;
        def.category = category;
        def.costs = {ap, mana, 0, 0, 0};
        handles.abilities[id] = abilities.add(std::move(def));
    }
    void item(std::string id, ItemKind kind) {
        ItemDef def;
        def.id = id;
        def.kind = std::move(kind);
        handles.items[id] = items.add(std::move(def));
    }
    // A null cooldown pointer stands for a character with nothing cooling down.
    std::vector<grid::AbilityGridEntry> of(std::vector<std::string> ids, AbilityCategory category,
                                           std::uint64_t ap, std::int32_t mana,
                                           const AbilityCooldowns* cooldowns = nullptr) const {
        return grid::collect_ability_entries(ids, category, handles, abilities, ap, mana, cooldowns);
    }
    std::vector<grid::AbilityGridEntry> items_of(std::vector<ItemStack> stacks, std::uint64_t ap,
                                                 std::int32_t mana,
                                                 const AbilityCooldowns* cooldowns = nullptr) const {
        return grid::collect_item_entries(stacks, handles, abilities, items, ap, mana, cooldowns);
    }
};

// Writes an item's entry as item>ability, such as potion>drink, so one comparison checks the
// order, the item and the ability it leads to.
std::vector<std::string> ids(const std::vector<grid::AbilityGridEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.item_id ? *e.item_id + ">" + e.ability_id : e.ability_id);
    return out;
}

TEST(GridEntries, AbilitiesOfTheCategoryInInventoryOrderSkippingUnknownAndUnloaded) {
    const Defs d;
    // Of the seven ids, spark and drink fall out by category, missing has no handle and unloaded
    // has no definition. Slash is listed twice because it was given twice: abilities are not
    // merged, unlike item stacks.
    const auto skills = d.of({"free_step", "spark", "missing", "unloaded", "slash", "drink", "slash"},
                             AbilityCategory::Skill, 3, 10);
    EXPECT_EQ(ids(skills), (std::vector<std::string>{"free_step", "slash", "slash"}));
    EXPECT_EQ(skills[0].def.name, "Name of free_step");
    // A count of 0 with no item id is the normal state of an ability, not a sign that none are
    // left.
    EXPECT_EQ(skills[0].count, 0u);
    EXPECT_FALSE(skills[0].item_id);
    EXPECT_TRUE(d.of({}, AbilityCategory::Skill, 3, 10).empty());
    // The definition of slash is in the store, but without a handle under its id it is not found.
    AssetHandles none;
    EXPECT_TRUE(grid::collect_ability_entries(std::vector<std::string>{"slash"}, AbilityCategory::Skill, none,
                                              d.abilities, 3, 10, nullptr)
                    .empty());
}

// Each case changes what one ability may spend and expects one entry either way, since an ability
// that cannot be cast is still listed.
TEST(GridEntries, CastableNeedsPointsManaAndNoCooldownComparedWithoutWrapping) {
    const Defs d;
    AbilityCooldowns cooling;
    cooling.set("slash", 2);
    struct Case {
        const char* name;
        std::string id;
        AbilityCategory category;
        std::uint64_t ap;
        std::int32_t mana;
        const AbilityCooldowns* cooldowns;
        bool castable;
        std::uint32_t cooldown;
    };
    // The edge cases sit where signed and unsigned numbers meet. Mana of -5 read as unsigned would
    // be 4294967291 and pay for anything, and a cost of 4294967295 read as signed would be -1 and
    // always be met. Negative mana fails even a cost of 0, because -5 is below 0. For points, a
    // cost of 4294967295 is met by exactly that many and not by one fewer.
    const Case cases[] = {
        {"enough of everything", "spark", AbilityCategory::Spell, 1, 1, nullptr, true, 0},
        {"no action points", "slash", AbilityCategory::Skill, 0, 10, nullptr, false, 0},
        {"a free skill at 0 points", "free_step", AbilityCategory::Skill, 0, 0, nullptr, true, 0},
        {"negative mana against cost 0", "free_step", AbilityCategory::Skill, 5, -5, nullptr, false, 0},
        {"negative mana against cost 1", "spark", AbilityCategory::Spell, 5, -5, nullptr, false, 0},
        {"mana one short", "spark", AbilityCategory::Spell, 5, 0, nullptr, false, 0},
        {"a cost of u32 max mana", "nova", AbilityCategory::Spell, 5,
         std::numeric_limits<std::int32_t>::max(), nullptr, false, 0},
        {"a cost of u32 max points", "heavy", AbilityCategory::Skill, U32_MAX, 0, nullptr, true, 0},
        {"points one short of u32 max", "heavy", AbilityCategory::Skill, U32_MAX - 1, 0, nullptr, false, 0},
        {"on cooldown", "slash", AbilityCategory::Skill, 5, 10, &cooling, false, 2},
        {"cooldowns of others only", "spark", AbilityCategory::Spell, 5, 10, &cooling, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = d.of({c.id}, c.category, c.ap, c.mana, c.cooldowns);
        // Stops this test before the entry is indexed if the collector dropped it.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].castable, c.castable);
        EXPECT_EQ(entries[0].cooldown, c.cooldown);
    }
}

TEST(GridEntries, ItemsMergeByIdAtTheFirstStackAndSkipWhatCannotBeUsed) {
    const Defs d;
    // Tooth is a material, mystery has no handle, unloaded_item has no definition, odd_scroll
    // leads to a spell instead of an item action and ghost_flask to an unknown ability, so all
    // five are skipped. The elixir stays in the list although its stack holds 0.
    const auto entries = d.items_of({{"tooth", 4},
                                     {"potion", 2},
                                     {"mystery", 1},
                                     {"unloaded_item", 1},
                                     {"odd_scroll", 1},
                                     {"ghost_flask", 1},
                                     {"elixir", 0},
                                     {"potion", 3}},
                                    3, 2);
    EXPECT_EQ(ids(entries), (std::vector<std::string>{"potion>drink", "elixir>brew"}));
    // The stacks of 2 and 3 are added up, and the entry keeps the place of the first, ahead of the
    // elixir.
    EXPECT_EQ(entries[0].count, 5u);
    EXPECT_TRUE(entries[0].castable);
    // The entry carries the definition of the ability, not that of the item.
    EXPECT_EQ(entries[0].def.id, "drink");
    // None left of the elixir, and not enough mana either.
    EXPECT_EQ(entries[1].count, 0u);
    EXPECT_FALSE(entries[1].castable);

    // 4294967295 plus 7 would wrap to 6; the count has to stop at the maximum instead.
    const auto huge = d.items_of({{"potion", U32_MAX}, {"potion", 7}}, 3, 2);
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_EQ(huge[0].count, U32_MAX);

    AbilityCooldowns cooling;
    // Cooldowns are kept by ability id, so the potion is blocked through drink.
    cooling.set("drink", 1);
    const auto cooled = d.items_of({{"potion", 1}}, 3, 2, &cooling);
    EXPECT_FALSE(cooled.at(0).castable);
    EXPECT_EQ(cooled.at(0).cooldown, 1u);
    // Drink costs 1 point, so at 0 points the potion is listed but cannot be used.
    EXPECT_FALSE(d.items_of({{"potion", 1}}, 0, 2).at(0).castable);
}

TEST(GridIcon, CornerNumberAndTooltipFollowCooldownCountAndCosts) {
    const Defs d;
    // Makes a single entry through the real collector, so whether it can be cast follows from the
    // numbers given. A cooldown of 0 is still stored, and the ready cases show that it adds no
    // cooldown line.
    const auto entry = [&](std::string id, AbilityCategory category, std::uint64_t ap, std::int32_t mana,
                           std::uint32_t cooldown) {
        AbilityCooldowns c;
        c.set(id, cooldown);
        return d.of({id}, category, ap, mana, &c).at(0);
    };
    auto potion = d.items_of({{"potion", 2}, {"potion", 3}}, 3, 2).at(0);
    // Copied and edited by hand. Both fields are set together, as the collector never reports a
    // cooling item as castable in the cases above.
    auto cooling_potion = potion;
    cooling_potion.cooldown = 3;
    cooling_potion.castable = false;
    struct Case {
        const char* name;
        grid::AbilityGridEntry entry;
        grid::IconLabel label;
        std::string tooltip;
    };
    // The corner shows the first of these that applies: turns of cooldown in red, the number of
    // items in gold, the mana cost in blue, else the action points. So the cooling potion shows 3
    // and not its count of 5. The tooltip leaves out a mana cost of 0 and says that casting is
    // impossible only when there is no cooldown line to explain it.
    const Case cases[] = {
        {"item ready", potion, {"\u00d75", grid::COUNT_GOLD}, "Name of drink\n1 AP"},
        {"item cooling", cooling_potion, {"3", grid::COOLDOWN_RED}, "Name of drink\n1 AP\nCooldown: 3"},
        {"spell ready",
         entry("spark", AbilityCategory::Spell, 3, 5, 0),
         {"1", grid::MANA_BLUE},
         "Name of spark\n1 AP, 1 MP"},
        {"spell short of mana",
         entry("spark", AbilityCategory::Spell, 3, 0, 0),
         {"1", grid::MANA_BLUE},
         "Name of spark\n1 AP, 1 MP\nCan't cast right now"},
        {"skill cooling",
         entry("slash", AbilityCategory::Skill, 3, 5, 2),
         {"2", grid::COOLDOWN_RED},
         "Name of slash\n1 AP\nCooldown: 2"},
        {"skill without mana cost",
         entry("slash", AbilityCategory::Skill, 3, 5, 0),
         {"1", grid::USABLE_TINT},
         "Name of slash\n1 AP"},
        {"free skill",
         entry("free_step", AbilityCategory::Skill, 3, 5, 0),
         {"0", grid::USABLE_TINT},
         "Name of free_step\n0 AP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid::icon_label(c.entry), c.label);
        EXPECT_EQ(grid::icon_tooltip(c.entry), c.tooltip);
    }
}

} // namespace
