#pragma once
// The seam between picking backends and the hover logic. Each backend writes, every frame in
// PreUpdate (set PickingSystems::Backend), one PointerHits per pointer and camera it tested,
// listing what lies under the pointer. The hover step merges them: higher `order` first (UI
// backends use UI_PICKING_ORDER so UI nodes win over sprites), then nearer depth first.

#include <utility>
#include <vector>

#include "engine/ecs/world.hpp"
#include "engine/picking/events.hpp"
#include "engine/picking/pickable.hpp"

namespace engine::picking {

inline constexpr float UI_PICKING_ORDER = 1.0e6f;

struct PointerHits {
    PointerId pointer = PointerId::MOUSE;
    std::vector<std::pair<Entity, HitData>> picks;
    float order = 0.0f; // the camera's order for world backends
};

enum class PickingSystems { Input, Backend, Hover, Events };

// Pointer positions for this frame, refreshed from the primary window's cursor (or set by tests).
struct PointerLocations {
    std::vector<std::pair<PointerId, Location>> pointers;
    const Location* find(PointerId id) const {
        for (const auto& [p, l] : pointers)
            if (p == id) return &l;
        return nullptr;
    }
};

// What each pointer hovers this frame, nearest first, and what it hovered before.
struct HoverMap {
    std::vector<std::pair<PointerId, std::vector<std::pair<Entity, HitData>>>> pointers;
    const std::vector<std::pair<Entity, HitData>>* find(PointerId id) const {
        for (const auto& [p, h] : pointers)
            if (p == id) return &h;
        return nullptr;
    }
};

// Turns one frame's hits into the hover list of a pointer: sorted by (order, depth) descending,
// hoverable entities taken until a blocking one. `pickable_of` returns the entity's switches.
template <class PickableOf>
std::vector<std::pair<Entity, HitData>> resolve_hover(std::vector<const PointerHits*> hits, PickableOf&& pickable_of,
                                                      bool& blocked);

// Where the engine sends presses that hit nothing: the window under the pointer, unless set.
struct PickingSettings {
    bool fallback_to_window = true;
    bool is_enabled = true;
};

} // namespace engine::picking

#include "engine/picking/hits.inl"
