#pragma once
// The window, input, rendering and picking plugins as two ready sets.
//   PresentationPlugins          a real window (SDL2 + OpenGL 3.3) that runs the app until it closes.
//   HeadlessPresentationPlugins  the same world without a display: the window is an entity only,
//                                nothing is drawn, input comes from synthetic messages.
// Both go after the engine's headless core (time, transforms) and before the asset plugin's users.

#include "engine/app/app.hpp"
#include "engine/window/plugin.hpp"

namespace engine::picking {

struct PresentationPlugins {
    window::WindowPlugin window;
    engine::app::PluginGroupBuilder build();
};

struct HeadlessPresentationPlugins {
    window::WindowPlugin window;
    engine::app::PluginGroupBuilder build();
};

} // namespace engine::picking
