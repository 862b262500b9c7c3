#pragma once
// Picking: which entities lie under each pointer, and the pointer events that follow from it.
//   PickingPlugin        pointer locations, hover resolution and event dispatch (PreUpdate).
//   SpritePickingPlugin  the sprite backend: hit tests against sprite rectangles.
// A UI backend plugs in by writing PointerHits with order UI_PICKING_ORDER in PickingSystems::Backend.

#include <unordered_map>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/picking/events.hpp"
#include "engine/picking/hits.hpp"
#include "engine/picking/pickable.hpp"

namespace engine::picking {

struct PickingPlugin {
    void build(engine::app::App& app);
};

enum class SpritePickingMode : std::uint8_t {
    BoundingBox,    // inside the sprite's rectangle, whatever the pixel's alpha
    AlphaThreshold, // and the pixel under the pointer is more opaque than the threshold
};

struct SpritePickingSettings {
    SpritePickingMode picking_mode = SpritePickingMode::AlphaThreshold;
    float alpha_threshold = 0.1f;
    bool require_markers = false; // pick only sprites that carry Pickable
};

struct SpritePickingPlugin {
    void build(engine::app::App& app);
};

// What the event dispatch remembers between frames.
struct PointerState {
    std::vector<std::pair<PointerId, std::vector<std::pair<Entity, HitData>>>> hovered_before;
    struct PressRecord {
        PointerId pointer;
        input::MouseButton button;
        std::vector<Entity> entities;
        double at_secs = 0.0;
    };
    std::vector<PressRecord> presses;
};

// Systems, exposed for tests and custom set-ups.
void update_pointer_locations(engine::ecs::World& world);
void sprite_picking_backend(engine::ecs::World& world);
void update_hover_map(engine::ecs::World& world);
void dispatch_pointer_events(engine::ecs::World& world);

} // namespace engine::picking
