#pragma once
// Window plugins.
//   WindowPlugin         the primary window's description, window messages, closing and exit rules.
//                        Works headless: the window is an entity whether or not a display exists.
//   WindowBackendPlugin  opens real SDL2 windows with an OpenGL 3.3 context and becomes the app's
//                        runner: events in, update(), present, until the app exits.

#include <functional>
#include <optional>

#include "engine/app/app.hpp"
#include "engine/window/cursor.hpp"
#include "engine/window/window.hpp"

namespace engine::window {

struct WindowPlugin {
    std::optional<Window> primary_window = Window{};
    ExitCondition exit_condition = ExitCondition::OnAllClosed;
    bool close_when_requested = true;
    void build(engine::app::App& app);
};

// What the backend hands to the presenter each frame, with the GL context current.
struct PresentTarget {
    Entity window;
    math::UVec2 physical_size;
    float scale_factor = 1.0f;
};

// Set by the renderer: draws the frame into the primary window's back buffer (the backend swaps).
struct FramePresenter {
    std::function<void(engine::ecs::World&, const PresentTarget&)> present;
};

struct WindowBackendPlugin {
    void build(engine::app::App& app);
};

// The systems of WindowPlugin.
void close_when_requested(engine::ecs::Commands commands, engine::ecs::MessageReader<WindowCloseRequested> requests);
void exit_on_all_closed(engine::ecs::Query<Entity, engine::ecs::With<Window>> windows,
                        engine::ecs::Local<bool> had_window, engine::ecs::MessageWriter<engine::app::AppExit> exit);
void exit_on_primary_closed(engine::ecs::Query<Entity, engine::ecs::With<PrimaryWindow>> windows,
                            engine::ecs::Local<bool> had_window, engine::ecs::MessageWriter<engine::app::AppExit> exit);

} // namespace engine::window
