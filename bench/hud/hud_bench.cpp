// A resting frame of the in-game screen in combat, through the whole game headless on its first
// level (UI layout included): the player's turn with the HUD, the combat-action bar (its tint decided
// every frame) and the spells' grid of 25 icons open, the player carrying 40 abilities and 40 usable
// item stacks, and nothing changing. The baseline is the same world and plugins with none of the
// in-game screen's UI roots (HUD, tooltip, bar, grid), in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/support/times_reporter.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/log/log.hpp"
#include "engine/ui/node.hpp"
#include "libs/gridcore/components.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/abilities/ability_def.hpp"
#include "src/gameplay/abilities/components.hpp"
#include "src/gameplay/combat_mode/player_turn.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/mode_manager/mode_manager.hpp"
#include "src/interface/ability_grid.hpp"
#include "src/interface/combat_actions.hpp"
#include "src/interface/combat_actions_bar.hpp"
#include "src/system/state.hpp"
#include "src/world/definitions.hpp"

namespace {

using duskmere::gameplay::abilities::ability_def::AbilityDef;
using duskmere::gameplay::abilities::common::AbilityCategory;
using duskmere::gameplay::abilities::components::AbilityInventory;
using duskmere::gameplay::items::item_def::ItemDef;
using duskmere::gameplay::items::item_def::ItemKind;
using duskmere::gameplay::items::item_store::ItemStore;
using duskmere::interface::combat_actions::CombatAction;
using duskmere::interface::combat_actions::SelectCombatActionEvent;
using duskmere::system::state::GameState;
using engine::ecs::Entity;
using norrick_gridcore::components::GridArea;

// SPELLS and SKILLS together make up the 40 abilities carried. SPELLS is also the icon count that
// setup demands of the open grid, so the copies made and the check on them change together.
constexpr int SPELLS = 25, SKILLS = 15, STACKS = 40;

// One booted game brought to the player's turn, with or without the in-game screen. The app is
// built first by make(), and the other members have their defaults before setup runs in the
// constructor body, because setup fills in player. A world whose setup failed still exists, but
// ready stays false and the cases skip it.
struct Bench {
    engine::app::App app;
    Entity player = Entity::PLACEHOLDER;
    bool ready = false;
    // Empty after a complete setup, otherwise the stage that failed. It becomes the skip message
    // of the benchmark case.
    std::string why;

    explicit Bench(bool hud) : app(make()) {
        why = setup(hud);
        ready = why.empty();
    }
    // Runs the stages in a fixed order and returns at the first that fails; an empty string means
    // success. The order matters: equip copies definitions that must already be loaded and writes
    // to the player that find_player found, and fight moves that same player.
    std::string setup(bool hud) {
        engine::log::set_filter(engine::log::Filter::parse("error"));
        // Each update advances game time by 16 ms however long it really took, so frame counts
        // stand for game time: the 90 frame waits below are 1.44 s on a fast or a slow machine.
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(16)));
        if (!run_until([&] { return state() == GameState::Splash; }))
            return "no splash";
        // This only requests the state. Nothing here asks for MainMenu, so the wait below relies
        // on the game getting there by itself once loading is done.
        app.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
        if (!run_until([&] { return state() == GameState::MainMenu; }))
            return "no menu";
        app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
        // The && keeps find_player from running before the level is entered. Its side effect
        // matters as much as its result, since it stores the entity that the later stages use.
        if (!run_until([&] { return state() == GameState::InGame && find_player(); }))
            return "no level";
        frames(2);
        if (!equip())
            return "no spell, skill or usable item to copy";
        if (!fight())
            return "no turn of the player's";
        frames(90); // the bar risen, every tween done
        if (hud) {
            if (buttons() != 6)
                return "no combat-action bar";
            // The grid is opened by the message a selection would send, so no pointer input has to
            // be simulated. The count after the wait must be 25 and not 40: the 15 skills are in
            // the inventory too, but in another category.
            world().resource_mut<engine::ecs::Messages<SelectCombatActionEvent>>().write(
                SelectCombatActionEvent{CombatAction::Spells});
            frames(90); // the grid faded in, every icon popped in
            if (icons() != SPELLS)
                return "no grid of " + std::to_string(SPELLS) + " spells";
        } else {
            // The baseline has had the same equipment, fight and 90 frames, but was never sent the
            // Spells message. What separates the two worlds is therefore the UI and not the state
            // of the fight.
            drop_screen();
            if (buttons() != 0 || ui_nodes() != 0)
                return "UI left after dropping the screen";
        }
        return {};
    }
    static engine::app::App make() {
        duskmere::EngineDefaults defaults;
        defaults.headless = true;
        return duskmere::build_app(std::move(defaults));
    }
    engine::ecs::World& world() { return app.world(); }
    GameState state() { return world().resource<engine::app::State<GameState>>().value; }
    // Waits for pending asset loads before each update, up to 20 s, so that the limits counted in
    // frames don't depend on disk speed. The timed loop calls app.update() directly and leaves
    // this wait out of the measurement.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            world().resource<engine::asset::AssetServer>().wait_for_pending_loads(std::chrono::seconds(20));
            app.update();
        }
    }
    // Updates first and tests afterwards, so at least one frame always runs and done is called
    // once after each. Callers use that to do work in done, such as moving the player. The default
    // limit of 400 frames is 6.4 s of game time.
    template <class F> bool run_until(F done, int limit = 400) {
        for (int i = 0; i < limit; ++i) {
            frames(1);
            if (done())
                return true;
        }
        return false;
    }
    // Terms must be filters such as With or Without, because each match is read as a bare Entity.
    // The matches are copied into a vector so that a caller can despawn them without changing the
    // world under a running query.
    template <class... Terms> std::vector<Entity> all() {
        std::vector<Entity> out;
        for (Entity e : engine::ecs::Query<Entity, Terms...>(world(), 0, world().change_tick()))
            out.push_back(e);
        return out;
    }
    // GridArea is required because fight writes that component through an unchecked pointer. The
    // player is reset to PLACEHOLDER when nothing matches, so an entity from an earlier call is
    // never kept.
    bool find_player() {
        const auto found =
            all<engine::ecs::With<duskmere::actors::tags::Player>, engine::ecs::With<GridArea>>();
        player = found.empty() ? Entity::PLACEHOLDER : found.front();
        return player != Entity::PLACEHOLDER;
    }
    std::size_t buttons() {
        return all<engine::ecs::With<duskmere::interface::combat_actions::CombatAction>>().size();
    }
    // The icons of the open grid: the children of its rows.
    std::size_t icons() {
        // Sums over the rows, so the layout doesn't matter: five rows of 5 and three rows of 8
        // with one of 1 both give 25. A root or row without Children adds nothing.
        std::size_t n = 0;
        for (Entity root : all<engine::ecs::With<duskmere::interface::ability_grid::AbilityGridUi>>())
            if (const auto* rows = world().get<engine::ecs::Children>(root))
                for (Entity row : rows->entities)
                    if (const auto* in_row = world().get<engine::ecs::Children>(row))
                        n += in_row->entities.size();
        return n;
    }
    std::size_t ui_nodes() { return all<engine::ecs::With<engine::ui::Node>>().size(); }
    bool awaiting() {
        return world().has<duskmere::gameplay::combat_mode::player_turn::AwaitingPlayerInput>(player);
    }

    // 25 spells and 15 skills copied from shipped ones, and 40 usable items whose use casts one more
    // copy each.
    bool equip() {
        auto& w = world();
        auto& handles = w.resource_mut<duskmere::assets::setup::AssetHandles>();
        auto& abilities = w.resource_mut<engine::asset::Assets<AbilityDef>>();
        auto& items = w.resource_mut<engine::asset::Assets<ItemDef>>();
        // The smallest id wins in each search, so the choice doesn't depend on the order in which
        // the handles are visited, and both worlds copy the same definitions. A handle whose asset
        // isn't there is passed over.
        const AbilityDef *spell = nullptr, *skill = nullptr;
        for (const auto& [id, handle] : handles.abilities)
            if (const AbilityDef* def = abilities.get(handle.id())) {
                if (def->category == AbilityCategory::Spell && (!spell || def->id < spell->id))
                    spell = def;
                if (def->category == AbilityCategory::Skill && (!skill || def->id < skill->id))
                    skill = def;
            }
        const ItemDef* usable = nullptr;
        for (const auto& [id, handle] : handles.items)
            if (const ItemDef* def = items.get(handle.id());
                def && def->kind.usable() && (!usable || def->id < usable->id))
                usable = def;
        if (!spell || !skill || !usable)
            return false;
        // Copied by value before the first add, so nothing below relies on a pointer into Assets
        // staying valid while definitions are inserted.
        const AbilityDef spell_copy = *spell, skill_copy = *skill;
        const ItemDef item_copy = *usable;

        AbilityInventory inventory;
        // Takes the definition by value, so each call changes a copy of its own. Costs are set to
        // 1 action point and no mana whatever the source had. The handle is filed under the same
        // id that the inventory or the item refers to, which is how the two are joined.
        auto add = [&](AbilityDef def, AbilityCategory category, const std::string& id) {
            def.id = id;
            def.category = category;
            def.costs.action_points = 1;
            def.costs.mana = 0;
            handles.abilities[id] = abilities.add(std::move(def));
        };
        for (int i = 0; i < SPELLS; ++i) {
            add(spell_copy, AbilityCategory::Spell, "bench_spell_" + std::to_string(i));
            inventory.abilities.push_back("bench_spell_" + std::to_string(i));
        }
        for (int i = 0; i < SKILLS; ++i) {
            add(skill_copy, AbilityCategory::Skill, "bench_skill_" + std::to_string(i));
            inventory.abilities.push_back("bench_skill_" + std::to_string(i));
        }
        ItemStore store;
        for (int i = 0; i < STACKS; ++i) {
            // Each item has an ability of its own, joined by id: bench_item_0 uses bench_use_0.
            // These are in the ItemAction category and aren't added to the inventory, so they
            // don't raise the number of spells. Stack counts run from 1 to 40.
            add(spell_copy, AbilityCategory::ItemAction, "bench_use_" + std::to_string(i));
            ItemDef def = item_copy;
            def.id = "bench_item_" + std::to_string(i);
            def.name = "Bench Item " + std::to_string(i);
            def.kind.value = ItemKind::Usable{"bench_use_" + std::to_string(i)};
            handles.items[def.id] = items.add(def);
            store.stacks.push_back({def.id, static_cast<std::uint32_t>(i + 1)});
        }
        // The inventory is inserted as a component, while the store is assigned over the one the
        // player must already have.
        w.insert(player, std::move(inventory));
        *w.get_mut<ItemStore>(player) = std::move(store);
        return true;
    }

    // Beside the goblin blade its sight starts the fight; then the player's first turn.
    bool fight() {
        auto& w = world();
        Entity blade = Entity::PLACEHOLDER;
        for (auto [e, name] :
             engine::ecs::Query<Entity, const engine::ecs::Name&,
                                engine::ecs::With<duskmere::actors::tags::Creep>>(w, 0, w.change_tick()))
            if (name.value == "Goblin Blade")
                blade = e;
        if (blade == Entity::PLACEHOLDER)
            return false;
        // A copy taken once, so the target cell stays put even if the blade moves later. With the
        // blade at (10, 5) the player is held at (9, 5).
        const GridArea at = *w.get<GridArea>(blade);
        using duskmere::gameplay::mode_manager::GameplayMode;
        using duskmere::gameplay::mode_manager::GameplayModeKind;
        // The player is put back beside the blade after every update until combat begins, for at
        // most 20 frames. The first placement is seen by the second update, because the predicate
        // runs after the first.
        if (!run_until(
                [&] {
                    *w.get_mut<GridArea>(player) = GridArea{at.x - 1, at.y, 1, 1};
                    return w.resource<GameplayMode>().value == GameplayModeKind::Combat;
                },
                20))
            return false;
        // 2000 frames are 32 s of game time, well above the default limit, since others may act
        // before the player's turn comes.
        return run_until([&] { return awaiting(); }, 2000);
    }

    // Every UI root the in-game screen made, with all it holds.
    void drop_screen() {
        for (Entity e :
             all<engine::ecs::With<engine::ui::Node>, engine::ecs::Without<engine::ecs::ChildOf>>())
            world().despawn(e);
        // One more frame lets the game react to the loss, so the caller's count would also catch
        // UI that was made again.
        app.update();
    }
};

// Each world is built once and kept: the benchmark library calls a case several times.
Bench& bench(bool hud) {
    // The first call builds both worlds, whichever case asks. This happens before the timed loop
    // starts, so the cost isn't in the result.
    static Bench with(true), without(false);
    return hud ? with : without;
}

void resting_frames(benchmark::State& state, bool hud) {
    Bench& b = bench(hud);
    if (!b.ready) {
        state.SkipWithError(b.why.c_str());
        return;
    }
    const std::size_t nodes = b.ui_nodes();
    for (auto _ : state)
        b.app.update();
    // A frame counts as resting only if it is still the player's turn and the number of UI nodes
    // is the same as before the loop. Otherwise the case reports an error in place of a time.
    if (!b.awaiting() || b.ui_nodes() != nodes)
        state.SkipWithError("the frame did not rest");
    state.counters["ui_nodes"] = static_cast<double>(nodes);
}

void BM_HudFrame(benchmark::State& state) {
    resting_frames(state, true);
}
void BM_NoHudFrame(benchmark::State& state) {
    resting_frames(state, false);
}

BENCHMARK(BM_NoHudFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    bench_support::TimesReporter reporter;
    bench_support::run_cases(reporter, &argc, argv);
    const double hud = reporter.time_of("BM_HudFrame"), bare = reporter.time_of("BM_NoHudFrame");
    // Without a time above zero for both cases there is no ratio to print, and the division is
    // kept off zero.
    if (hud > 0 && bare > 0)
        std::fprintf(
            reporter.lines(),
            "hud: resting combat frame %.0f us with the in-game screen, %.0f us without, ratio %.2f\n", hud,
            bare, hud / bare);
    return 0;
}
