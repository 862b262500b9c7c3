/*
 * Gathers the plugin functions of the interface's screens and of its shared components into one
 * builder and hands that back by value; build() touches no app itself, so registration is left to
 * whoever uses the builder.
 */
#include "src/interface/plugin_group.hpp"

#include "src/interface/components/plugin.hpp"
#include "src/interface/credits_screen.hpp"
#include "src/interface/death_screen.hpp"
#include "src/interface/error_screen.hpp"
#include "src/interface/in_game_screen.hpp"
#include "src/interface/main_menu.hpp"
#include "src/interface/splash_screen.hpp"

namespace duskmere::interface {

engine::app::PluginGroupBuilder InterfacePluginGroup::build() {
    engine::app::PluginGroupBuilder b;
    b.add(splash_screen::plugin);
    b.add(main_menu::plugin);
    b.add(credits_screen::plugin);
    b.add(in_game_screen::plugin);
    b.add(death_screen::plugin);
    b.add(error_screen::plugin);
    b.add(components::plugin);
    return b;
}

} // namespace duskmere::interface
