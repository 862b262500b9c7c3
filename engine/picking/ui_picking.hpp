#pragma once
// The UI backend of picking: which UI nodes, and which text spans, lie under each pointer.
// Nodes are tested front to back in stacking order, within the clip of their scrolling
// ancestors; a text span takes part when it or a span around it carries Pickable, and lies just
// above its text node. Hits are reported with UI_PICKING_ORDER, so they win over sprites.
// Nodes without Pickable are hoverable and block what lies below.

#include "engine/app/app.hpp"
#include "engine/ecs/world.hpp"
#include "engine/math/vec.hpp"

#include <vector>

namespace engine::picking {

struct UiHit {
    engine::ecs::Entity entity;
    float depth = 0.0f; // larger is nearer the viewer
};

// Hits at a point in physical window pixels, nearest first, down to the first that blocks.
std::vector<UiHit> ui_hits_at(const engine::ecs::World& world, math::Vec2 physical_point);

// Writes the UI's PointerHits for every pointer (PreUpdate, PickingSystems::Backend).
void ui_picking_backend(engine::ecs::World& world);

struct UiPickingPlugin {
    void build(engine::app::App& app);
};

} // namespace engine::picking
