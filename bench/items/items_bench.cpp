// The inventory of a heavily laden player, through the whole game headless on its first level
// (UI layout included): 200 stacks of 200 loaded item definitions. One frame after one stack's
// count changes (the list and footer are rebuilt) against one frame that builds the screen from
// closed, in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/support/times_reporter.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/log/log.hpp"
#include "src/actors/tags.hpp"
#include "src/app.hpp"
#include "src/assets/setup.hpp"
#include "src/gameplay/items/item_def.hpp"
#include "src/gameplay/items/item_store.hpp"
#include "src/gameplay/items/screen_state.hpp"
#include "src/interface/components/widgets/item_list.hpp"
#include "src/interface/inventory_screen/marker.hpp"
#include "src/system/state.hpp"
#include "src/world/definitions.hpp"

namespace {

using duskmere::gameplay::items::item_def::ItemDef;
using duskmere::gameplay::items::item_def::ItemKind;
using duskmere::gameplay::items::item_store::ItemStore;
using duskmere::system::state::GameState;
using engine::ecs::Entity;

// The number of definitions, of stacks and of list rows expected, so that a row count other than
// this means the list is incomplete or holds leftovers.
constexpr int STACKS = 200;

// One booted game with the laden inventory open. Each early return in the constructor leaves ready
// false, and the cases check it before timing. Every call of a case builds a new one, so no case
// inherits the counts or the screen of another.
struct Bench {
    engine::app::App app;
    Entity player = Entity::PLACEHOLDER;
    bool ready = false;

    Bench() : app(make()) {
        engine::log::set_filter(engine::log::Filter::parse("error"));
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(16)));
        if (!run_until([&] { return state() == GameState::Splash; }))
            return;
        app.world().resource_mut<engine::app::NextState<GameState>>().set(GameState::Loading);
        if (!run_until([&] { return state() == GameState::MainMenu; }))
            return;
        app.insert_resource(duskmere::world::definitions::NextLevel{"the_academy_of_tests_entrance"});
        // find_player runs only once the level is entered, and it stores the entity whose
        // ItemStore is replaced below.
        if (!run_until([&] { return state() == GameState::InGame && find_player(); }))
            return;
        frames(2);

        auto& w = app.world();
        auto& handles = w.resource_mut<duskmere::assets::setup::AssetHandles>();
        auto& defs = w.resource_mut<engine::asset::Assets<ItemDef>>();
        ItemStore store;
        // Each definition is registered under its id before the stack that names it reaches the
        // player. Odd items are materials and even ones trade goods, 100 of each. Counts run from
        // 1 to 200, which makes 20100 pieces, or a weight of 5025 at 0.25 each.
        for (int i = 0; i < STACKS; ++i) {
            ItemDef def;
            def.id = "bench_item_" + std::to_string(i);
            def.name = "Bench Item " + std::to_string(i);
            if (i % 2)
                def.kind.value = ItemKind::Material{};
            else
                def.kind.value = ItemKind::TradeGood{};
            def.weight = 0.25f;
            def.value = static_cast<std::uint32_t>(i);
            handles.items[def.id] = defs.add(def);
            store.stacks.push_back({def.id, static_cast<std::uint32_t>(i + 1)});
        }
        store.coins = 1234;
        *w.get_mut<ItemStore>(player) = std::move(store);
        // The flag alone builds nothing; the screen appears during the updates that follow, so the
        // rows are counted only after them.
        set_open(true);
        frames(2);
        ready = rows() == STACKS;
    }
    static engine::app::App make() {
        duskmere::EngineDefaults defaults;
        defaults.headless = true;
        return duskmere::build_app(std::move(defaults));
    }
    GameState state() { return app.world().resource<engine::app::State<GameState>>().value; }
    // Pending loads are finished before each update, so the frame limit of run_until doesn't
    // depend on disk speed. The timed loops call app.update() directly and skip the wait.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            app.world().resource<engine::asset::AssetServer>().wait_for_pending_loads(
                std::chrono::seconds(20));
            app.update();
        }
    }
    // Tests after each update and gives up after 400 frames, which is 6.4 s of game time at 16 ms
    // each.
    template <class F> bool run_until(F done) {
        for (int i = 0; i < 400; ++i) {
            frames(1);
            if (done())
                return true;
        }
        return false;
    }
    bool find_player() {
        for (Entity e : engine::ecs::Query<Entity, engine::ecs::With<duskmere::actors::tags::Player>>(
                 app.world(), 0, app.world().change_tick()))
            player = e;
        return player != Entity::PLACEHOLDER;
    }
    void set_open(bool open) {
        app.world().resource_mut<duskmere::gameplay::items::interaction::InventoryScreenState>().open = open;
    }
    // Counts every ListRow in the world, so the comparison with STACKS catches rows left behind by
    // a rebuild as well as missing ones.
    std::size_t rows() {
        std::size_t n = 0;
        for (Entity e : engine::ecs::Query<
                 Entity, engine::ecs::With<duskmere::interface::components::widgets::item_list::ListRow>>(
                 app.world(), 0, app.world().change_tick())) {
            (void)e;
            ++n;
        }
        return n;
    }
    std::size_t screens() {
        std::size_t n = 0;
        for (Entity e :
             engine::ecs::Query<Entity,
                                engine::ecs::With<duskmere::interface::inventory_screen::InventoryScreen>>(
                 app.world(), 0, app.world().change_tick())) {
            (void)e;
            ++n;
        }
        return n;
    }
};

void BM_RebuildAfterCountChange(benchmark::State& state) {
    Bench b;
    if (!b.ready) {
        state.SkipWithError("the inventory did not come up with every row");
        return;
    }
    std::uint32_t bump = 0;
    for (auto _ : state) {
        // Stack 17 starts with a count of 18. The first pass writes 19, the second 18, and so on,
        // so the value differs from the last one in every frame and there is always a change to
        // rebuild for.
        b.app.world().get_mut<ItemStore>(b.player)->stacks[17].count = 18 + (++bump % 2);
        b.app.update();
    }
    if (b.rows() != STACKS)
        state.SkipWithError("rows lost in the rebuilds");
}

void BM_BuildFromClosed(benchmark::State& state) {
    Bench b;
    if (!b.ready) {
        state.SkipWithError("the inventory did not come up with every row");
        return;
    }
    for (auto _ : state) {
        // Closing takes an update of its own; if the flag were set back to true before a frame had
        // run, the game would never see it closed. That update is kept out of the timing, which
        // covers only the frame that builds the screen.
        state.PauseTiming();
        b.set_open(false);
        b.app.update();
        b.set_open(true);
        state.ResumeTiming();
        b.app.update();
    }
    // Exactly one screen is required, which catches one that failed to open and also an old one
    // that outlived its closing.
    if (b.screens() != 1 || b.rows() != STACKS)
        state.SkipWithError("the screen was not built");
}

BENCHMARK(BM_BuildFromClosed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildAfterCountChange)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    bench_support::TimesReporter reporter;
    bench_support::run_cases(reporter, &argc, argv);
    const double rebuild = reporter.time_of("BM_RebuildAfterCountChange"),
                 build = reporter.time_of("BM_BuildFromClosed");
    // The build time is the divisor, so the line is printed only when it is above zero. A ratio of
    // 0.50 would mean that a rebuild costs half as much as building the screen from closed.
    if (build > 0)
        std::fprintf(reporter.lines(), "rebuild: %.0f us per frame, build from closed %.0f us, ratio %.2f\n",
                     rebuild, build, rebuild / build);
    return 0;
}
