// The plugin groups of the screens and of the game's rules: their members by name, in order, each
// built once and in that order, with the in-game screen bringing in the screens over the world.
#include "src/app.hpp"
#include "src/gameplay/plugin_group.hpp"
#include "src/interface/plugin_group.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The names of `members` as they appear in the build order, which must follow the group's order.
std::vector<std::string> in_build_order(const std::vector<std::string>& built,
                                        const std::vector<std::string>& members) {
    std::vector<std::string> out;
    for (const auto& name : built)
        if (std::ranges::find(members, name) != members.end())
            out.push_back(name);
    return out;
}

TEST(Assembly, ScreenAndGameplayGroupsBuildTheirMembersOnceInOrder) {
    const std::vector<std::string> interface = {
        "duskmere::interface::splash_screen::plugin",  "duskmere::interface::main_menu::plugin",
        "duskmere::interface::credits_screen::plugin", "duskmere::interface::in_game_screen::plugin",
        "duskmere::interface::death_screen::plugin",   "duskmere::interface::error_screen::plugin",
        "duskmere::interface::components::plugin"};
    const std::vector<std::string> gameplay = {
        "duskmere::gameplay::movement::plugin",
        "duskmere::gameplay::explore_mode::plugin",
        "duskmere::gameplay::entity_stats::plugin",
        "duskmere::gameplay::mode_manager::plugin",
        "duskmere::gameplay::combat_mode::plugin",
        "duskmere::gameplay::selectors::plugin",
        "duskmere::gameplay::vision::plugin",
        "duskmere::gameplay::abilities::ability_def::AbilityDefPlugin",
        "duskmere::gameplay::abilities::status::def::StatusEffectDefPlugin",
        "duskmere::gameplay::items::item_def::ItemDefPlugin",
        "duskmere::gameplay::items::drops::ItemDropsPlugin",
        "duskmere::gameplay::items::interaction::ItemInteractionPlugin",
        "duskmere::gameplay::interaction::InteractionPlugin",
        "duskmere::gameplay::items::use_item::plugin"};
    EXPECT_EQ(duskmere::interface::InterfacePluginGroup{}.build().names(), interface);
    EXPECT_EQ(duskmere::gameplay::GameplayPluginGroup{}.build().names(), gameplay);

    duskmere::EngineDefaults defaults;
    defaults.headless = true;
    engine::app::App app = duskmere::build_app(std::move(defaults));
    const auto built = app.plugin_names();
    for (const auto& name : built)
        EXPECT_EQ(std::ranges::count(built, name), 1) << name;
    EXPECT_EQ(in_build_order(built, interface), interface);
    EXPECT_EQ(in_build_order(built, gameplay), gameplay);

    // The in-game screen adds the grid, the inventory and the transfer screen, in that order, as
    // part of its own build.
    const auto in_game = std::ranges::find(built, "duskmere::interface::in_game_screen::plugin");
    ASSERT_LE(std::distance(in_game, built.end()), std::ptrdiff_t(built.size()));
    ASSERT_GE(std::distance(in_game, built.end()), 4);
    EXPECT_EQ(std::vector<std::string>(in_game + 1, in_game + 4),
              (std::vector<std::string>{"duskmere::interface::ability_grid::plugin",
                                        "duskmere::interface::inventory_screen::plugin",
                                        "duskmere::interface::transfer_screen::plugin"}));
}

} // namespace
