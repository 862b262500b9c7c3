// The player's health and mana bars follow changes of its stats, and only changes.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "libs/tween/tween.hpp"
#include "src/actors/tags.hpp"
#include "src/gameplay/entity_stats/combat_stats.hpp"
#include "src/gameplay/entity_stats/plugin.hpp"
#include "src/graphics/tweens/plugin.hpp"
#include "src/graphics/tweens/tweens.hpp"
#include "src/interface/components/element_map.hpp"
#include "src/interface/components/plugin.hpp"

namespace stat_bars_test {

using namespace duskmere::gameplay::entity_stats::combat_stats;
using duskmere::graphics::tweens::NodeWidthPercentTween;
using duskmere::interface::components::ElementID;
using engine::ecs::Entity;
using engine::ecs::World;

// Building a Screen already runs one update and removes the tweens that spawning set off, so width
// tweens found later come from what the test itself changed. Without bars, `health_bar` and
// `mana_bar` stay default entities and must not be passed to `targets`.
struct Screen {
    engine::app::App app;
    Entity health_bar{}, mana_bar{}, player{};

    explicit Screen(bool with_bars = true) {
        app.add_plugins(engine::app::HeadlessPlugins{}, norrick_tween::TweenPlugin{},
                        &duskmere::graphics::tweens::plugin, &duskmere::interface::components::plugin,
                        &duskmere::gameplay::entity_stats::plugin);
        // Each update advances time by a fixed 50 ms instead of the wall clock, which keeps the
        // runs repeatable.
        app.insert_resource(
            engine::app::TimeUpdateStrategy::manual_duration(engine::app::Duration::from_millis(50)));
        if (with_bars) {
            engine::ui::Node node;
            node.width = engine::ui::Val::percent(100);
            for (std::string bar : {"health_bar", "mana_bar"}) {
                Entity e = world().spawn(node, ElementID{bar});
                (bar == "health_bar" ? health_bar : mana_bar) = e;
                // The companion ids derive from the bar's own: "health_bar" gives
                // "health_bar_backing" here and "stat_bar_health_bar_label" below.
                world().spawn(node, ElementID{bar + "_backing"});
                world().spawn(engine::ui::Text{"0"}, ElementID{"stat_bar_" + bar + "_label"});
            }
        }
        player = world().spawn(duskmere::actors::tags::Player{}, HealthStat{StatValue::full(350)},
                               ManaStat{StatValue::full(150)});
        app.update();
        clear_tweens();
    }
    World& world() { return app.world(); }
    void clear_tweens() {
        // The entities are gathered first and despawned afterwards, because despawning inside the
        // loop would change the storage the query is walking.
        std::vector<Entity> all;
        for (Entity e :
             engine::ecs::Query<Entity, engine::ecs::With<norrick_tween::Tween<NodeWidthPercentTween>>>(
                 world(), 0, world().change_tick()))
            all.push_back(e);
        for (Entity e : all)
            world().despawn(e);
    }
    // The end widths of the width tweens aimed at `bar`.
    std::vector<float> targets(Entity bar) {
        std::vector<float> out;
        for (auto [tween, link] :
             engine::ecs::Query<const norrick_tween::Tween<NodeWidthPercentTween>&,
                                const norrick_tween::TweenTarget&>(world(), 0, world().change_tick()))
            if (link.entity == bar)
                out.push_back(tween.end);
        return out;
    }
};

TEST(StatBars, AHealthChangeMovesOnlyTheHealthBar) {
    Screen s;
    auto health = s.world().get_mut<HealthStat>(s.player);
    health->value.lose(30);
    s.app.update();
    auto ends = s.targets(s.health_bar);
    ASSERT_EQ(ends.size(), 1u);
    // 350 - 30 = 320, and 320 / 350 is 91.43 percent of the full width.
    EXPECT_NEAR(ends[0], 91.43f, 0.01f);
    EXPECT_TRUE(s.targets(s.mana_bar).empty());

    // The first tween could still be alive and would be counted again, so it has to go before the
    // quiet update is checked.
    s.clear_tweens();
    s.app.update(); // nothing changed since: nothing moves
    EXPECT_TRUE(s.targets(s.health_bar).empty());
}

// The change-tracking wrapper itself goes to `regenerate_mana`, so the loop marks nothing as
// changed and that function decides whether a write happens.
void regenerate_player_mana(engine::ecs::Query<engine::ecs::Mut<ManaStat>> mana) {
    for (auto m : mana)
        regenerate_mana(m);
}

TEST(StatBars, RegenerationAtFullManaWritesNothingSoTheBarStays) {
    Screen s;
    ASSERT_TRUE(engine::ecs::run_system_cached(s.world(), &regenerate_player_mana));
    s.app.update();
    // An equal value alone could not tell a skipped write from writing 150 over 150; the missing
    // tween can.
    EXPECT_TRUE(s.targets(s.mana_bar).empty());
    EXPECT_EQ(s.world().get<ManaStat>(s.player)->value, StatValue::full(150));

    s.world().get_mut<ManaStat>(s.player)->value.lose(150); // a cost of all the mana
    s.app.update();
    // The cost moves the bar too. With its tween removed, the one counted at the end belongs to
    // the regeneration.
    s.clear_tweens();
    ASSERT_TRUE(engine::ecs::run_system_cached(s.world(), &regenerate_player_mana));
    s.app.update();
    EXPECT_EQ(s.world().get<ManaStat>(s.player)->value, (StatValue{8, 0, 150})) << "the ceiling of 7.5";
    ASSERT_EQ(s.targets(s.mana_bar).size(), 1u);
}

TEST(StatBars, AnEmptyMaximumShowsAnEmptyBar) {
    EXPECT_EQ((StatValue{0, 0, 0}).fill_percentage(), 0.0f);
    // A maximum below zero counts as empty as well, so 5 of -3 gives 0 and not a negative
    // percentage.
    EXPECT_EQ((StatValue{5, 5, -3}).fill_percentage(), 0.0f);
    EXPECT_EQ((StatValue{0, 10, 10}).fill_percentage(), 0.0f);
    Screen s;
    s.world().get_mut<ManaStat>(s.player)->value = StatValue{0, 0, 0};
    s.app.update();
    auto ends = s.targets(s.mana_bar);
    ASSERT_EQ(ends.size(), 1u);
    // An unguarded 0 / 0 would be NaN, which equals nothing, so this comparison rules that out
    // too. The bar still gets its one tween, aimed at zero width.
    EXPECT_EQ(ends[0], 0.0f);
}

TEST(StatBars, WithoutTheInGameScreenNothingHappens) {
    Screen s(false);
    s.world().get_mut<HealthStat>(s.player)->value.lose(30);
    s.app.update();
    // With no bar entity to ask `targets` about, every width tween in the world is counted.
    std::size_t tweens = 0;
    for (Entity e :
         engine::ecs::Query<Entity, engine::ecs::With<norrick_tween::Tween<NodeWidthPercentTween>>>(
             s.world(), 0, s.world().change_tick())) {
        (void)e;
        ++tweens;
    }
    EXPECT_EQ(tweens, 0u);
}

} // namespace stat_bars_test
