#pragma once
// The UI plugin: lays out node trees in PostUpdate (after visibility) and hands their drawing to
// the renderer in Last, in stacking order. Works without a window: layout then uses the default
// window size, so screens can be tested headless.

#include "engine/app/app.hpp"

namespace engine::ui {

enum class UiSystems { Layout, Draw };

struct UiPlugin {
    void build(engine::app::App& app);
    // Without the render core nothing empties the draw list each frame: the UI does it then.
    void finish(engine::app::App& app);
};

// Mirrors the node entities into the UI tree, lays out what changed and writes ComputedNode,
// TextLayoutInfo and clamped ScrollPosition back.
void ui_layout_system(engine::ecs::World& world);
// Pushes backgrounds, borders, images and text of the visible nodes to the UI draw list.
void ui_draw_system(engine::ecs::World& world);

} // namespace engine::ui
